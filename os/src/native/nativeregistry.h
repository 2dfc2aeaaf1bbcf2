#pragma once

#include <osregistry.h>

// The registry on Linux: a JSON file "Velmar/registry.json" in the user's config folder,
// rewritten atomically after every change, with overlays for what Linux knows itself: the
// firmware identity below HKLM\Hardware\Description\System\BIOS, read-only from
// /sys/class/dmi/id, and the current user's Run key, which is the XDG autostart entries
// (NativeAutostartRunProvider), so auto start has one source of truth.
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
    // of the autostart entries; empty means the user's.
    explicit NativeRegistry(const QString &file = {}, const QString &dmiFolder = {},
                            const QString &autostartFolder = {});

    QString fileName() const { return m_file; }
    static QString defaultFileName();
    // The BIOS key's values as read from a DMI folder (sys_vendor and so on).
    static std::unique_ptr<OsRegistryNode> biosNode(const QString &dmiFolder);

protected:
    bool treeChanged() override;

private:
    void load();

    QString m_file;
    bool m_keepFile = false;
};
