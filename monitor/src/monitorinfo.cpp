/*
 * Fills the constant fields of a monitor record; nothing can change them after construction.
 */
#include "monitorinfo.h"

MonitorInfo::MonitorInfo(const QString &name, OsMonitorBus::PhysicalMonitorHandle physicalMonitor,
                         const QString &deviceKey, OsMonitorBus::DisplayHandle hMonitor)
    : name(name), physicalMonitor(physicalMonitor), deviceKey(deviceKey), hMonitor(hMonitor)
{}
