#include "nativewineregistry.h"

#include <os.h>
#include <osfileops.h>
#include <osregistrynode.h>

#include <QStringList>
#include <QtDebug>

#include <cstring>
#include <vector>

namespace {

constexpr QByteArrayView kHeader("WINE REGISTRY Version 2");

// Value types as the files number them.
constexpr uint kString = 1;
constexpr uint kExpandString = 2;
constexpr uint kBinary = 3;
constexpr uint kDword = 4;
constexpr uint kMultiString = 7;
constexpr uint kQword = 0xb;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// The text's lines one after the other, without their line end and trailing blanks.
class Lines
{
public:
    explicit Lines(QByteArrayView text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    bool next(const char *&begin, const char *&end)
    {
        if (m_p == m_end)
            return false;
        ++m_number;
        begin = m_p;
        const auto *nl = static_cast<const char *>(std::memchr(m_p, '\n', size_t(m_end - m_p)));
        end = nl ? nl : m_end;
        m_p = nl ? nl + 1 : m_end;
        while (end > begin && isBlank(end[-1]))
            --end;
        return true;
    }
    int number() const { return m_number; }
    // Where the next line starts.
    const char *position() const { return m_p; }

private:
    const char *m_p;
    const char *m_end;
    int m_number = 0;
};

// The text between begin and end with its escapes resolved: \\ \" \n \r \t, \x and up to
// four hex digits (one UTF-16 unit), a backslash and up to three octal digits; a backslash
// before any other character stands for that character. The rest is UTF-8.
QString unescape(const char *begin, const char *end)
{
    const auto *slash = static_cast<const char *>(std::memchr(begin, '\\', size_t(end - begin)));
    if (!slash)
        return QString::fromUtf8(begin, end - begin);
    QString out;
    out.reserve(end - begin);
    const char *run = begin;
    const char *p = slash;
    while (p < end) {
        if (*p != '\\') {
            ++p;
            continue;
        }
        out += QString::fromUtf8(run, p - run);
        ++p;
        if (p == end) {
            out += QLatin1Char('\\');
            run = p;
            break;
        }
        const char c = *p++;
        switch (c) {
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'x': {
            uint unit = 0;
            int digits = 0;
            for (; digits < 4 && p < end && hexDigit(*p) >= 0; ++digits)
                unit = unit * 16 + uint(hexDigit(*p++));
            out += digits ? QChar(char16_t(unit)) : QLatin1Char('x');
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                uint unit = uint(c - '0');
                for (int digits = 1; digits < 3 && p < end && *p >= '0' && *p <= '7'; ++digits)
                    unit = unit * 8 + uint(*p++ - '0');
                out += QChar(char16_t(unit));
            } else if (uchar(c) >= 0x80) {
                // The first byte of a UTF-8 sequence: it stands for itself, with what follows.
                run = p - 1;
                continue;
            } else {
                out += QLatin1Char(c);
            }
        }
        run = p;
    }
    out += QString::fromUtf8(run, end - run);
    return out;
}

// The closing quote of a quoted text whose opening quote is just before p; null when the line
// ends first.
const char *closingQuote(const char *p, const char *end)
{
    while (p < end) {
        if (*p == '\\') {
            p += 2;
            continue;
        }
        if (*p == '"')
            return p;
        ++p;
    }
    return nullptr;
}

QString upToNul(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

// A multi-string's items: NUL-separated, ending at the first empty one.
QStringList multiString(const QString &text)
{
    QStringList items;
    for (const QString &item : text.split(QChar(0))) {
        if (item.isEmpty())
            break;
        items.append(item);
    }
    return items;
}

QString utf16le(const QByteArray &bytes)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(uchar(bytes[2 * i]) | uchar(bytes[2 * i + 1]) << 8));
    return text;
}

QVariant textValue(uint type, const QString &text)
{
    return type == kMultiString ? QVariant(multiString(text)) : QVariant(upToNul(text));
}

QVariant bytesValue(uint type, const QByteArray &bytes)
{
    const auto littleEndian = [&bytes] {
        quint64 n = 0;
        for (qsizetype i = bytes.size(); i > 0; --i)
            n = n << 8 | uchar(bytes[i - 1]);
        return n;
    };
    switch (type) {
    case kString:
    case kExpandString:
    case kMultiString:
        return textValue(type, utf16le(bytes));
    case kDword:
        if (bytes.size() == 4)
            return uint(littleEndian());
        break;
    case kQword:
        if (bytes.size() == 8)
            return qulonglong(littleEndian());
        break;
    default:
        break;
    }
    return bytes;
}

// A type number in hex up to ')'; p is past it afterwards.
bool typeNumber(const char *&p, const char *end, uint &type)
{
    type = 0;
    int digits = 0;
    for (; p < end && *p != ')'; ++p, ++digits) {
        const int d = hexDigit(*p);
        if (d < 0 || digits == 8)
            return false;
        type = type * 16 + uint(d);
    }
    if (p == end || digits == 0)
        return false;
    ++p;
    return true;
}

bool startsWith(const char *p, const char *end, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    return size_t(end - p) >= n && std::memcmp(p, prefix, n) == 0;
}

// Comma-separated hex bytes from p on, going on on the next line after a trailing backslash;
// into out when it is not null.
bool hexBytes(Lines &lines, const char *p, const char *end, QByteArray *out)
{
    for (;;) {
        if (p == end)
            return true;
        if (*p == '\\') {
            if (p + 1 != end || !lines.next(p, end))
                return false;
            while (p < end && isBlank(*p))
                ++p;
            continue;
        }
        const int high = hexDigit(*p++);
        if (high < 0)
            return false;
        int byte = high;
        if (p < end && hexDigit(*p) >= 0)
            byte = byte * 16 + hexDigit(*p++);
        if (out)
            out->append(char(byte));
        if (p == end)
            return true;
        if (*p++ != ',')
            return false;
    }
}

// The data of a value line from just after its '='; into value when it is not null, else only
// checked.
bool valueData(Lines &lines, const char *p, const char *end, QVariant *value)
{
    if (p < end && *p == '"') {
        const char *close = closingQuote(p + 1, end);
        if (!close || close + 1 != end)
            return false;
        if (value)
            *value = upToNul(unescape(p + 1, close));
        return true;
    }
    if (startsWith(p, end, "str(")) {
        p += 4;
        uint type = 0;
        if (!typeNumber(p, end, type) || !startsWith(p, end, ":\""))
            return false;
        const char *close = closingQuote(p + 2, end);
        if (!close || close + 1 != end)
            return false;
        if (value)
            *value = textValue(type, unescape(p + 2, close));
        return true;
    }
    if (startsWith(p, end, "dword:")) {
        p += 6;
        if (p == end || end - p > 8)
            return false;
        uint n = 0;
        for (; p < end; ++p) {
            const int d = hexDigit(*p);
            if (d < 0)
                return false;
            n = n * 16 + uint(d);
        }
        if (value)
            *value = n;
        return true;
    }
    uint type = kBinary;
    if (startsWith(p, end, "hex(")) {
        p += 4;
        if (!typeNumber(p, end, type))
            return false;
    } else if (startsWith(p, end, "hex")) {
        p += 3;
    } else {
        return false;
    }
    if (p == end || *p++ != ':')
        return false;
    QByteArray bytes;
    if (!hexBytes(lines, p, end, value ? &bytes : nullptr))
        return false;
    if (value)
        *value = bytesValue(type, bytes);
    return true;
}

// A value line from p: "name"=<data> or @=<data>. Into name and value when they are not null,
// else only checked.
bool valueLine(Lines &lines, const char *p, const char *end, QString *name, QVariant *value)
{
    if (*p == '@') {
        ++p;
        if (name)
            name->clear();
    } else if (*p == '"') {
        const char *close = closingQuote(p + 1, end);
        if (!close)
            return false;
        if (name)
            *name = unescape(p + 1, close);
        p = close + 1;
    } else {
        return false;
    }
    if (p == end || *p++ != '=')
        return false;
    return valueData(lines, p, end, value);
}

bool isSkipped(const char *p, const char *end)
{
    return p == end || *p == ';' || *p == '#';
}

// Where the piece of a raw key name that starts at pos ends: at the next separator (an escaped
// backslash) or the end; other escapes belong to the piece.
qsizetype pieceEnd(QByteArrayView raw, qsizetype pos)
{
    while (pos < raw.size()) {
        if (raw[pos] == '\\') {
            if (pos + 1 < raw.size() && raw[pos + 1] == '\\')
                return pos;
            pos += 2;
            continue;
        }
        ++pos;
    }
    return raw.size();
}

bool separatorAt(QByteArrayView raw, qsizetype pos)
{
    return pos + 1 < raw.size() && raw[pos] == '\\' && raw[pos + 1] == '\\';
}

// The key names of a piece: one, unless an escape in it stands for a backslash.
QStringList pieceNames(QByteArrayView piece)
{
    if (!piece.contains('\\'))
        return {QString::fromUtf8(piece)};
    return unescape(piece.data(), piece.data() + piece.size())
        .split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

} // namespace

struct NativeWineRegistry::Key
{
    QString name;
    std::vector<quint32> children; // ascending by name (OsRegistryNode::compareNames)
    // The byte ranges of the text that hold its values: the lines of its sections, nearly
    // always one.
    std::pair<quint32, quint32> body{0, 0};
    std::vector<std::pair<quint32, quint32>> moreBodies;
    std::unique_ptr<Values> values; // decoded at the first read, ascending by name
};

NativeWineRegistry::NativeWineRegistry(const QString &file, const QString &subtree)
    : m_file(file), m_subtree(subtree)
{}

NativeWineRegistry::~NativeWineRegistry() = default;

std::unique_ptr<NativeWineRegistry> NativeWineRegistry::fromText(QByteArray text,
                                                                 const QString &subtree)
{
    auto registry = std::make_unique<NativeWineRegistry>(QString(), subtree);
    std::call_once(registry->m_loaded, [&] { registry->read(std::move(text)); });
    return registry;
}

void NativeWineRegistry::load() const
{
    std::call_once(m_loaded, [this] {
        OsFileOps::ReadResult file = Os::fileOps().readRegularFile(m_file, kMaxFileSize);
        // A missing file is no prefix; other failures readRegularFile has logged.
        if (!file.ok())
            return;
        read(std::move(file.data));
        if (m_keys.empty())
            qWarning() << "[FAIL] not a Wine registry file, not read:" << m_file;
        else if (m_damagedLine)
            qWarning() << "[FAIL] Wine registry file damaged, read up to line" << m_damagedLine
                       << "of" << m_file;
    });
}

void NativeWineRegistry::read(QByteArray text) const
{
    m_text = std::move(text);
    m_keys.clear();
    m_damagedLine = 0;
    Lines lines(m_text);
    const char *p = nullptr;
    const char *end = nullptr;
    if (!lines.next(p, end) || QByteArrayView(p, end - p) != kHeader) {
        m_text.clear();
        m_damagedLine = 1;
        return;
    }
    const char *const base = m_text.constData();
    // About one key for every 150 bytes: the tree is made without moving it again and again.
    m_keys.reserve(size_t(m_text.size() / 150) + 1);
    m_keys.emplace_back();
    const QString lowerSubtree = m_subtree.toLower();

    const auto child = [this](quint32 parent, const QString &name) {
        const std::vector<quint32> &children = m_keys[parent].children;
        const auto it = std::lower_bound(
            children.begin(), children.end(), name, [this](quint32 key, const QString &n) {
                return OsRegistryNode::compareNames(m_keys[key].name, n) < 0;
            });
        if (it != children.end() && OsRegistryNode::compareNames(m_keys[*it].name, name) == 0)
            return *it;
        const qsizetype at = it - children.begin();
        const auto index = quint32(m_keys.size());
        m_keys.emplace_back().name = name;
        std::vector<quint32> &grown = m_keys[parent].children;
        grown.insert(grown.begin() + at, index);
        return index;
    };

    // A file lists a key's subkeys right after it, so most sections share all but the end of
    // their name with the one before: the name before, and for each piece of it where the
    // piece ends and the key it leads to.
    QByteArrayView previous;
    std::vector<std::pair<qsizetype, quint32>> chain;
    // The key of a section's name, -1 when it is not kept.
    const auto sectionKey = [&](QByteArrayView raw) -> qint64 {
        size_t level = 0;
        if (!chain.empty()) {
            const qsizetype n = std::min(raw.size(), previous.size());
            qsizetype same = 0;
            while (same < n && raw[same] == previous[same])
                ++same;
            for (level = chain.size(); level > 0; --level) {
                const qsizetype at = chain[level - 1].first;
                if (at <= same && (at == raw.size() || separatorAt(raw, at)))
                    break;
            }
        }
        chain.resize(level);
        qsizetype pos = level ? chain.back().first : 0;
        quint32 key = level ? chain.back().second : 0;
        // Without a shared start the first name says whether the section is kept.
        bool first = level == 0 && !lowerSubtree.isEmpty();
        for (;;) {
            while (separatorAt(raw, pos))
                pos += 2;
            if (pos >= raw.size())
                break;
            const qsizetype pieceStop = pieceEnd(raw, pos);
            for (const QString &name : pieceNames(raw.sliced(pos, pieceStop - pos))) {
                if (first) {
                    first = false;
                    // Compared as the tree compares names, so the subtree is what the whole
                    // file holds below it.
                    if (name.toLower() != lowerSubtree) {
                        previous = {};
                        return -1;
                    }
                    continue;
                }
                key = child(key, name);
            }
            pos = pieceStop;
            // Shared only once the first name has said the section is kept.
            if (!first)
                chain.emplace_back(pos, key);
        }
        if (first) { // no name at all
            previous = {};
            return -1;
        }
        previous = raw;
        return key;
    };

    qint64 current = -1; // the key of the section's values, -1 when it is not kept
    bool inSection = false;
    const char *bodyBegin = nullptr;
    const auto closeBody = [&](const char *at) {
        if (current < 0 || at <= bodyBegin)
            return;
        Key &key = m_keys[size_t(current)];
        const std::pair<quint32, quint32> body(quint32(bodyBegin - base), quint32(at - base));
        if (key.body.second == 0)
            key.body = body;
        else
            key.moreBodies.push_back(body);
    };
    const char *lineStart = nullptr;
    // One line; false when it cannot be read.
    const auto line = [&]() -> bool {
        lineStart = p;
        if (isSkipped(p, end))
            return true;
        if (*p == '[') {
            const char *close = end;
            while (close > p && close[-1] != ']')
                --close;
            if (close == p)
                return false;
            closeBody(p);
            // What follows the name is the time of the last change.
            inSection = true;
            current = sectionKey(QByteArrayView(p + 1, close - 1 - (p + 1)));
            bodyBegin = lines.position();
            return true;
        }
        if (!inSection)
            return false;
        // The values of a key not kept are never read, nor checked.
        return current < 0 || valueLine(lines, p, end, nullptr, nullptr);
    };
    bool damaged = false;
    while (lines.next(p, end)) {
        if (!line()) {
            damaged = true;
            m_damagedLine = lines.number();
            break;
        }
    }
    closeBody(damaged ? lineStart : base + m_text.size());
}

bool NativeWineRegistry::isWineRegistry() const
{
    load();
    return !m_keys.empty();
}

int NativeWineRegistry::damagedLine() const
{
    load();
    return m_damagedLine;
}

qsizetype NativeWineRegistry::find(const QStringList &path) const
{
    load();
    if (m_keys.empty())
        return -1;
    quint32 key = 0;
    for (const QString &name : path) {
        const std::vector<quint32> &children = m_keys[key].children;
        const auto it = std::lower_bound(
            children.begin(), children.end(), name, [this](quint32 k, const QString &n) {
                return OsRegistryNode::compareNames(m_keys[k].name, n) < 0;
            });
        if (it == children.end() || OsRegistryNode::compareNames(m_keys[*it].name, name) != 0)
            return -1;
        key = *it;
    }
    return key;
}

const NativeWineRegistry::Values &NativeWineRegistry::values(qsizetype key) const
{
    Key &k = m_keys[size_t(key)];
    if (k.values)
        return *k.values;
    auto values = std::make_unique<Values>();
    std::vector<std::pair<quint32, quint32>> bodies{k.body};
    bodies.insert(bodies.end(), k.moreBodies.begin(), k.moreBodies.end());
    for (const auto &[begin, stop] : bodies) {
        Lines lines(QByteArrayView(m_text.constData() + begin, stop - begin));
        const char *p = nullptr;
        const char *end = nullptr;
        while (lines.next(p, end)) {
            if (isSkipped(p, end))
                continue;
            QString name;
            QVariant value;
            // Every line was checked when the file was read.
            if (!valueLine(lines, p, end, &name, &value))
                break;
            const auto it =
                std::lower_bound(values->begin(), values->end(), name,
                                 [](const std::pair<QString, QVariant> &v, const QString &n) {
                                     return OsRegistryNode::compareNames(v.first, n) < 0;
                                 });
            if (it != values->end() && OsRegistryNode::compareNames(it->first, name) == 0)
                it->second = std::move(value); // the last of a name counts
            else
                values->insert(it, {std::move(name), std::move(value)});
        }
    }
    k.values = std::move(values);
    return *k.values;
}

bool NativeWineRegistry::keyExists(const QStringList &path) const
{
    return find(path) >= 0;
}

std::optional<QVariant> NativeWineRegistry::value(const QStringList &path,
                                                  const QString &name) const
{
    const qsizetype key = find(path);
    if (key < 0)
        return std::nullopt;
    const Values &all = values(key);
    const auto it = std::lower_bound(all.begin(), all.end(), name,
                                     [](const std::pair<QString, QVariant> &v, const QString &n) {
                                         return OsRegistryNode::compareNames(v.first, n) < 0;
                                     });
    if (it == all.end() || OsRegistryNode::compareNames(it->first, name) != 0)
        return std::nullopt;
    return it->second;
}

QStringList NativeWineRegistry::subKeys(const QStringList &path) const
{
    const qsizetype key = find(path);
    QStringList names;
    if (key < 0)
        return names;
    for (const quint32 child : m_keys[size_t(key)].children)
        names.append(m_keys[child].name);
    return names;
}

QStringList NativeWineRegistry::valueNames(const QStringList &path) const
{
    const qsizetype key = find(path);
    QStringList names;
    if (key < 0)
        return names;
    for (const auto &[name, value] : values(key))
        names.append(name);
    return names;
}
