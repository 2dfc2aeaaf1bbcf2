#include "mccsqmlmodules.h"
#include "startup.h"
#include "widgetdialogs.h"
#include "widgetstyle.h"

#include <QApplication>
#include <QUrl>

int main(int argc, char *argv[])
{
    // A widgets application: the tray icon and the file dialogs need one (Qt's own file dialog,
    // where the desktop has none, is a widget).
    QApplication app(argc, argv);
    WidgetStyle::apply();
    WidgetDialogs::install();
    return runApplication(QUrl(QStringLiteral("qrc:///qml/Mccs/main.qml")),
                          QCoreApplication::applicationDirPath());
}
