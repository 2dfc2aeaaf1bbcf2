/*
 * Keeps one QNetworkAccessManager and a download limit on the dispatch's thread and tracks whether
 * the machine has a usable network address. The constructor hands initialize to the dispatch,
 * which creates both objects there and schedules the first status refresh; later connectivity
 * notices schedule more. Each refresh reads the interfaces, compares the addresses with the last
 * set and, on a change, drops cached connections and then emits signals from the dispatch's
 * thread. The address queries share static filters that work only on the interface list passed in.
 */
#include "xnetworkcontext.h"

#include "xdownloadlimit.h"

#include <os.h>
#include <xdispatch.h>
#include <xenvironment.h>
#include <xplatform.h>
#include <xplatformnotifications.h>
#include <xsingleton.h>

#include <QAbstractSocket>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QtDebug>
#include <QThread>

#include <utility>

namespace {

const char *const kUpdateTag = "update.status";
constexpr int kFirstUpdateMs = 50;
// Interfaces may still be changing when a connectivity notice arrives; the addresses are read this
// long after it.
constexpr int kConnectivityUpdateMs = 3000;

// A value without a key in the enum leaves just the prefix "XNetworkContext::".
QString statusText(XNetworkContext::NetworkStatus status)
{
    const QMetaEnum e = QMetaEnum::fromType<XNetworkContext::NetworkStatus>();
    return QStringLiteral("XNetworkContext::") + QLatin1String(e.valueToKey(status));
}

} // namespace

XNetworkContext::XNetworkContext(QObject *parent) : QObject(parent)
{
    // Qt needs these types registered under their names to carry them as arguments of queued
    // signals between threads.
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<XNetworkContext::NetworkStatus>("XNetworkContext::NetworkStatus");
    qRegisterMetaType<QNetworkReply *>("QNetworkReply*");

    m_dispatch = QSharedPointer<XDispatch>::create(QStringLiteral("XNetworkContext"));

    connect(XPlatformNotifications::instance(), &XPlatformNotifications::networkConnectivityChanged,
            this, [this] {
                qInfo() << "[NETWORK] platform connectivity changed";
                updateStatusLater(kConnectivityUpdateMs);
            });

    m_dispatch->flush(nullptr, [this] { initialize(); });
}

XNetworkContext::~XNetworkContext()
{
    // Cancel before the flush, so that a delayed refresh still waiting does not start on an object
    // being destroyed.
    m_dispatch->cancelAll(false);
    // A refresh that is running now still uses this object: wait for it.
    m_dispatch->flush();

    // The pointers are moved into locals and captured by value because this object is gone when
    // the thread finishes. The connection must exist before m_dispatch is released below. It is
    // direct so that the lambda runs on the finishing thread, not on the one the QThread object
    // belongs to.
    QNetworkAccessManager *manager = std::exchange(m_manager, nullptr);
    XDownloadLimit *limit = std::exchange(m_downloadLimit, nullptr);
    if (QThread *thread = m_dispatch->thread(); thread && (manager || limit)) {
        // Deleted on their own thread once it has finished (its deferred deletions run then).
        QObject::connect(
            thread, &QThread::finished, thread,
            [manager, limit] {
                if (manager)
                    manager->deleteLater();
                if (limit)
                    limit->deleteLater();
            },
            Qt::DirectConnection);
    }
    m_addresses.clear();
    m_dispatch.reset();
}

XNetworkContext *XNetworkContext::instance()
{
    return XSingleton<XNetworkContext>::instance([] { return new XNetworkContext; });
}

void XNetworkContext::initialize()
{
    m_downloadLimit = new XDownloadLimit;
    m_downloadLimit->loadSetting();

    m_manager = new QNetworkAccessManager;
    // Redirects from http to https are followed, those from https to http are refused.
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // In milliseconds. Text that is no number reads as 0, which leaves the manager's own setting
    // in place.
    const int timeout = XEnvironment::env(QStringLiteral("network.transfer-timeout")).toInt();
    if (timeout != 0)
        m_manager->setTransferTimeout(timeout);
    // Direct, so the handler runs during the signal, while the reply pointer is still valid,
    // although this object may belong to another thread.
    connect(m_manager, &QNetworkAccessManager::sslErrors, this, &XNetworkContext::onSslErrors,
            Qt::DirectConnection);

    // Until this refresh has run, the status members keep their initial values.
    updateStatusLater(kFirstUpdateMs);
}

// The first refresh and those after connectivity notices share one tag, so the dispatch sees them
// as the same job.
void XNetworkContext::updateStatusLater(int delayMs)
{
    m_dispatch->postUniqueLater(nullptr, QLatin1String(kUpdateTag), delayMs,
                                [this] { updateStatus(); });
}

