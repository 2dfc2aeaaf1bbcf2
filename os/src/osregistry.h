#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class OsRegistryNode;
class OsRegistryProvider;

// The Windows registry as the program sees it: keys and values below the roots it names.
//
// A key path is one text, a root and the subkey path separated by backslashes. Roots may be
// short ("HKLM", "HKCU", "HKCR", "HKCC", "HKU") or long ("HKEY_LOCAL_MACHINE" ...); "HKCU" and
// "@HKCU" both mean the console user's hive, HKEY_USERS\<sid>. Names compare without regard
// to letter case and keep the case they were created with. Values are QString (string),
// QStringList (multi-string), uint (32-bit number), qulonglong (64-bit number) and QByteArray
// (binary).
//
// The tree itself and any read-only or special subtrees ("mounts") are held by providers;
// every call takes one lock, so the registry may be used from any thread.
class OsRegistry
{
public:
    OsRegistry();
    virtual ~OsRegistry();

    bool keyExists(const QString &key) const;
    bool contains(const QString &key, const QString &name) const;
    QVariant value(const QString &key, const QString &name, const QVariant &def = {}) const;
    // Subkey names in ascending (case-insensitive) order.
    QStringList subKeys(const QString &key) const;
    QStringList valueNames(const QString &key) const;

    bool createKey(const QString &key);
    bool setValue(const QString &key, const QString &name, const QVariant &value);
    bool removeValue(const QString &key, const QString &name);
    // Removes the key with its whole subtree.
    bool removeKey(const QString &key);

    // Places a provider at a key; calls at or below it go to the provider.
    void mount(const QString &key, std::shared_ptr<OsRegistryProvider> provider);
    void unmount(const QString &key);

    QString consoleUserSid() const;
    void setConsoleUserSid(const QString &sid);

    // The canonical component list of a key path: long root name first, HKCU resolved to
    // HKEY_USERS\<sid>. Empty for an unknown root.
    QStringList canonicalPath(const QString &key) const;

protected:
    // Called (outside the lock) after a successful change below the canonical key path.
    virtual void changed(const QStringList &key);
    // Called (inside the lock) after each successful change of the main tree; false when the
    // change could not be stored, which fails the write.
    virtual bool treeChanged() { return true; }
    OsRegistryNode &tree();

    mutable std::recursive_mutex m_mutex;

private:
    struct Mount
    {
        QStringList prefix; // lower case
        std::shared_ptr<OsRegistryProvider> provider;
    };
    // The provider responsible for a path and the path relative to it.
    std::pair<OsRegistryProvider *, QStringList> route(const QStringList &path) const;
    QStringList mountChildren(const QStringList &path) const;
    bool isMountAncestor(const QStringList &path) const;

    std::shared_ptr<OsRegistryProvider> m_root;
    std::vector<Mount> m_mounts;
    QString m_sid;
};
