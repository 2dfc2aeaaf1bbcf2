/*
 * Builds simulated monitors with an EDID and default features, and groups them into one display
 * that is added to a world's monitor bus.
 */
#include "monitorworld.h"

#include <sim/simmonitorbus.h>
#include <sim/simworld.h>

namespace MonitorWorld {

SimMonitor kx(const QString &name, const QString &product, const QString &serial,
              quint32 serialNumber)
{
    SimMonitor m = SimMonitor::withEdid(name, product, serial, serialNumber);
    m.addDefaultFeatures();
    return m;
}

int addDisplay(SimWorld &world, const QList<SimMonitor> &monitors)
{
    SimDisplay d;
    d.monitors = monitors;
    return world.monitorBus().addDisplay(d);
}

} // namespace MonitorWorld
