/*
 * Keeps the process's current implementation of each operating system service and lets it be
 * replaced while other threads use it. Accessors read an atomic pointer and, when it is still
 * null, install defaults under one recursive mutex; setters publish through the same install().
 * The clock and the sleeper have small installers of their own and the desktop has its own path,
 * while the other services are filled together by installDefault(), which chooses between native
 * parts and a simulated world by an environment variable. Time listeners are separate, with their
 * own mutex, and are called after a clock is set.
 */
#include "os.h"

#include <native/nativeclock.h>
#include <native/nativeclockwatch.h>
#include <native/nativeconnectivity.h>
#include <native/nativedesktop.h>
#include <native/nativedevicewatch.h>
#include <native/nativedisplaysettings.h>
#include <native/nativedrm.h>
#include <native/nativefileops.h>
#include <native/nativefileversions.h>
#include <native/nativefolders.h>
#include <native/nativefolderwatch.h>
#include <native/nativemachine.h>
#include <native/nativemonitorbus.h>
#include <native/nativenetworkinterfaces.h>
#include <native/nativenotifier.h>
#include <native/nativepackages.h>
#include <native/nativeprocesscontrol.h>
#include <native/nativeregistry.h>
#include <native/nativesession.h>
#include <native/nativeshelllinks.h>
#include <native/nativesleeper.h>
#include <native/nativestorage.h>
#include <native/nativewindowfocus.h>
#include <native/nativewindowstate.h>
#include <native/nativexcbrandr.h>
#include <osclock.h>
#include <osclockwatch.h>
#include <osconnectivity.h>
#include <osdesktop.h>
#include <osdevicewatch.h>
#include <osdisplaysettings.h>
#include <osfileops.h>
#include <osfileversions.h>
#include <osfolders.h>
#include <osfolderwatch.h>
#include <osmachine.h>
#include <osmonitorbus.h>
#include <osnetworkinterfaces.h>
#include <osnotifier.h>
#include <ospackages.h>
#include <osprocesscontrol.h>
#include <osregistry.h>
#include <ossession.h>
#include <osshelllinks.h>
#include <ossleeper.h>
#include <osstorage.h>
#include <sim/simclockwatch.h>
#include <sim/simconnectivity.h>
#include <sim/simdesktop.h>
#include <sim/simdevicewatch.h>
#include <sim/simdisplayenumprovider.h>
#include <sim/simdisplaysettings.h>
#include <sim/simfileops.h>
#include <sim/simfileversions.h>
#include <sim/simfolders.h>
#include <sim/simfolderwatch.h>
#include <sim/simmachine.h>
#include <sim/simmonitorbus.h>
#include <sim/simnetworkinterfaces.h>
#include <sim/simnotifier.h>
#include <sim/simpackages.h>
#include <sim/simprocesscontrol.h>
#include <sim/simsession.h>
#include <sim/simstorage.h>
#include <sim/simworld.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QtDebug>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace {

// One installed implementation. Readers take the raw pointer without a lock; replaced
// implementations are kept alive until exit, because another thread may still be using one.
template <typename T>
struct Slot
{
    // Null until something is installed. The release store in install() pairs with the acquire
    // loads, so a reader that sees the pointer also sees the finished object.
    std::atomic<T *> current{nullptr};
    // The owner of all that was ever installed here. It only grows, which is why the accessors can
    // hand out plain references.
    std::vector<std::shared_ptr<T>> kept;
};

// Recursive because the installs nest on one thread: get() holds it while its installer runs
// installDefault(), which locks it again and calls install(), which locks it once more.
std::recursive_mutex &installMutex()
{
    static std::recursive_mutex m;
    return m;
}

Slot<OsClock> g_clock;
Slot<OsSleeper> g_sleeper;
Slot<OsRegistry> g_registry;
Slot<OsMachine> g_machine;
Slot<OsFileOps> g_fileOps;
Slot<OsMonitorBus> g_monitorBus;
Slot<OsClockWatch> g_clockWatch;
Slot<OsConnectivity> g_connectivity;
Slot<OsNetworkInterfaces> g_networkInterfaces;
Slot<OsDeviceWatch> g_deviceWatch;
Slot<OsDisplaySettings> g_displaySettings;
Slot<OsProcessControl> g_processControl;
Slot<OsNotifier> g_notifier;
Slot<OsSession> g_session;
Slot<OsFolders> g_folders;
Slot<OsFolderWatch> g_folderWatch;
Slot<OsShellLinks> g_shellLinks;
Slot<OsFileVersions> g_fileVersions;
Slot<OsPackages> g_packages;
Slot<OsDesktop> g_desktop;
Slot<OsStorage> g_storage;
// installDefault() fills this in the native setup too, so world() has something to return there.
Slot<SimWorld> g_world;

