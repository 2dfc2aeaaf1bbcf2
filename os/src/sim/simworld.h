#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

class OsRegistry;
class SimFileOps;
class SimMachine;

// A simulated computer: its registry, the answers of its system tools, file operations that
// can be made to fail, and (as the program needs them) its monitors, folders, processes and
// windows. Tests build one in code or load it from JSON and install it with Os::installWorld.
//
// JSON form:
//   {
//     "consoleUserSid": "S-1-5-21-...",
//     "registry": {"keys": {"HKEY_LOCAL_MACHINE": {...}}},      (OsRegistryNode's form)
//     "commands": [{"program": "wmic", "arguments": [...], "finished": true, "output": "..."}],
//     "wirelessProfile": "name"
//   }
class SimWorld
{
public:
    SimWorld();
    ~SimWorld();
    SimWorld(const SimWorld &) = delete;
    SimWorld &operator=(const SimWorld &) = delete;

    // The world the program uses when no other is named.
    static std::shared_ptr<SimWorld> builtIn();
    static std::shared_ptr<SimWorld> fromJson(const QJsonObject &object, QString *error = nullptr);
    static std::shared_ptr<SimWorld> fromFile(const QString &path, QString *error = nullptr);

    OsRegistry &registry() { return *m_registry; }
    SimMachine &machine() { return *m_machine; }
    SimFileOps &fileOps() { return *m_fileOps; }

    std::shared_ptr<OsRegistry> registryPtr() const { return m_registry; }
    std::shared_ptr<SimMachine> machinePtr() const { return m_machine; }
    std::shared_ptr<SimFileOps> fileOpsPtr() const { return m_fileOps; }

    // Places what the world simulates into a native registry (used when the program runs
    // with the native parts and the built-in world).
    void attachToNativeRegistry(OsRegistry &registry);

private:
    std::shared_ptr<OsRegistry> m_registry;
    std::shared_ptr<SimMachine> m_machine;
    std::shared_ptr<SimFileOps> m_fileOps;
};
