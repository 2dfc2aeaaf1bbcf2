#pragma once

#include <osnetworkinterfaces.h>

#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <atomic>

class QNetworkAccessManager;
class QNetworkReply;
class QSslError;
class XDispatch;
class XDownloadLimit;

// The process-wide network state: whether the machine counts as connected, its usable
// addresses, and the one access manager through which every HTTP request is sent. The
// manager and the download limit live on the dispatcher thread "XNetworkContext", where all
// network work runs; the status is re-decided on that thread shortly after set-up and after
// every connectivity change the system reports.
//
// The status and the accessible flag may be read from any thread; both signals are emitted
// on the network thread.
class XNetworkContext : public QObject
{
    Q_OBJECT

public:
    enum NetworkStatus {
        StatusUnknown = -1,
        StatusNotAccessible = 0,
        StatusAccessible = 1,
    };
    Q_ENUM(NetworkStatus)

    using Interface = OsNetworkInterfaces::Interface;

    // Blocks until the network thread has made the manager and the download limit.
    explicit XNetworkContext(QObject *parent = nullptr);
    ~XNetworkContext() override;

    // The instance, made on first use from any thread and deleted at application exit.
    static XNetworkContext *instance();

    QSharedPointer<XDispatch> dispatch() const { return m_dispatch; }
    // Lives on the network thread; use it only there.
    QNetworkAccessManager *manager() const { return m_manager; }
    XDownloadLimit *downloadLimit() const { return m_downloadLimit; }
    NetworkStatus status() const { return NetworkStatus(m_status.load()); }
    bool isAccessible() const { return m_accessible.load(); }

    // The usable addresses of the machine's interfaces (below); any thread.
    QStringList networkAddresses(bool includeIPv6) const;
    // The usable interface owning localAddress (empty: the first one with a usable IPv4
    // address); an invalid interface when none does. Any thread.
    Interface networkInterface(const QString &localAddress) const;
    // The wireless network name of that interface, else its readable name. Any thread.
    QString networkName(const QString &localAddress) const;

    // The rules over a list of interfaces. A usable interface has a name, is up and running
    // and is no loopback; a usable address is neither loopback nor link-local, and IPv4
    // unless IPv6 is admitted. An interface counts only with at least one usable address.
    static bool isUsableInterface(const Interface &iface);
    static bool isUsableAddress(const QHostAddress &address, bool includeIPv6);
    static QStringList usableAddresses(const QList<Interface> &interfaces, bool includeIPv6);
    static Interface usableInterface(const QList<Interface> &interfaces,
                                     const QString &localAddress);

signals:
    void accessibleChanged();
    void statusChanged();

private:
    void initialize();
    void updateStatusLater(int delayMs);
    void updateStatus();
    void onSslErrors(QNetworkReply *reply, const QList<QSslError> &errors);

    QSharedPointer<XDispatch> m_dispatch;
    QNetworkAccessManager *m_manager = nullptr;
    XDownloadLimit *m_downloadLimit = nullptr;
    // Touched only on the network thread.
    QSet<QString> m_addresses;
    std::atomic<qint32> m_status{StatusUnknown};
    std::atomic<bool> m_accessible{false};
};