template <typename T>
void install(Slot<T> &slot, std::shared_ptr<T> value)
{
    // Null is ignored and the present implementation stays, which the plain setters below rely on.
    if (!value)
        return;
    std::lock_guard lock(installMutex());
    // Owned before it is published: a reader must not be able to find a pointer that nothing keeps
    // alive yet.
    slot.kept.push_back(value);
    slot.current.store(value.get(), std::memory_order_release);
}

// The installer must fill this very slot, since the last load is dereferenced without a test. A
// slot served by installAllDefault therefore has to be filled on each path through
// installDefault().
template <typename T>
T &get(Slot<T> &slot, void (*installer)())
{
    T *p = slot.current.load(std::memory_order_acquire);
    if (p)
        return *p;
    {
        std::lock_guard lock(installMutex());
        // Checked again under the lock: another thread may have finished installing while this one
        // waited, and a second run would replace objects already in use.
        if (!slot.current.load(std::memory_order_acquire))
            installer();
    }
    return *slot.current.load(std::memory_order_acquire);
}

// Apart from installDefault(), so that asking for the time doesn't load a world or build the
// registry.
void installClockDefault()
{
    install<OsClock>(g_clock, std::make_shared<NativeClock>());
}

void installSleeperDefault()
{
    install<OsSleeper>(g_sleeper, std::make_shared<NativeSleeper>());
}

void installAllDefault()
{
    Os::installDefault();
}

// The mutex guards the map and is also held while the callbacks run. The key is only an identity,
// never dereferenced, and has one callback at most.
struct Listeners
{
    std::mutex mutex;
    std::map<const void *, std::function<void()>> callbacks;
};

Listeners &listeners()
{
    // Kept until the process ends: a dispatcher thread that ends during static destruction
    // still removes its listener.
    static Listeners *l = new Listeners;
    return *l;
}

} // namespace

OsClock &Os::clock()
{
    return get(g_clock, installClockDefault);
}

OsSleeper &Os::sleeper()
{
    return get(g_sleeper, installSleeperDefault);
}

// The first of the accessors with installAllDefault to be called installs for all of them. After a
// first registry(), for instance, machine() finds its pointer set and takes no lock.
OsRegistry &Os::registry()
{
    return get(g_registry, installAllDefault);
}

OsMachine &Os::machine()
{
    return get(g_machine, installAllDefault);
}

OsFileOps &Os::fileOps()
{
    return get(g_fileOps, installAllDefault);
}

OsMonitorBus &Os::monitorBus()
{
    return get(g_monitorBus, installAllDefault);
}

OsClockWatch &Os::clockWatch()
{
    return get(g_clockWatch, installAllDefault);
}

OsConnectivity &Os::connectivity()
{
    return get(g_connectivity, installAllDefault);
}

OsNetworkInterfaces &Os::networkInterfaces()
{
    return get(g_networkInterfaces, installAllDefault);
}

OsDeviceWatch &Os::deviceWatch()
{
    return get(g_deviceWatch, installAllDefault);
}

OsDisplaySettings &Os::displaySettings()
{
    return get(g_displaySettings, installAllDefault);
}

OsProcessControl &Os::processControl()
{
    return get(g_processControl, installAllDefault);
}

OsNotifier &Os::notifier()
{
    return get(g_notifier, installAllDefault);
}

OsSession &Os::session()
{
    return get(g_session, installAllDefault);
}

OsFolders &Os::folders()
{
    return get(g_folders, installAllDefault);
}

OsFolderWatch &Os::folderWatch()
{
    return get(g_folderWatch, installAllDefault);
}

OsShellLinks &Os::shellLinks()
{
    return get(g_shellLinks, installAllDefault);
}

OsFileVersions &Os::fileVersions()
{
    return get(g_fileVersions, installAllDefault);
}

OsPackages &Os::packages()
{
    return get(g_packages, installAllDefault);
}

