#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A connected DRM connector as sysfs shows it (/sys/class/drm/card<N>-<output>).
struct NativeDrmConnector
{
    QString name;       // card0-DP-1
    QString outputName; // DP-1, the name the windowing system gives the output
    QByteArray edid;    // empty when the kernel has none
    int i2cBus = -1;    // the N of /dev/i2c-N reaching the monitor, -1 when there is none
};

namespace NativeDrm {

inline constexpr const char *kSysfsRoot = "/sys/class/drm";

// The connectors whose status is "connected", in name order.
QList<NativeDrmConnector>
connectedConnectors(const QString &root = QString::fromLatin1(kSysfsRoot));

// The EDID's monitor name descriptor, trimmed; empty without one or for no EDID.
QString monitorName(const QByteArray &edid);

} // namespace NativeDrm
