#pragma once

#include <osmonitorbus.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>

class QScreen;

// Static helpers of the monitor layer: device ids and instance paths, the display
// enumeration key of the registry, and display-configuration queries and switches over the
// active paths.
class WindowsUtils
{
public:
    using DisplayHandle = OsMonitorBus::DisplayHandle;
    using TargetDeviceName = OsMonitorBus::TargetDeviceName;

    WindowsUtils() = delete;

    static constexpr const char *kDisplayEnumKey =
        "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\DISPLAY";

    // Parts of a monitor device id MONITOR\<hardware id>\<class GUID>\<instance number>.
    static QString getHardwareId(const QString &deviceId);
    // "<class GUID>\<instance number>", the form of the registry value "Driver".
    static QString getDriverKey(const QString &deviceId);
    // DISPLAY#<hardware id>#<instance id>, found below the display enumeration key.
    static QString getInstancePathOfDevice(const QString &deviceId);
    // The same key taken from a display-configuration device path.
    static QString instancePathFromDevicePath(const QString &devicePath);

    // Target names of the active paths showing a display, in path order.
    static QList<TargetDeviceName> getMonitorTargets(const QString &gdiDeviceName);
    static QList<TargetDeviceName> getMonitorTargets(DisplayHandle display);

    // A buffer the caller frees with std::free; null when out of memory.
    static void *allocateBuffer(std::size_t bytes);

    static QScreen *screenForMonitor(DisplayHandle display);
    static bool isMirrored(DisplayHandle display);

    static bool isAdvancedColorEnabled(DisplayHandle display);
    static bool isAdvancedColorSupported(DisplayHandle display);
    static bool queryAdvancedColor(const QString &gdiDeviceName, bool supportedOnly);
    static bool isColorManagementEnabled(DisplayHandle display);
    static bool isColorManagementSupported(DisplayHandle display);
    static bool queryColorManagement(const QString &gdiDeviceName, bool supportedOnly);
    static void setAdvancedColor(DisplayHandle display, bool enable);
    static void setAdvancedColor(const QString &gdiDeviceName, bool enable);
    static void setColorManagement(DisplayHandle display, bool enable);
    static void setColorManagement(const QString &gdiDeviceName, bool enable);

    // The device id of the active monitor device with this key; empty when none.
    static QString getDeviceIdOfKey(const QString &deviceKey);
    // The EDID bytes stored for a monitor device; empty when not found.
    static QByteArray getEDID(const QString &deviceId);
};