// Doesn't use get(), because it may have to answer without installing anything.
OsDesktop &Os::desktop()
{
    if (OsDesktop *p = g_desktop.current.load(std::memory_order_acquire))
        return *p;
    std::lock_guard lock(installMutex());
    // Another thread may have installed a desktop between the load above and the lock.
    if (!g_desktop.current.load(std::memory_order_acquire)) {
        // The native desktop talks over the application's X11 connection, or hears its own on
        // the application's thread: until there is an application object, callers get one
        // that sees nothing, and nothing is kept.
        if (!QCoreApplication::instance()) {
            // One object for all early callers, never deleted. A reference to it stays valid but
            // doesn't turn into the desktop installed later, so callers should ask again once the
            // application object exists.
            static NativeDesktop *before = new NativeDesktop;
            return *before;
        }
        install<OsDesktop>(g_desktop, std::make_shared<NativeDesktop>());
    }
    // Still under the lock, so installDefault() can't set the slot back to null between the check
    // and this load.
    return *g_desktop.current.load(std::memory_order_acquire);
}

OsStorage &Os::storage()
{
    return get(g_storage, installAllDefault);
}

SimWorld &Os::world()
{
    return get(g_world, installAllDefault);
}

// Installs first, so a listener that asks for the time already gets the new clock. The listeners
// run on the calling thread, and also when clock is null and the old one stays.
void Os::setClock(std::shared_ptr<OsClock> clock)
{
    install(g_clock, std::move(clock));
    notifyTimeChanged();
}

void Os::setSleeper(std::shared_ptr<OsSleeper> sleeper)
{
    install(g_sleeper, std::move(sleeper));
}

void Os::setRegistry(std::shared_ptr<OsRegistry> registry)
{
    install(g_registry, std::move(registry));
}

void Os::setMachine(std::shared_ptr<OsMachine> machine)
{
    install(g_machine, std::move(machine));
}

void Os::setFileOps(std::shared_ptr<OsFileOps> fileOps)
{
    install(g_fileOps, std::move(fileOps));
}

void Os::setMonitorBus(std::shared_ptr<OsMonitorBus> monitorBus)
{
    install(g_monitorBus, std::move(monitorBus));
}

void Os::setClockWatch(std::shared_ptr<OsClockWatch> clockWatch)
{
    install(g_clockWatch, std::move(clockWatch));
}

void Os::setConnectivity(std::shared_ptr<OsConnectivity> connectivity)
{
    install(g_connectivity, std::move(connectivity));
}

void Os::setNetworkInterfaces(std::shared_ptr<OsNetworkInterfaces> networkInterfaces)
{
    install(g_networkInterfaces, std::move(networkInterfaces));
}

void Os::setDeviceWatch(std::shared_ptr<OsDeviceWatch> deviceWatch)
{
    install(g_deviceWatch, std::move(deviceWatch));
}

void Os::setDisplaySettings(std::shared_ptr<OsDisplaySettings> displaySettings)
{
    install(g_displaySettings, std::move(displaySettings));
}

void Os::setProcessControl(std::shared_ptr<OsProcessControl> processControl)
{
    install(g_processControl, std::move(processControl));
}

void Os::setNotifier(std::shared_ptr<OsNotifier> notifier)
{
    install(g_notifier, std::move(notifier));
}

void Os::setSession(std::shared_ptr<OsSession> session)
{
    // Tested here and not left to install(), because the session is used before it gets there.
    if (!session)
        return;
    std::lock_guard lock(installMutex());
    // Done before the session is published, so whoever gets the session finds this step complete.
    // registry() may itself run installDefault(), which installs a default session; the install
    // below then replaces it. The lock held across both lines keeps other threads from changing
    // the registry in between.
    session->installConsoleUserSid(registry());
    install(g_session, std::move(session));
}

void Os::setFolders(std::shared_ptr<OsFolders> folders)
{
    install(g_folders, std::move(folders));
}

void Os::setFolderWatch(std::shared_ptr<OsFolderWatch> folderWatch)
{
    install(g_folderWatch, std::move(folderWatch));
}

void Os::setShellLinks(std::shared_ptr<OsShellLinks> shellLinks)
{
    install(g_shellLinks, std::move(shellLinks));
}

void Os::setFileVersions(std::shared_ptr<OsFileVersions> fileVersions)
{
    install(g_fileVersions, std::move(fileVersions));
}

void Os::setPackages(std::shared_ptr<OsPackages> packages)
{
    install(g_packages, std::move(packages));
}

void Os::setDesktop(std::shared_ptr<OsDesktop> desktop)
{
    install(g_desktop, std::move(desktop));
}

