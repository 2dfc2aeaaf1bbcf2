#include "xcorecontext.h"

#include <os.h>
#include <osclock.h>
#include <osfileops.h>
#include <osprocesscontrol.h>
#include <ossettingsformat.h>
#include <ossleeper.h>
#include <xcorefontpool.h>
#include <xdispatch.h>
#include <xenvironment.h>
#include <xnetworkcontext.h>
#include <xplatform.h>
#include <xplatformnotifications.h>
#include <xqml.h>
#include <xsingleton.h>

#include <QDir>
#include <QDirIterator>
#include <QFileSelector>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlFileSelector>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QtDebug>
#include <QThread>

#include <atomic>
#include <mutex>
#include <utility>

// The environment asks the platform layer for these before any context exists.
static_assert(XPlatform::kFeaturePersistentStorage == XCoreContext::PlatformPersistentStorage);
static_assert(XPlatform::kFeatureUserLanguage == XCoreContext::PlatformUserLanguage);

namespace {

constexpr int kClearAttempts = 3;
constexpr qint64 kClearRetryMs = 2000;

std::atomic<XCoreContext::InstanceFactory> g_factory{nullptr};

// Chooses the variant of each file the engine loads as the file selector does, and asks the
// selector only where a variant can be: a resource folder with no "+" folder in it holds none.
// The selector itself looks for every selector's folder beside every file, each look a search
// of every resource tree: a thousand of them for the interface's hundred files at start.
// Resources do not change once the program runs (a plugin's own resource file is registered
// as its module is imported, before any of its files is asked for), so each folder is looked
// at once. Files on disk always go to the selector.
class SelectorInterceptor : public QObject, public QQmlAbstractUrlInterceptor
{
public:
    SelectorInterceptor(QQmlFileSelector *selector, QQmlEngine *engine)
        : QObject(selector), m_selector(selector), m_engine(engine)
    {}
    ~SelectorInterceptor() override
    {
        if (m_engine)
            m_engine->removeUrlInterceptor(this);
    }

    QUrl intercept(const QUrl &url, DataType type) override
    {
        // As the selector's own: a module's qmldir has no variants.
        if (type == QmldirFile || !m_selector)
            return url;
        if (url.scheme() == u"qrc" && !mayHoldVariants(url.path()))
            return url;
        return m_selector->selector()->select(url);
    }

private:
    bool mayHoldVariants(const QString &path)
    {
        const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
        // The engine's loader thread asks as well as the application thread.
        std::lock_guard lock(m_mutex);
        auto it = m_folders.constFind(folder);
        if (it == m_folders.cend()) {
            const QStringList variants =
                QDir(QLatin1Char(':') + folder)
                    .entryList({QStringLiteral("+*")}, QDir::Dirs | QDir::NoDotAndDotDot);
            it = m_folders.insert(folder, !variants.isEmpty());
        }
        return *it;
    }

    QPointer<QQmlFileSelector> m_selector;
    QPointer<QQmlEngine> m_engine;
    std::mutex m_mutex;
    QHash<QString, bool> m_folders;
};

// True when nothing but files inside a ".qml" folder (the engine's cache, which may stay
// open) is left below path.
bool onlyQmlCacheLeft(const QString &path)
{
    const QDir root(path);
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        if (!(QLatin1Char('/') + relative).contains(QLatin1String("/.qml/")))
            return false;
    }
    return true;
}

} // namespace

// --- singleton ------------------------------------------------------------------------------

XCoreContext *XCoreContext::instance()
{
    return XSingleton<XCoreContext>::instance([]() -> XCoreContext * {
        const InstanceFactory factory = g_factory.load();
        return factory ? factory() : new XCoreContext;
    });
}

void XCoreContext::setInstanceFactory(InstanceFactory factory)
{
    g_factory.store(factory);
}

