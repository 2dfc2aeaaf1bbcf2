#pragma once

#include <osdevicewatch.h>

#include <QWeakPointer>

class OsClockWatch;
class XDispatch;

// Relays what the system reports about its clock and its devices to the notification hub
// (XPlatformNotifications). Reports arrive on whatever thread the os layer notices them and
// never act in place: each becomes a task on the main-thread dispatcher, which emits the
// signal. A burst of clock or camera reports gives one signal after the last one.
class XPlatformWin32EventFilter
{
public:
    XPlatformWin32EventFilter() = default;
    ~XPlatformWin32EventFilter();
    XPlatformWin32EventFilter(const XPlatformWin32EventFilter &) = delete;
    XPlatformWin32EventFilter &operator=(const XPlatformWin32EventFilter &) = delete;

    // Listens to the clock and device watches installed now, no longer to earlier ones.
    // Application thread.
    void install();
    // Once it returns, no report is being relayed any more.
    void uninstall();

    // The reports; any thread.
    void systemTimeChanged();
    void deviceChanged(const OsDeviceWatch::Change &change);

private:
    OsClockWatch *m_clockWatch = nullptr;
    OsDeviceWatch *m_deviceWatch = nullptr;
    QWeakPointer<XDispatch> m_main;
};
