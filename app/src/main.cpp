#include "startup.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <QUrl>

// The interface's module plugins are linked in statically.
Q_IMPORT_QML_PLUGIN(MccsPlugin)
Q_IMPORT_QML_PLUGIN(Mccs_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmar_Common_GdprPlugin)
Q_IMPORT_QML_PLUGIN(VmProgramPlugin)

int main(int argc, char *argv[])
{
    // A widgets application: the tray icon and the native file dialogs need one.
    QApplication app(argc, argv);
    return runApplication(QUrl(QStringLiteral("qrc:///qml/Mccs/main.qml")),
                          QCoreApplication::applicationDirPath());
}