XCoreContext::XCoreContext(QObject *parent)
    : QObject(parent), m_dispatcher(QSharedPointer<XDispatch>::create(XDispatch::main())),
      m_network(XNetworkContext::instance())
{
    m_idleSince = Os::clock().monotonicMs();
    // Qt lets only an object of the application thread filter the application's events or
    // own its clipboard. instance() moves a context made on another thread to the application
    // thread as soon as it is made; the hookup waits for it there rather than block anybody.
    QCoreApplication *core = QCoreApplication::instance();
    if (core && QThread::currentThread() != core->thread())
        QMetaObject::invokeMethod(this, &XCoreContext::attachToApplication, Qt::QueuedConnection);
    else
        attachToApplication();

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::primaryScreenChanged, this,
                &XCoreContext::preferredScreenChanged);
        connect(app, &QGuiApplication::screenAdded, this, &XCoreContext::screensChanged);
        connect(app, &QGuiApplication::screenRemoved, this, &XCoreContext::screensChanged);
    }
    connect(this, &XCoreContext::screensChanged, this, &XCoreContext::preferredScreenChanged);

    XPlatformNotifications *hub = XPlatformNotifications::instance();
    connect(hub, &XPlatformNotifications::volumeMounted, this,
            [this](const QString &path) { emit volumeMounted(QUrl::fromLocalFile(path)); });
    connect(hub, &XPlatformNotifications::volumeUnmounted, this,
            [this](const QString &path) { emit volumeUnmounted(QUrl::fromLocalFile(path)); });
    connect(hub, &XPlatformNotifications::deviceConnectivityChanged, this,
            &XCoreContext::deviceConnectivityChanged);
    connect(hub, &XPlatformNotifications::systemTimeChanged, this,
            &XCoreContext::systemTimeChanged);

    // Emitted on the network thread, so they arrive queued.
    connect(m_network, &XNetworkContext::statusChanged, this, &XCoreContext::networkStatusChanged);
    connect(m_network, &XNetworkContext::accessibleChanged, this,
            &XCoreContext::isNetworkAccessibleChanged);
}

XCoreContext::~XCoreContext() = default;

void XCoreContext::attachToApplication()
{
    startInputTracking();
    connectClipboard();
}

QVariant XCoreContext::coerce(const QVariant &v, const QVariant &def)
{
    if (!v.isValid())
        return def;
    if (def.isValid() && def.typeId() == QMetaType::QString)
        return v;
    if (v.typeId() == QMetaType::QString) {
        switch (def.typeId()) {
        case QMetaType::Bool:
            return v.toBool();
        case QMetaType::Int:
            return v.toInt();
        case QMetaType::LongLong:
            return v.toLongLong();
        case QMetaType::Double:
            return v.toDouble();
        default:
            break;
        }
    }
    return v;
}

// --- engine and window ----------------------------------------------------------------------

void XCoreContext::setEngine(QQmlEngine *engine)
{
    if (engine == m_engine)
        return;
    m_engine = engine;
    m_fileSelector = nullptr;
    if (!engine)
        return;
    const QList<QQmlAbstractUrlInterceptor *> before = engine->urlInterceptors();
    auto *selector = new QQmlFileSelector(engine, engine);
    // The selector's own interceptor gives way to one that asks it only where it can choose.
    for (QQmlAbstractUrlInterceptor *interceptor : engine->urlInterceptors()) {
        if (!before.contains(interceptor))
            engine->removeUrlInterceptor(interceptor);
    }
    engine->addUrlInterceptor(new SelectorInterceptor(selector, engine));
    QStringList features = selector->selector()->extraSelectors();
    features += XEnvironment::env(QStringLiteral("qml.features"))
                    .toString()
                    .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    qmlFeatures(features);
    features.removeDuplicates();
    qInfo().noquote() << "apply qml features:" << features.join(QLatin1Char(' '));
    selector->setExtraSelectors(features);
    m_fileSelector = selector;
}

