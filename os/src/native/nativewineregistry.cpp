#include "nativewineregistry.h"
#include "nativewineregistrytext.h"

#include <os.h>
#include <osfileops.h>
#include <osregistrynode.h>

#include <QFile>
#include <QStringList>
#include <QtDebug>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace WineRegistryText;

namespace {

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

// A hash of a key name that names equal as OsRegistryNode::compareNames takes them share: of
// its lower case.
size_t nameHash(const QString &name)
{
    constexpr size_t kBasis = 14695981039346656037ULL;
    constexpr size_t kPrime = 1099511628211ULL;
    size_t hash = kBasis;
    for (const QChar c : name) {
        char16_t unit = c.unicode();
        if (unit >= 0x80) {
            hash = kBasis;
            for (const QChar l : name.toLower())
                hash = (hash ^ l.unicode()) * kPrime;
            return hash;
        }
        if (unit >= u'A' && unit <= u'Z')
            unit += 32;
        hash = (hash ^ unit) * kPrime;
    }
    return hash;
}

// Keys by name, for a key whose subkeys come out of order: open addressing on nameHash.
class NameIndex
{
public:
    // The key named name (hashed to hash) of those inserted; nameOf(key) gives a key's name.
    template <typename NameOf>
    std::optional<quint32> find(const QString &name, size_t hash, NameOf &&nameOf) const
    {
        if (m_slots.empty())
            return std::nullopt;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot &slot = m_slots[i];
            if (slot.key == 0)
                return std::nullopt;
            if (slot.hash == hash && OsRegistryNode::compareNames(nameOf(slot.key - 1), name) == 0)
                return slot.key - 1;
        }
    }
    void insert(size_t hash, quint32 key)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        place(hash, key);
        ++m_count;
    }

private:
    struct Slot
    {
        size_t hash = 0;
        quint32 key = 0; // the key's index + 1; 0 for none
    };

    void place(size_t hash, quint32 key)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = hash & mask;
        while (m_slots[i].key != 0)
            i = (i + 1) & mask;
        m_slots[i] = {hash, key + 1};
    }
    void grow()
    {
        std::vector<Slot> old(std::max<size_t>(64, m_slots.size() * 2));
        old.swap(m_slots);
        for (const Slot &slot : old) {
            if (slot.key != 0)
                place(slot.hash, slot.key - 1);
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

// Whether two texts are the same; paths asked for one after the other mostly share the texts
// of their names.
bool sameText(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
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
    std::vector<quint32> children; // ascending by name (OsRegistryNode::compareNames)
    // Its value lines, found at the first look, in the file's order.
    std::unique_ptr<ValueAt[]> valueLines;
    quint32 valueCount = 0;
    bool valuesFound = false;
    bool expanded = false; // children made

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
    // f(range) for each range of first and more, in order.
    template <typename F>
    static void forEach(const Range &first, const std::unique_ptr<std::vector<Range>> &more, F &&f)
    {
        if (first.end > first.begin)
            f(first);
        if (more) {
            for (const Range &range : *more)
                f(range);
        }
    }
};

// A value line of a key's sections: where it lies, and what tells its name from others without
// decoding it.
struct NativeWineRegistry::ValueAt
{
    enum Kind : quint8 {
        Default, // @
        Plain,   // a quoted name of ASCII without escapes: its length and start tell it
        Escaped, // any other quoted name: decoded to be compared
    };

    quint32 begin = 0; // the line's start
    quint32 end = 0;   // past its last line: hex data may go on over several
    quint32 nameLength = 0;
    quint32 nameStart = 0; // a plain name's first four units in lower case
    Kind kind = Default;

    // Where the data starts after the line's start: past "name"= or @=.
    quint32 dataOffset() const { return kind == Default ? 2 : nameLength + 3; }
};

namespace {

char16_t lowerAscii(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
}

// The first four units of an ASCII name in lower case, one a byte.
template <typename Unit>
quint32 nameStart(const Unit *units, qsizetype size)
{
    quint32 start = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(size, 4); ++i)
        start |= quint32(lowerAscii(char16_t(units[i]))) << (8 * i);
    return start;
}

} // namespace

inline NativeWineRegistry::Key &NativeWineRegistry::Keys::operator[](size_t index) const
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
    // one after the other, lie side by side. It holds the window's bytes, good up to the next
    // read.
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
            const qint64 n = std::min(end, windowStart + window.size()) - begin;
            if (n <= 0)
                return {};
            return QByteArray::fromRawData(window.constData() + (begin - windowStart), n);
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
    NameIndex byName;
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
    m_lastPath.clear();
    m_lastWalk.clear();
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
    // gets no subkeys in this pass; empty otherwise (truncated, keeping its room).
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
                for (const quint32 child : children)
                    level.byName.insert(nameHash(m_keys[child].name), child);
            }
        }
        const size_t hash = level.hashed ? nameHash(name) : 0;
        if (level.hashed) {
            const auto found = level.byName.find(
                name, hash, [this](quint32 k) -> const QString & { return m_keys[k].name; });
            if (found)
                return *found;
        }
        const auto index = quint32(m_keys.size());
        m_keys.add().name = name;
        m_keys[level.node].children.push_back(index);
        if (level.hashed)
            level.byName.insert(hash, index);
        return index;
    };
    const auto onHeader = [&](qint64 lineStart, std::optional<QByteArrayView> raw,
                              qint64 bodyStart) {
        closeBody(lineStart);
        if (!raw) {
            // What follows, up to the next header, belongs to no key.
            closeRanges(0, lineStart);
            below.truncate(0);
            reportDamage(lineStart);
            return;
        }
        below.truncate(0);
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
                below.append(start);
            return;
        }
    };
    Key::forEach(m_keys[key].span, m_keys[key].moreSpans, [&](const Range &range) {
        m_source->forEachPiece(range.begin, range.end, [&](qint64 offset, QByteArrayView piece) {
            // Most headers lie below the same key as the one before, one this pass makes no
            // subkeys of: nothing changes but the end of the section before.
            forEachHeader(piece, offset, below, closeBody, onHeader);
        });
        closeBody(range.end);
        closeRanges(0, range.end);
        below.truncate(0);
    });
    for (const Level &level : levels) {
        Key &k = m_keys[level.node];
        k.expanded = true;
        if (level.hashed) {
            // Most names differ in their first eight units: those in lower case, in one word,
            // order them as compareNames does where they are ASCII.
            struct ByName
            {
                quint64 start;
                bool ascii;
                const QString *name;
                quint32 key;
            };
            std::vector<ByName> byName;
            byName.reserve(k.children.size());
            for (const quint32 child : k.children) {
                const QString &name = m_keys[child].name;
                quint64 start = 0;
                bool ascii = true;
                for (qsizetype i = 0; i < 8; ++i) {
                    const char16_t unit = i < name.size() ? name.at(i).unicode() : 0;
                    ascii = ascii && unit < 0x80;
                    start = start << 8 | (unit < 0x80 ? lowerAscii(unit) : 0xff);
                }
                byName.push_back({start, ascii, &name, child});
            }
            std::sort(byName.begin(), byName.end(), [](const ByName &a, const ByName &b) {
                if (a.ascii && b.ascii && a.start != b.start)
                    return a.start < b.start;
                return OsRegistryNode::compareNames(*a.name, *b.name) < 0;
            });
            for (size_t i = 0; i < byName.size(); ++i)
                k.children[i] = byName[i].key;
        }
    }
}

