/*
 * Keeps a key's children and values in two vectors sorted by compareNames, so a lookup by name is
 * a binary search and name lists come out in order. A path is walked one component at a time from
 * the node it is asked of, either stopping at the first gap (find) or filling it (ensure). Values
 * pass through normalised on the way in, which leaves valueToJson five types to tell apart.
 * fromJson builds a subtree recursively and toJson writes it back. Insertion and search must share
 * the one order: with two, a binary search would miss entries that are there.
 */
#include "osregistrynode.h"

#include <osjson.h>

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cstring>

namespace {

int compareLower(const QString &a, const QString &b)
{
    return OsRegistryNode::compareNames(a, b);
}

bool lessLower(const QString &a, const QString &b)
{
    return compareLower(a, b) < 0;
}

QJsonValue valueToJson(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(v.toStringList());
    case QMetaType::QByteArray:
        return QJsonObject{
            {QStringLiteral("binary"), QString::fromLatin1(v.toByteArray().toHex())}};
    // Written as decimal text, because a JSON number cannot carry the whole unsigned 64-bit range:
    // 18446744073709551615 keeps all its digits this way.
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
        return QJsonObject{{QStringLiteral("qword"), QString::number(v.toULongLong())}};
    default:
        // Widened to qint64 so that 4294967295 stays positive; as an int it would be written as
        // -1, which is refused when read back.
        return qint64(v.toUInt());
    }
}

// nullopt for a number the value's type cannot hold.
std::optional<QVariant> valueFromJson(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isArray()) {
        QStringList list;
        // An item that is not a string becomes an empty one, so ["a", 5] gives "a" and "" and the
        // positions of the others hold.
        for (const QJsonValue &item : v.toArray())
            list.append(item.toString());
        return list;
    }
    if (v.isDouble()) {
        const std::optional<quint32> dword = OsJson::number<quint32>(v);
        return dword ? std::optional<QVariant>(*dword) : std::nullopt;
    }
    // Stored as a 32-bit 1 or 0, so true comes back from toJson as the number 1.
    if (v.isBool())
        return uint(v.toBool() ? 1 : 0);
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        // "binary" is looked for first and wins in an object that has both names.
        if (o.contains(QLatin1String("binary")))
            return QByteArray::fromHex(o.value(QLatin1String("binary")).toString().toLatin1());
        if (o.contains(QLatin1String("qword"))) {
            const QJsonValue q = o.value(QLatin1String("qword"));
            bool ok = false;
            // ok tells a real "0" from text that does not parse; a plain number leaves it false
            // and goes on to OsJson::number.
            const qulonglong qword = q.isString() ? q.toString().toULongLong(&ok) : 0;
            if (ok)
                return qword;
            const std::optional<quint64> number = OsJson::number<quint64>(q);
            return number ? std::optional<QVariant>(qulonglong(*number)) : std::nullopt;
        }
    }
    // Null, or an object with neither name, is no refusal: the caller gets an invalid QVariant,
    // which setValue stores as an empty string.
    return QVariant();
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
        // Negative numbers keep their 32-bit pattern: -1 is stored as 4294967295.
        return uint(v.toInt());
    case QMetaType::LongLong:
        return qulonglong(v.toLongLong());
    default:
        // Everything else is kept as its text, a double 1.5 as "1.5" and an invalid variant as an
        // empty string.
        return v.toString();
    }
}

} // namespace

// a.toLower() compared with b.toLower(), without making either while both are ASCII, as
// names nearly always are: a prefix's registry holds some hundred thousand keys.
int OsRegistryNode::compareNames(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const auto *pa = reinterpret_cast<const char16_t *>(a.constData());
    const auto *pb = reinterpret_cast<const char16_t *>(b.constData());
    qsizetype i = 0;
    // Four units at a time while they are the same and ASCII: names compared mostly share
    // their start.
    for (; i + 4 <= n; i += 4) {
        quint64 x = 0;
        quint64 y = 0;
        // Four UTF-16 units fill the eight bytes; memcpy reads them without asking for 8-byte
        // alignment or breaking the aliasing rules.
        std::memcpy(&x, pa + i, sizeof x);
        std::memcpy(&y, pb + i, sizeof y);
        // The mask has a bit set in a unit of 0x80 or more. On a break i still stands at the start
        // of the block, so the loop below goes through it unit by unit: "Software" and "SOFTWARE"
        // part here at 0 and are found equal there.
        if (x != y || (x & 0xff80ff80ff80ff80ULL) != 0)
            break;
    }
    for (; i < n; ++i) {
        const char16_t x = pa[i];
        const char16_t y = pb[i];
        // Beyond ASCII one unit may not lower to one unit, so both names are lowered whole. This
        // result may be other than -1 or 1: callers may rely on its sign alone.
        if (x >= 0x80 || y >= 0x80)
            return a.toLower().compare(b.toLower());
        if (x == y)
            continue;
        // Lowering, not raising, decides where the characters between 'Z' and 'a' go: "a_" comes
        // before "aB", as '_' (0x5F) is less than 'b' (0x62) but greater than 'B' (0x42).
        const char16_t lx = x >= u'A' && x <= u'Z' ? char16_t(x + 32) : x;
        const char16_t ly = y >= u'A' && y <= u'Z' ? char16_t(y + 32) : y;
        if (lx != ly)
            return lx < ly ? -1 : 1;
    }
    // One starts the other: lowering never makes a text shorter, so the shorter is less.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// lower_bound stops at the first child not less than name, which is the match or the next greater
// one, hence the second comparison. The pointer outlives insertions of siblings, since the vector
// moves only the owning pointers, but not the removal of the child.
OsRegistryNode *OsRegistryNode::child(const QString &name) const
{
    auto it = std::lower_bound(m_children.begin(), m_children.end(), name,
                               [](const std::unique_ptr<OsRegistryNode> &n, const QString &k) {
                                   return lessLower(n->name, k);
                               });
    if (it != m_children.end() && compareLower((*it)->name, name) == 0)
        return it->get();
    return nullptr;
}

// A new node goes in where the search ended, which keeps the order without a sort. A key that is
// there keeps its spelling: asked for "SOFTWARE", a node with "Software" returns that one.
OsRegistryNode *OsRegistryNode::ensureChild(const QString &name)
{
    auto it = std::lower_bound(m_children.begin(), m_children.end(), name,
                               [](const std::unique_ptr<OsRegistryNode> &n, const QString &k) {
                                   return lessLower(n->name, k);
                               });
    if (it != m_children.end() && compareLower((*it)->name, name) == 0)
        return it->get();
    auto node = std::make_unique<OsRegistryNode>();
    node->name = name;
    return m_children.insert(it, std::move(node))->get();
}

// The child goes with its whole subtree, so pointers to nodes in it are dead afterwards.
bool OsRegistryNode::removeChild(const QString &name)
{
    auto it = std::find_if(
        m_children.begin(), m_children.end(),
        [&](const std::unique_ptr<OsRegistryNode> &n) { return compareLower(n->name, name) == 0; });
    if (it == m_children.end())
        return false;
    m_children.erase(it);
    return true;
}

// An empty path gives this node itself.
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
    // as_const picks the const overload; without it this would call itself without end. Casting
    // const away is sound because this object is not const here.
    return const_cast<OsRegistryNode *>(std::as_const(*this).find(path));
}

