/*
 * Turns toast XML into a D-Bus Notify call and follows the toast until it is closed. The first
 * show() creates a receiver, which holds the bus connection and the signal subscriptions, and
 * later calls reuse it. For each toast the receiver works out the icon, sends the call without
 * blocking and learns the notification id from the reply. That id is the key under which it keeps
 * the link, so the action and close signals can find it again.
 */
#include "nativenotifier.h"

#include "nativenotifier_p.h"

#include <os.h>
#include <osdesktopentry.h>
#include <osprocesscontrol.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>
#include <QStringList>
#include <QtDebug>
#include <QThread>
#include <QVariantMap>

#include <atomic>

namespace {

const char *const kService = "org.freedesktop.Notifications";
const char *const kPath = "/org/freedesktop/Notifications";
const char *const kInterface = "org.freedesktop.Notifications";
// Sent as the action's key and compared again when ActionInvoked comes back, so both sides must
// use this constant.
const char *const kOpenAction = "open";
// A service that does not answer in this time is taken as absent.
constexpr int kCallTimeoutMs = 5000;
// How long a toast of the long duration stays; the others take the server's default.
constexpr int kLongDurationMs = 25000;

// Whether a notification service finds the icon of that name: an existing file for a path,
// else a picture of the hicolor theme (every theme's fallback) or of the pixmaps folder in the
// data folders.
bool iconInstalled(const QString &name)
{
    if (name.isEmpty())
        return false;
    // An absolute name is settled here: a folder or a missing file counts as not installed, with
    // no search of the theme.
    if (QFileInfo(name).isAbsolute())
        return QFileInfo(name).isFile();
    // A relative path is neither a theme name nor a full path, and would reach into subfolders if
    // joined to the candidates below.
    if (name.contains(QLatin1Char('/')))
        return false;
    QStringList candidates{QStringLiteral("icons/hicolor/scalable/apps/") + name +
                               QStringLiteral(".svg"),
                           QStringLiteral("pixmaps/") + name + QStringLiteral(".png")};
    // Both %1 marks take the same number: for size 48 and the name "foo" this adds
    // icons/hicolor/48x48/apps/foo.png.
    for (const int size : {16, 22, 24, 32, 48, 64, 96, 128, 256, 512})
        candidates.append(QStringLiteral("icons/hicolor/%1x%1/apps/").arg(size) + name +
                          QStringLiteral(".png"));
    for (const QString &candidate : std::as_const(candidates)) {
        if (!QStandardPaths::locate(QStandardPaths::GenericDataLocation, candidate).isEmpty())
            return true;
    }
    return false;
}

// The picture of the program's window icon at its largest size (never scaled up); none
// without one or without a GUI application.
QImage windowIconImage()
{
    // Window icons and pixmaps need a QGuiApplication; under a plain QCoreApplication the cast
    // gives null and the toast goes without a picture.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    const QIcon icon = QGuiApplication::windowIcon();
    // A default QSize is -1 by -1, which counts as empty, so an icon that lists no sizes ends in
    // the null image below.
    QSize largest;
    for (const QSize &size : icon.availableSizes()) {
        if (size.width() * size.height() > largest.width() * largest.height())
            largest = size;
    }
    if (largest.isEmpty())
        return {};
    return icon.pixmap(largest).toImage();
}

} // namespace

NativeNotifierImage NativeNotifierImage::fromImage(const QImage &image)
{
    // This format stores the bytes as R, G, B, A on any byte order, which is what the struct's
    // defaults of alpha, 8 bits and 4 channels promise. A 48 by 48 picture gives a row stride of
    // 192 and 9216 bytes of data.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    NativeNotifierImage result;
    result.width = rgba.width();
    result.height = rgba.height();
    result.rowStride = int(rgba.bytesPerLine());
    // This constructor copies the bytes, so the result stays valid after the local image is gone.
    result.data =
        QByteArray(reinterpret_cast<const char *>(rgba.constBits()), qsizetype(rgba.sizeInBytes()));
    return result;
}

