#pragma once

#include <QStringList>
#include <QWeakPointer>

#include <atomic>

class OsConnectivity;
class XDispatch;

// Receives the connectivity changes the system reports, logs the flags when they differ
// from the last ones seen, and relays each report as a task on the main-thread dispatcher
// that emits XPlatformNotifications::networkConnectivityChanged (a burst gives one signal).
//
// One process-wide instance, made by the platform start-up and released at exit.
class XPlatformNetworkEvents
{
public:
    // The instance, or null when none exists.
    static XPlatformNetworkEvents *instance();
    // Makes the instance when none exists and returns it. Application thread.
    static XPlatformNetworkEvents *createInstance();
    // Stops the reports and releases the instance (a post routine).
    static void destroyInstance();

    // Listens to the connectivity installed now, no longer to an earlier one, and forgets
    // the flags seen. Application thread.
    void advise();
    // Once it returns, no report is being relayed any more.
    void unadvise();

    // A report with the new flags; any thread.
    void connectivityChanged(quint32 flags);

    // One name per flag, in the network list manager's order; "DISCONNECTED" for none.
    static QStringList connectivityNames(quint32 flags);

private:
    XPlatformNetworkEvents() = default;
    ~XPlatformNetworkEvents();

    OsConnectivity *m_connectivity = nullptr;
    QWeakPointer<XDispatch> m_main;
    // The last flags seen; -1 before the first report.
    std::atomic<qint64> m_lastFlags{-1};
};