void XCoreContext::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    if (m_window) {
        disconnect(m_window, &QWindow::visibleChanged, this, nullptr);
        disconnect(m_window, &QQuickWindow::sceneGraphInvalidated, this, nullptr);
    }
    m_window = window;
    // A window being destroyed says it is hidden once only its QWindow part is left. Its QML
    // meta-object still names it a QQuickWindow then, so qobject_cast would hand out what it no
    // longer is; dynamic_cast looks at what is left.
    if (window) {
        connect(window, &QWindow::visibleChanged, this,
                [this, plain = static_cast<QWindow *>(window)](bool visible) {
                    windowVisibleChanged(dynamic_cast<QQuickWindow *>(plain), visible);
                });
        // The render thread may let go of the scene graph after the hide has trimmed the heap:
        // what it frees then stays with the allocator unless trimmed again. From a later round
        // on, the graphics' buffers come from the heap, as the allocator raised its mapping
        // threshold when the first round freed them.
        connect(
            window, &QQuickWindow::sceneGraphInvalidated, this,
            // Queued: a window being destroyed invalidates its scene graph too, and is gone
            // by the time the call comes.
            [plain = QPointer<QWindow>(window)] {
                if (plain && !plain->isVisible())
                    Os::processControl().releaseFreeMemory();
            },
            Qt::QueuedConnection);
    }
    emit windowChanged();
    XCoreFontPool::ensureFontMap();
}

// A window hidden in the notification area may stay so for days: while it is, its scene graph
// and the graphics behind it go, and the allocator gives back what they held. Shown again it
// makes them anew for its first frame.
void XCoreContext::windowVisibleChanged(QQuickWindow *window, bool visible)
{
    if (!window)
        return;
    window->setPersistentGraphics(visible);
    window->setPersistentSceneGraph(visible);
    if (visible)
        return;
    window->releaseResources();
    Os::processControl().releaseFreeMemory();
}

// --- properties -----------------------------------------------------------------------------

QUrl XCoreContext::applicationFolder() const
{
    return QUrl::fromLocalFile(XEnvironment::appPath());
}

QUrl XCoreContext::applicationResourceFolder() const
{
    return QUrl::fromLocalFile(XPlatform::applicationResourcePath());
}

QString XCoreContext::version() const
{
    return XEnvironment::version();
}

QString XCoreContext::versionNumber() const
{
    return XEnvironment::versionNumber().toString();
}

QString XCoreContext::uiLanguage() const
{
    return XEnvironment::language();
}

bool XCoreContext::isDesktopPlatform() const
{
    return XPlatform::isSupported(0);
}

bool XCoreContext::isAutoStartEnabled() const
{
    return XPlatform::isAutoStartEnabled();
}

void XCoreContext::setAutoStartEnabled(bool enabled)
{
    if (enabled == isAutoStartEnabled())
        return;
    XPlatform::setAutoStartEnabled(enabled);
    emit isAutoStartEnabledChanged();
}

bool XCoreContext::isAutoRecoverEnabled() const
{
    return XPlatform::isAutoRecoverEnabled();
}

void XCoreContext::setAutoRecoverEnabled(bool enabled)
{
    if (enabled == isAutoRecoverEnabled())
        return;
    // The platform keeps no auto-recover state here, so the value stays what it was.
    emit isAutoRecoverEnabledChanged();
}

QString XCoreContext::preferredScreen() const
{
    return XPlatform::preferredScreenName();
}

QString XCoreContext::deviceModel() const
{
    return XPlatform::deviceModel();
}

QString XCoreContext::deviceManufacturer() const
{
    return XPlatform::deviceManufacturer();
}

QString XCoreContext::deviceIdentifier() const
{
    return XPlatform::deviceIdentifier();
}

XCoreContext::NetworkStatus XCoreContext::networkStatus() const
{
    return NetworkStatus(int(m_network->status()));
}

bool XCoreContext::isNetworkAccessible() const
{
    return m_network->isAccessible();
}

QStringList XCoreContext::screens() const
{
    return XPlatform::screenNames();
}

// --- settings and options -------------------------------------------------------------------

QVariant XCoreContext::setting(const QString &key, const QVariant &def) const
{
    return coerce(QSettings().value(key, def), def);
}

void XCoreContext::setSetting(const QString &key, const QVariant &value)
{
    // Arrays and objects from QML are stored as lists and maps.
    QSettings settings;
    settings.setValue(key, XQml::toVariant(value));
    OsSettingsFormat::sync(settings);
}

bool XCoreContext::hasSetting(const QString &key) const
{
    return QSettings().contains(key);
}

void XCoreContext::removeSetting(const QString &key)
{
    QSettings settings;
    settings.remove(key);
    OsSettingsFormat::sync(settings);
}

