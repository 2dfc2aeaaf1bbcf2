/*
 * Turns textual key paths into component lists and hands each read or write to the provider that
 * holds that part of the registry. canonicalPath resolves the root, then route picks the innermost
 * mount, or else the main tree with its overlay, while m_mutex is held. Writers call notify once
 * that lock is released, and it queues the callbacks of the matching watches. Mounts, layers and
 * watches keep their key as given, so that a new console user sid can move those below HKCU. Where
 * both locks are needed, m_mutex comes before m_watchMutex.
 */
#include "osregistry.h"

#include <osregistrynode.h>
#include <osregistryoverlayprovider.h>
#include <osregistryprovider.h>
#include <osregistrytreeprovider.h>

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <atomic>

namespace {

QString lower(const QString &s)
{
    return s.toLower();
}

QStringList lowered(const QStringList &list)
{
    QStringList out;
    out.reserve(list.size());
    for (const QString &s : list)
        out.append(s.toLower());
    return out;
}

// Compares a path in its own letter case with a prefix that must already be lower case. An empty
// prefix matches every path, so a mount must not have one.
bool startsWith(const QStringList &path, const QStringList &prefixLower)
{
    if (path.size() < prefixLower.size())
        return false;
    for (qsizetype i = 0; i < prefixLower.size(); ++i) {
        if (path.at(i).toLower() != prefixLower.at(i))
            return false;
    }
    return true;
}

// The names must already ascend by their lower-case form, as the binary search relies on it. A
// name present in another letter case stays as it is, so a provider's "Software" wins over the
// "software" that mountChildren gives.
void insertSortedUnique(QStringList &names, const QString &name)
{
    const QString key = lower(name);
    for (const QString &n : names) {
        if (lower(n) == key)
            return;
    }
    auto it = std::lower_bound(names.begin(), names.end(), key,
                               [](const QString &a, const QString &k) { return lower(a) < k; });
    names.insert(it, name);
}

// a is b or lies below it; both lower case.
bool atOrBelow(const QStringList &a, const QStringList &b)
{
    if (a.size() < b.size())
        return false;
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}

} // namespace

// Shared between the watch list and the queued deliveries, so it outlives unwatch until the last
// delivery has gone. The two marks are atomic because a delivery reads and changes them without
// the watch lock.
struct OsRegistry::Watch
{
    quint64 id = 0;
    QString key;
    QStringList path; // canonical, lower case
    bool subtree = false;
    QPointer<QObject> context;
    std::function<void()> callback;
    std::atomic<bool> active{true};
    std::atomic<bool> pending{false};
};

// The overlay is built from m_tree, so m_tree has to stay declared before m_root. The fixed sid
// serves until setConsoleUserSid gives another.
OsRegistry::OsRegistry()
    : m_tree(std::make_shared<OsRegistryTreeProvider>(nullptr)),
      m_root(std::make_shared<OsRegistryOverlayProvider>(m_tree)),
      m_sid(QStringLiteral("S-1-5-21-1000-1000-1000-1001"))
{}

OsRegistry::~OsRegistry() = default;

OsRegistryNode &OsRegistry::tree()
{
    return m_tree->root();
}

QString OsRegistry::consoleUserSid() const
{
    std::lock_guard lock(m_mutex);
    return m_sid;
}

void OsRegistry::setConsoleUserSid(const QString &sid)
{
    std::lock_guard lock(m_mutex);
    if (m_sid == sid)
        return;
    m_sid = sid;
    remapLocked();
}

// Resolves every kept key again after a sid change: a mount at HKCU\Software moves to the new
// user's hive, one at HKLM\Software stays put. canonicalPath locks m_mutex again for HKCU keys,
// which works only because the mutex is recursive.
void OsRegistry::remapLocked()
{
    for (Mount &m : m_mounts)
        m.prefix = lowered(canonicalPath(m.key));
    std::erase_if(m_mounts, [](const Mount &m) { return m.prefix.isEmpty(); });
    std::sort(m_mounts.begin(), m_mounts.end(),
              [](const Mount &a, const Mount &b) { return a.prefix.size() > b.prefix.size(); });
    relayerLocked();
    // The watch lock nests inside m_mutex here, so code that holds m_watchMutex must not go on to
    // resolve an HKCU key, which would lock the two in the opposite order.
    std::lock_guard watchLock(m_watchMutex);
    for (const auto &w : m_watches)
        w->path = lowered(canonicalPath(w->key));
}

