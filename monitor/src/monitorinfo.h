#pragma once

#include <osmonitorbus.h>

#include <QObject>
#include <QString>

// One physical monitor as an enumeration found it. Immutable and shared through a
// QSharedPointer; its physical-monitor handle is valid until the next enumeration.
class MonitorInfo : public QObject
{
public:
    MonitorInfo(const QString &name, OsMonitorBus::PhysicalMonitorHandle physicalMonitor,
                const QString &deviceKey, OsMonitorBus::DisplayHandle hMonitor);

    // The display name: the target's friendly name without vendor words, or "Device <n>".
    const QString name;
    // The handle for DDC/CI.
    const OsMonitorBus::PhysicalMonitorHandle physicalMonitor;
    // The monitor device's registry key; empty when no device matched.
    const QString deviceKey;
    // The display the monitor belongs to.
    const OsMonitorBus::DisplayHandle hMonitor;
};
