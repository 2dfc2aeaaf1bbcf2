#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

class OsRegistry;
class SimClockWatch;
class SimConnectivity;
class SimDesktop;
class SimDeviceWatch;
class SimDisplaySettings;
class SimFileOps;
class SimFileVersions;
class SimFolders;
class SimFolderWatch;
class SimMachine;
class SimMonitorBus;
class SimNetworkInterfaces;
class SimNotifier;
class SimPackages;
class SimProcessControl;
class SimSession;
class SimStorage;

// A simulated computer: its registry, the answers of its system tools, file operations that
// can be made to fail, its monitors with their display settings, the events it reports
// (clock set, connectivity, devices), its network interfaces, process control that only records,
// its console session, its folders (a drive root holding a fixture tree) with the watches of
// them that tests report changes to, the free space of its volume, its packaged apps, its
// processes and the windows of its desktop (built in code only).
// Tests build one in code or load it from JSON and install it with Os::installWorld.
//
// JSON form:
//   {
//     "consoleUserSid": "S-1-5-21-...", "consoleUserName": "player", "elevated": false,
//     "folders": {"driveRoot": "drive", "known": {"ProgramData": "C:/ProgramData"}},
//                                   (driveRoot relative to the world file's folder)
//     "registry": {"keys": {"HKEY_LOCAL_MACHINE": {...}}},      (OsRegistryNode's form)
//     "commands": [{"program": "wmic", "arguments": [...], "finished": true, "output": "..."}],
//     "wirelessProfile": "name",
//     "displays": [{"device": "\\\\.\\DISPLAY1", "geometry": [x, y, w, h], "logicalOrigin": [x, y],
//                   "adapterAttached", "monitorInfoFails", "physicalCountFails",
//                   "physicalMonitorFailures", "sourceNameFails",
//                   "monitors": [...]}],                      (SimMonitor's form)
//     "absentMonitors": [...],
//     "fileVersions": [...], "uiLanguage": 1033,            (SimFileVersions' form)
//     "packages": {...}                                       (SimPackages' form)
//   }
// The display enumeration key HKLM\SYSTEM\CurrentControlSet\Enum\DISPLAY always shows the
// world's monitors (read-only); registry entries given for it in JSON are hidden by it.
// A number its field cannot hold is logged and skipped: geometry coordinates and sizes lie
// within +-2^20 (sizes not negative), VCP values and the EDID serial number are unsigned
// 32-bit, the counts and latencies int.
class SimWorld
{
public:
    SimWorld();
    ~SimWorld();
    SimWorld(const SimWorld &) = delete;
    SimWorld &operator=(const SimWorld &) = delete;

    // The world the program uses when no other is named.
    static std::shared_ptr<SimWorld> builtIn();
    // baseFolder: where relative paths of the world (the drive root) start.
    static std::shared_ptr<SimWorld> fromJson(const QJsonObject &object, QString *error = nullptr,
                                              const QString &baseFolder = {});
    static std::shared_ptr<SimWorld> fromFile(const QString &path, QString *error = nullptr);

    OsRegistry &registry() { return *m_registry; }
    SimMachine &machine() { return *m_machine; }
    SimFileOps &fileOps() { return *m_fileOps; }
    SimMonitorBus &monitorBus() { return *m_monitorBus; }
    SimClockWatch &clockWatch() { return *m_clockWatch; }
    SimConnectivity &connectivity() { return *m_connectivity; }
    SimNetworkInterfaces &networkInterfaces() { return *m_networkInterfaces; }
    SimDeviceWatch &deviceWatch() { return *m_deviceWatch; }
    SimDisplaySettings &displaySettings() { return *m_displaySettings; }
    SimProcessControl &processControl() { return *m_processControl; }
    SimNotifier &notifier() { return *m_notifier; }
    SimSession &session() { return *m_session; }
    SimFolders &folders() { return *m_folders; }
    SimFolderWatch &folderWatch() { return *m_folderWatch; }
    SimFileVersions &fileVersions() { return *m_fileVersions; }
    SimPackages &packages() { return *m_packages; }
    SimDesktop &desktop() { return *m_desktop; }
    SimStorage &storage() { return *m_storage; }

    std::shared_ptr<OsRegistry> registryPtr() const { return m_registry; }
    std::shared_ptr<SimMachine> machinePtr() const { return m_machine; }
    std::shared_ptr<SimFileOps> fileOpsPtr() const { return m_fileOps; }
    std::shared_ptr<SimMonitorBus> monitorBusPtr() const { return m_monitorBus; }
    std::shared_ptr<SimClockWatch> clockWatchPtr() const { return m_clockWatch; }
    std::shared_ptr<SimConnectivity> connectivityPtr() const { return m_connectivity; }
    std::shared_ptr<SimNetworkInterfaces> networkInterfacesPtr() const
    {
        return m_networkInterfaces;
    }
    std::shared_ptr<SimDeviceWatch> deviceWatchPtr() const { return m_deviceWatch; }
    std::shared_ptr<SimDisplaySettings> displaySettingsPtr() const { return m_displaySettings; }
    std::shared_ptr<SimProcessControl> processControlPtr() const { return m_processControl; }
    std::shared_ptr<SimNotifier> notifierPtr() const { return m_notifier; }
    std::shared_ptr<SimSession> sessionPtr() const { return m_session; }
    std::shared_ptr<SimFolders> foldersPtr() const { return m_folders; }
    std::shared_ptr<SimFolderWatch> folderWatchPtr() const { return m_folderWatch; }
    std::shared_ptr<SimFileVersions> fileVersionsPtr() const { return m_fileVersions; }
    std::shared_ptr<SimPackages> packagesPtr() const { return m_packages; }
    std::shared_ptr<SimDesktop> desktopPtr() const { return m_desktop; }
    std::shared_ptr<SimStorage> storagePtr() const { return m_storage; }

    // Places what the world simulates into a native registry (used when the program runs
    // with the native parts and the built-in world).
    void attachToNativeRegistry(OsRegistry &registry);

private:
    std::shared_ptr<OsRegistry> m_registry;
    std::shared_ptr<SimMachine> m_machine;
    std::shared_ptr<SimFileOps> m_fileOps;
    std::shared_ptr<SimMonitorBus> m_monitorBus;
    std::shared_ptr<SimClockWatch> m_clockWatch;
    std::shared_ptr<SimConnectivity> m_connectivity;
    std::shared_ptr<SimNetworkInterfaces> m_networkInterfaces;
    std::shared_ptr<SimDeviceWatch> m_deviceWatch;
    std::shared_ptr<SimDisplaySettings> m_displaySettings;
    std::shared_ptr<SimProcessControl> m_processControl;
    std::shared_ptr<SimNotifier> m_notifier;
    std::shared_ptr<SimSession> m_session;
    std::shared_ptr<SimFolders> m_folders;
    std::shared_ptr<SimPackages> m_packages;
    std::shared_ptr<SimDesktop> m_desktop;
    std::shared_ptr<SimStorage> m_storage;
    std::shared_ptr<SimFileVersions> m_fileVersions;
    std::shared_ptr<SimFolderWatch> m_folderWatch;
};