qint64 NativeWineRegistry::find(const QStringList &path) const
{
    if (!open())
        return -1;
    // The names from the root on: the subtree's, then the path's.
    const qsizetype offset = m_subtree.isEmpty() ? 0 : 1;
    const qsizetype count = offset + path.size();
    const auto nameAt = [&](qsizetype i) -> const QString & {
        return i < offset ? m_subtree : path.at(i - offset);
    };
    // Readers ask for one value of a key after another, and go over the subkeys of one key in
    // order: the walk goes on from the deepest key this path shares with the one asked for
    // before, and looks first at the subkey after the one found there before.
    if (m_lastWalk.empty())
        m_lastWalk.push_back({0, 0});
    if (path.constData() == m_lastPath.constData() && path.size() == m_lastPath.size() &&
        qsizetype(m_lastWalk.size()) == count + 1)
        return m_lastWalk.back().key;
    const qsizetype known = qsizetype(m_lastWalk.size()) - 1;
    qsizetype shared = std::min(known, offset);
    while (shared < known && shared < count &&
           sameText(path.at(shared - offset), m_lastPath.at(shared - offset)))
        ++shared;
    const size_t next = shared < known ? size_t(m_lastWalk[size_t(shared) + 1].position) + 1 : 0;
    m_lastPath = path;
    m_lastWalk.resize(size_t(shared) + 1);
    for (qsizetype i = shared; i < count; ++i) {
        const quint32 key = m_lastWalk.back().key;
        if (!m_keys[key].expanded) {
            QStringList rest;
            rest.reserve(count - i);
            for (qsizetype j = i; j < count; ++j)
                rest.append(nameAt(j));
            expand(key, i, rest);
        }
        const std::vector<quint32> &children = m_keys[key].children;
        const QString &name = nameAt(i);
        // The name given mostly is the text subKeys() gave.
        if (i == shared && next > 0 && next < children.size() &&
            (sameText(m_keys[children[next]].name, name) ||
             OsRegistryNode::compareNames(m_keys[children[next]].name, name) == 0)) {
            m_lastWalk.push_back({children[next], quint32(next)});
            continue;
        }
        const auto it = std::lower_bound(
            children.begin(), children.end(), name, [this](quint32 k, const QString &n) {
                return OsRegistryNode::compareNames(m_keys[k].name, n) < 0;
            });
        if (it == children.end() || OsRegistryNode::compareNames(m_keys[*it].name, name) != 0)
            return -1;
        m_lastWalk.push_back({*it, quint32(it - children.begin())});
    }
    return m_lastWalk.back().key;
}

