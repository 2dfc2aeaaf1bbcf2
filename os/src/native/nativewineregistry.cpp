#include "nativewineregistry.h"

#include <os.h>
#include <osfileops.h>
#include <osregistrynode.h>

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QtDebug>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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
        m_line = m_p;
        begin = m_p;
        const auto *nl = static_cast<const char *>(std::memchr(m_p, '\n', size_t(m_end - m_p)));
        end = nl ? nl : m_end;
        m_p = nl ? nl + 1 : m_end;
        while (end > begin && isBlank(end[-1]))
            --end;
        return true;
    }
    int number() const { return m_number; }
    // Where the last line read starts, and whether there are no more.
    const char *lineStart() const { return m_line; }
    bool atEnd() const { return m_p == m_end; }

private:
    const char *m_p;
    const char *m_end;
    const char *m_line = nullptr;
    int m_number = 0;
};

// The text between begin and end with its escapes resolved: \\ \" \n \r \t, the control
// characters Wine writes as \a \b \e \f \v, \x and up to four hex digits (one UTF-16 unit), a
// backslash and up to three octal digits; a backslash before any other character stands for
// that character. The rest is UTF-8.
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
        case 'a':
            out += QChar(0x07);
            break;
        case 'b':
            out += QChar(0x08);
            break;
        case 'e':
            out += QChar(0x1b);
            break;
        case 'f':
            out += QChar(0x0c);
            break;
        case 'v':
            out += QChar(0x0b);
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

// The first key name of a section's raw name; empty when it has none.
QString firstName(QByteArrayView raw)
{
    qsizetype pos = 0;
    while (pos < raw.size()) {
        while (separatorAt(raw, pos))
            pos += 2;
        if (pos >= raw.size())
            break;
        const qsizetype stop = pieceEnd(raw, pos);
        const QStringList names = pieceNames(raw.sliced(pos, stop - pos));
        if (!names.isEmpty())
            return names.first();
        pos = stop;
    }
    return {};
}

// The key names of one section header after another, decoded only as far as asked, and only
// where they differ from the header before: a file lists a key's subkeys right after it, so
// most headers share all but the end of their name with the one before.
class HeaderNames
{
public:
    void start(QByteArrayView raw)
    {
        const qsizetype n = std::min(raw.size(), m_raw.size());
        qsizetype shared = 0;
        while (shared < n && raw[shared] == m_raw[shared])
            ++shared;
        size_t keep = 0;
        while (keep < m_names.size()) {
            const qsizetype end = m_names[keep].end;
            if (end > shared || !(end == raw.size() || separatorAt(raw, end)))
                break;
            ++keep;
        }
        m_names.resize(keep);
        m_reused = keep;
        m_parsed = keep ? m_names[keep - 1].end : 0;
        m_raw.resize(raw.size());
        if (!raw.isEmpty())
            std::memcpy(m_raw.data(), raw.data(), size_t(raw.size()));
    }
    // Whether the header has a name at index i.
    bool has(qsizetype i)
    {
        while (qsizetype(m_names.size()) <= i && parseNext()) {
        }
        return qsizetype(m_names.size()) > i;
    }
    const QString &at(qsizetype i) const { return m_names[size_t(i)].text; }
    // Where the piece that holds the name at index i ends in the raw name.
    qsizetype end(qsizetype i) const { return m_names[size_t(i)].end; }
    // Whether the name at index i is the one the header before had there.
    bool reused(qsizetype i) const { return size_t(i) < m_reused; }

private:
    struct Name
    {
        QString text;
        qsizetype end; // where its piece ends in the raw name
    };

    bool parseNext()
    {
        const QByteArrayView raw(m_raw);
        qsizetype pos = m_parsed;
        while (separatorAt(raw, pos))
            pos += 2;
        if (pos >= raw.size()) {
            m_parsed = raw.size();
            return false;
        }
        const qsizetype stop = pieceEnd(raw, pos);
        const QByteArrayView piece = raw.sliced(pos, stop - pos);
        if (!piece.contains('\\')) {
            m_names.push_back({QString::fromUtf8(piece), stop});
        } else {
            for (QString &name : pieceNames(piece))
                m_names.push_back({std::move(name), stop});
        }
        m_parsed = stop;
        return true;
    }

