#include "testmain.h"

#include <QByteArray>

namespace TestMain {

void useTwoScreens(const char *scaleFactors)
{
    qputenv("QT_QPA_PLATFORM",
            QByteArray("offscreen:configfile=") + PRISMLANE_TESTSUPPORT_DATA "/screens.json");
    if (scaleFactors)
        qputenv("QT_SCREEN_SCALE_FACTORS", scaleFactors);
}

} // namespace TestMain
