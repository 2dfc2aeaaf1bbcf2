#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QObject;
class OsRegistryNode;
class OsRegistryOverlayProvider;
class OsRegistryProvider;
class OsRegistryTreeProvider;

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
// every call takes one lock, so the registry may be used from any thread. Read-only layers
// may also lie below the main tree ("mounts below"): there the main tree's keys and values
// are read first, changes go to the main tree, and a key or value a layer holds cannot be
// removed.
//
// Watches report changes made through this object: a value of the key set or removed, a direct
// subkey added or removed, the key itself created or removed, and with a subtree watch the same
// anywhere below it. Delivery is queued to the thread of the watch's context object; changes
// made while a delivery is pending are folded into it, and the pending mark is cleared before
// the callback runs, so changes the callback makes are reported again.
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
    // Places a read-only provider below the main tree at a key: reads at or below it see the
    // main tree first, then the provider (mounts still take their subtrees whole).
    void mountBelow(const QString &key, std::shared_ptr<OsRegistryProvider> provider);
    void unmountBelow(const QString &key);

    // Watches key (which need not exist yet) and, with subtree, everything below it. Returns
    // the watch's id, 0 for a key without a known root or a null context. The callback runs on
    // context's thread and never after unwatch or the context's end.
    quint64 watch(const QString &key, bool subtree, QObject *context,
                  std::function<void()> callback);
    void unwatch(quint64 id);

    // The sid of the console user's hive. The session interface installs it (Os does so when
    // it installs one); mounts and watches below HKCU follow a change.
    QString consoleUserSid() const;
    void setConsoleUserSid(const QString &sid);

    // The canonical component list of a key path: long root name first, HKCU resolved to
    // HKEY_USERS\<sid>. Empty for an unknown root.
    QStringList canonicalPath(const QString &key) const;

    // Takes in what other programs changed in the files this registry reads keys from without
    // watching them (natively a Wine prefix's): a file replaced since is read anew, a prefix made
    // since is mounted. Watches hear nothing of it. Nothing to do where there are no such files.
    virtual void refresh();
    // The local folders that hold those files, and the other systems' (below): a change of an
    // entry there may change keys that only refresh() shows.
    virtual QStringList sourceFolders() const;

    // Another Windows system of this machine beside the one this registry is (natively a Wine
    // prefix other than the default one): its folder and its own registry, which knows nothing
    // of this one's keys.
    struct OtherSystem
    {
        QString folder;
        std::shared_ptr<OsRegistry> registry;
    };
    // The other systems as the last refresh() found them, in a fixed order; none where there
    // are no such systems (in the simulated world).
    virtual std::vector<OtherSystem> otherSystems() const;
    // Where systems that the last refresh() did not find may come, looked for now: the local
    // folders they are made in or named from (places, there or not), and the folders that may
    // become one (awaited: natively a folder below a place that is no Wine prefix yet, the
    // default prefix before it is there). A change in a place may bring a system; one in an
    // awaited folder may make it one (isSystemFolder). None where there are no such systems.
    struct SystemPlaces
    {
        QStringList places;
        QStringList awaited;
    };
    virtual SystemPlaces systemPlaces() const;
    // Whether the local folder holds a system now (natively: a Wine prefix).
    virtual bool isSystemFolder(const QString &folder) const;

protected:
    // Called (inside the lock) after each successful change of the main tree; false when the
    // change could not be stored, which fails the write.
    virtual bool treeChanged() { return true; }
    OsRegistryNode &tree();

    mutable std::recursive_mutex m_mutex;

private:
    struct Mount
    {
        QString key;
        QStringList prefix; // lower case
        std::shared_ptr<OsRegistryProvider> provider;
    };
    struct Layer
    {
        QString key;
        std::shared_ptr<OsRegistryProvider> provider;
    };
    struct Watch;
    enum class Change { Values, KeyAdded, KeyRemoved };
    // Tells the watches of a change of key (canonical path); for KeyAdded, key is the first
    // key created and created the deepest. Called outside m_mutex.
    void notify(const QStringList &key, Change change, const QStringList &created = {});
    // The first key of path that does not exist yet, empty when it exists (m_mutex held).
    QStringList firstMissing(const QStringList &path) const;
    bool existsLocked(const QStringList &path) const;
    void remapLocked();
    // Hands the layers, at their canonical paths, to the main tree's overlay (m_mutex held).
    void relayerLocked();
    // The provider responsible for a path and the path relative to it.
    std::pair<OsRegistryProvider *, QStringList> route(const QStringList &path) const;
    // The steps every call shares: key's canonical path (none for an unknown root, which
    // gives fallback), the lock, the provider of the path; then read(provider, relative
    // path, canonical path).
    template <typename Result, typename Read>
    Result routed(const QString &key, Result fallback, Read read) const;
    // A change of path through change(provider, relative path), under the lock; the main
    // tree is stored after it. created, when given, receives the first key of path that did
    // not exist before. The caller tells the watches once the lock is released.
    template <typename Apply>
    bool changed(const QStringList &path, QStringList *created, Apply change);
    QStringList mountChildren(const QStringList &path) const;
    bool isMountAncestor(const QStringList &path) const;

    std::shared_ptr<OsRegistryTreeProvider> m_tree;
    std::shared_ptr<OsRegistryOverlayProvider> m_root; // m_tree over the layers
    std::vector<Mount> m_mounts;
    std::vector<Layer> m_layers;
    QString m_sid;

    mutable std::mutex m_watchMutex;
    std::vector<std::shared_ptr<Watch>> m_watches;
    quint64 m_nextWatch = 1;
};
