#include "osregistry.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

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

QJsonValue valueToJson(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(v.toStringList());
    case QMetaType::QByteArray:
        return QJsonObject{{"binary", QString::fromLatin1(v.toByteArray().toHex())}};
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
        return QJsonObject{{"qword", QString::number(v.toULongLong())}};
    default:
        return qint64(v.toUInt());
    }
}

QVariant valueFromJson(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isArray()) {
        QStringList list;
        for (const QJsonValue &item : v.toArray())
            list.append(item.toString());
        return list;
    }
    if (v.isDouble())
        return uint(qint64(v.toDouble()));
    if (v.isBool())
        return uint(v.toBool() ? 1 : 0);
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        if (o.contains("binary"))
            return QByteArray::fromHex(o.value("binary").toString().toLatin1());
        if (o.contains("qword")) {
            const QJsonValue q = o.value("qword");
            return q.isString() ? q.toString().toULongLong() : qulonglong(q.toDouble());
        }
    }
    return {};
}

// Registry values are stored with one of the registry's own types.
QVariant normalised(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QByteArray:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v;
    case QMetaType::Int:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
        return uint(v.toInt());
    case QMetaType::LongLong:
        return qulonglong(v.toLongLong());
    default:
        return v.toString();
    }
}

} // namespace

// --- OsRegistryNode -------------------------------------------------------------------------

OsRegistryNode *OsRegistryNode::child(const QString &name) const
{
    const QString key = lower(name);
    auto it = std::lower_bound(m_children.begin(), m_children.end(), key,
                               [](const std::unique_ptr<OsRegistryNode> &n, const QString &k) {
                                   return lower(n->name) < k;
                               });
    if (it != m_children.end() && lower((*it)->name) == key)
        return it->get();
    return nullptr;
}

OsRegistryNode *OsRegistryNode::ensureChild(const QString &name)
{
    if (OsRegistryNode *existing = child(name))
        return existing;
    const QString key = lower(name);
    auto it = std::lower_bound(m_children.begin(), m_children.end(), key,
                               [](const std::unique_ptr<OsRegistryNode> &n, const QString &k) {
                                   return lower(n->name) < k;
                               });
    auto node = std::make_unique<OsRegistryNode>();
    node->name = name;
    return m_children.insert(it, std::move(node))->get();
}

bool OsRegistryNode::removeChild(const QString &name)
{
    const QString key = lower(name);
    auto it = std::find_if(
        m_children.begin(), m_children.end(),
        [&](const std::unique_ptr<OsRegistryNode> &n) { return lower(n->name) == key; });
    if (it == m_children.end())
        return false;
    m_children.erase(it);
    return true;
}

const OsRegistryNode *OsRegistryNode::find(const QStringList &path) const
{
    const OsRegistryNode *node = this;
    for (const QString &part : path) {
        node = node->child(part);
        if (!node)
            return nullptr;
    }
    return node;
}

OsRegistryNode *OsRegistryNode::find(const QStringList &path)
{
    return const_cast<OsRegistryNode *>(std::as_const(*this).find(path));
}

OsRegistryNode *OsRegistryNode::ensure(const QStringList &path)
{
    OsRegistryNode *node = this;
    for (const QString &part : path)
        node = node->ensureChild(part);
    return node;
}

std::optional<QVariant> OsRegistryNode::value(const QString &name) const
{
    const QString key = lower(name);
    for (const auto &[n, v] : m_values) {
        if (lower(n) == key)
            return v;
    }
    return std::nullopt;
}

void OsRegistryNode::setValue(const QString &name, const QVariant &value)
{
    const QString key = lower(name);
    auto it = std::lower_bound(
        m_values.begin(), m_values.end(), key,
        [](const std::pair<QString, QVariant> &p, const QString &k) { return lower(p.first) < k; });
    if (it != m_values.end() && lower(it->first) == key)
        it->second = normalised(value);
    else
        m_values.insert(it, {name, normalised(value)});
}

bool OsRegistryNode::removeValue(const QString &name)
{
    const QString key = lower(name);
    auto it =
        std::find_if(m_values.begin(), m_values.end(),
                     [&](const std::pair<QString, QVariant> &p) { return lower(p.first) == key; });
    if (it == m_values.end())
        return false;
    m_values.erase(it);
    return true;
}

QStringList OsRegistryNode::childNames() const
{
    QStringList names;
    for (const auto &c : m_children)
        names.append(c->name);
    return names;
}

