#include "mccsqmlmodules.h"
#include "startup.h"

#include <QApplication>
#include <QUrl>

int main(int argc, char *argv[])
{
    // A widgets application: the tray icon and the native file dialogs need one.
    QApplication app(argc, argv);
    return runApplication(QUrl(QStringLiteral("qrc:///qml/Mccs/main.qml")),
                          QCoreApplication::applicationDirPath());
}
