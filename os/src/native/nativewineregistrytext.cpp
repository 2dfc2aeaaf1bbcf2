#include "nativewineregistrytext.h"

#include <QtGlobal>

namespace WineRegistryText {

namespace {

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

// The text between begin and end with its escapes resolved: \\ \" \n \r \t, the control
// characters Wine writes as \a \b \e \f \v, \x and up to four hex digits (one UTF-16 unit), a
// backslash and up to three octal digits; a backslash before any other character stands for
// that character. The rest is UTF-8.
QString unescape(const char *begin, const char *end)
{
    const auto *slash = static_cast<const char *>(std::memchr(begin, '\\', size_t(end - begin)));
    if (!slash) {
        // Most texts are ASCII, which needs no decoding.
        uchar high = 0;
        for (const char *p = begin; p < end; ++p)
            high |= uchar(*p);
        return high < 0x80 && begin != end ? QString::fromLatin1(begin, end - begin)
                                           : QString::fromUtf8(begin, end - begin);
    }
    // Each escape and each byte gives at most one UTF-16 unit.
    QString out(end - begin, Qt::Uninitialized);
    char16_t *const first = reinterpret_cast<char16_t *>(out.data());
    char16_t *o = first;
    const auto put = [&o](char16_t unit) { *o++ = unit; };
    // The UTF-8 text from run to stop, widened as it is where it is ASCII.
    const auto text = [&o](const char *run, const char *stop) {
        char16_t *const start = o;
        uchar high = 0;
        for (const char *p = run; p < stop; ++p) {
            high |= uchar(*p);
            *o++ = char16_t(uchar(*p));
        }
        if (high < 0x80)
            return;
        o = start;
        const QString decoded = QString::fromUtf8(run, stop - run);
        std::memcpy(o, decoded.utf16(), size_t(decoded.size()) * sizeof(char16_t));
        o += decoded.size();
    };
    const char *run = begin;
    const char *p = slash;
    while (p < end) {
        if (*p != '\\') {
            p = static_cast<const char *>(std::memchr(p, '\\', size_t(end - p)));
            if (!p)
                break;
        }
        text(run, p);
        ++p;
        if (p == end) {
            put(u'\\');
            run = p;
            break;
        }
        const char c = *p++;
        switch (c) {
        case 'n':
            put(u'\n');
            break;
        case 'r':
            put(u'\r');
            break;
        case 't':
            put(u'\t');
            break;
        case 'a':
            put(0x07);
            break;
        case 'b':
            put(0x08);
            break;
        case 'e':
            put(0x1b);
            break;
        case 'f':
            put(0x0c);
            break;
        case 'v':
            put(0x0b);
            break;
        case 'x': {
            uint unit = 0;
            int digits = 0;
            for (; digits < 4 && p < end && hexDigit(*p) >= 0; ++digits)
                unit = unit * 16 + uint(hexDigit(*p++));
            put(digits ? char16_t(unit) : u'x');
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                uint unit = uint(c - '0');
                for (int digits = 1; digits < 3 && p < end && *p >= '0' && *p <= '7'; ++digits)
                    unit = unit * 8 + uint(*p++ - '0');
                put(char16_t(unit));
            } else if (uchar(c) >= 0x80) {
                // The first byte of a UTF-8 sequence: it stands for itself, with what follows.
                run = p - 1;
                continue;
            } else {
                put(char16_t(uchar(c)));
            }
        }
        run = p;
    }
    text(run, end);
    out.resize(o - first);
    return out;
}

// The closing quote of a quoted text whose opening quote is just before p; null when the line
// ends first.
const char *closingQuote(const char *p, const char *end)
{
    const char *const start = p;
    for (;;) {
        const auto *quote = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)));
        if (!quote)
            return nullptr;
        // Each backslash takes the character after it: a quote after an odd number of them is
        // taken by the last.
        const char *run = quote;
        while (run > start && run[-1] == '\\')
            --run;
        if ((quote - run) % 2 == 0)
            return quote;
        p = quote + 1;
    }
}

QString upToNul(QString text)
{
    // Texts are short: a plain look costs less than a call.
    const char16_t *const units = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        if (units[i] == 0) {
            text.truncate(i);
            break;
        }
    }
    return text;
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
        if (value) {
            // Only a NUL byte or an escape gives a NUL.
            const size_t n = size_t(close - p - 1);
            const bool plain = !std::memchr(p + 1, '\\', n) && !std::memchr(p + 1, 0, n);
            *value = plain ? unescape(p + 1, close) : upToNul(unescape(p + 1, close));
        }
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

} // namespace

bool valueLineData(Lines &lines, const char *p, const char *end, QVariant *value)
{
    return valueData(lines, p, end, value);
}

bool checkValueLine(Lines &lines, const char *p, const char *end, const char *&nameBegin,
                    const char *&nameEnd)
{
    nameBegin = nullptr;
    nameEnd = nullptr;
    if (*p == '@') {
        ++p;
    } else if (*p == '"') {
        const char *close = closingQuote(p + 1, end);
        if (!close)
            return false;
        nameBegin = p + 1;
        nameEnd = close;
        p = close + 1;
    } else {
        return false;
    }
    if (p == end || *p++ != '=')
        return false;
    return valueData(lines, p, end, nullptr);
}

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

QString valueName(const char *begin, const char *end)
{
    return unescape(begin, end);
}

QStringList pieceNames(QByteArrayView piece)
{
    if (!piece.contains('\\'))
        return {QString::fromUtf8(piece)};
    return unescape(piece.data(), piece.data() + piece.size())
        .split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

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

} // namespace WineRegistryText