QStringList OsRegistryNode::valueNames() const
{
    QStringList names;
    for (const auto &v : m_values)
        names.append(v.first);
    return names;
}

std::unique_ptr<OsRegistryNode> OsRegistryNode::fromJson(const QJsonObject &object,
                                                         const QString &name)
{
    auto node = std::make_unique<OsRegistryNode>();
    node->name = name;
    const QJsonObject values = object.value("values").toObject();
    for (auto it = values.begin(); it != values.end(); ++it)
        node->setValue(it.key(), valueFromJson(it.value()));
    const QJsonObject keys = object.value("keys").toObject();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        auto childNode = fromJson(it.value().toObject(), it.key());
        node->removeChild(it.key());
        const QString key = lower(it.key());
        auto pos = std::lower_bound(node->m_children.begin(), node->m_children.end(), key,
                                    [](const std::unique_ptr<OsRegistryNode> &n, const QString &k) {
                                        return lower(n->name) < k;
                                    });
        node->m_children.insert(pos, std::move(childNode));
    }
    return node;
}

QJsonObject OsRegistryNode::toJson() const
{
    QJsonObject object;
    if (!m_values.empty()) {
        QJsonObject values;
        for (const auto &[n, v] : m_values)
            values.insert(n, valueToJson(v));
        object.insert("values", values);
    }
    if (!m_children.empty()) {
        QJsonObject keys;
        for (const auto &c : m_children)
            keys.insert(c->name, c->toJson());
        object.insert("keys", keys);
    }
    return object;
}

// --- providers ------------------------------------------------------------------------------

OsRegistryProvider::~OsRegistryProvider() = default;

bool OsRegistryProvider::createKey(const QStringList &)
{
    return false;
}

bool OsRegistryProvider::setValue(const QStringList &, const QString &, const QVariant &)
{
    return false;
}

bool OsRegistryProvider::removeValue(const QStringList &, const QString &)
{
    return false;
}

bool OsRegistryProvider::removeKey(const QStringList &)
{
    return false;
}

OsRegistryTreeProvider::OsRegistryTreeProvider(std::unique_ptr<OsRegistryNode> root, bool readOnly)
    : m_root(root ? std::move(root) : std::make_unique<OsRegistryNode>()), m_readOnly(readOnly)
{}

bool OsRegistryTreeProvider::keyExists(const QStringList &path) const
{
    return std::as_const(*m_root).find(path) != nullptr;
}

std::optional<QVariant> OsRegistryTreeProvider::value(const QStringList &path,
                                                      const QString &name) const
{
    const OsRegistryNode *node = std::as_const(*m_root).find(path);
    return node ? node->value(name) : std::nullopt;
}

QStringList OsRegistryTreeProvider::subKeys(const QStringList &path) const
{
    const OsRegistryNode *node = std::as_const(*m_root).find(path);
    return node ? node->childNames() : QStringList();
}

QStringList OsRegistryTreeProvider::valueNames(const QStringList &path) const
{
    const OsRegistryNode *node = std::as_const(*m_root).find(path);
    return node ? node->valueNames() : QStringList();
}

bool OsRegistryTreeProvider::createKey(const QStringList &path)
{
    if (m_readOnly)
        return false;
    m_root->ensure(path);
    return true;
}

bool OsRegistryTreeProvider::setValue(const QStringList &path, const QString &name,
                                      const QVariant &value)
{
    if (m_readOnly)
        return false;
    m_root->ensure(path)->setValue(name, value);
    return true;
}

bool OsRegistryTreeProvider::removeValue(const QStringList &path, const QString &name)
{
    if (m_readOnly)
        return false;
    OsRegistryNode *node = m_root->find(path);
    return node && node->removeValue(name);
}

bool OsRegistryTreeProvider::removeKey(const QStringList &path)
{
    if (m_readOnly || path.isEmpty())
        return false;
    OsRegistryNode *parent = m_root->find(path.mid(0, path.size() - 1));
    return parent && parent->removeChild(path.last());
}

// --- OsRegistry -----------------------------------------------------------------------------

OsRegistry::OsRegistry()
    : m_root(std::make_shared<OsRegistryTreeProvider>(nullptr)),
      m_sid(QStringLiteral("S-1-5-21-1000-1000-1000-1001"))
{}

OsRegistry::~OsRegistry() = default;

OsRegistryNode &OsRegistry::tree()
{
    return static_cast<OsRegistryTreeProvider &>(*m_root).root();
}

