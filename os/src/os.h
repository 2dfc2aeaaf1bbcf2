#pragma once

#include <functional>
#include <memory>

class OsClock;
class OsSleeper;
class OsRegistry;
class OsMachine;
class OsFileOps;
class OsMonitorBus;
class OsClockWatch;
class OsConnectivity;
class OsNetworkInterfaces;
class OsDeviceWatch;
class OsDisplaySettings;
class OsProcessControl;
class OsNotifier;
class OsSession;
class OsFolders;
class OsFolderWatch;
class OsShellLinks;
class OsFileVersions;
class OsPackages;
class OsDesktop;
class OsStorage;
class SimWorld;
class NativeRegistry;
class QWindow;

// The one place that chooses the operating-system implementations.
//
// By default the program uses the native parts, the monitor bus and the display enumeration
// key included (the device watch and the display settings through RandR among them): a
// machine without a DDC/CI bus the user may open has no monitor, never a stand-in one. The
// environment variable PRISMLANE_SIM_WORLD names a JSON world file to use instead, or is
// "builtin" for the native parts with the built-in world's monitor bus (one KX271K, so the
// main screen has something to work on). The watches of the system clock and the
// connectivity, the network interfaces, process control, the notifier and the free space of
// the volumes are native in every case: they are the machine the program runs on, not the
// simulated hardware. The session, the folders with their watches and the packaged apps are
// native by default and with "builtin", and simulated with a named world. The desktop (the windows
// and which one is in front) is native in every case too; it is made at its first use once the
// application object exists (before that, the first uses get a desktop that sees nothing).
// Tests install their own world, clock and sleeper. Getters never return null: the first use
// installs the default.
class Os
{
public:
    static OsClock &clock();
    static OsSleeper &sleeper();
    static OsRegistry &registry();
    static OsMachine &machine();
    static OsFileOps &fileOps();
    static OsMonitorBus &monitorBus();
    static OsClockWatch &clockWatch();
    static OsConnectivity &connectivity();
    static OsNetworkInterfaces &networkInterfaces();
    static OsDeviceWatch &deviceWatch();
    static OsDisplaySettings &displaySettings();
    static OsProcessControl &processControl();
    static OsNotifier &notifier();
    static OsSession &session();
    static OsFolders &folders();
    static OsFolderWatch &folderWatch();
    // Desktop entries in both cases: the simulated world keeps its shortcuts in that format.
    static OsShellLinks &shellLinks();
    static OsFileVersions &fileVersions();
    static OsPackages &packages();
    static OsDesktop &desktop();
    static OsStorage &storage();
    // The simulated world in use (the built-in one unless another was installed; by default
    // nothing of it reaches the program, with PRISMLANE_SIM_WORLD=builtin its monitors do).
    static SimWorld &world();

    static void setClock(std::shared_ptr<OsClock> clock);
    static void setSleeper(std::shared_ptr<OsSleeper> sleeper);
    static void setRegistry(std::shared_ptr<OsRegistry> registry);
    static void setMachine(std::shared_ptr<OsMachine> machine);
    static void setFileOps(std::shared_ptr<OsFileOps> fileOps);
    static void setMonitorBus(std::shared_ptr<OsMonitorBus> monitorBus);
    static void setClockWatch(std::shared_ptr<OsClockWatch> clockWatch);
    static void setConnectivity(std::shared_ptr<OsConnectivity> connectivity);
    static void setNetworkInterfaces(std::shared_ptr<OsNetworkInterfaces> networkInterfaces);
    static void setDeviceWatch(std::shared_ptr<OsDeviceWatch> deviceWatch);
    static void setDisplaySettings(std::shared_ptr<OsDisplaySettings> displaySettings);
    static void setProcessControl(std::shared_ptr<OsProcessControl> processControl);
    static void setNotifier(std::shared_ptr<OsNotifier> notifier);
    // Also makes the registry's HKCU the new session's console user's hive.
    static void setSession(std::shared_ptr<OsSession> session);
    static void setFolders(std::shared_ptr<OsFolders> folders);
    static void setFolderWatch(std::shared_ptr<OsFolderWatch> folderWatch);
    static void setShellLinks(std::shared_ptr<OsShellLinks> shellLinks);
    static void setFileVersions(std::shared_ptr<OsFileVersions> fileVersions);
    static void setPackages(std::shared_ptr<OsPackages> packages);
    static void setDesktop(std::shared_ptr<OsDesktop> desktop);
    static void setStorage(std::shared_ptr<OsStorage> storage);

    // Native parts; with PRISMLANE_SIM_WORLD=builtin the built-in world's monitors on its
    // simulated monitor bus instead of the native bus; with a world file there, everything
    // from that file.
    static void installDefault();
    // Every interface from world, which simulates all but the clock and the sleeper; those
    // stay as they are.
    static void installWorld(std::shared_ptr<SimWorld> world);
    // Gives the program's log-on entry in a native registry (the Run value "Arcwell") the name
    // "Prismlane" and the icon "prismlane" that the desktop shows for it, as the installed
    // desktop file has them. installDefault does it; so does whoever makes a native registry.
    static void describeAutostartEntry(NativeRegistry &registry);

    // The program's windows take the keyboard the X server gives them, also where a modal
    // window came and went meanwhile (NativeWindowFocus). Once the application object exists;
    // nothing off X11.
    static void followWindowFocus();
    // A window hidden while minimised comes back normal when shown normal (NativeWindowState).
    // Call it once the window is hidden; nothing off X11.
    static void windowHidden(QWindow *window);

    // Time listeners are told when the clock jumps: a manual clock advanced or set, or a new
    // clock installed. Dispatchers use this to re-run their due checks. The callback runs on
    // the thread that moved the clock and must not block.
    static void addTimeListener(const void *key, std::function<void()> callback);
    static void removeTimeListener(const void *key);
    static void notifyTimeChanged();
};