quint64 OsRegistry::watch(const QString &key, bool subtree, QObject *context,
                          std::function<void()> callback)
{
    // Resolved before the watch lock is taken, to keep the lock order of remapLocked.
    const QStringList path = lowered(canonicalPath(key));
    if (path.isEmpty() || !context || !callback)
        return 0;
    auto w = std::make_shared<Watch>();
    w->key = key;
    w->path = path;
    w->subtree = subtree;
    w->context = context;
    w->callback = std::move(callback);
    std::lock_guard lock(m_watchMutex);
    w->id = m_nextWatch++;
    m_watches.push_back(w);
    return w->id;
}

// Erasing alone would not stop a delivery already queued, as it holds its own reference; the
// cleared active mark does. An unknown id, 0 included, changes nothing.
void OsRegistry::unwatch(quint64 id)
{
    std::lock_guard lock(m_watchMutex);
    std::erase_if(m_watches, [id](const std::shared_ptr<Watch> &w) {
        if (w->id != id)
            return false;
        w->active.store(false);
        return true;
    });
}

// For KeyAdded, key is the topmost key that came into being and created the deepest. If HKLM\A\B\C
// is created where only HKLM\A existed, key is HKLM\A\B: a plain watch on HKLM\A is hit through
// the parent, watches on B and C because they lie between the two, and one on HKLM\A\B\D is not.
void OsRegistry::notify(const QStringList &key, Change change, const QStringList &created)
{
    const QStringList lowerKey = lowered(key);
    const QStringList lowerCreated = lowered(created);
    const QStringList parent = lowerKey.mid(0, lowerKey.size() - 1);
    std::lock_guard lock(m_watchMutex);
    // Watches whose context has been destroyed leave the list here, at the next change, without an
    // unwatch.
    std::erase_if(m_watches, [](const std::shared_ptr<Watch> &w) { return w->context.isNull(); });
    for (const auto &w : m_watches) {
        bool hit;
        // A value set in HKLM\A\B hits a watch on that key, but one on HKLM\A only with subtree.
        if (change == Change::Values)
            hit = lowerKey == w->path || (w->subtree && atOrBelow(lowerKey, w->path));
        else if (change == Change::KeyRemoved)
            hit = parent == w->path || (w->subtree && atOrBelow(parent, w->path)) ||
                  atOrBelow(w->path, lowerKey);
        else // the watched key itself among those created counts too
            hit = parent == w->path || (w->subtree && atOrBelow(parent, w->path)) ||
                  (atOrBelow(w->path, lowerKey) && atOrBelow(lowerCreated, w->path));
        // The exchange sets the mark and tells in one step whether a delivery was already queued;
        // if so, that one covers this change as well.
        if (!hit || w->pending.exchange(true))
            continue;
        // Posted under the watch lock: once unwatch returns, nothing more is posted, and what
        // was posted checks the active mark.
        QMetaObject::invokeMethod(
            w->context.data(),
            [w] {
                // The pending mark may stay set here, since unwatch has already taken the watch
                // out of the list.
                if (!w->active.load())
                    return;
                w->pending.store(false);
                w->callback();
            },
            Qt::QueuedConnection);
    }
}

// Root names match in any letter case, the other components keep theirs, and doubled or trailing
// backslashes vanish. "hklm\Software\" gives HKEY_LOCAL_MACHINE, Software; "HKCU\Software" gives
// HKEY_USERS, the sid, Software.
QStringList OsRegistry::canonicalPath(const QString &key) const
{
    QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    const QString root = parts.takeFirst().toUpper();
    static const std::pair<const char *, const char *> roots[] = {
        {"HKLM", "HKEY_LOCAL_MACHINE"},  {"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE"},
        {"HKCR", "HKEY_CLASSES_ROOT"},   {"HKEY_CLASSES_ROOT", "HKEY_CLASSES_ROOT"},
        {"HKCC", "HKEY_CURRENT_CONFIG"}, {"HKEY_CURRENT_CONFIG", "HKEY_CURRENT_CONFIG"},
        {"HKU", "HKEY_USERS"},           {"HKEY_USERS", "HKEY_USERS"},
    };
    if (root == QLatin1String("HKCU") || root == QLatin1String("@HKCU") ||
        root == QLatin1String("HKEY_CURRENT_USER")) {
        std::lock_guard lock(m_mutex);
        parts.prepend(m_sid);
        parts.prepend(QStringLiteral("HKEY_USERS"));
        return parts;
    }
    for (const auto &[shortName, longName] : roots) {
        if (root == QLatin1String(shortName)) {
            parts.prepend(QLatin1String(longName));
            return parts;
        }
    }
    return {};
}