QString OsRegistry::consoleUserSid() const
{
    std::lock_guard lock(m_mutex);
    return m_sid;
}

void OsRegistry::setConsoleUserSid(const QString &sid)
{
    std::lock_guard lock(m_mutex);
    m_sid = sid;
}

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
    std::erase_if(m_mounts, [&](const Mount &m) { return m.prefix == path; });
    m_mounts.push_back({path, std::move(provider)});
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

std::pair<OsRegistryProvider *, QStringList> OsRegistry::route(const QStringList &path) const
{
    for (const Mount &m : m_mounts) {
        if (startsWith(path, m.prefix))
            return {m.provider.get(), path.mid(m.prefix.size())};
    }
    return {m_root.get(), path};
}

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

bool OsRegistry::keyExists(const QString &key) const
{
    const QStringList path = canonicalPath(key);
    if (path.isEmpty())
        return false;
    std::lock_guard lock(m_mutex);
    auto [provider, rel] = route(path);
    // The roots and the console user's hive always exist, as they do on Windows.
    return provider->keyExists(rel) || isMountAncestor(path) || path.size() == 1 ||
           (path.size() == 2 && path.at(0) == QLatin1String("HKEY_USERS") &&
            path.at(1).compare(m_sid, Qt::CaseInsensitive) == 0);
}

bool OsRegistry::contains(const QString &key, const QString &name) const
{
    const QStringList path = canonicalPath(key);
    if (path.isEmpty())
        return false;
    std::lock_guard lock(m_mutex);
    auto [provider, rel] = route(path);
    return provider->value(rel, name).has_value();
}

QVariant OsRegistry::value(const QString &key, const QString &name, const QVariant &def) const
{
    const QStringList path = canonicalPath(key);
    if (path.isEmpty())
        return def;
    std::lock_guard lock(m_mutex);
    auto [provider, rel] = route(path);
    return provider->value(rel, name).value_or(def);
}

QStringList OsRegistry::subKeys(const QString &key) const
{
    const QStringList path = canonicalPath(key);
    if (path.isEmpty())
        return {};
    std::lock_guard lock(m_mutex);
    auto [provider, rel] = route(path);
    QStringList names = provider->subKeys(rel);
    for (const QString &extra : mountChildren(path))
        insertSortedUnique(names, extra);
    return names;
}

QStringList OsRegistry::valueNames(const QString &key) const
{
    const QStringList path = canonicalPath(key);
    if (path.isEmpty())
        return {};
    std::lock_guard lock(m_mutex);
    auto [provider, rel] = route(path);
    return provider->valueNames(rel);
}

bool OsRegistry::createKey(const QString &key)
{
    const QStringList path = canonicalPath(key);
    if (path.isEmpty())
        return false;
    bool ok;
    {
        std::lock_guard lock(m_mutex);
        auto [provider, rel] = route(path);
        ok = provider->createKey(rel);
        if (ok && provider == m_root.get())
            ok = treeChanged();
    }
    if (ok)
        changed(path);
    return ok;
}

bool OsRegistry::setValue(const QString &key, const QString &name, const QVariant &value)
{
    const QStringList path = canonicalPath(key);
    if (path.isEmpty())
        return false;
    bool ok;
    {
        std::lock_guard lock(m_mutex);
        auto [provider, rel] = route(path);
        ok = provider->setValue(rel, name, value);
        if (ok && provider == m_root.get())
            ok = treeChanged();
    }
    if (ok)
        changed(path);
    return ok;
}

bool OsRegistry::removeValue(const QString &key, const QString &name)
{
    const QStringList path = canonicalPath(key);
    if (path.isEmpty())
        return false;
    bool ok;
    {
        std::lock_guard lock(m_mutex);
        auto [provider, rel] = route(path);
        ok = provider->removeValue(rel, name);
        if (ok && provider == m_root.get())
            ok = treeChanged();
    }
    if (ok)
        changed(path);
    return ok;
}

bool OsRegistry::removeKey(const QString &key)
{
    const QStringList path = canonicalPath(key);
    if (path.size() < 2)
        return false;
    bool ok;
    {
        std::lock_guard lock(m_mutex);
        auto [provider, rel] = route(path);
        ok = !rel.isEmpty() && provider->removeKey(rel);
        if (ok && provider == m_root.get())
            ok = treeChanged();
    }
    if (ok)
        changed(path);
    return ok;
}

void OsRegistry::changed(const QStringList &) {}