    QByteArray m_raw;
    std::vector<Name> m_names;
    size_t m_reused = 0;
    qsizetype m_parsed = 0;
};

// Each section header line of text, which starts at a line start at offset base of the file:
// f(line start, name, body start), the name being what lies between '[' and the last ']'; for a
// header without ']', f(line start, nullopt, body start). Headers whose name starts with below
// (which holds no ']') and goes on after a separator with a name, to a key below that one, are
// only told to onBelow(line start): most are, and they are taken without looking for their
// line's end. (One without ']' is among them; a pass over the key below finds it.)
template <typename FBelow, typename F>
void forEachHeader(QByteArrayView text, qint64 base, const QByteArray &below, FBelow &&onBelow,
                   F &&f)
{
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *p = begin;
    while (p < end) {
        const auto *open = static_cast<const char *>(std::memchr(p, '[', size_t(end - p)));
        if (!open)
            return;
        if (open != begin && open[-1] != '\n') {
            p = open + 1;
            continue;
        }
        const qsizetype n = below.size();
        if (n && end - open > n + 3 && std::memcmp(open + 1, below.constData(), size_t(n)) == 0 &&
            open[n + 1] == '\\' && open[n + 2] == '\\' && open[n + 3] != '\\' &&
            open[n + 3] != ']') {
            onBelow(base + (open - begin));
            p = open + n + 4;
            continue;
        }
        const auto *newline =
            static_cast<const char *>(std::memchr(open, '\n', size_t(end - open)));
        const char *lineEnd = newline ? newline : end;
        const char *close = lineEnd;
        while (close > open && close[-1] != ']')
            --close;
        const char *next = newline ? newline + 1 : end;
        const qint64 lineStart = base + (open - begin);
        const qint64 bodyStart = base + (next - begin);
        if (close == open)
            f(lineStart, std::optional<QByteArrayView>(), bodyStart);
        else
            f(lineStart,
              std::optional<QByteArrayView>(QByteArrayView(open + 1, close - 1 - open - 1)),
              bodyStart);
        p = next;
    }
}

struct Range
{
    quint32 begin = 0;
    quint32 end = 0;
};

using FileIdentity = NativeWineRegistry::Identity;

FileIdentity identityOf(const struct stat &s)
{
    return {quint64(s.st_dev), quint64(s.st_ino), qint64(s.st_size),
            qint64(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec};
}

std::optional<FileIdentity> identityAt(const QString &path)
{
    struct stat s
    {};
    if (::stat(QFile::encodeName(path).constData(), &s) != 0)
        return std::nullopt;
    return identityOf(s);
}

// Pieces read from the file at a time when going over its headers.
constexpr qint64 kChunk = 256 * 1024;
// Keys are made in blocks of 16, 32, ... up to 1024 at a time: few for a small file, and never
// more than 1024 too many for a large one.
constexpr size_t kFirstBlock = 16;
constexpr size_t kGrowingBlocks = 7; // 16 << 6 == 1024
constexpr size_t kLargestBlock = kFirstBlock << (kGrowingBlocks - 1);
constexpr size_t kInGrowingBlocks = kFirstBlock * ((size_t(1) << kGrowingBlocks) - 1);

size_t blockSize(size_t block)
{
    return block < kGrowingBlocks ? kFirstBlock << block : kLargestBlock;
}

void logRefused(const QString &path, const QString &why)
{
    qWarning().noquote() << QStringLiteral("[FAIL] file not read: %1 (%2)").arg(path, why);
}

} // namespace

struct NativeWineRegistry::Key
{
    QString name;
    // Where its sections and those of every key below it lie (nearly always one range), and
    // the value lines of its own sections (nearly always one).
    Range span;
    Range body;
    std::unique_ptr<std::vector<Range>> moreSpans;
    std::unique_ptr<std::vector<Range>> moreBodies;
    std::vector<quint32> children;  // ascending by name (OsRegistryNode::compareNames)
    std::unique_ptr<Values> values; // read at the first look, ascending by name
    bool expanded = false;          // children made

