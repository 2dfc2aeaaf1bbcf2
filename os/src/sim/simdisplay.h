#pragma once

#include <sim/simmonitor.h>

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

// One display (desktop monitor) of a simulated world with its physical monitors. Two or
// more monitors with targets on one display show the same source: a duplicated desktop.
struct SimDisplay
{
    // GDI device name; empty: \\.\DISPLAY<n> after the display's place.
    QString device;
    // Pixel rectangle; empty: 2560 x 1440 to the right of the previous display.
    QRect geometry;
    // Where the windowing system puts its screen; empty: the geometry's top left.
    std::optional<QPoint> logicalOrigin;
    // In the order of the physical-monitor array. The display-configuration paths list the
    // targets the other way round, as the program expects of Windows.
    QList<SimMonitor> monitors;

    bool adapterAttached = true;     // the adapter is attached to the desktop
    bool monitorInfoFails = false;   // the display's monitor-info request fails
    bool physicalCountFails = false; // counting its physical monitors fails
    int physicalMonitorFailures = 0; // the next n fetches of them fail; -1: all
    bool sourceNameFails = false;    // source-name requests of its paths fail
};