void OsRegistry::mount(const QString &key, std::shared_ptr<OsRegistryProvider> provider)
{
    const QStringList path = lowered(canonicalPath(key));
    if (path.isEmpty() || !provider)
        return;
    std::lock_guard lock(m_mutex);
    // A second mount at the same place replaces the first even if spelled differently: HKLM\X and
    // hkey_local_machine\x have the same prefix.
    std::erase_if(m_mounts, [&](const Mount &m) { return m.prefix == path; });
    m_mounts.push_back({key, path, std::move(provider)});
    // Longest prefix first, so routing takes the innermost mount.
    std::sort(m_mounts.begin(), m_mounts.end(),
              [](const Mount &a, const Mount &b) { return a.prefix.size() > b.prefix.size(); });
}

void OsRegistry::unmount(const QString &key)
{
    const QStringList path = lowered(canonicalPath(key));
    std::lock_guard lock(m_mutex);
    std::erase_if(m_mounts, [&](const Mount &m) { return m.prefix == path; });
}

// This and the next four functions are the defaults for a registry without source files or other
// systems beside it.
void OsRegistry::refresh() {}

QStringList OsRegistry::sourceFolders() const
{
    return {};
}

std::vector<OsRegistry::OtherSystem> OsRegistry::otherSystems() const
{
    return {};
}

OsRegistry::SystemPlaces OsRegistry::systemPlaces() const
{
    return {};
}

bool OsRegistry::isSystemFolder(const QString &) const
{
    return false;
}

void OsRegistry::mountBelow(const QString &key, std::shared_ptr<OsRegistryProvider> provider)
{
    if (canonicalPath(key).isEmpty() || !provider)
        return;
    std::lock_guard lock(m_mutex);
    // Resolved under the lock, so the sid cannot change between the comparison with the other
    // layers and the insertion.
    const QStringList path = lowered(canonicalPath(key));
    std::erase_if(m_layers, [&](const Layer &l) { return lowered(canonicalPath(l.key)) == path; });
    m_layers.push_back({key, std::move(provider)});
    relayerLocked();
}

void OsRegistry::unmountBelow(const QString &key)
{
    std::lock_guard lock(m_mutex);
    const QStringList path = lowered(canonicalPath(key));
    std::erase_if(m_layers, [&](const Layer &l) { return lowered(canonicalPath(l.key)) == path; });
    relayerLocked();
}

// The overlay takes resolved paths and knows nothing of the sid, so the whole list is rebuilt, in
// the order of m_layers, whenever a layer or the sid changes.
void OsRegistry::relayerLocked()
{
    std::vector<OsRegistryOverlayProvider::Layer> layers;
    for (const Layer &l : m_layers) {
        QStringList at = canonicalPath(l.key);
        if (!at.isEmpty())
            layers.push_back({std::move(at), l.provider});
    }
    m_root->setLayers(std::move(layers));
}

// Relies on m_mounts being sorted longest prefix first. With mounts at HKLM\A and HKLM\A\B, the
// path HKLM\A\B\C goes to the second with C as the relative path; without a mount, the main tree
// gets the full path. The provider is a plain pointer, good only while m_mutex is held, as an
// unmount may release its owner.
std::pair<OsRegistryProvider *, QStringList> OsRegistry::route(const QStringList &path) const
{
    for (const Mount &m : m_mounts) {
        if (startsWith(path, m.prefix))
            return {m.provider.get(), path.mid(m.prefix.size())};
    }
    return {m_root.get(), path};
}

// Gives the next component of each mount strictly below path, in lower case and possibly repeated:
// mounts at HKLM\A\B and HKLM\A\C both give "a" for HKLM. A mount point is not its own ancestor.
QStringList OsRegistry::mountChildren(const QStringList &path) const
{
    QStringList names;
    for (const Mount &m : m_mounts) {
        if (m.prefix.size() > path.size() && startsWith(m.prefix, lowered(path)))
            names.append(m.prefix.at(path.size()));
    }
    return names;
}

bool OsRegistry::isMountAncestor(const QStringList &path) const
{
    return !mountChildren(path).isEmpty();
}

template <typename Result, typename Read>
Result OsRegistry::routed(const QString &key, Result fallback, Read read) const
{
    const QStringList path = canonicalPath(key);
    if (path.isEmpty())
        return fallback;
    std::lock_guard lock(m_mutex);
    auto [provider, rel] = route(path);
    return read(*provider, rel, path);
}

// The missing keys have to be found before the change, which may create them, and under the same
// lock, so that no other writer comes between. Only changes of the main tree go through
// treeChanged; a mounted provider's do not.
template <typename Apply>
bool OsRegistry::changed(const QStringList &path, QStringList *created, Apply change)
{
    std::lock_guard lock(m_mutex);
    if (created)
        *created = firstMissing(path);
    auto [provider, rel] = route(path);
    if (!change(*provider, rel))
        return false;
    return provider != m_root.get() || treeChanged();
}