void Os::setStorage(std::shared_ptr<OsStorage> storage)
{
    install(g_storage, std::move(storage));
}

namespace {

// Fills the slot only when it is empty, so an object from setShellLinks() survives
// installDefault() and installWorld(), where a plain install() would replace it.
void installShellLinks()
{
    if (!g_shellLinks.current.load(std::memory_order_acquire))
        install<OsShellLinks>(g_shellLinks, std::make_shared<NativeShellLinks>());
}

// Has two roles in installDefault(): after installWorld() it replaces the simulated versions of
// these services with the machine's own, so it must run second there; in the native setup it fills
// the slots not yet covered.
void installNativeMachineParts()
{
    install<OsClockWatch>(g_clockWatch, std::make_shared<NativeClockWatch>());
    install<OsConnectivity>(g_connectivity, std::make_shared<NativeConnectivity>());
    install<OsNetworkInterfaces>(g_networkInterfaces, std::make_shared<NativeNetworkInterfaces>());
    install<OsProcessControl>(g_processControl, std::make_shared<NativeProcessControl>());
    install<OsNotifier>(g_notifier, std::make_shared<NativeNotifier>());
    install<OsStorage>(g_storage, std::make_shared<NativeStorage>());
}

} // namespace

// PRISMLANE_SIM_WORLD selects one of three setups. Unset or empty gives native parts, "builtin"
// gives native parts with the built-in world's monitors, and other values are taken as the path of
// a world file. When that file can't be loaded, the native setup is used.
void Os::installDefault()
{
    // Keeps other threads out, but not this one: if a part asks, while being made, for a service
    // whose slot is still empty, get() passes the recursive mutex and starts installDefault()
    // again. What a part needs must therefore be installed before it.
    std::lock_guard lock(installMutex());
    const QByteArray worldFile = qgetenv("PRISMLANE_SIM_WORLD");
    // Only the exact word counts, so "./builtin" is still tried as a file.
    const bool builtInMonitors = worldFile == "builtin";
    if (!worldFile.isEmpty() && !builtInMonitors) {
        QString error;
        std::shared_ptr<SimWorld> world =
            SimWorld::fromFile(QString::fromLocal8Bit(worldFile), &error);
        if (world) {
            installWorld(std::move(world));
            installNativeMachineParts();
            // The windows are those of this machine too: the native desktop is made at its
            // next use.
            g_desktop.current.store(nullptr, std::memory_order_release);
            return;
        }
        // No return here: the code goes on with the native setup, and with native monitors, as
        // builtInMonitors is false on this path.
        qWarning() << "[FAIL] can't load simulated world:" << QString::fromLocal8Bit(worldFile)
                   << "error:" << error;
    }
    // First: the registry reads its file through it.
    install<OsFileOps>(g_fileOps, std::make_shared<NativeFileOps>());
    // Made even when the monitors are native, because world() needs an object in g_world.
    std::shared_ptr<SimWorld> world = SimWorld::builtIn();
    // Held locally and installed only near the end, after the session and the display key have
    // been added to it, so other threads can't get a half-prepared registry.
    auto registry = std::make_shared<NativeRegistry>();
    describeAutostartEntry(*registry);
    auto session = std::make_shared<NativeSession>();
    // The same step as in setSession(), but with the local registry. Going through registry() here
    // could find its slot still empty and start this function over.
    session->installConsoleUserSid(*registry);
    install<OsSession>(g_session, session);
    install<OsFolders>(g_folders, std::make_shared<NativeFolders>());
    install<OsFolderWatch>(g_folderWatch, std::make_shared<NativeFolderWatch>());
    install<OsFileVersions>(g_fileVersions, std::make_shared<NativeFileVersions>());
    installShellLinks();
    install<OsPackages>(g_packages, std::make_shared<NativePackages>());
    // The display enumeration key is in the registry before anyone sees either.
    if (builtInMonitors) {
        qInfo()
            << "[Os] monitor bus: simulated, the built-in world's (PRISMLANE_SIM_WORLD=builtin)";
        world->attachToNativeRegistry(*registry);
        install<OsMonitorBus>(g_monitorBus, world->monitorBusPtr());
    } else {
        // Shared by the registry's enumeration provider and the monitor bus slot, so both describe
        // the same monitors. The move into the slot has to be the last use.
        std::shared_ptr<NativeMonitorBus> native =
            NativeMonitorBus::choose(NativeDrm::connectedConnectors());
        registry->mount(QLatin1String(SimDisplayEnumProvider::kKey),
                        std::make_shared<SimDisplayEnumProvider>(native));
        install<OsMonitorBus>(g_monitorBus, std::move(native));
    }
    install<SimWorld>(g_world, world);
    install<OsRegistry>(g_registry, registry);
    install<OsMachine>(g_machine, std::make_shared<NativeMachine>());
    install<OsDeviceWatch>(g_deviceWatch, std::make_shared<NativeDeviceWatch>());
    // Making the NativeXcbRandr opens no X connection; that waits for the first call to it.
    install<OsDisplaySettings>(g_displaySettings, std::make_shared<NativeDisplaySettings>(
                                                      std::make_shared<NativeXcbRandr>()));
    installNativeMachineParts();
}

