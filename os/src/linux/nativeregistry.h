#pragma once

#include "../osregistry.h"

// The registry on Linux: a JSON file "Velmar/registry.json" in the user's config folder,
// rewritten atomically after every change, with read-only overlays for what Linux knows
// itself (the firmware identity below HKLM\Hardware\Description\System\BIOS, read from
// /sys/class/dmi/id).
class NativeRegistry : public OsRegistry
{
public:
    // file: the registry file; empty means the default place.
    explicit NativeRegistry(const QString &file = {}, const QString &dmiFolder = {});

    QString fileName() const { return m_file; }
    static QString defaultFileName();
    // The BIOS key's values as read from a DMI folder (sys_vendor and so on).
    static std::unique_ptr<OsRegistryNode> biosNode(const QString &dmiFolder);

protected:
    bool treeChanged() override;

private:
    QString m_file;
};