void XCoreContext::clearSettings()
{
    emit aboutToClearSettings();
    QSettings settings;
    settings.clear();
    OsSettingsFormat::sync(settings);
    emit settingsCleared();
}

void XCoreContext::clearData()
{
    emit aboutToClearData();
    XDispatch::runInBackground(this, [this] {
        // Without a home folder the data path would be "/data" of the whole machine.
        if (XEnvironment::homePath().isEmpty()) {
            qWarning() << "[FAIL] fail to clear data";
            emit dataClearFailed();
            return;
        }
        QStringList folders{XEnvironment::dataPath()};
        if (!XPlatform::isSupported(PlatformExternalStorage))
            folders.append(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        for (const QString &folder : std::as_const(folders)) {
            if (!clearDir(folder)) {
                qWarning() << "[FAIL] fail to clear data";
                emit dataClearFailed();
                return;
            }
        }
        qInfo() << "[DONE] data has been cleared";
        emit dataCleared();
    });
}

bool XCoreContext::clearDir(const QString &path)
{
    for (int attempt = 1;; ++attempt) {
        bool cleared = Os::fileOps().removeFolder(path);
        if (!cleared) {
            qWarning() << "[RETRY] fail to clear and retry clean" << path << "again";
            cleared = onlyQmlCacheLeft(path);
        }
        if (cleared) {
            qInfo() << "[DONE]" << path << "has been cleared";
            return true;
        }
        if (attempt == kClearAttempts) {
            qWarning() << "[FAIL] fail to clear" << path;
            return false;
        }
        Os::sleeper().sleepMs(kClearRetryMs);
    }
}

QVariant XCoreContext::env(const QString &key, const QVariant &def)
{
    return coerce(XEnvironment::env(key), def);
}

void XCoreContext::setEnv(const QString &key, const QVariant &value)
{
    XEnvironment::envRef(key) = value;
}

QVariant XCoreContext::envSetting(const QString &key, const QVariant &def)
{
    return coerce(XEnvironment::envSetting(key, def), def);
}

QVariant XCoreContext::envChoice(const QString &key, const QString &select, const QVariant &def)
{
    return coerce(XEnvironment::envChoice(key, select), def);
}

QVariant XCoreContext::envDeviceChoice(const QString &key, const QVariant &def)
{
    return coerce(XEnvironment::envDeviceChoice(key), def);
}

QVariant XCoreContext::envDeviceSetting(const QString &key, const QVariant &def)
{
    return coerce(XEnvironment::envDeviceSetting(key), def);
}

// --- platform and network -------------------------------------------------------------------

bool XCoreContext::isSupported(PlatformFeature feature) const
{
    return XPlatform::isSupported(feature);
}

QString XCoreContext::networkName(const QString &localAddress) const
{
    return m_network->networkName(localAddress);
}

QStringList XCoreContext::networkAddresses() const
{
    return m_network->networkAddresses(false);
}

void XCoreContext::restartApplication()
{
    XPlatform::restartApplication(false);
}

QStringList XCoreContext::listExternalFilesDirs() const
{
    QStringList urls;
    const QStringList folders = XPlatform::externalFilesDirs();
    for (const QString &folder : folders)
        urls.append(QUrl::fromLocalFile(folder).toString());
    return urls;
}

QUrl XCoreContext::urlSelect(const QUrl &url)
{
    return m_fileSelector ? m_fileSelector->selector()->select(url) : url;
}

// --- virtual operations ---------------------------------------------------------------------

bool XCoreContext::handleBackKey(QKeyEvent *)
{
    return false;
}

QDir XCoreContext::tempFolder()
{
    // The program's own folder: the system's temporary folder is shared with other users.
    const QString home = XEnvironment::homePath();
    if (home.isEmpty())
        return QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
    return QDir(home + QStringLiteral("/temp"));
}

void XCoreContext::qmlFeatures(QStringList &features)
{
    const QScreen *screen = XPlatform::preferredScreen();
    if (screen && screen->devicePixelRatio() > 1)
        features.append(QStringLiteral("xhdpi"));
    features.append(QStringLiteral("qt6"));
}

bool XCoreContext::isIntentBlocked(QObject *)
{
    return false;
}
