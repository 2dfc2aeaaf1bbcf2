#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// A subtree served by someone else than the main tree: read-only snapshots, or keys that
// stand for something real on this platform.
class OsRegistryProvider
{
public:
    virtual ~OsRegistryProvider();
    // Paths are relative to the mount point, one component per list item.
    virtual bool keyExists(const QStringList &path) const = 0;
    virtual std::optional<QVariant> value(const QStringList &path, const QString &name) const = 0;
    virtual QStringList subKeys(const QStringList &path) const = 0;
    virtual QStringList valueNames(const QStringList &path) const = 0;
    virtual bool createKey(const QStringList &path);
    virtual bool setValue(const QStringList &path, const QString &name, const QVariant &value);
    virtual bool removeValue(const QStringList &path, const QString &name);
    virtual bool removeKey(const QStringList &path);
};