void XNetworkContext::updateStatus()
{
    const QStringList list = networkAddresses(true);
    const QSet<QString> addresses(list.cbegin(), list.cend());
    const bool available = !addresses.isEmpty();
    // No address at all always counts as a change.
    const bool changed = !(available && addresses == m_addresses);
    if (changed)
        m_addresses = addresses;

    const NetworkStatus status = available ? StatusAccessible : StatusNotAccessible;
    const NetworkStatus previous = NetworkStatus(m_status.exchange(status));
    if (previous == status && !changed)
        return;

    qInfo().noquote() << "[NETWORK] status changed:" << statusText(status);
    // Drops cached connections and credentials before the signals go out, so requests made in
    // response do not reuse a connection tied to an old address.
    if (m_manager)
        m_manager->clearAccessCache();
    // Stored before either signal is emitted, so a directly connected slot already reads the new
    // state.
    const bool wasAccessible = m_accessible.exchange(available);
    // Also when the machine moved to another address while staying connected.
    if (wasAccessible != available || (changed && available))
        emit accessibleChanged();
    emit statusChanged();
}

void XNetworkContext::onSslErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    QStringList kinds;
    for (const QSslError &error : errors)
        kinds.append(error.errorString());
    // Without the query and user info, which may carry keys or signatures.
    const QString url =
        reply ? reply->url()
                    .adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
                    .toString()
              : QString();
    // The errors are never ignored: the reply finishes with its TLS error.
    qWarning() << "[FAIL] network request" << url << "ssl errors:" << kinds;
}

QStringList XNetworkContext::networkAddresses(bool includeIPv6) const
{
    return usableAddresses(Os::networkInterfaces().all(), includeIPv6);
}

XNetworkContext::Interface XNetworkContext::networkInterface(const QString &localAddress) const
{
    return usableInterface(Os::networkInterfaces().all(), localAddress);
}

// The platform's name comes first, the interface's own name is the fallback. When no interface
// matches, both are asked of an empty one.
QString XNetworkContext::networkName(const QString &localAddress) const
{
    const Interface iface = networkInterface(localAddress);
    const QString name = XPlatform::localeNetworkName(iface);
    return name.isEmpty() ? iface.humanReadableName() : name;
}

// Up alone is not enough: an enabled interface can still lack a working link, which IsRunning
// tells.
bool XNetworkContext::isUsableInterface(const Interface &iface)
{
    const QNetworkInterface::InterfaceFlags flags = iface.flags;
    return iface.isValid() && flags.testFlag(QNetworkInterface::IsUp) &&
           flags.testFlag(QNetworkInterface::IsRunning) &&
           !flags.testFlag(QNetworkInterface::IsLoopBack);
}

bool XNetworkContext::isUsableAddress(const QHostAddress &address, bool includeIPv6)
{
    if (address.isNull() || address.isLoopback() || address.isLinkLocal())
        return false;
    const QAbstractSocket::NetworkLayerProtocol protocol = address.protocol();
    return protocol == QAbstractSocket::IPv4Protocol ||
           (includeIPv6 && protocol == QAbstractSocket::IPv6Protocol);
}

// Keeps the order of interfaces and of their addresses, and does not remove duplicates.
QStringList XNetworkContext::usableAddresses(const QList<Interface> &interfaces, bool includeIPv6)
{
    QStringList result;
    for (const Interface &iface : interfaces) {
        if (!isUsableInterface(iface))
            continue;
        for (const QHostAddress &address : iface.addresses) {
            if (isUsableAddress(address, includeIPv6))
                result.append(address.toString());
        }
    }
    return result;
}

// An empty localAddress picks the first usable interface with a usable IPv4 address. Otherwise the
// interface must own that address, compared as text, so an IPv6 address has to be written as
// QHostAddress::toString writes it.
XNetworkContext::Interface XNetworkContext::usableInterface(const QList<Interface> &interfaces,
                                                            const QString &localAddress)
{
    for (const Interface &iface : interfaces) {
        if (!isUsableInterface(iface))
            continue;
        bool hasUsable = false;
        bool owns = false;
        for (const QHostAddress &address : iface.addresses) {
            // Without a local address only IPv4 counts.
            const bool usable = isUsableAddress(address, !localAddress.isEmpty());
            hasUsable = hasUsable || usable;
            owns = owns || (!localAddress.isEmpty() && address.toString() == localAddress);
        }
        if (hasUsable && (localAddress.isEmpty() || owns))
            return iface;
    }
    // No match gives a default-constructed Interface, so callers need to check it before relying
    // on it.
    return {};
}
