#include "quicktestsupport.h"

#include <mccsqmlmodules.h>

#include <QTest>
#include <QtQml/qqml.h>
#include <QUrl>

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
#ifdef QUICK_TEST_DIALOG_STANDIN
    // The program has no dialog controller yet: the windows under test open their dialogs
    // through a stand-in that records what they ask for.
    qmlRegisterSingletonType(QUrl::fromLocalFile(QStringLiteral(QUICK_TEST_DIALOG_STANDIN)), "Mccs",
                             1, 0, "MDialogController");
#endif
    return QuickTestMain::run(argc, argv, QUICK_TEST_NAME, QUICK_TEST_SOURCE_DIR,
                              QUICK_TEST_WIDGETS);
}
