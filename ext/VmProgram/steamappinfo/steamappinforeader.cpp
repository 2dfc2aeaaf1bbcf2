/*
 * Reads a binary app-info cache and writes the wanted apps as JSON. Input walks the source forward
 * through a small window, and readAll takes the file header, for format 29 the string table at the
 * end, and then one record after another. Each wanted record is loaded whole and handed to a
 * Cursor, from which readKeyValues picks name, icon and launch executables by their key path.
 * Damage to the structure gives an empty result instead of a partial one, while a record with an
 * unknown value type is dropped alone. Sizes are checked before the bytes behind them are used.
 */
#include "steamappinforeader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include <unistd.h>

namespace SteamAppInfo {

namespace {

constexpr std::uint32_t kMagic27 = 0x07564427;
constexpr std::uint32_t kMagic28 = 0x07564428;
constexpr std::uint32_t kMagic29 = 0x07564429;
// The string table holds the key names, a few megabytes in the largest caches; it is the one
// part read whole, so an offset that makes most of a file of hundreds of megabytes the table
// is taken for damage.
constexpr std::uint64_t kMaxStringTable = 64 * 1024 * 1024;

// The type byte in front of each node. It decides how long the value is, so a new type needs its
// length handled in readKeyValues and numberText as well.
enum Type : unsigned char {
    Subsection = 0x00,
    String = 0x01,
    Int32 = 0x02,
    Float = 0x03,
    UInt64 = 0x07,
    End = 0x08,
};

// Reads forward inside [begin, end) of the data; every read checks its bounds first.
class Cursor
{
public:
    // Needs begin <= end <= data.size(): left() subtracts unsigned values and would wrap to a huge
    // number otherwise. The view is not a copy, so the data has to outlive the cursor.
    Cursor(std::string_view data, std::size_t begin, std::size_t end)
        : m_data(data), m_pos(begin), m_end(end)
    {}

    std::size_t pos() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_end; }
    std::size_t left() const { return m_end - m_pos; }