// The routed provider is passed over for existsLocked, as some keys exist without any provider
// holding them.
bool OsRegistry::keyExists(const QString &key) const
{
    return routed(key, false,
                  [this](OsRegistryProvider &, const QStringList &, const QStringList &path) {
                      return existsLocked(path);
                  });
}

// Starts at two components because a root always exists. For HKLM\A\B\C with only HKLM\A present,
// it returns HKLM\A\B.
QStringList OsRegistry::firstMissing(const QStringList &path) const
{
    for (qsizetype i = 2; i <= path.size(); ++i) {
        const QStringList prefix = path.mid(0, i);
        if (!existsLocked(prefix))
            return prefix;
    }
    return {};
}

// With a mount at HKLM\A\B, HKLM\A exists even if the main tree lacks it; otherwise the mount
// would hang below a missing key.
bool OsRegistry::existsLocked(const QStringList &path) const
{
    auto [provider, rel] = route(path);
    // The roots and the console user's hive always exist, as they do on Windows.
    return provider->keyExists(rel) || isMountAncestor(path) || path.size() == 1 ||
           (path.size() == 2 && path.at(0) == QLatin1String("HKEY_USERS") &&
            path.at(1).compare(m_sid, Qt::CaseInsensitive) == 0);
}

bool OsRegistry::contains(const QString &key, const QString &name) const
{
    return routed(key, false,
                  [&](OsRegistryProvider &provider, const QStringList &rel, const QStringList &) {
                      return provider.value(rel, name).has_value();
                  });
}

// An unknown root gives def just as a missing value does; contains tells a missing value from one
// that equals def.
QVariant OsRegistry::value(const QString &key, const QString &name, const QVariant &def) const
{
    return routed(key, def,
                  [&](OsRegistryProvider &provider, const QStringList &rel, const QStringList &) {
                      return provider.value(rel, name).value_or(def);
                  });
}

// Mount points and their ancestors are merged in, so that a mount can be reached by listing keys
// from the root down.
QStringList OsRegistry::subKeys(const QString &key) const
{
    return routed(
        key, QStringList(),
        [this](OsRegistryProvider &provider, const QStringList &rel, const QStringList &path) {
            QStringList names = provider.subKeys(rel);
            for (const QString &extra : mountChildren(path))
                insertSortedUnique(names, extra);
            return names;
        });
}

QStringList OsRegistry::valueNames(const QString &key) const
{
    return routed(key, QStringList(),
                  [](OsRegistryProvider &provider, const QStringList &rel, const QStringList &) {
                      return provider.valueNames(rel);
                  });
}

// Creating a key that is already there can succeed, but added is then empty and no watch is told.
bool OsRegistry::createKey(const QString &key)
{
    const QStringList path = canonicalPath(key);
    QStringList added;
    const bool ok = !path.isEmpty() &&
                    changed(path, &added, [](OsRegistryProvider &provider, const QStringList &rel) {
                        return provider.createKey(rel);
                    });
    if (ok && !added.isEmpty())
        notify(added, Change::KeyAdded, path);
    return ok;
}

// A write into a missing key counts as two changes: first the keys that came into being, then the
// value. A watch hit by both may get a single delivery, as the second folds into one still
// pending.
bool OsRegistry::setValue(const QString &key, const QString &name, const QVariant &value)
{
    const QStringList path = canonicalPath(key);
    QStringList added;
    const bool ok =
        !path.isEmpty() &&
        changed(path, &added, [&](OsRegistryProvider &provider, const QStringList &rel) {
            return provider.setValue(rel, name, value);
        });
    if (ok) {
        if (!added.isEmpty())
            notify(added, Change::KeyAdded, path);
        notify(path, Change::Values);
    }
    return ok;
}

bool OsRegistry::removeValue(const QString &key, const QString &name)
{
    const QStringList path = canonicalPath(key);
    const bool ok =
        !path.isEmpty() &&
        changed(path, nullptr, [&](OsRegistryProvider &provider, const QStringList &rel) {
            return provider.removeValue(rel, name);
        });
    if (ok)
        notify(path, Change::Values);
    return ok;
}

bool OsRegistry::removeKey(const QString &key)
{
    const QStringList path = canonicalPath(key);
    // A root cannot go, nor a mount point.
    const bool ok =
        path.size() >= 2 &&
        changed(path, nullptr, [](OsRegistryProvider &provider, const QStringList &rel) {
            // The relative path is empty just when the path is a mount point itself; the main tree
            // gets the full path, which has at least two components here.
            return !rel.isEmpty() && provider.removeKey(rel);
        });
    if (ok)
        notify(path, Change::KeyRemoved);
    return ok;
}
