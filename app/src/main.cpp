#include "startup.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <QUrl>

// The application module's plugin is linked in statically.
Q_IMPORT_QML_PLUGIN(MccsPlugin)

int main(int argc, char *argv[])
{
    // A widgets application: the tray icon and the native file dialogs need one.
    QApplication app(argc, argv);
    return runApplication(QUrl(QStringLiteral("qrc:///qml/Mccs/main.qml")),
                          QCoreApplication::applicationDirPath());
}
