#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

// The text of a Wine registry file, as NativeWineRegistry reads it: its lines, its value lines
// and its section headers. NativeWineRegistry (nativewineregistry.cpp) builds the keys from
// what these give; what it calls on every line and header is inline here.
namespace WineRegistryText {

constexpr QByteArrayView kHeader("WINE REGISTRY Version 2");

inline bool isBlank(char c)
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
    // Where the last line read starts, where the next one starts, and whether there are no more.
    const char *lineStart() const { return m_line; }
    const char *rest() const { return m_p; }
    bool atEnd() const { return m_p == m_end; }

private:
    const char *m_p;
    const char *m_end;
    const char *m_line = nullptr;
    int m_number = 0;
};

// A value line from p: "name"=<data> or @=<data>. Into name and value when they are not null,
// else only checked.
bool valueLine(Lines &lines, const char *p, const char *end, QString *name, QVariant *value);

// A value line from p checked as valueLine reads it, nothing decoded: where the text of its name
// lies (between its quotes) into nameBegin and nameEnd, both null for @.
bool checkValueLine(Lines &lines, const char *p, const char *end, const char *&nameBegin,
                    const char *&nameEnd);

// The data of a value line from just after its '=', as valueLine reads it.
bool valueLineData(Lines &lines, const char *p, const char *end, QVariant *value);

// The name that the text of a value line's name stands for, its escapes resolved.
QString valueName(const char *begin, const char *end);

inline bool isSkipped(const char *p, const char *end)
{
    return p == end || *p == ';' || *p == '#';
}

// Where the piece of a raw key name that starts at pos ends: at the next separator (an escaped
// backslash) or the end; other escapes belong to the piece.
inline qsizetype pieceEnd(QByteArrayView raw, qsizetype pos)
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

inline bool separatorAt(QByteArrayView raw, qsizetype pos)
{
    return pos + 1 < raw.size() && raw[pos] == '\\' && raw[pos + 1] == '\\';
}

// A piece without escapes as a key name: most are ASCII, which needs no decoding.
inline QString keyName(QByteArrayView piece)
{
    uchar high = 0;
    for (const char c : piece)
        high |= uchar(c);
    return high < 0x80 ? QString::fromLatin1(piece) : QString::fromUtf8(piece);
}

// The key names of a piece: one, unless an escape in it stands for a backslash.
QStringList pieceNames(QByteArrayView piece);

// The first key name of a section's raw name; empty when it has none.
QString firstName(QByteArrayView raw);

// The key names of one section header after another, decoded only as far as asked, and only
// where they differ from the header before: a file lists a key's subkeys right after it, so
// most headers share all but the end of their name with the one before.
class HeaderNames
{
public:
    void start(QByteArrayView raw)
    {
        const qsizetype n = std::min(raw.size(), m_raw.size());
        // A word at a time: most headers share all but a few bytes with the one before.
        qsizetype shared = 0;
        for (quint64 a = 0, b = 0; shared + 8 <= n; shared += 8) {
            std::memcpy(&a, raw.data() + shared, 8);
            std::memcpy(&b, m_raw.constData() + shared, 8);
            if (a != b)
                break;
        }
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
            m_names.push_back({keyName(piece), stop});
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
        if (n && end - open > n + 3 && open[n + 1] == '\\' && open[n + 2] == '\\' &&
            open[n + 3] != '\\' && open[n + 3] != ']' &&
            std::memcmp(open + 1, below.constData(), size_t(n)) == 0) {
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

} // namespace WineRegistryText