    bool skip(std::size_t n)
    {
        if (n > left())
            return false;
        m_pos += n;
        return true;
    }
    bool byte(unsigned char *out)
    {
        if (left() < 1)
            return false;
        *out = static_cast<unsigned char>(m_data[m_pos++]);
        return true;
    }
    template <typename T>
    bool number(T *out)
    {
        if (left() < sizeof(T))
            return false;
        // The bytes are put together lowest first, which gives the same value on every host and
        // needs no alignment. The bytes 27 44 56 07 (hex) become 0x07564427.
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            v |= std::uint64_t(static_cast<unsigned char>(m_data[m_pos + i])) << (8 * i);
        m_pos += sizeof(T);
        *out = static_cast<T>(v);
        return true;
    }
    // Gives a view into the data without the NUL and steps past it: for "name" the view has 4
    // characters and the position moves by 5. Without a NUL before the end it fails and leaves the
    // position alone.
    bool cstring(std::string_view *out)
    {
        const void *nul = std::memchr(m_data.data() + m_pos, 0, left());
        if (!nul)
            return false;
        const std::size_t n = static_cast<const char *>(nul) - (m_data.data() + m_pos);
        *out = m_data.substr(m_pos, n);
        m_pos += n + 1;
        return true;
    }

private:
    std::string_view m_data;
    std::size_t m_pos;
    std::size_t m_end;
};

// Read keeps the app, SkipRecord drops this one app and goes on, and Damaged makes readAll give up
// the whole result.
enum class Outcome { Read, SkipRecord, Damaged };

// Whether path (the keys from the record's top, a wrapping "appinfo" section left out)
// is one of those the scanner takes, and which.
enum class Field { None, Name, ClientIcon, Executable };

// The length is compared before any key is indexed, which keeps short paths in bounds. For
// appinfo/config/launch/0/executable, first is 1 and n is 4; the launch entry's own key ("0") is
// not checked, so each entry's executable counts.
Field fieldOf(const std::vector<std::string_view> &path)
{
    std::size_t first = 0;
    if (!path.empty() && path[0] == "appinfo")
        first = 1;
    const std::size_t n = path.size() - first;
    if (n == 2 && path[first] == "common") {
        if (path[first + 1] == "name")
            return Field::Name;
        if (path[first + 1] == "clienticon")
            return Field::ClientIcon;
    }
    if (n == 4 && path[first] == "config" && path[first + 1] == "launch" &&
        path[first + 3] == "executable")
        return Field::Executable;
    return Field::None;
}

// Reads the value of a number node (Int32, Float, UInt64), and with text, writes it there as
// Steam's text form writes it.
bool numberText(Cursor &c, unsigned char type, std::string *text)
{
    // Without text the value must still be stepped over, or the next type byte would be read from
    // its middle.
    if (!text)
        return c.skip(type == UInt64 ? 8 : 4);
    if (type == UInt64) {
        std::uint64_t v;
        if (!c.number(&v))
            return false;
        *text = std::to_string(v);
        return true;
    }
    std::uint32_t bits;
    if (!c.number(&bits))
        return false;
    // The bits are read as signed, so 0xFFFFFFFF becomes "-1".
    if (type == Int32) {
        *text = std::to_string(static_cast<std::int32_t>(bits));
        return true;
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    char buffer[32];
    // to_chars ignores the locale and gives the shortest text that reads back as the same float:
    // the bits 0x3f800000 give "1".
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, f);
    text->assign(buffer, r.ptr);
    return true;
}

// Walks the nodes of one record without recursion: path holds the keys of the open subsections, so
// deep nesting costs heap memory, not stack. The keys are views into the record or the string
// table, and both have to stay unchanged during the call.
Outcome readKeyValues(Cursor &c, bool indexedKeys, const std::vector<std::string_view> &strings,
                      App &app)
{
    std::vector<std::string_view> path;
    bool haveName = false;
    bool haveIcon = false;
    while (!c.atEnd()) {
        unsigned char type;
        if (!c.byte(&type))
            return Outcome::Damaged;
        if (type == End) {
            // An End with no open subsection closes the record's top level; bytes after it are not
            // looked at.
            if (path.empty())
                return Outcome::Read; // the end of the top level
            path.pop_back();
            continue;
        }
        // The length of an unknown type's value is not known, so the rest of this record cannot be
        // followed. The record's size still tells where the next one begins, which is why this is
        // not damage to the whole cache.
        if (type != Subsection && type != String && type != Int32 && type != Float &&
            type != UInt64)
            return Outcome::SkipRecord;
        std::string_view key;
        if (indexedKeys) {
            std::uint32_t index;
            // The key is a number into the string table here; one at or beyond the table's size
            // would read outside it.
            if (!c.number(&index) || index >= strings.size())
                return Outcome::Damaged;
            key = strings[index];
        } else if (!c.cstring(&key)) {
            return Outcome::Damaged;
        }
        switch (type) {
        case Subsection:
            path.push_back(key);
            break;
        case String: {
            std::string_view value;
            if (!c.cstring(&value))
                return Outcome::Damaged;
            // The value's own key joins the path just for the lookup and has to come off again
            // below, or every later node would seem to lie inside it.
            path.push_back(key);
            switch (fieldOf(path)) {
            case Field::Name:
                // The first name wins. A flag records it, not a test for an empty name, so that an
                // empty first name also counts as found.
                if (!haveName)
                    app.name = value;
                haveName = true;
                break;
            case Field::ClientIcon:
                if (!haveIcon)
                    app.clientIcon = value;
                haveIcon = true;
                break;
            case Field::Executable:
                app.executables.emplace_back(value);
                break;
            case Field::None:
                break;
            }
            path.pop_back();
            break;
        }
        default: {
            // Steam stores a value that reads as a number as one: a name such as "1000" too.
            path.push_back(key);
            // Numbers are turned into text just for a name not yet found; under other keys, the
            // icon and the executables included, they are stepped over.
            const bool name = !haveName && fieldOf(path) == Field::Name;
            path.pop_back();
            std::string text;
            if (!numberText(c, type, name ? &text : nullptr))
                return Outcome::Damaged;
            if (name) {
                app.name = text;
                haveName = true;
            }
            break;
        }
        }
    }
    // The record ended inside a subsection: it was cut short.
    return path.empty() ? Outcome::Read : Outcome::Damaged;
}

// The source read forward a window at a time. Steps over what is not needed without reading
// it; every read checks the source's size first.
class Input
{
public:
    explicit Input(Source &source) : m_source(source), m_size(source.size()) {}

    std::uint64_t pos() const { return m_pos; }
    std::uint64_t left() const { return m_size - m_pos; }

