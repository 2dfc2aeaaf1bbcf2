#pragma once

#include <monitormanager.h>

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Base classes of the module's types that live in libraries without a QML module of their own:
// made known (not creatable, no name) so that QML tools see what the module's types derive
// from, such as MCCSMonitorManager being a QObject with MonitorManager's members.
struct MonitorManagerForeign
{
    Q_GADGET
    QML_FOREIGN(MonitorManager)
    QML_ANONYMOUS
};
