#pragma once

#include <sim/simmonitorbus.h>
#include <sim/simworld.h>

#include <QList>
#include <QString>

// Small builders for the simulated monitors tests work with.
namespace MonitorWorld {

// A KX-series monitor with a built EDID and the full VCP table.
SimMonitor kx(const QString &name, const QString &product = QStringLiteral("4b11"),
              const QString &serial = {}, quint32 serialNumber = 0);

// One display showing monitors, added to the world's monitor bus; its index.
int addDisplay(SimWorld &world, const QList<SimMonitor> &monitors);

// One enumeration of a monitor manager; the records it found. (A template, so this library
// needs nothing above os.)
template <typename Manager>
auto enumerate(Manager &manager)
{
    manager.updateMonitorModel();
    return manager.monitorInfoList();
}

} // namespace MonitorWorld
