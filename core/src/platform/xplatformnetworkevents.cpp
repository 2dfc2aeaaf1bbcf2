/*
 * Subscribes to the system's connectivity reports, remembers the last flags and passes each report
 * on to the main-thread dispatcher. advise must run before reports can be relayed, because it
 * fetches the dispatcher they are posted to. The last flags and the instance pointer are atomic,
 * as reports may come from any thread.
 */
#include "xplatformnetworkevents.h"

#include "xdispatch.h"
#include "xplatformnotifications.h"

#include <os.h>
#include <osconnectivity.h>

#include <QtDebug>

namespace {

std::atomic<XPlatformNetworkEvents *> g_instance{nullptr};

} // namespace

XPlatformNetworkEvents *XPlatformNetworkEvents::instance()
{
    return g_instance.load(std::memory_order_acquire);
}

XPlatformNetworkEvents *XPlatformNetworkEvents::createInstance()
{
    if (XPlatformNetworkEvents *existing = instance())
        return existing;
    auto *events = new XPlatformNetworkEvents;
    g_instance.store(events, std::memory_order_release);
    return events;
}

void XPlatformNetworkEvents::destroyInstance()
{
    // The pointer is cleared first, so instance() gives null while the object is being destroyed.
    delete g_instance.exchange(nullptr);
}

XPlatformNetworkEvents::~XPlatformNetworkEvents()
{
    unadvise();
}

void XPlatformNetworkEvents::advise()
{
    unadvise();
    // Set before the listener, since a report may arrive as soon as that is in place.
    m_main = XDispatch::main().toWeakRef();
    // -1 lies outside the range of quint32, so "no report yet" cannot be confused with 0, which
    // means disconnected.
    m_lastFlags.store(-1);
    m_connectivity = &Os::connectivity();
    m_connectivity->setListener([this](quint32 flags) { connectivityChanged(flags); });
}

void XPlatformNetworkEvents::unadvise()
{
    if (m_connectivity)
        m_connectivity->setListener({});
    m_connectivity = nullptr;
}

// Ipv4Internet with Ipv6Subnet gives IPV4_INTERNET, IPV6_SUBNET. Bits without a table entry are
// left out.
QStringList XPlatformNetworkEvents::connectivityNames(quint32 flags)
{
    if (flags == 0)
        return {QStringLiteral("DISCONNECTED")};
    static const std::pair<quint32, const char *> names[] = {
        {OsConnectivity::Ipv4NoTraffic, "IPV4_NOTRAFFIC"},
        {OsConnectivity::Ipv4Subnet, "IPV4_SUBNET"},
        {OsConnectivity::Ipv4LocalNetwork, "IPV4_LOCALNETWORK"},
        {OsConnectivity::Ipv4Internet, "IPV4_INTERNET"},
        {OsConnectivity::Ipv6NoTraffic, "IPV6_NOTRAFFIC"},
        {OsConnectivity::Ipv6Subnet, "IPV6_SUBNET"},
        {OsConnectivity::Ipv6LocalNetwork, "IPV6_LOCALNETWORK"},
        {OsConnectivity::Ipv6Internet, "IPV6_INTERNET"},
    };
    QStringList list;
    for (const auto &[flag, name] : names) {
        if (flags & flag)
            list.append(QLatin1String(name));
    }
    return list;
}

void XPlatformNetworkEvents::connectivityChanged(quint32 flags)
{
    // The first report only sets what was seen.
    const qint64 last = m_lastFlags.exchange(qint64(flags));
    if (last >= 0 && quint32(last) != flags) {
        qInfo().noquote() << "connectivity changed:"
                          << connectivityNames(flags).join(QStringLiteral(", "));
    }
    // Posted even when the flags are unchanged; only the log line depends on a difference.
    if (const QSharedPointer<XDispatch> main = m_main.toStrongRef()) {
        main->postUniqueLater(nullptr, QStringLiteral("platform:connectivity"), 500, [] {
            emit XPlatformNotifications::instance()->networkConnectivityChanged();
        });
    }
}