    static void add(Range &first, std::unique_ptr<std::vector<Range>> &more, qint64 begin,
                    qint64 end)
    {
        if (end <= begin)
            return;
        // No range ends at 0: the first line of a file is no section's.
        if (first.end == 0) {
            first = {quint32(begin), quint32(end)};
            return;
        }
        Range &last = more ? more->back() : first;
        if (last.end == quint32(begin)) {
            last.end = quint32(end);
            return;
        }
        if (!more)
            more = std::make_unique<std::vector<Range>>();
        more->push_back({quint32(begin), quint32(end)});
    }
    void addSpan(qint64 begin, qint64 end) { add(span, moreSpans, begin, end); }
    void addBody(qint64 begin, qint64 end) { add(body, moreBodies, begin, end); }
    static std::vector<Range> all(const Range &first,
                                  const std::unique_ptr<std::vector<Range>> &more)
    {
        std::vector<Range> out;
        if (first.end > first.begin)
            out.push_back(first);
        if (more)
            out.insert(out.end(), more->begin(), more->end());
        return out;
    }
};

NativeWineRegistry::Key &NativeWineRegistry::Keys::operator[](size_t index) const
{
    if (index < kInGrowingBlocks) {
        const size_t block = size_t(std::bit_width(index / kFirstBlock + 1)) - 1;
        return m_blocks[block][index - kFirstBlock * ((size_t(1) << block) - 1)];
    }
    const size_t rest = index - kInGrowingBlocks;
    return m_blocks[kGrowingBlocks + rest / kLargestBlock][rest % kLargestBlock];
}

NativeWineRegistry::Key &NativeWineRegistry::Keys::add()
{
    if (m_count == m_capacity) {
        const size_t size = blockSize(m_blocks.size());
        m_blocks.push_back(std::make_unique<Key[]>(size));
        m_capacity += size;
    }
    return (*this)[m_count++];
}

void NativeWineRegistry::Keys::clear()
{
    m_blocks.clear();
    m_count = 0;
    m_capacity = 0;
}

// What is read: a text held in memory, or the open file.
struct NativeWineRegistry::Source
{
    QByteArray text;
    QFile file;
    bool fromFile = false;
    qint64 size = 0;
    qint64 start = 0; // where the line after the first one starts

    // The bytes from begin to end; fewer when the file ended before. A short piece comes from
    // a window of the file read with it: the values of a key's subkeys, which readers ask for
    // one after the other, lie side by side.
    QByteArray read(qint64 begin, qint64 end) const
    {
        if (!fromFile)
            return QByteArray::fromRawData(text.constData() + begin, end - begin);
        if (end - begin <= kWindow / 4) {
            if (begin < windowStart || end > windowStart + window.size()) {
                window.resize(std::min(kWindow, size - begin));
                window.resize(readAt(window.data(), window.size(), begin));
                windowStart = begin;
            }
            const qint64 from = begin - windowStart;
            return window.mid(from, std::min(end, windowStart + window.size()) - begin);
        }
        QByteArray out(end - begin, Qt::Uninitialized);
        out.resize(readAt(out.data(), out.size(), begin));
        return out;
    }
    // Goes over begin to end in pieces that end at line ends: f(offset, piece).
    template <typename F>
    void forEachPiece(qint64 begin, qint64 end, F &&f) const
    {
        if (!fromFile) {
            f(begin, QByteArrayView(text.constData() + begin, end - begin));
            return;
        }
        QByteArray buffer;
        qint64 step = kChunk;
        qint64 pos = begin;
        while (pos < end) {
            const qint64 want = std::min(step, end - pos);
            buffer.resize(want);
            const qint64 got = readAt(buffer.data(), want, pos);
            if (got <= 0)
                return;
            qint64 use = got;
            if (got == want && pos + got < end) {
                const auto *newline =
                    static_cast<const char *>(::memrchr(buffer.constData(), '\n', size_t(got)));
                if (!newline) {
                    // A line longer than the piece.
                    step *= 2;
                    continue;
                }
                use = newline + 1 - buffer.constData();
            }
            f(pos, QByteArrayView(buffer.constData(), use));
            if (got < want)
                return;
            pos += use;
        }
    }

private:
    static constexpr qint64 kWindow = 64 * 1024;
    mutable QByteArray window;
    mutable qint64 windowStart = 0;

    qint64 readAt(char *to, qint64 size, qint64 offset) const
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::pread(file.handle(), to + done, size_t(size - done), offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        return done;
    }
};

struct NativeWineRegistry::Level
{
    explicit Level(quint32 key) : node(key) {}

