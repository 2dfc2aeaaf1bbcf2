#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>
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

// One key of an in-memory tree.
class OsRegistryNode
{
public:
    QString name;

    OsRegistryNode *child(const QString &name) const;
    OsRegistryNode *ensureChild(const QString &name);
    bool removeChild(const QString &name);
    const OsRegistryNode *find(const QStringList &path) const;
    OsRegistryNode *find(const QStringList &path);
    OsRegistryNode *ensure(const QStringList &path);

    std::optional<QVariant> value(const QString &name) const;
    void setValue(const QString &name, const QVariant &value);
    bool removeValue(const QString &name);
    QStringList childNames() const;
    QStringList valueNames() const;
    bool isEmpty() const { return m_children.empty() && m_values.empty(); }

    // JSON form: {"values": {name: value}, "keys": {name: {...}}}; a string is a string value,
    // an array of strings a multi-string, an integer a 32-bit number, {"qword": n} a 64-bit
    // number and {"binary": "hex"} binary data.
    static std::unique_ptr<OsRegistryNode> fromJson(const QJsonObject &object,
                                                    const QString &name = {});
    QJsonObject toJson() const;

private:
    std::vector<std::unique_ptr<OsRegistryNode>> m_children; // ascending by lower-case name
    std::vector<std::pair<QString, QVariant>> m_values;      // ascending by lower-case name
};

// A provider over an in-memory tree, optionally read-only.
class OsRegistryTreeProvider : public OsRegistryProvider
{
public:
    explicit OsRegistryTreeProvider(std::unique_ptr<OsRegistryNode> root, bool readOnly = false);

    bool keyExists(const QStringList &path) const override;
    std::optional<QVariant> value(const QStringList &path, const QString &name) const override;
    QStringList subKeys(const QStringList &path) const override;
    QStringList valueNames(const QStringList &path) const override;
    bool createKey(const QStringList &path) override;
    bool setValue(const QStringList &path, const QString &name, const QVariant &value) override;
    bool removeValue(const QStringList &path, const QString &name) override;
    bool removeKey(const QStringList &path) override;

    OsRegistryNode &root() { return *m_root; }

private:
    std::unique_ptr<OsRegistryNode> m_root;
    bool m_readOnly;
};