    // The end itself is a valid position, with nothing left to read. Since m_pos never passes
    // m_size, left() cannot wrap.
    bool seek(std::uint64_t pos)
    {
        if (pos > m_size)
            return false;
        m_pos = pos;
        return true;
    }
    // The size is compared first, so the addition cannot overflow.
    bool skip(std::uint64_t n) { return n <= left() && seek(m_pos + n); }
    bool bytes(char *out, std::size_t n)
    {
        if (n > left())
            return false;
        // The window is left as it was; m_windowAt still says which bytes it holds, so it stays
        // usable.
        if (n > kWindow) // a large record goes straight where it is wanted
            return m_source.readAt(m_pos, out, n) && skip(n);
        // The window serves a read that lies in it completely. With 65536 bytes held from offset
        // 0, reading 4 bytes at 65534 would end at 65538, so the window is filled anew from 65534.
        if (m_pos < m_windowAt || m_pos + n > m_windowAt + m_window.size()) {
            // Near the end of the source the window is shorter, but it still holds n bytes, as n
            // is at most left() and kWindow by now.
            m_window.resize(std::size_t(std::min<std::uint64_t>(kWindow, left())));
            m_windowAt = m_pos;
            if (!m_source.readAt(m_pos, m_window.data(), m_window.size())) {
                // An emptied window keeps a later read from taking the bytes of a failed one for
                // data.
                m_window.clear();
                return false;
            }
        }
        std::memcpy(out, m_window.data() + (m_pos - m_windowAt), n);
        m_pos += n;
        return true;
    }
    template <typename T>
    bool number(T *out)
    {
        unsigned char b[sizeof(T)];
        if (!bytes(reinterpret_cast<char *>(b), sizeof b))
            return false;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            v |= std::uint64_t(b[i]) << (8 * i);
        *out = static_cast<T>(v);
        return true;
    }

private:
    static constexpr std::size_t kWindow = 64 * 1024;

    Source &m_source;
    std::uint64_t m_size;
    std::uint64_t m_pos = 0;
    std::string m_window;
    std::uint64_t m_windowAt = 0;
};

// The string table at offset, which runs to the end of the file: its bytes go to table, the
// strings point into it.
bool readStringTable(Input &in, std::int64_t offset, std::string *table,
                     std::vector<std::string_view> *strings)
{
    // The order matters: a negative offset would turn into a huge unsigned one, and left()
    // measures the table only once seek has moved to its start.
    if (offset < 0 || !in.seek(std::uint64_t(offset)) || in.left() > kMaxStringTable)
        return false;
    // The table gets its full size here, before any view is made; resizing it afterwards could
    // move the bytes and leave the views dangling.
    table->resize(std::size_t(in.left()));
    if (!in.bytes(table->data(), table->size()))
        return false;
    Cursor c(*table, 0, table->size());
    std::uint32_t count;
    if (!c.number(&count))
        return false;
    // Each string takes at least its NUL: a count beyond the bytes left cannot be right.
    if (count > c.left())
        return false;
    strings->reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view s;
        if (!c.cstring(&s))
            return false;
        strings->push_back(s);
    }
    return true;
}

// An id of 0 is the one regular end of the records. A source that stops before it, or has a size
// that does not fit, gives an empty list even when apps were already read.
std::vector<App> readAll(Source &source, const std::unordered_set<std::uint32_t> *only)
{
    std::vector<App> apps;
    Input in(source);
    std::uint32_t magic;
    std::uint32_t universe;
    if (!in.number(&magic) || !in.number(&universe))
        return {};
    int format;
    if (magic == kMagic27)
        format = 27;
    else if (magic == kMagic28)
        format = 28;
    else if (magic == kMagic29)
        format = 29;
    else
        return {};
    std::string table;
    std::vector<std::string_view> strings;
    if (format >= 29) {
        std::int64_t offset;
        if (!in.number(&offset))
            return {};
        // The records follow the 16 bytes of magic, universe and table offset, but their keys need
        // the table first, so the position is kept and restored.
        const std::uint64_t recordsAt = in.pos();
        if (!readStringTable(in, offset, &table, &strings) || !in.seek(recordsAt))
            return {};
    }
    // info state, last updated, access token, text SHA-1, change number, binary SHA-1
    const std::size_t headerSize = 4 + 4 + 8 + 20 + 4 + (format >= 28 ? 20 : 0);
    std::string record;
    for (;;) {
        std::uint32_t appId;
        if (!in.number(&appId))
            return {};
        if (appId == 0)
            break;
        std::uint32_t size;
        // The size counts the bytes after itself, the record's header included. Refusing one below
        // headerSize keeps the cursor's start from lying behind its end.
        if (!in.number(&size) || size > in.left() || size < headerSize)
            return {};
        // A null set means that every app is wanted. Others are passed by their size alone, so
        // damage inside them goes unnoticed and does no harm.
        if (only && only->count(appId) == 0) {
            in.skip(size);
            continue;
        }
        record.resize(size);
        if (!in.bytes(record.data(), record.size()))
            return {};
        // The key-values start behind the fixed header, at byte 40 in format 27 and at byte 60 in
        // 28 and 29.
        Cursor c(record, headerSize, record.size());
        App app;
        app.appId = appId;
        switch (readKeyValues(c, format >= 29, strings, app)) {
        case Outcome::Read:
            apps.push_back(std::move(app));
            break;
        case Outcome::SkipRecord:
            break;
        case Outcome::Damaged:
            return {};
        }
    }
    return apps;
}

