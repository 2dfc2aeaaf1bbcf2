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

// For each connector output name (the kernel's, "HDMI-A-1"), the index in screenNames of the
// screen showing it, -1 for none; a screen shows one connector at most. Screens are named
// after their outputs by the windowing system: Wayland and the X server's modesetting driver
// take the kernel's names; other X drivers spell them their own way ("HDMI1", "HDMI-1") or
// count from 0 ("DisplayPort-0" for DP-1). Matched in that order of certainty: the same name;
// the same connector type and number, counted from 0 when any screen's name says so; the
// only connector and the only screen of a type left.
QList<int> screensOfOutputs(const QStringList &outputNames, const QStringList &screenNames);

} // namespace NativeDrm
