/*
 * Starts the program's core over a simulated computer and drives it for tests. The fixture keeps
 * one Context from start() on, while reset() swaps the computer beneath it, so start() must have
 * succeeded before reset() is called. Monitors and programs are added to the current simulated
 * world, and the program is then asked to enumerate or scan, with a signal spy telling when it is
 * done. Recorders listen to a context's signals from any thread and keep them as text under a
 * mutex.
 */
#include "appfixture.h"

#include <monitorworld.h>
#include <native/nativefolders.h>
#include <native/nativefolderwatch.h>
#include <native/nativeregistry.h>
#include <native/nativeshelllinks.h>

#include <context.h>
#include <mccsmonitormanager.h>
#include <prismlaneversion.h>
#include <sim/simdesktop.h>
#include <sim/simprocesscontrol.h>
#include <startup.h>
#include <vmappsetting.h>
#include <vmprogramcontext.h>
#include <vmprograminitializer.h>
#include <xenvironment.h>
#include <xplatform.h>

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QtDebug>
#include <QVariantMap>

namespace {

// The enumeration limit is real time, spent in an event loop by QSignalSpy::wait(). The two scan
// values are time on the fixture's manual clock.
constexpr int kEnumerationTimeoutMs = 10000;
constexpr qint64 kScanStepMs = 100;
constexpr qint64 kScanMaxMs = 60000;

} // namespace

void AppFixture::install()
{
    XPlatform::setApplicationPath(appFolder.path());
    os = OsFixture::install();
    m_installed = true;
}

bool AppFixture::start()
{
    if (!appFolder.isValid())
        return false;
    // A test may have installed and shaped the computer already; installing again would replace it
    // with an empty one.
    if (!m_installed)
        install();
    const QString settingsTrouble = guardSettingsStore();
    migrateSettings();
    XEnvironment::initialize(QStringLiteral("mccs"), QStringLiteral("Arcwell"),
                             QStringLiteral(PRISMLANE_VERSION));
    if (!settingsTrouble.isEmpty())
        qWarning().noquote() << settingsTrouble;
    Context::chooseSettingFilesFolder();
    Context::installFactory();
    VmProgramInitializer::init();
    const QVariantMap startOptions;
    XPlatform::initialize(QCoreApplication::instance(), startOptions);
    XPlatform::initializeQmlFeatures(nullptr, startOptions);
    context = Context::instance();
    if (!context)
        return false;
    MCCSMonitorManager::instance();
    context->loadAppSettings();
    return true;
}

void AppFixture::reset()
{
    os = OsFixture::install();
    context->clearSettings();
    // The platform's relays listen to what is installed when it starts: the new computer.
    XPlatform::initialize(QCoreApplication::instance(), QVariantMap());
    Context::chooseSettingFilesFolder();
    QDir(Context::settingFilesPath()).removeRecursively();
    context->loadAppSettings();
    // The context is the same object for every test, so a busy mark left by one would otherwise
    // carry over into the next.
    context->setMonitorBusy(false);
}

int AppFixture::connectMonitors(const QList<SimMonitor> &monitors) const
{
    MonitorWorld::addDisplay(*os.world, monitors);
    MCCSMonitorManager *manager = MCCSMonitorManager::instance();
    // The spy is attached before the request so that an early signal is not missed.
    QSignalSpy done(manager, &MCCSMonitorManager::displayInfoCompleted);
    manager->requestDisplayInfo();
    // wait() reports only signals that arrive while it runs. If completion came during the request
    // itself, it returns false but the spy already holds one entry, and the count is still read.
    if (!done.wait(kEnumerationTimeoutMs) && done.isEmpty())
        return -1;
    return manager->getDisplayNumber();
}

bool AppFixture::connectKX271K() const
{
    constexpr int kPictureMode = 0xDC;
    SimMonitor monitor = MonitorWorld::kx(QStringLiteral("KX271K"), "4b11", "A-1", 1);
    // Only the current value changes; the maximum is passed back as the monitor already has it, so
    // the feature must exist beforehand.
    monitor.setFeature(kPictureMode, 0x19, monitor.feature(kPictureMode)->maximum);
    // The count covers all the manager's monitors, so this holds only when the new one is alone:
    // with another already connected it is 2, and after a timeout -1, both giving false.
    return connectMonitors({monitor}) == 1;
}