    quint32 node;
    qint64 current = -1; // the child whose range is open
    qint64 rangeBegin = 0;
    // Children come in ascending order in the files Wine writes; only where they do not is
    // each new one looked up among all.
    bool hashed = false;
    QHash<QString, quint32> byName; // lower case
};

NativeWineRegistry::NativeWineRegistry(const QString &file, const QString &subtree)
    : m_file(file), m_subtree(subtree)
{}

NativeWineRegistry::~NativeWineRegistry() = default;

std::unique_ptr<NativeWineRegistry> NativeWineRegistry::fromText(QByteArray text,
                                                                 const QString &subtree)
{
    auto registry = std::make_unique<NativeWineRegistry>(QString(), subtree);
    registry->m_opened = true;
    const qsizetype newline = text.indexOf('\n');
    Lines lines(text);
    const char *p = nullptr;
    const char *end = nullptr;
    if (!lines.next(p, end) || QByteArrayView(p, end - p) != kHeader) {
        registry->m_damagedLine = 1;
        return registry;
    }
    auto source = std::make_unique<Source>();
    source->size = text.size();
    source->start = newline < 0 ? text.size() : newline + 1;
    source->text = std::move(text);
    registry->m_source = std::move(source);
    registry->m_keys.add().span = {quint32(registry->m_source->start),
                                   quint32(registry->m_source->size)};
    return registry;
}

bool NativeWineRegistry::open() const
{
    if (m_opened)
        return m_source != nullptr;
    m_opened = true;
    auto source = std::make_unique<Source>();
    OsFileOps::ReadStatus status = OsFileOps::ReadStatus::Failed;
    QString error;
    if (!Os::fileOps().openRegularFile(source->file, m_file, &status, &error)) {
        // A missing file is no prefix.
        if (status != OsFileOps::ReadStatus::Missing)
            logRefused(m_file, error);
        m_identity = identityAt(m_file);
        return false;
    }
    struct stat s
    {};
    if (::fstat(source->file.handle(), &s) != 0) {
        logRefused(m_file, QString::fromLocal8Bit(std::strerror(errno)));
        m_identity = identityAt(m_file);
        return false;
    }
    m_identity = identityOf(s);
    source->fromFile = true;
    source->size = qint64(s.st_size);
    if (source->size > kMaxFileSize) {
        logRefused(m_file, QStringLiteral("larger than %1 bytes").arg(kMaxFileSize));
        return false;
    }
    const QByteArray first = source->read(0, std::min<qint64>(source->size, 4096));
    const qsizetype newline = first.indexOf('\n');
    Lines lines(first);
    const char *p = nullptr;
    const char *end = nullptr;
    if ((newline < 0 && first.size() < source->size) || !lines.next(p, end) ||
        QByteArrayView(p, end - p) != kHeader) {
        qWarning() << "[FAIL] not a Wine registry file, not read:" << m_file;
        m_damagedLine = 1;
        return false;
    }
    source->start = newline < 0 ? source->size : newline + 1;
    m_source = std::move(source);
    m_keys.add().span = {quint32(m_source->start), quint32(m_source->size)};
    return true;
}

void NativeWineRegistry::reset()
{
    m_lastFound.reset();
    m_opened = false;
    m_source.reset();
    m_keys.clear();
    m_reported = false;
    m_damagedLine.reset();
    m_identity.reset();
}

void NativeWineRegistry::refresh()
{
    if (m_file.isEmpty() || !m_opened)
        return;
    if (identityAt(m_file) != m_identity)
        reset();
}

bool NativeWineRegistry::isWineRegistry() const
{
    return open();
}

void NativeWineRegistry::reportDamage(qint64 offset) const
{
    if (m_reported || !m_source || !m_source->fromFile)
        return;
    m_reported = true;
    qint64 line = 1;
    m_source->forEachPiece(0, offset, [&line](qint64, QByteArrayView piece) {
        line += std::count(piece.begin(), piece.end(), '\n');
    });
    qWarning() << "[FAIL] Wine registry file damaged, read up to line" << line << "of" << m_file;
}