QDBusArgument &operator<<(QDBusArgument &argument, const NativeNotifierImage &image)
{
    argument.beginStructure();
    // The order and types written here form the D-Bus signature, so a field moved or retyped
    // changes what the service receives.
    argument << image.width << image.height << image.rowStride << image.hasAlpha
             << image.bitsPerSample << image.channels << image.data;
    argument.endStructure();
    return argument;
}

// Registering the type with Qt D-Bus needs this reader as well as the writer; both must go through
// the fields in the same order.
const QDBusArgument &operator>>(const QDBusArgument &argument, NativeNotifierImage &image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >>
        image.bitsPerSample >> image.channels >> image.data;
    argument.endStructure();
    return argument;
}

NativeNotifierIcon NativeNotifierIcon::ofProgram()
{
    NativeNotifierIcon icon;
    icon.desktopEntry = QGuiApplication::desktopFileName();
    if (!icon.desktopEntry.isEmpty()) {
        const QString file = QStandardPaths::locate(
            QStandardPaths::GenericDataLocation,
            QStringLiteral("applications/") + icon.desktopEntry + QStringLiteral(".desktop"));
        const std::optional<OsDesktopEntry> entry =
            file.isEmpty() ? std::nullopt : OsDesktopEntry::read(file);
        // When the icon isn't found, the desktop entry stays set and only the name is left empty,
        // so notify() can send the entry along with the picture.
        if (entry && iconInstalled(entry->icon)) {
            icon.name = entry->icon;
            return icon;
        }
    }
    icon.image = windowIconImage();
    return icon;
}

NativeNotifierReceiver::NativeNotifierReceiver(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    // Naming the service makes the bus deliver only what its owner sends.
    const QString service = QLatin1String(kService);
    const QString path = QLatin1String(kPath);
    const QString interface = QLatin1String(kInterface);
    // The slots are given as text, so a renamed slot or changed parameter still compiles, but the
    // signal no longer arrives.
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
    // One flag decides both the button and the stored link, so a toast whose link is refused is
    // still shown, just without a button.
    const bool withButton = OsNotifier::isOpenableLink(toast.link);
    QStringList actions;
    if (withButton)
        actions << QLatin1String(kOpenAction) << toast.buttonText;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    // The program's icon by the name the service looks up where the program is installed,
    // else the picture itself; and the desktop entry it is installed by.
    const NativeNotifierIcon icon = NativeNotifierIcon::ofProgram();
    QVariantMap hints;
    if (!icon.desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), icon.desktopEntry);
    if (icon.name.isEmpty() && !icon.image.isNull()) {
        // The static runs the registration once, before the first picture is put on the bus;
        // without it Qt could not marshal the type.
        static const QMetaType registered = qDBusRegisterMetaType<NativeNotifierImage>();
        Q_UNUSED(registered);
        hints.insert(QStringLiteral("image-data"),
                     QVariant::fromValue(NativeNotifierImage::fromImage(icon.image)));
    }
    // Notify takes its arguments by position and exact type, hence the casts. The 0 means that no
    // earlier notification is replaced, and -1 leaves the display time to the server.
    call << appId << uint(0) << icon.name << appId << toast.text.toHtmlEscaped() << actions << hints
         << int(toast.longDuration ? kLongDurationMs : -1);
    // The watcher is a child of the receiver, so a reply still pending when the receiver goes is
    // dropped with it.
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
                // Only the reply carries the id the service chose, so the link can't be stored any
                // earlier.
                if (!link.isEmpty())
                    m_links.insert(reply.value(), link);
            });
}

void NativeNotifierReceiver::actionInvoked(uint id, const QString &actionKey)
{
    if (actionKey != QLatin1String(kOpenAction))
        return;
    // Taking the link also removes it, so a repeated action finds none; an unknown id gives an
    // empty QUrl.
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
    // Runs for any close reason, so links of toasts nobody clicked don't pile up; an id already
    // taken is simply not there.
    m_links.remove(id);
}

// Only stores the address; no bus is contacted before the first show().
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
    // The QPointer turns null when the application object deletes the receiver, so a stale pointer
    // is never used here.
    if (!m_receiver) {
        // Qt hands back the existing connection when a name is used again, so the counter, shared
        // by all notifiers, gives each private bus connection its own: first prismlane-notifier-0,
        // then prismlane-notifier-1.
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
