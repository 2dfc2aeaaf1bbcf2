/*
 * Sets the environment variables from which Qt's offscreen platform and screen scaling are
 * configured, reading the screens from a JSON file.
 */
#include "testmain.h"

#include "testpaths.h"

#include <QByteArray>
#include <QFile>

namespace TestMain {

void useTwoScreens(const char *scaleFactors)
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" +
                                   QFile::encodeName(TestPaths::supportData()) + "/screens.json");
    if (scaleFactors)
        qputenv("QT_SCREEN_SCALE_FACTORS", scaleFactors);
}

} // namespace TestMain
