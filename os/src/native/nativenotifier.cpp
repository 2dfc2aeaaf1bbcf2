#include "nativenotifier.h"

#include "nativenotifier_p.h"

#include <os.h>
#include <osprocesscontrol.h>

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QtDebug>
#include <QThread>
#include <QVariantMap>

#include <atomic>

namespace {

const char *const kService = "org.freedesktop.Notifications";
const char *const kPath = "/org/freedesktop/Notifications";
const char *const kInterface = "org.freedesktop.Notifications";
const char *const kOpenAction = "open";
// A service that does not answer in this time is taken as absent.
constexpr int kCallTimeoutMs = 5000;
// How long a toast of the long duration stays; the others take the server's default.
constexpr int kLongDurationMs = 25000;

} // namespace

NativeNotifierReceiver::NativeNotifierReceiver(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    // Naming the service makes the bus deliver only what its owner sends.
    const QString service = QLatin1String(kService);
    const QString path = QLatin1String(kPath);
    const QString interface = QLatin1String(kInterface);
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(actionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(uint, uint)));
}

NativeNotifierReceiver::~NativeNotifierReceiver() = default;

void NativeNotifierReceiver::notify(const QString &appId, const OsNotifier::Toast &toast)
{
    if (!m_bus.isConnected()) {
        qWarning() << "[FAIL] can't show toast, no session bus:" << m_bus.lastError().message();
        return;
    }
    const bool withButton = OsNotifier::isOpenableLink(toast.link);
    QStringList actions;
    if (withButton)
        actions << QLatin1String(kOpenAction) << toast.buttonText;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    call << appId << uint(0) << QString() << appId << toast.text.toHtmlEscaped() << actions
         << QVariantMap() << int(toast.longDuration ? kLongDurationMs : -1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    const QUrl link = withButton ? toast.link : QUrl();
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, link](QDBusPendingCallWatcher *finished) {
                const QDBusPendingReply<uint> reply = *finished;
                finished->deleteLater();
                if (reply.isError()) {
                    qWarning() << "[FAIL] can't show toast:" << reply.error().name()
                               << reply.error().message();
                    return;
                }
                if (!link.isEmpty())
                    m_links.insert(reply.value(), link);
            });
}

void NativeNotifierReceiver::actionInvoked(uint id, const QString &actionKey)
{
    if (actionKey != QLatin1String(kOpenAction))
        return;
    const QUrl link = m_links.take(id);
    if (!OsNotifier::isOpenableLink(link))
        return;
    if (!Os::processControl().startDetached(QStringLiteral("xdg-open"),
                                            {link.toString(QUrl::FullyEncoded)}, QString()))
        // Without what may carry a token: the user name, the query and the fragment.
        qWarning() << "[FAIL] can't open the link of a toast:"
                   << link.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery |
                                    QUrl::RemoveFragment);
}

void NativeNotifierReceiver::notificationClosed(uint id, uint)
{
    m_links.remove(id);
}

NativeNotifier::NativeNotifier(const QString &busAddress) : m_busAddress(busAddress) {}

NativeNotifier::~NativeNotifier()
{
    // The receiver belongs to the application object and goes with it; when the notifier
    // goes first, it takes the receiver along.
    if (m_receiver && QCoreApplication::instance() &&
        m_receiver->thread() == QThread::currentThread())
        delete m_receiver.data();
}

void NativeNotifier::show(const QString &appId, const QString &toastXml)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        qWarning() << "[FAIL] can't show toast without an application";
        return;
    }
    if (!m_receiver) {
        static std::atomic<int> connections{0};
        const QDBusConnection bus =
            m_busAddress.isEmpty()
                ? QDBusConnection::sessionBus()
                : QDBusConnection::connectToBus(
                      m_busAddress,
                      QStringLiteral("prismlane-notifier-%1").arg(connections.fetch_add(1)));
        m_receiver = new NativeNotifierReceiver(bus, app);
    }
    m_receiver->notify(appId, parse(toastXml));
}
