#include "quicktestsupport.h"

#include <mccsqmlmodules.h>

#include <QTest>

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    return QuickTestMain::run(argc, argv, QUICK_TEST_NAME, QUICK_TEST_SOURCE_DIR,
                              QUICK_TEST_WIDGETS);
}
