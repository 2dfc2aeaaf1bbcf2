#include "quicktestsupport.h"

#include <mccsqmlmodules.h>

#include <QTest>

Q_IMPORT_QML_PLUGIN(PrismlaneTestPlugin)

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    // The test files come with -input (PrismlaneTesting.cmake).
    return QuickTestMain::run(argc, argv, QUICK_TEST_NAME, nullptr, QUICK_TEST_WIDGETS);
}
