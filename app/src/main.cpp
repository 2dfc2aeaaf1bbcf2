#include "mccsqmlmodules.h"
#include "startup.h"
#include "widgetdialogs.h"
#include "widgetstyle.h"

#include <osendsignals.h>

#include <QApplication>
#include <QCoreApplication>
#include <QUrl>

int main(int argc, char *argv[])
{
    // First of all: from here on a signal that asks the program to end (log-out) ends it as
    // "Exit" does, whenever it comes.
    OsEndSignals::install();
    // Before any other step: nothing is set up or moved for a start that only asks the running
    // instance to end, and it needs no window system.
    if (asksToQuit(argc, argv)) {
        QCoreApplication app(argc, argv);
        return askRunningInstanceToQuit();
    }
    // A widgets application: the tray icon and the file dialogs need one (Qt's own file dialog,
    // where the desktop has none, is a widget).
    QApplication app(argc, argv);
    WidgetStyle::apply();
    WidgetDialogs::install();
    return runApplication(QUrl(QStringLiteral("qrc:///qml/Mccs/main.qml")),
                          QCoreApplication::applicationDirPath());
}