AppFixture::Program AppFixture::addProgram(const QString &path, const QString &title,
                                           bool visible) const
{
    Program program;
    program.pid = os.world->processControl().addProcess(path);
    program.window =
        os.world->desktop().addWindow(program.pid, title, QStringLiteral("Window"), visible);
    return program;
}

bool AppFixture::scan() const
{
    VmProgramContext *catalogue = VmProgramContext::instance();
    QSignalSpy published(catalogue, &VmProgramContext::allAppsChanged);
    catalogue->startScan();
    // The loaders run on real threads; the merge and completion delays pass on the clock.
    return os.advanceUntil([&] { return !published.isEmpty(); }, kScanStepMs, kScanMaxMs);
}

// Direct connections run each lambda on the emitting thread, before the emit returns. With the
// default type, a signal from another thread would be queued to the context's thread and recorded
// only once its event loop ran. This is why every access to the records takes the mutex.
ContextRecorder::ContextRecorder(Context *context)
{
    m_connections.append(QObject::connect(
        context, &Context::colorModeChanged, context,
        [this](const QString &model, VmAppSetting::ColorMode mode) {
            std::lock_guard lock(m_mutex);
            m_colours.append(model + QLatin1Char(':') +
                             MCCSMonitorManager::colorModeNameMapping(mode));
        },
        Qt::DirectConnection));
    m_connections.append(QObject::connect(
        context, &Context::gameAppStatusChanged, context,
        [this](VmAppSetting::ColorMode mode, const QString &name, int duration, bool start) {
            std::lock_guard lock(m_mutex);
            m_statuses.append(QStringList{start ? QStringLiteral("start") : QStringLiteral("stop"),
                                          MCCSMonitorManager::colorModeNameMapping(mode), name,
                                          QString::number(duration)}
                                  .join(QLatin1Char(' ')));
        },
        Qt::DirectConnection));
    m_connections.append(QObject::connect(
        context, &Context::checkForegroundAppCompleted, context,
        [this] {
            std::lock_guard lock(m_mutex);
            ++m_completions;
        },
        Qt::DirectConnection));
}

// The lambdas capture this but are tied to the context, so without disconnecting they would write
// into a destroyed recorder. If the context went first, its connections are already gone and
// disconnecting does nothing.
ContextRecorder::~ContextRecorder()
{
    // The program's own context outlives a recorder.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
}

// The copy is made under the lock, so the caller can compare it while another thread goes on
// appending.
QStringList ContextRecorder::colours() const
{
    std::lock_guard lock(m_mutex);
    return m_colours;
}

QStringList ContextRecorder::statuses() const
{
    std::lock_guard lock(m_mutex);
    return m_statuses;
}

int ContextRecorder::completions() const
{
    std::lock_guard lock(m_mutex);
    return m_completions;
}

// The context is declared before the recorder, so it is made first and destroyed last. The
// recorder is already listening when the colour mode is set and the hook registered.
WatchingContext::WatchingContext()
    : context(Context::createContext()), recorder(std::make_unique<ContextRecorder>(context.get()))
{
    context->setDesktopColorMode(VmAppSetting::ModeStandard);
    context->registerHookFunction(nullptr);
}

WatchingContext::~WatchingContext()
{
    context->unregisterHookFunction(nullptr);
    context->clearSettings();
}

void AppFixture::installNativeCatalogue()
{
    // On Unix this follows the HOME variable, so a test has to point HOME at its own folder before
    // the call, or the registry files are placed in the user's home.
    const QString home = QDir::homePath();
    Os::setRegistry(std::make_shared<NativeRegistry>(home + "/registry.json", home + "/nodmi",
                                                     home + "/autostart"));
    Os::setFolders(std::make_shared<NativeFolders>());
    Os::setFolderWatch(std::make_shared<NativeFolderWatch>());
    Os::setShellLinks(std::make_shared<NativeShellLinks>());
}
