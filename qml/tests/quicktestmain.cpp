#include "quicktestsupport.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MccsPlugin)
Q_IMPORT_QML_PLUGIN(Mccs_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmar_Common_GdprPlugin)
Q_IMPORT_QML_PLUGIN(VmProgramPlugin)

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    return QuickTestMain::run(argc, argv, QUICK_TEST_NAME, QUICK_TEST_SOURCE_DIR,
                              QUICK_TEST_WIDGETS);
}