// installDefault() calls this before the registry is published. A world loaded from a file brings
// its own registry and doesn't pass through here.
void Os::describeAutostartEntry(NativeRegistry &registry)
{
    // The Run value is the application name; the session lists the entry as the product, as
    // the installed desktop file names it.
    registry.setAutostartLook(QStringLiteral("Arcwell"),
                              {QStringLiteral("Prismlane"), QStringLiteral("prismlane")});
}

// Replaces each service except the clock, the sleeper and shell links that are already set. The
// lock keeps setters and other installers out until the whole set is in place, but readers with a
// pointer to load don't take it, so during the switch they can meet old and new parts side by
// side.
void Os::installWorld(std::shared_ptr<SimWorld> world)
{
    if (!world)
        return;
    std::lock_guard lock(installMutex());
    install<OsRegistry>(g_registry, world->registryPtr());
    install<OsMachine>(g_machine, world->machinePtr());
    install<OsFileOps>(g_fileOps, world->fileOpsPtr());
    install<OsMonitorBus>(g_monitorBus, world->monitorBusPtr());
    install<OsClockWatch>(g_clockWatch, world->clockWatchPtr());
    install<OsConnectivity>(g_connectivity, world->connectivityPtr());
    install<OsNetworkInterfaces>(g_networkInterfaces, world->networkInterfacesPtr());
    install<OsDeviceWatch>(g_deviceWatch, world->deviceWatchPtr());
    install<OsDisplaySettings>(g_displaySettings, world->displaySettingsPtr());
    install<OsProcessControl>(g_processControl, world->processControlPtr());
    install<OsNotifier>(g_notifier, world->notifierPtr());
    install<OsSession>(g_session, world->sessionPtr());
    install<OsFolders>(g_folders, world->foldersPtr());
    install<OsFolderWatch>(g_folderWatch, world->folderWatchPtr());
    install<OsFileVersions>(g_fileVersions, world->fileVersionsPtr());
    // The one part here that isn't taken from the world: without an earlier object, the native one
    // is used.
    installShellLinks();
    install<OsPackages>(g_packages, world->packagesPtr());
    install<OsDesktop>(g_desktop, world->desktopPtr());
    install<OsStorage>(g_storage, world->storagePtr());
    // Last, because the move empties world, which the lines above still read.
    install<SimWorld>(g_world, std::move(world));
}

void Os::addTimeListener(const void *key, std::function<void()> callback)
{
    Listeners &l = listeners();
    std::lock_guard lock(l.mutex);
    // Adding again under the same key replaces the earlier callback.
    l.callbacks[key] = std::move(callback);
}

void Os::removeTimeListener(const void *key)
{
    Listeners &l = listeners();
    // Waits for a notification running on another thread to finish, so the caller must not hold a
    // lock that one of the callbacks needs. Removing an unknown key does nothing.
    std::lock_guard lock(l.mutex);
    l.callbacks.erase(key);
}

void Os::notifyTimeChanged()
{
    // Called under the lock, so a listener that is being removed is never called after
    // removeTimeListener returned.
    Listeners &l = listeners();
    // This mutex isn't recursive, so a callback must not add or remove a listener, nor call
    // setClock() or this function: its thread would wait for itself. A slow callback also holds up
    // the ones after it and each thread that adds or removes a listener.
    std::lock_guard lock(l.mutex);
    for (auto &[key, callback] : l.callbacks)
        callback();
}

void Os::followWindowFocus()
{
    NativeWindowFocus::install();
}

void Os::windowHidden(QWindow *window)
{
    NativeWindowState::hidden(window);
}