// Appends text as the inside of a JSON string.
void appendJsonString(std::string &out, std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char ch = s[i];
        if (ch < 0x80) {
            if (ch == '"' || ch == '\\') {
                out += '\\';
                out += char(ch);
            } else if (ch < 0x20) {
                out += "\\u00";
                out += hex[ch >> 4];
                out += hex[ch & 0xF];
            } else {
                out += char(ch);
            }
            ++i;
            continue;
        }
        // A UTF-8 sequence: its length from the lead byte, then continuation bytes, no
        // overlong forms, no surrogates, nothing above U+10FFFF.
        std::size_t len = 0;
        std::uint32_t cp = 0;
        std::uint32_t min = 0;
        // The masks strip the length bits from the lead byte, and min is the smallest code point
        // that needs that length. The bytes E2 82 AC give len 3, start cp at 2 and end at 0x20AC,
        // above the minimum of 0x800.
        if ((ch & 0xE0) == 0xC0) {
            len = 2;
            cp = ch & 0x1F;
            min = 0x80;
        } else if ((ch & 0xF0) == 0xE0) {
            len = 3;
            cp = ch & 0x0F;
            min = 0x800;
        } else if ((ch & 0xF8) == 0xF0) {
            len = 4;
            cp = ch & 0x07;
            min = 0x10000;
        }
        // A stray continuation byte or a lead byte from 0xF8 on leaves len at 0, and a sequence
        // cut off by the end of the text fails the second test.
        bool valid = len != 0 && i + len <= n;
        for (std::size_t k = 1; valid && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        if (valid) {
            out.append(text.data() + i, len);
            i += len;
        } else {
            // Each bad byte becomes one U+FFFD and the scan moves on by a single byte, so a valid
            // character right after it is kept. The overlong C0 80 gives two of them.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
}

} // namespace

Source::~Source() = default;

bool MemorySource::readAt(std::uint64_t offset, char *out, std::size_t n)
{
    // Written as a subtraction because offset + n could overflow; the first test keeps the
    // subtraction from wrapping.
    if (offset > m_data.size() || n > m_data.size() - offset)
        return false;
    std::memcpy(out, m_data.data() + offset, n);
    return true;
}

bool FileSource::readAt(std::uint64_t offset, char *out, std::size_t n)
{
    while (n > 0) {
        // pread may deliver fewer bytes than asked for, so the loop goes on with the rest. A
        // signal just repeats the call, while 0 (the file ended early, perhaps cut after its size
        // was taken) is a failure. The descriptor's own position is not used.
        const ssize_t got = ::pread(m_fd, out, n, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        n -= std::size_t(got);
        offset += std::uint64_t(got);
    }
    return true;
}

std::vector<App> read(Source &source, const std::unordered_set<std::uint32_t> *only)
{
    return readAll(source, only);
}

std::vector<App> read(std::string_view data, const std::unordered_set<std::uint32_t> *only)
{
    MemorySource source(data);
    return readAll(source, only);
}

// Keeps the order of apps and writes the id as a bare number. With no apps the result is an empty
// array and a line feed, which is still valid JSON.
std::string toJson(const std::vector<App> &apps)
{
    std::string out = "[";
    bool firstApp = true;
    for (const App &app : apps) {
        if (!firstApp)
            out += ',';
        firstApp = false;
        out += "{\"AppId\":";
        out += std::to_string(app.appId);
        out += ",\"Name\":\"";
        appendJsonString(out, app.name);
        out += "\",\"ClientIcon\":\"";
        appendJsonString(out, app.clientIcon);
        out += "\",\"ExecutableArray\":[";
        bool firstExe = true;
        for (const std::string &exe : app.executables) {
            if (!firstExe)
                out += ',';
            firstExe = false;
            out += '"';
            appendJsonString(out, exe);
            out += '"';
        }
        out += "]}";
    }
    out += "]\n";
    return out;
}

} // namespace SteamAppInfo
