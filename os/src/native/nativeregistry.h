#pragma once

#include <native/nativeautostartrunprovider.h>
#include <osregistry.h>

#include <QSet>

#include <memory>
#include <vector>

class NativeWineRegistry;

// The registry on Linux: a JSON file "Velmar/registry.json" in the user's config folder,
// rewritten atomically after every change, with overlays for what Linux knows itself: the
// firmware identity below HKLM\Hardware\Description\System\BIOS, read-only from
// /sys/class/dmi/id, and the current user's Run key, which is the XDG autostart entries
// (NativeAutostartRunProvider), so auto start has one source of truth. Below the file lie,
// read-only, HKLM\Software and HKCU\Software of the default Wine prefix (its system.reg and
// user.reg, NativeWineRegistry), so what Windows programs installed there is seen as on
// Windows; the file's own values come first and every change goes to the file. Every other
// prefix of the user (NativeWinePrefixes) is a Windows system of its own, with a registry of
// its own (NativeWinePrefixRegistry): otherSystems(). Wine changes those files while the
// program runs: refresh() takes the changes in, mounts the default prefix once it has been
// made, and looks for the other prefixes anew (one seen before keeps what was read of it).
class NativeRegistry : public OsRegistry
{
public:
    static constexpr const char *kRunKey =
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

    // The program's own values take a few kilobytes; a file far larger is not its file.
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

    // file: the registry file; empty means the default place. A file that is there but holds
    // no registry is kept aside as "<file>.bad" (replacing an older one) before anything is
    // written; one that cannot be read at all (not a regular file, no permission) is never
    // written over: changes then stay in memory and their writes fail. autostartFolder: the folder
    // of the autostart entries; empty means the user's. winePrefix: the Wine prefix whose
    // registry lies below; empty means the default one (NativeWinePrefix), if any.
    explicit NativeRegistry(const QString &file = {}, const QString &dmiFolder = {},
                            const QString &autostartFolder = {}, const QString &winePrefix = {});

    QString fileName() const { return m_file; }
    static QString defaultFileName();
    // The BIOS key's values as read from a DMI folder (sys_vendor and so on).
    static std::unique_ptr<OsRegistryNode> biosNode(const QString &dmiFolder);

    void refresh() override;
    // The Wine prefix mounted below, if any, then the other prefixes.
    QStringList sourceFolders() const override;
    // How the autostart entry of a Run value shows in the session (NativeAutostartRunProvider).
    void setAutostartLook(const QString &valueName, const NativeAutostartRunProvider::Look &look);
    std::vector<OtherSystem> otherSystems() const override;
    // The places of the game managers (NativeWinePrefixes::places); awaited are the folders
    // there that may be prefixes and are none of those found, and the default prefix until it
    // is mounted.
    SystemPlaces systemPlaces() const override;
    bool isSystemFolder(const QString &folder) const override;

protected:
    bool treeChanged() override;

private:
    void load();
    void mountWinePrefix(const QString &prefix);
    // Says once in the log of a prefix that another user may change (under the lock).
    void reportOpenPrefix(const QString &folder);

    QString m_file;
    bool m_keepFile = false;
    std::shared_ptr<NativeAutostartRunProvider> m_autostart;
    // The prefix asked for (empty: the default one) and the one mounted, with its two files.
    QString m_winePrefixAsked;
    QString m_winePrefix;
    std::vector<std::shared_ptr<NativeWineRegistry>> m_wineFiles;
    std::vector<OtherSystem> m_otherSystems;
    QSet<QString> m_reportedPrefixes;
};