int NativeWineRegistry::damagedLine() const
{
    if (m_damagedLine)
        return *m_damagedLine;
    if (!open())
        return m_damagedLine.value_or(0);
    const QByteArray text = m_source->read(0, m_source->size);
    Lines lines(text);
    const char *p = nullptr;
    const char *end = nullptr;
    lines.next(p, end); // the first line, read when opened
    bool inSection = false;
    bool kept = false;
    int damaged = 0;
    while (!damaged && lines.next(p, end)) {
        if (isSkipped(p, end))
            continue;
        if (*p == '[') {
            const char *close = end;
            while (close > p && close[-1] != ']')
                --close;
            if (close == p) {
                damaged = lines.number();
                break;
            }
            inSection = true;
            kept = m_subtree.isEmpty() ||
                   OsRegistryNode::compareNames(
                       firstName(QByteArrayView(p + 1, close - 1 - (p + 1))), m_subtree) == 0;
            continue;
        }
        if (!inSection || (kept && !valueLine(lines, p, end, nullptr, nullptr)))
            damaged = lines.number();
    }
    m_damagedLine = damaged;
    return damaged;
}

void NativeWineRegistry::expand(quint32 key, qsizetype depth, const QStringList &path) const
{
    std::vector<Level> levels;
    levels.emplace_back(key);
    HeaderNames names;
    // The start of the raw names below the key the last header was found below, where that key
    // gets no subkeys in this pass; empty otherwise.
    QByteArray below;
    qint64 bodyOwner = -1;
    qint64 bodyBegin = 0;
    const auto closeBody = [&](qint64 at) {
        if (bodyOwner >= 0)
            m_keys[size_t(bodyOwner)].addBody(bodyBegin, at);
        bodyOwner = -1;
    };
    // Ends the open ranges of the levels from the one at index from down.
    const auto closeRanges = [&](size_t from, qint64 at) {
        for (size_t j = from; j < levels.size(); ++j) {
            Level &level = levels[j];
            if (level.current >= 0)
                m_keys[size_t(level.current)].addSpan(level.rangeBegin, at);
            level.current = -1;
        }
    };
    const auto childOf = [&](size_t i, const QString &name) -> quint32 {
        Level &level = levels[i];
        const std::vector<quint32> &children = m_keys[level.node].children;
        if (!level.hashed && !children.empty()) {
            const int order = OsRegistryNode::compareNames(m_keys[children.back()].name, name);
            if (order == 0)
                return children.back();
            if (order > 0) {
                level.hashed = true;
                level.byName.reserve(qsizetype(children.size()) * 2);
                for (const quint32 child : children)
                    level.byName.insert(m_keys[child].name.toLower(), child);
            }
        }
        const QString lower = level.hashed ? name.toLower() : QString();
        if (level.hashed) {
            const auto it = level.byName.constFind(lower);
            if (it != level.byName.cend())
                return *it;
        }
        const auto index = quint32(m_keys.size());
        m_keys.add().name = name;
        m_keys[level.node].children.push_back(index);
        if (level.hashed)
            level.byName.insert(lower, index);
        return index;
    };
    const auto onHeader = [&](qint64 lineStart, std::optional<QByteArrayView> raw,
                              qint64 bodyStart) {
        closeBody(lineStart);
        if (!raw) {
            // What follows, up to the next header, belongs to no key.
            closeRanges(0, lineStart);
            below.clear();
            reportDamage(lineStart);
            return;
        }
        below.clear();
        names.start(*raw);
        for (size_t i = 0;; ++i) {
            const qsizetype at = depth + qsizetype(i);
            if (!names.has(at)) {
                // The level's own section, whose values its parent's pass found.
                closeRanges(i, lineStart);
                return;
            }
            const quint32 child = names.reused(at) && levels[i].current >= 0
                                      ? quint32(levels[i].current)
                                      : childOf(i, names.at(at));
            if (qint64(child) != levels[i].current) {
                closeRanges(i, lineStart);
                levels[i].current = child;
                levels[i].rangeBegin = lineStart;
            }
            if (!names.has(at + 1)) {
                bodyOwner = child;
                bodyBegin = bodyStart;
            }
            if (i + 1 < levels.size() && levels[i + 1].node == child)
                continue;
            if (i + 1 == levels.size() && qsizetype(i) < path.size() &&
                OsRegistryNode::compareNames(m_keys[child].name, path.at(qsizetype(i))) == 0) {
                levels.emplace_back(child);
                continue;
            }
            closeRanges(i + 1, lineStart);
            // A name ends at the last ']' of its line: one before the end of the start
            // compared would end the name within it.
            const QByteArrayView start = raw->first(names.end(at));
            if (!start.contains(']'))
                below = start.toByteArray();
            return;
        }
    };
    for (const Range &range : Key::all(m_keys[key].span, m_keys[key].moreSpans)) {
        m_source->forEachPiece(range.begin, range.end, [&](qint64 offset, QByteArrayView piece) {
            // Most headers lie below the same key as the one before, one this pass makes no
            // subkeys of: nothing changes but the end of the section before.
            forEachHeader(piece, offset, below, closeBody, onHeader);
        });
        closeBody(range.end);
        closeRanges(0, range.end);
        below.clear();
    }
    for (const Level &level : levels) {
        Key &k = m_keys[level.node];
        k.expanded = true;
        if (level.hashed)
            std::sort(k.children.begin(), k.children.end(), [this](quint32 a, quint32 b) {
                return OsRegistryNode::compareNames(m_keys[a].name, m_keys[b].name) < 0;
            });
    }
}