std::span<const NativeWineRegistry::ValueAt> NativeWineRegistry::valueLines(quint32 key) const
{
    // Keys never move: the reference stays good while lines are looked at.
    Key &k = m_keys[key];
    if (k.valuesFound)
        return {k.valueLines.get(), k.valueCount};
    k.valuesFound = true;
    // Gathered in a list kept from key to key, then copied to one block of the size needed.
    std::vector<ValueAt> &found = m_valueScratch;
    found.clear();
    Key::forEach(k.body, k.moreBodies, [&](const Range &body) {
        const QByteArray text = m_source->read(body.begin, body.end);
        Lines lines(text);
        const char *p = nullptr;
        const char *end = nullptr;
        while (lines.next(p, end)) {
            if (isSkipped(p, end))
                continue;
            const char *nameBegin = nullptr;
            const char *nameEnd = nullptr;
            if (!checkValueLine(lines, p, end, nameBegin, nameEnd)) {
                // The line where it broke off: a value going on past the section stops at the
                // next header.
                const bool past = lines.atEnd() && body.end < m_source->size;
                reportDamage(past ? qint64(body.end)
                                  : body.begin + (lines.lineStart() - text.constData()));
                break;
            }
            ValueAt &at = found.emplace_back();
            at.begin = body.begin + quint32(p - text.constData());
            at.end = body.begin + quint32(lines.rest() - text.constData());
            if (nameBegin) {
                at.nameLength = quint32(nameEnd - nameBegin);
                const bool plain = std::all_of(nameBegin, nameEnd,
                                               [](char c) { return c != '\\' && uchar(c) < 0x80; });
                at.kind = plain ? ValueAt::Plain : ValueAt::Escaped;
                if (plain)
                    at.nameStart = nameStart(nameBegin, nameEnd - nameBegin);
            }
        }
    });
    if (!found.empty()) {
        k.valueLines = std::make_unique<ValueAt[]>(found.size());
        std::copy(found.begin(), found.end(), k.valueLines.get());
        k.valueCount = quint32(found.size());
    }
    return {k.valueLines.get(), k.valueCount};
}

std::optional<QVariant> NativeWineRegistry::valueOf(const ValueAt &at, const QByteArray &text)
{
    // The line was checked when found; a file changed in place since may no longer hold it.
    Lines lines(text);
    const char *p = nullptr;
    const char *end = nullptr;
    QVariant value;
    if (!lines.next(p, end) || end - p < qint64(at.dataOffset()) ||
        !valueLineData(lines, p + at.dataOffset(), end, &value))
        return std::nullopt;
    return value;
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
    const std::span<const ValueAt> lines = valueLines(quint32(key));
    // An ASCII name is told from the plain names of lines by its length and start.
    const bool ascii =
        std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
    const auto *const units = reinterpret_cast<const char16_t *>(name.constData());
    const quint32 start = ascii ? nameStart(units, name.size()) : 0;
    // The last line of a name counts.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const ValueAt &at = *it;
        if (at.kind == ValueAt::Default) {
            if (name.isEmpty())
                return valueOf(at, m_source->read(at.begin, at.end));
            continue;
        }
        const bool plain = ascii && at.kind == ValueAt::Plain;
        if (plain && (at.nameLength != quint32(name.size()) || at.nameStart != start))
            continue;
        const QByteArray text = m_source->read(at.begin, at.end);
        if (text.size() < qsizetype(at.nameLength) + 1)
            continue;
        const char *const raw = text.constData() + 1;
        bool same = true;
        if (plain) {
            for (qsizetype i = 4; same && i < name.size(); ++i)
                same = lowerAscii(char16_t(uchar(raw[i]))) == lowerAscii(units[i]);
        } else {
            same = OsRegistryNode::compareNames(valueName(raw, raw + at.nameLength), name) == 0;
        }
        if (same)
            return valueOf(at, text);
    }
    return std::nullopt;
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
    const std::span<const ValueAt> lines = valueLines(quint32(key));
    names.reserve(qsizetype(lines.size()));
    for (const ValueAt &at : lines) {
        if (at.kind == ValueAt::Default) {
            names.append(QString());
            continue;
        }
        const QByteArray text = m_source->read(at.begin, qint64(at.begin) + 1 + at.nameLength);
        names.append(text.size() == qsizetype(at.nameLength) + 1
                         ? valueName(text.constData() + 1, text.constData() + text.size())
                         : QString());
    }
    // Ascending, each name once; Wine writes a key's values in order, each once.
    const auto notBefore = [](const QString &a, const QString &b) {
        return OsRegistryNode::compareNames(a, b) >= 0;
    };
    if (std::adjacent_find(names.begin(), names.end(), notBefore) == names.end())
        return names;
    // Of names equal but for case, the last one's.
    std::vector<std::pair<QString, qsizetype>> order;
    order.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        order.emplace_back(names.at(i), i);
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        return OsRegistryNode::compareNames(a.first, b.first) < 0;
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (size_t i = 0; i < order.size(); ++i) {
        if (i + 1 < order.size() &&
            OsRegistryNode::compareNames(order[i].first, order[i + 1].first) == 0)
            continue;
        sorted.append(order[i].first);
    }
    return sorted;
}
