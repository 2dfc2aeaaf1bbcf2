#pragma once

#include <sim/simmonitorbus.h>
#include <sim/simworld.h>

#include <monitormanager.h>

#include <QList>

// Small builders for the simulated monitors the monitor tests work with.
namespace MonitorWorld {

// A KX-series monitor with a built EDID and the full VCP table.
inline SimMonitor kx(const QString &name, const QString &product = QStringLiteral("4b11"),
                     const QString &serial = {})
{
    SimMonitor m = SimMonitor::withEdid(name, product, serial);
    m.addDefaultFeatures();
    return m;
}

inline int addDisplay(SimWorld &world, const QList<SimMonitor> &monitors)
{
    SimDisplay d;
    d.monitors = monitors;
    return world.monitorBus().addDisplay(d);
}

// One enumeration; the records it found.
inline QList<QSharedPointer<MonitorInfo>> enumerate(MonitorManager &manager)
{
    manager.updateMonitorModel();
    return manager.monitorInfoList();
}

} // namespace MonitorWorld