qint64 NativeWineRegistry::find(const QStringList &path) const
{
    if (!open())
        return -1;
    // Readers ask for one value of a key after another.
    if (m_lastFound && m_lastFound->first == path)
        return m_lastFound->second;
    const qint64 key = findFromRoot(path);
    m_lastFound.emplace(path, key);
    return key;
}

qint64 NativeWineRegistry::findFromRoot(const QStringList &path) const
{
    const QStringList full = m_subtree.isEmpty() ? path : QStringList{m_subtree} + path;
    quint32 key = 0;
    for (qsizetype i = 0; i < full.size(); ++i) {
        if (!m_keys[key].expanded)
            expand(key, i, full.mid(i));
        const std::vector<quint32> &children = m_keys[key].children;
        const QString &name = full.at(i);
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

const NativeWineRegistry::Values &NativeWineRegistry::values(quint32 key) const
{
    if (m_keys[key].values)
        return *m_keys[key].values;
    auto values = std::make_unique<Values>();
    for (const Range &body : Key::all(m_keys[key].body, m_keys[key].moreBodies)) {
        const QByteArray text = m_source->read(body.begin, body.end);
        Lines lines(text);
        const char *p = nullptr;
        const char *end = nullptr;
        while (lines.next(p, end)) {
            if (isSkipped(p, end))
                continue;
            QString name;
            QVariant value;
            if (!valueLine(lines, p, end, &name, &value)) {
                // The line where it broke off: a value going on past the section stops at the
                // next header.
                const bool past = lines.atEnd() && body.end < m_source->size;
                reportDamage(past ? qint64(body.end)
                                  : body.begin + (lines.lineStart() - text.constData()));
                break;
            }
            values->emplace_back(std::move(name), std::move(value));
        }
    }
    // The last of a name counts.
    std::stable_sort(values->begin(), values->end(), [](const auto &a, const auto &b) {
        return OsRegistryNode::compareNames(a.first, b.first) < 0;
    });
    Values unique;
    unique.reserve(values->size());
    for (auto &v : *values) {
        if (!unique.empty() && OsRegistryNode::compareNames(unique.back().first, v.first) == 0)
            unique.back() = std::move(v);
        else
            unique.push_back(std::move(v));
    }
    m_keys[key].values = std::make_unique<Values>(std::move(unique));
    return *m_keys[key].values;
}

bool NativeWineRegistry::keyExists(const QStringList &path) const
{
    return find(path) >= 0;
}

std::optional<QVariant> NativeWineRegistry::value(const QStringList &path,
                                                  const QString &name) const
{
    const qint64 key = find(path);
    if (key < 0)
        return std::nullopt;
    const Values &all = values(quint32(key));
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
    const qint64 key = find(path);
    QStringList names;
    if (key < 0)
        return names;
    if (!m_keys[size_t(key)].expanded)
        expand(quint32(key), path.size() + (m_subtree.isEmpty() ? 0 : 1), {});
    const std::vector<quint32> &children = m_keys[size_t(key)].children;
    names.reserve(qsizetype(children.size()));
    for (const quint32 child : children)
        names.append(m_keys[child].name);
    return names;
}

QStringList NativeWineRegistry::valueNames(const QStringList &path) const
{
    const qint64 key = find(path);
    QStringList names;
    if (key < 0)
        return names;
    for (const auto &[name, value] : values(quint32(key)))
        names.append(name);
    return names;
}
