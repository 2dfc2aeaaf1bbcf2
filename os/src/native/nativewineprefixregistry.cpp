/*
 * Mounts a Wine prefix's two registry files and keeps shared pointers to them, so refresh()
 * reaches the mounted objects.
 */
#include "nativewineprefixregistry.h"

#include <native/nativewineregistry.h>

// The OsRegistry base is built before the members, so mountFiles can already mount into *this.
NativeWinePrefixRegistry::NativeWinePrefixRegistry(const QString &prefix)
    : m_prefix(prefix), m_files(mountFiles(*this, prefix))
{}

NativeWinePrefixRegistry::~NativeWinePrefixRegistry() = default;

std::vector<std::shared_ptr<NativeWineRegistry>>
NativeWinePrefixRegistry::mountFiles(OsRegistry &registry, const QString &prefix)
{
    // Put before every path looked up: Foo below the mount is Software\Foo in the file.
    const QString software = QStringLiteral("Software");
    auto system =
        std::make_shared<NativeWineRegistry>(prefix + QStringLiteral("/system.reg"), software);
    auto user =
        std::make_shared<NativeWineRegistry>(prefix + QStringLiteral("/user.reg"), software);
    registry.mountBelow(QStringLiteral("HKEY_LOCAL_MACHINE\\Software"), system);
    registry.mountBelow(QStringLiteral("HKEY_CURRENT_USER\\Software"), user);
    return {system, user};
}

void NativeWinePrefixRegistry::refresh()
{
    std::lock_guard lock(m_mutex);
    // Drops a file's parsed keys only if its device, inode, size or modification time changed.
    for (const std::shared_ptr<NativeWineRegistry> &file : m_files)
        file->refresh();
}

QStringList NativeWinePrefixRegistry::sourceFolders() const
{
    return {m_prefix};
}