OsRegistryNode *OsRegistryNode::ensure(const QStringList &path)
{
    OsRegistryNode *node = this;
    for (const QString &part : path)
        node = node->ensureChild(part);
    return node;
}

// nullopt means there is no such value, which an empty string value is not.
std::optional<QVariant> OsRegistryNode::value(const QString &name) const
{
    auto it = std::lower_bound(m_values.begin(), m_values.end(), name,
                               [](const std::pair<QString, QVariant> &p, const QString &k) {
                                   return lessLower(p.first, k);
                               });
    if (it != m_values.end() && compareLower(it->first, name) == 0)
        return it->second;
    return std::nullopt;
}

// Setting a name that is there in another case replaces the data and keeps the old spelling and
// place.
void OsRegistryNode::setValue(const QString &name, const QVariant &value)
{
    auto it = std::lower_bound(m_values.begin(), m_values.end(), name,
                               [](const std::pair<QString, QVariant> &p, const QString &k) {
                                   return lessLower(p.first, k);
                               });
    if (it != m_values.end() && compareLower(it->first, name) == 0)
        it->second = normalised(value);
    else
        m_values.insert(it, {name, normalised(value)});
}

bool OsRegistryNode::removeValue(const QString &name)
{
    auto it =
        std::find_if(m_values.begin(), m_values.end(), [&](const std::pair<QString, QVariant> &p) {
            return compareLower(p.first, name) == 0;
        });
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

// A missing "values" or "keys", or one that is no object, reads as an empty object, so its loop
// does not run.
std::unique_ptr<OsRegistryNode> OsRegistryNode::fromJson(const QJsonObject &object,
                                                         const QString &name)
{
    auto node = std::make_unique<OsRegistryNode>();
    node->name = name;
    const QJsonObject values = object.value(QStringLiteral("values")).toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (const std::optional<QVariant> value = valueFromJson(it.value()))
            node->setValue(it.key(), *value);
        else
            OsJson::logRefused(QStringLiteral("registry value \"%1\"").arg(it.key()), it.value());
    }
    const QJsonObject keys = object.value(QStringLiteral("keys")).toObject();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        auto childNode = fromJson(it.value().toObject(), it.key());
        // JSON names are case-sensitive, so "Foo" and "foo" may both be there: the one reached
        // last replaces the other with its whole subtree, and nothing is merged. The removal comes
        // before the search below, as erasing would invalidate pos.
        node->removeChild(it.key());
        auto pos = std::lower_bound(node->m_children.begin(), node->m_children.end(), it.key(),
                                    [](const std::unique_ptr<OsRegistryNode> &n, const QString &k) {
                                        return lessLower(n->name, k);
                                    });
        node->m_children.insert(pos, std::move(childNode));
    }
    return node;
}

// Empty parts are left out, so a key with nothing in it becomes {}. The node's own name is not
// written: a child's is its name in the parent's "keys", and the top node's has to be given to
// fromJson again.
QJsonObject OsRegistryNode::toJson() const
{
    QJsonObject object;
    if (!m_values.empty()) {
        QJsonObject values;
        for (const auto &[n, v] : m_values)
            values.insert(n, valueToJson(v));
        object.insert(QStringLiteral("values"), values);
    }
    if (!m_children.empty()) {
        QJsonObject keys;
        for (const auto &c : m_children)
            keys.insert(c->name, c->toJson());
        object.insert(QStringLiteral("keys"), keys);
    }
    return object;
}
