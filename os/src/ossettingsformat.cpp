#include "ossettingsformat.h"

#include <os.h>
#include <osclock.h>
#include <ossavefile.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QEasingCurve>
#include <QFileDevice>
#include <QHash>
#include <QLockFile>
#include <QMap>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <QtDebug>
#include <QtEndian>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

// Qt's own digit rules, which its INI format reads and writes with.
#include <QtCore/private/qtools_p.h>

namespace {

// --- the INI text: Qt's rules, as its INI format has them ------------------------------------

// A key or a section name: letters, digits, "_", "-" and "." as they are, "/" as "\", any other
// character as "%XX" (up to U+00FF) or "%UXXXX".
void escapeKey(QStringView key, QByteArray &out)
{
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-' || c == '.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += QtMiscUtils::toHexUpper(c >> 4);
            out += QtMiscUtils::toHexUpper(c);
        } else {
            out += "%U";
            out += QtMiscUtils::toHexUpper(c >> 12);
            out += QtMiscUtils::toHexUpper(c >> 8);
            out += QtMiscUtils::toHexUpper(c >> 4);
            out += QtMiscUtils::toHexUpper(c);
        }
    }
}

// Undoes escapeKey on a key as it stands in the file (UTF-8); "%" without valid digits stays.
void unescapeKey(QByteArrayView key, QString &out)
{
    const QString text = QString::fromUtf8(key);
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const char16_t c = text.at(i).unicode();
        if (c == '\\') {
            out += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != '%' || i == size - 1) {
            out += QChar(c);
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        int digits = 2;
        if (text.at(i + 1) == QLatin1Char('U')) {
            ++first;
            digits = 4;
        }
        if (first + digits > size) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        bool ok = false;
        const ushort value = QStringView(text).sliced(first, digits).toUShort(&ok, 16);
        if (!ok) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        out += QChar(value);
        i = first + digits;
    }
}

// A value as text: strings and numbers as they are ("@" doubled in front), other types in
// "@Type(...)" forms, the rest as a QDataStream of the value in "@Variant(...)".
QString valueText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return QStringLiteral("@ByteArray(") + QLatin1StringView(bytes) + QLatin1Char(')');
    }
    case QMetaType::QKeySequence:
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString text = value.toString();
        if (text.contains(QChar::Null))
            text = QStringLiteral("@String(") + text + QLatin1Char(')');
        else if (text.startsWith(QLatin1Char('@')))
            text.prepend(QLatin1Char('@'));
        return text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default: {
        const bool dateTime = value.metaType().id() == QMetaType::QDateTime;
        QByteArray bytes;
        {
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << value;
        }
        return QLatin1StringView(dateTime ? "@DateTime(" : "@Variant(") + QLatin1StringView(bytes) +
               QLatin1Char(')');
    }
    }
}

// --- "@Variant(...)": what Qt's reader would make of it, checked first ----------------------

// Qt 6.4's stream reader makes room for as many items as a list's count says before it reads
// one, and reads nested values by recursion: a crafted count of a thousand million asks for
// tens of gigabytes (a failed allocation ends the program), and lists nested a hundred
// thousand deep run out of stack. So the bytes are walked first, for the types a stored value
// holds (Qt's core types, and the colours, fonts and key sequences of its GUI module): every
// count must fit in the bytes left, the nesting must stay shallow, and a value of any other
// type (a picture, an icon, a type of some program's own) is not read at all.
class VariantWalk
{
public:
    VariantWalk(QByteArrayView bytes, QDataStream::Version version)
        : m_bytes(bytes), m_version(version)
    {}

    // True when the bytes hold one value the walk knows, whole.
    bool value() { return variant(0, true); }

    // In bytes (those walked), the function address of every easing curve made the one this
    // process has for the curve's kind.
    void fixAddresses(QByteArray &bytes) const
    {
        for (const auto &[at, kind] : m_curves) {
            QByteArray own;
            QDataStream stream(&own, QIODevice::WriteOnly);
            stream.setVersion(m_version);
            stream << QEasingCurve(QEasingCurve::Type(kind));
            bytes.replace(at, 8, own.sliced(1, 8));
        }
    }

private:
    static constexpr int kMaxDepth = 32;

    qsizetype left() const { return m_bytes.size() - m_pos; }

    bool skip(qsizetype n)
    {
        if (n < 0 || n > left())
            return false;
        m_pos += n;
        return true;
    }

    bool word(quint32 &n)
    {
        if (left() < 4)
            return false;
        n = qFromBigEndian<quint32>(m_bytes.data() + m_pos);
        m_pos += 4;
        return true;
    }

    // A list's count, then its items, each read by item(whether it is the last). Every item
    // takes a byte at least, so a count beyond the bytes left is no list.
    template <typename Item>
    bool items(Item item)
    {
        quint32 n = 0;
        if (!word(n) || qsizetype(n) > left())
            return false;
        for (quint32 i = 0; i < n; ++i) {
            if (!item(i + 1 == n))
                return false;
        }
        return true;
    }

    // A QString or QByteArray: its length in bytes (all ones for a null one), then the bytes.
    bool blob(bool utf16)
    {
        quint32 n = 0;
        if (!word(n))
            return false;
        if (n == 0xffffffffu)
            return true;
        return !(utf16 && (n & 1)) && skip(n);
    }

    // The value of a QVariant: its type, whether it is null, then the value of that type.
    // last: nothing follows it, so a value whose length the walk does not know may end it.
    bool variant(int depth, bool last)
    {
        quint32 type = 0;
        if (depth > kMaxDepth || !word(type))
            return false;
        if (m_version < QDataStream::Qt_5_0) {
            // Streams as Qt 4 wrote them number the types as Qt 4 did: 127 for a type named
            // after it (a type of a program's own, or one Qt 4 did not have, as a QUuid), the
            // core types Qt 4 had apart 97 higher, and its GUI types from 64 on.
            if (type == 127)
                return namedType(last);
            if (type >= 128)
                type -= 97;
            else if (type >= 64)
                return guiType(type);
        }
        if (m_version >= QDataStream::Qt_4_2 && !skip(1))
            return false;
        return typed(int(type), depth, last);
    }

    // A type by its name (a QByteArray with its closing zero), then the value.
    bool namedType(bool)
    {
        quint32 n = 0;
        if (!word(n) || n == 0 || n > 64 || qsizetype(n) > left())
            return false;
        const QByteArrayView name = m_bytes.sliced(m_pos, n);
        m_pos += n;
        if (name == QByteArrayView("QUuid", 6))
            return skip(16);
        if (name == QByteArrayView("QList<int>", 11)) {
            quint32 count = 0;
            return word(count) && qsizetype(count) <= left() / 4 && skip(qsizetype(count) * 4);
        }
        return false;
    }

    // Qt 4's numbers of the GUI types: only those with values of known length, not pictures.
    bool guiType(quint32 type)
    {
        switch (type) {
        case 64: // a font: its family, its size in points and in pixels, hints and flags
            return blob(true) && skip(17);
        case 67: // a colour: its kind, alpha and three components, padding
            return skip(11);
        case 76: { // a key sequence: its keys
            quint32 count = 0;
            return word(count) && qsizetype(count) <= left() / 4 && skip(qsizetype(count) * 4);
        }
        default:
            return false;
        }
    }

    // JSON text (a QByteArray): read by Qt's JSON parser, whose nesting is held to the walk's.
    bool json()
    {
        quint32 n = 0;
        if (!word(n) || n == 0xffffffffu || qsizetype(n) > left())
            return false;
        const QByteArrayView text = m_bytes.sliced(m_pos, n);
        m_pos += n;
        int depth = 0;
        bool inString = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char c = text.at(i);
            if (inString) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '[' || c == '{') {
                if (++depth > kMaxDepth)
                    return false;
            } else if (c == ']' || c == '}') {
                --depth;
            }
        }
        return true;
    }

    bool typed(int type, int depth, bool last)
    {
        switch (type) {
        case QMetaType::UnknownType:
            // Streams as Qt 4 wrote them hold an empty string for an invalid value.
            return m_version >= QDataStream::Qt_5_0 || blob(true);
        case QMetaType::Nullptr:
            return true;
        case QMetaType::Bool:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return skip(1);
        case QMetaType::QChar:
        case QMetaType::Short:
        case QMetaType::UShort:
            return skip(2);
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::QTime:
            return skip(4);
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Double:
        case QMetaType::QPoint:
        case QMetaType::QSize:
            return skip(8);
        case QMetaType::Float:
            // A double since Qt 4.6, at the stream's default precision.
            return skip(m_version < QDataStream::Qt_4_6 ? 4 : 8);
        case QMetaType::QDate:
            return skip(m_version < QDataStream::Qt_5_0 ? 4 : 8);
        case QMetaType::QRect:
        case QMetaType::QLine:
        case QMetaType::QPointF:
        case QMetaType::QSizeF:
            return skip(16);
        case QMetaType::QRectF:
        case QMetaType::QLineF:
            return skip(32);
        case QMetaType::QString:
            return blob(true);
        case QMetaType::QByteArray:
        case QMetaType::QUrl:
            return blob(false);
        case QMetaType::QBitArray: {
            quint32 bits = 0;
            return word(bits) && skip((qsizetype(bits) + 7) / 8);
        }
        case QMetaType::QDateTime:
            return dateTime(last);
        case QMetaType::QStringList:
        case QMetaType::QByteArrayList:
            return items([&](bool) { return blob(type == QMetaType::QStringList); });
        case QMetaType::QVariantList:
            return items([&](bool lastItem) { return variant(depth + 1, last && lastItem); });
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
            return items(
                [&](bool lastItem) { return blob(true) && variant(depth + 1, last && lastItem); });
        case QMetaType::QLocale:
            return blob(true);
        case QMetaType::QUuid:
            return skip(16);
        case QMetaType::QRegularExpression:
            // The pattern and its options.
            return blob(true) && skip(4);
        case QMetaType::QEasingCurve:
            return easingCurve();
        case QMetaType::QJsonObject:
        case QMetaType::QJsonArray:
        case QMetaType::QJsonDocument:
            return json();
        case QMetaType::QJsonValue:
            return jsonValue();
        default:
            return false;
        }
    }

    // The curve's kind, the address of its function and, where it has one, its amplitude,
    // period and overshoot (the points of a spline only in streams of Qt 5.13 on). Qt takes
    // the address as it stands, to call it: the address in the process that wrote it, or any
    // a crafted store gives. Only the kinds of a formula are read, and where they are, the
    // address is made this process's own for that kind (fixAddresses).
    bool easingCurve()
    {
        if (m_version >= QDataStream::Qt_5_13 || left() < 10)
            return false;
        const uchar kind = uchar(m_bytes.at(m_pos));
        if (kind > QEasingCurve::CosineCurve)
            return false;
        m_curves.append({m_pos + 1, kind});
        const char hasConfig = m_bytes.at(m_pos + 9);
        m_pos += 10;
        return hasConfig == 0 || skip(24);
    }

    // A JSON value: its kind, then what that kind holds.
    bool jsonValue()
    {
        if (left() < 1)
            return false;
        const uchar kind = uchar(m_bytes.at(m_pos++));
        switch (kind) {
        case 0x0:  // null
        case 0x80: // undefined
            return true;
        case 0x1:
            return skip(1);
        case 0x2:
            return skip(8);
        case 0x3:
            return blob(true);
        case 0x4:
        case 0x5:
            return json();
        default:
            return false;
        }
    }

    // A date, a time and how to read them; since Qt 5.2 an offset or a time zone after them.
    // A time zone's length depends on its kind: a value may end with one, not go on after it.
    bool dateTime(bool last)
    {
        if (m_version < QDataStream::Qt_5_0)
            return skip(9);
        if (!skip(12) || left() < 1)
            return false;
        const char spec = m_bytes.at(m_pos++);
        if (m_version < QDataStream::Qt_5_2 || spec == Qt::LocalTime || spec == Qt::UTC)
            return true;
        if (spec == Qt::OffsetFromUTC)
            return skip(4);
        if (spec == Qt::TimeZone && last) {
            m_pos = m_bytes.size();
            return true;
        }
        return false;
    }

    QByteArrayView m_bytes;
    QDataStream::Version m_version;
    qsizetype m_pos = 0;
    QList<std::pair<qsizetype, uchar>> m_curves; // where a curve's address is, its kind
};

// The arguments of "@Rect(1 2 3 4)": the texts between the blanks after index open.
QStringList splitArguments(const QString &text, qsizetype open)
{
    QStringList result;
    QString item;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(')')) {
            result.append(item);
        } else if (c == QLatin1Char(' ')) {
            result.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return result;
}

QVariant textValue(const QString &text)
{
    if (text.startsWith(QLatin1Char('@'))) {
        if (text.endsWith(QLatin1Char(')'))) {
            if (text.startsWith(QLatin1String("@ByteArray("))) {
                return QVariant(QStringView(text).sliced(11).chopped(1).toLatin1());
            } else if (text.startsWith(QLatin1String("@String("))) {
                return QVariant(QStringView(text).sliced(8).chopped(1).toString());
            } else if (text.startsWith(QLatin1String("@Variant(")) ||
                       text.startsWith(QLatin1String("@DateTime("))) {
                const bool dateTime = text.at(1) == QLatin1Char('D');
                // Qt's reader streams the closing parenthesis too.
                QByteArray bytes = QStringView(text).sliced(dateTime ? 10 : 9).toLatin1();
                const QDataStream::Version version =
                    dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0;
                VariantWalk walk(QByteArrayView(bytes).chopped(1), version);
                if (!walk.value())
                    return QVariant();
                walk.fixAddresses(bytes);
                QDataStream stream(&bytes, QIODevice::ReadOnly);
                stream.setVersion(version);
                QVariant result;
                stream >> result;
                // A type this process does not know (no GUI module loaded, a list type
                // nobody registered) is no value either.
                if (stream.status() != QDataStream::Ok)
                    return QVariant();
                return result;
            } else if (text.startsWith(QLatin1String("@Rect("))) {
                const QStringList args = splitArguments(text, 5);
                if (args.size() == 4)
                    return QVariant(
                        QRect(args[0].toInt(), args[1].toInt(), args[2].toInt(), args[3].toInt()));
            } else if (text.startsWith(QLatin1String("@Size("))) {
                const QStringList args = splitArguments(text, 5);
                if (args.size() == 2)
                    return QVariant(QSize(args[0].toInt(), args[1].toInt()));
            } else if (text.startsWith(QLatin1String("@Point("))) {
                const QStringList args = splitArguments(text, 6);
                if (args.size() == 2)
                    return QVariant(QPoint(args[0].toInt(), args[1].toInt()));
            } else if (text == QLatin1String("@Invalid()")) {
                return QVariant();
            }
        }
        if (text.startsWith(QLatin1String("@@")))
            return QVariant(text.sliced(1));
    }
    return QVariant(text);
}

// A value's text in the file: quoted when it holds ";", "," or "=" or begins or ends with a
// blank; control characters escaped; UTF-8, except in the "@ByteArray" and "@Variant" forms,
// which are Latin-1 with every byte from 0x7F on escaped.
void escapeString(const QString &text, QByteArray &out)
{
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const bool utf8 = !(text.startsWith(QLatin1String("@ByteArray(")) ||
                        text.startsWith(QLatin1String("@Variant(")) ||
                        text.startsWith(QLatin1String("@DateTime(")));
    const qsizetype start = out.size();
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    // The encoder holds a surrogate (paired or not) until what follows it comes: the unit after
    // one goes through the encoder too; else ASCII is its own UTF-8.
    bool surrogatePending = false;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        if (escapeNextIfDigit && QtMiscUtils::fromHex(c) >= 0) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (c) {
        case '\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1F || (c >= 0x7F && !utf8)) {
                out += "\\x" + QByteArray::number(c, 16);
                escapeNextIfDigit = true;
            } else if (utf8 && (c >= 0x80 || surrogatePending)) {
                out += toUtf8(QStringView(&qc, 1));
                surrogatePending = qc.isSurrogate();
            } else {
                out += char(c);
            }
        }
    }
    if (needsQuotes ||
        (start < out.size() && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

void escapeStringList(const QStringList &texts, QByteArray &out)
{
    // An empty list is told from a list of one empty text.
    if (texts.isEmpty()) {
        out += "@Invalid()";
        return;
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i != 0)
            out += ", ";
        escapeString(texts.at(i), out);
    }
}

void chopTrailingBlanks(QString &text, qsizetype limit)
{
    qsizetype n = text.size() - 1;
    while (n >= limit && (text.at(n) == QLatin1Char(' ') || text.at(n) == QLatin1Char('\t')))
        text.truncate(n--);
}

// Undoes escapeString (and escapeStringList: true, with the items in *list).
bool unescapeStringList(QByteArrayView in, QString &text, QStringList &list)
{
    static const char escapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                      {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                      {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    char16_t escapeValue = 0;
    qsizetype i = 0;
    // One decoder for the whole value: bytes of a character cut by an escape wait for the rest
    // (and what never comes is dropped).
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    char c = 0;
    qsizetype chopLimit = 0;
    enum class State { SkipBlanks, Normal, Hex, Oct, End } state = State::SkipBlanks;

    while (state != State::End) {
        switch (state) {
        case State::SkipBlanks:
            while (i < in.size() && ((c = in.at(i)) == ' ' || c == '\t'))
                ++i;
            state = State::Normal;
            break;
        case State::Normal: {
            chopLimit = text.size();
            state = State::End;
            bool again = false;
            // A backslash at the very end: the text ends as it is, blanks and all.
            bool endNow = false;
            while (i < in.size() && !again && !endNow) {
                switch (in.at(i)) {
                case '\\': {
                    ++i;
                    if (i >= in.size()) {
                        endNow = true;
                        break;
                    }
                    c = in.at(i++);
                    bool named = false;
                    for (const auto &escape : escapes) {
                        if (c == escape[0]) {
                            text += QLatin1Char(escape[1]);
                            named = true;
                            break;
                        }
                    }
                    if (named) {
                        state = State::Normal;
                        again = true;
                        break;
                    }
                    if (c == 'x') {
                        escapeValue = 0;
                        if (i >= in.size()) {
                            endNow = true;
                            break;
                        }
                        if (QtMiscUtils::fromHex(uchar(in.at(i))) >= 0) {
                            state = State::Hex;
                            again = true;
                            break;
                        }
                    } else if (const int o = QtMiscUtils::fromOct(uchar(c)); o >= 0) {
                        escapeValue = char16_t(o);
                        state = State::Oct;
                        again = true;
                        break;
                    } else if (c == '\n' || c == '\r') {
                        // A line continues after a backslash at its end.
                        if (i < in.size()) {
                            const char next = in.at(i);
                            if ((next == '\n' || next == '\r') && next != c)
                                ++i;
                        }
                    }
                    // Any other escaped character is dropped.
                    chopLimit = text.size();
                    break;
                }
                case '"':
                    ++i;
                    quoted = true;
                    inQuotes = !inQuotes;
                    if (!inQuotes) {
                        state = State::SkipBlanks;
                        again = true;
                    }
                    break;
                case ',':
                    if (!inQuotes) {
                        if (!quoted)
                            chopTrailingBlanks(text, chopLimit);
                        if (!isList) {
                            isList = true;
                            list.clear();
                        }
                        list.append(text);
                        text.clear();
                        quoted = false;
                        ++i;
                        state = State::SkipBlanks;
                        again = true;
                        break;
                    }
                    Q_FALLTHROUGH();
                default: {
                    qsizetype j = i + 1;
                    while (j < in.size()) {
                        c = in.at(j);
                        if (c == '\\' || c == '"' || c == ',')
                            break;
                        ++j;
                    }
                    text += fromUtf8(in.sliced(i, j - i));
                    i = j;
                }
                }
            }
            if (!again && !endNow && !quoted)
                chopTrailingBlanks(text, chopLimit);
            break;
        }
        case State::Hex:
        case State::Oct: {
            const bool hex = state == State::Hex;
            const int digit = i < in.size() ? (hex ? QtMiscUtils::fromHex(uchar(in.at(i)))
                                                   : QtMiscUtils::fromOct(uchar(in.at(i))))
                                            : -1;
            if (digit >= 0) {
                escapeValue = char16_t((escapeValue << (hex ? 4 : 3)) + digit);
                ++i;
                break;
            }
            text += QChar(escapeValue);
            state = i < in.size() ? State::Normal : State::End;
            break;
        }
        case State::End:
            break;
        }
    }
    if (isList)
        list.append(text);
    return isList;
}

QVariant listValue(const QStringList &texts)
{
    QStringList strings = texts;
    for (qsizetype i = 0; i < strings.size(); ++i) {
        const QString &s = strings.at(i);
        if (s.startsWith(QLatin1Char('@'))) {
            if (s.size() < 2 || s.at(1) != QLatin1Char('@')) {
                QVariantList values;
                values.reserve(texts.size());
                for (const QString &t : texts)
                    values.append(textValue(t));
                return values;
            }
            strings[i].remove(0, 1);
        }
    }
    return strings;
}

enum CharTraits { Space = 0x1, Special = 0x2 };

int traits(char c)
{
    switch (c) {
    case '\t':
    case ' ':
        return Space;
    case '\n':
    case '\r':
        return Space | Special;
    case '"':
    case ';':
    case '=':
    case '\\':
        return Special;
    default:
        return 0;
    }
}

// The next line at pos: where it starts, how long it is and where its first "=" outside
// quotes is (-1 for none). Comment lines (";" first) are passed over, and a backslash at the
// end of a line joins the next one to it.
bool readLine(QByteArrayView data, qsizetype &pos, qsizetype &lineStart, qsizetype &lineLen,
              qsizetype &equalsPos)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    equalsPos = -1;
    lineStart = pos;
    while (lineStart < size && (traits(data.at(lineStart)) & Space))
        ++lineStart;
    qsizetype i = lineStart;
    bool done = false;
    while (i < size && !done) {
        char c = data.at(i);
        while (!(traits(c) & Special)) {
            if (++i == size) {
                done = true;
                break;
            }
            c = data.at(i);
        }
        if (done)
            break;
        ++i;
        if (c == '=') {
            if (!inQuotes && equalsPos == -1)
                equalsPos = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                --i;
                done = true;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char escaped = data.at(i++);
                if (i < size) {
                    const char next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == lineStart + 1) {
                while (i < size && (c = data.at(i)) != '\n' && c != '\r')
                    ++i;
                while (i < size && (traits(data.at(i)) & Space))
                    ++i;
                lineStart = i;
            } else if (!inQuotes) {
                --i;
                done = true;
            }
        }
    }
    pos = i;
    lineLen = i - lineStart;
    return lineLen > 0;
}

// What encode writes after a key's "=".
QByteArray valueBytes(const QVariant &value)
{
    QByteArray out;
    const int type = value.metaType().id();
    // A list of one item is written as that item's value would be.
    if (type == QMetaType::QStringList ||
        (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        QStringList texts;
        for (const QVariant &item : value.toList())
            texts.append(valueText(item));
        escapeStringList(texts, out);
    } else {
        escapeString(valueText(value), out);
    }
    return out;
}

QByteArray fingerprint(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

// A value as it stood in the file where encode would write it otherwise, and a fingerprint of
// what encode writes for the value read from it: while the value stays that, the text stays.
struct RawValue
{
    QByteArray text;
    QByteArray written;
};
using RawValues = QHash<QString, RawValue>;

// What a reading found besides the settings.
// Whether key is one of own (where an item ending in "/" or "." stands for all that begin with
// it).
bool isOwnKey(const QString &key, const QStringList &own)
{
    for (const QString &k : own) {
        if (k.endsWith(QLatin1Char('/')) || k.endsWith(QLatin1Char('.')) ? key.startsWith(k)
                                                                         : key == k)
            return true;
    }
    return false;
}

// In a store of more keys than this, only the program's own are read; the others are kept as
// text, as they stood, and written back so. Qt holds a store's keys in maps it copies and
// fills again at each write: hundreds of thousands of them cost seconds and hundreds of
// megabytes at every start, for keys no part of the program asks for.
constexpr qsizetype kManyKeys = 10000;

// The lines of the keys kept as text, by section ("" for "[General]"), each ending in "\n".
using HiddenLines = QMap<QString, QByteArray>;

struct Reading
{
    // Set where the store has many keys: the program's own, the only ones read.
    const QStringList *own = nullptr;
    HiddenLines hidden;
    RawValues raw;
    QList<std::pair<QString, qsizetype>> dropped; // keys with values too long, their lengths
    int unread = 0;                               // lines that are no setting
    qsizetype firstUnread = -1;                   // where the first of them starts
};

// A value read from a short text, and the fingerprint of what encode writes for it where
// that is not the text.
struct SharedValue
{
    QVariant value;
    QByteArray written;
};
constexpr qsizetype kSharedTextSize = 32;
constexpr qsizetype kSharedTexts = 4096;

void readSection(const QString &section, QByteArrayView data, QSettings::SettingsMap &map,
                 Reading *reading, QHash<QByteArray, SharedValue> &shared)
{
    qsizetype pos = 0;
    qsizetype lineStart = 0;
    qsizetype lineLen = 0;
    qsizetype equalsPos = -1;
    while (readLine(data, pos, lineStart, lineLen, equalsPos)) {
        if (equalsPos == -1)
            continue; // a line that says nothing (the first reading counted it)
        const QByteArrayView line = data.sliced(lineStart, lineLen);
        equalsPos -= lineStart;
        QString key = section;
        unescapeKey(line.first(equalsPos).trimmed(), key);
        const QByteArrayView raw = line.sliced(equalsPos + 1);
        if (reading && reading->own && raw.size() <= OsSettingsFormat::kMaxValueSize &&
            !isOwnKey(key, *reading->own)) {
            QByteArray &lines = reading->hidden[section.isEmpty() ? section : section.chopped(1)];
            lines += line;
            lines += '\n';
            continue;
        }
        if (raw.size() > OsSettingsFormat::kMaxValueSize) {
            // Far longer than any setting: this run did not set it, and the next write leaves
            // it out, so that the store stays below what the program reads.
            map.remove(key);
            if (reading) {
                reading->raw.remove(key);
                reading->dropped.append({key, raw.size()});
            }
            continue;
        }
        // Short texts come again and again ("true", "1"): read once, their values shared.
        const bool shortText = raw.size() <= kSharedTextSize;
        auto known = shortText ? shared.constFind(QByteArray::fromRawData(raw.data(), raw.size()))
                               : shared.cend();
        if (known == shared.cend()) {
            QString text;
            QStringList list;
            const bool isList = unescapeStringList(raw, text, list);
            SharedValue read;
            read.value = isList ? listValue(list) : textValue(text);
            if (reading) {
                const QByteArray written = valueBytes(read.value);
                if (written != raw)
                    read.written = fingerprint(written);
            }
            if (shortText && shared.size() < kSharedTexts)
                shared.insert(raw.toByteArray(), read);
            // Keys come mostly in order: each goes in at the end.
            map.insert(map.cend(), key, read.value);
            if (reading) {
                if (!read.written.isEmpty())
                    reading->raw.insert(key, {raw.toByteArray(), read.written});
                else
                    reading->raw.remove(key);
            }
            continue;
        }
        map.insert(map.cend(), key, known->value);
        if (reading) {
            if (!known->written.isEmpty())
                reading->raw.insert(key, {raw.toByteArray(), known->written});
            else
                reading->raw.remove(key);
        }
    }
}

QSettings::SettingsMap decodeText(QByteArrayView text, Reading *reading)
{
    if (text.startsWith("\xef\xbb\xbf"))
        text = text.sliced(3);
    // Each section's lines, those of a section named twice joined, read in the order of the
    // section names (a key named in two ways keeps what the later section says).
    QMap<QString, QByteArray> sections;
    QString section;
    qsizetype sectionStart = 0;
    qsizetype pos = 0;
    qsizetype lineStart = 0;
    qsizetype lineLen = 0;
    qsizetype equalsPos = -1;
    const auto flush = [&](qsizetype end) {
        QByteArray &lines = sections[section];
        if (!lines.isEmpty())
            lines += '\n';
        lines += text.sliced(sectionStart, end - sectionStart);
    };
    const auto unread = [&](qsizetype at) {
        if (reading && reading->unread++ == 0)
            reading->firstUnread = at;
    };
    while (readLine(text, pos, lineStart, lineLen, equalsPos)) {
        const QByteArrayView line = text.sliced(lineStart, lineLen);
        if (!line.startsWith('[')) {
            if (equalsPos == -1)
                unread(lineStart);
            continue;
        }
        flush(lineStart);
        qsizetype close = line.indexOf(']');
        if (close < 0) {
            unread(lineStart);
            close = lineLen;
        }
        const QByteArrayView name = line.first(close).sliced(1).trimmed();
        section.clear();
        if (name.compare("general", Qt::CaseInsensitive) != 0) {
            if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.sliced(1));
            else
                unescapeKey(name, section);
            section += QLatin1Char('/');
        }
        sectionStart = pos;
    }
    flush(lineStart);

    QSettings::SettingsMap map;
    QHash<QByteArray, SharedValue> shared;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it)
        readSection(it.key(), it.value(), map, reading, shared);
    return map;
}

// The lines of hidden, less those of a key that map has (set again in this run). A key of
// the program's own is never among them, so only sections where map has another are looked at.
void appendHidden(const QString &section, const QByteArray &lines,
                  const QList<QSettings::SettingsMap::const_iterator> &entries,
                  const QSettings::SettingsMap &map, const QStringList &own, QByteArray &out)
{
    bool shadowed = false;
    for (const auto &it : entries) {
        if (!isOwnKey(it.key(), own)) {
            shadowed = true;
            break;
        }
    }
    if (!shadowed) {
        out += lines;
        return;
    }
    const QString prefix = section.isEmpty() ? section : section + u'/';
    qsizetype pos = 0;
    qsizetype lineStart = 0;
    qsizetype lineLen = 0;
    qsizetype equalsPos = -1;
    while (readLine(lines, pos, lineStart, lineLen, equalsPos)) {
        if (equalsPos < 0)
            continue;
        const QByteArrayView line = QByteArrayView(lines).sliced(lineStart, lineLen);
        QString key = prefix;
        unescapeKey(line.first(equalsPos - lineStart).trimmed(), key);
        if (!map.contains(key)) {
            out += line;
            out += '\n';
        }
    }
}

QByteArray encodeText(const QSettings::SettingsMap &map, const RawValues *raw,
                      const HiddenLines *hidden = nullptr, const QStringList &own = {})
{
    // Sections by name, each with its keys by name: a key's section is what comes before its
    // first "/", the keys without one are "[General]". The map has the keys of a section in
    // the order of what follows the "/" already; they are only gathered (a store may hold
    // hundreds of thousands).
    using Entry = QSettings::SettingsMap::const_iterator;
    QMap<QString, QList<Entry>> sections;
    QList<Entry> *current = nullptr;
    QString currentName;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString &key = it.key();
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        const QStringView name = slash < 0 ? QStringView() : QStringView(key).first(slash);
        if (!current || name != currentName) {
            currentName = name.toString();
            current = &sections[currentName];
        }
        current->append(it);
    }
    // What the program cleared is gone, the keys it never read with it.
    if (map.isEmpty())
        hidden = nullptr;
    if (hidden) {
        for (auto it = hidden->cbegin(); it != hidden->cend(); ++it)
            sections[it.key()];
    }
    QByteArray out;
    out.reserve(map.size() * 16);
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        QByteArray head;
        escapeKey(section.key(), head);
        if (head.isEmpty())
            head = "[General]";
        else if (head.compare("general", Qt::CaseInsensitive) == 0)
            head = "[%General]";
        else
            head = '[' + head + ']';
        if (section != sections.cbegin())
            out += '\n';
        out += head + '\n';
        const qsizetype skip = section.key().isEmpty() ? 0 : section.key().size() + 1;
        for (const Entry &it : section.value()) {
            escapeKey(it.key().sliced(skip), out);
            out += '=';
            const QByteArray written = valueBytes(it.value());
            const RawValue *stood = nullptr;
            if (raw && !raw->isEmpty()) {
                const auto found = raw->constFind(it.key());
                if (found != raw->cend())
                    stood = &found.value();
            }
            out += stood && stood->written == fingerprint(written) ? stood->text : written;
            out += '\n';
        }
        if (hidden) {
            const auto lines = hidden->constFind(section.key());
            if (lines != hidden->cend())
                appendHidden(section.key(), *lines, section.value(), map, own, out);
        }
    }
    return out;
}

void logFailure(const QString &file, const QString &why)
{
    qWarning().noquote()
        << QStringLiteral("[FAIL] can't write settings store: %1 (%2)").arg(file, why);
}

// Why nothing can be written beside path: a new file made there and a page written into it,
// as the lock file and the new store would be.
QString writeTrouble(const QString &path)
{
    OsSaveFile probe(path);
    const bool written = probe.open() && probe.write(QByteArray(4096, '\n'));
    const QString why = probe.errorString();
    probe.cancel();
    if (!written && !why.isEmpty())
        return why;
    return QStringLiteral("its lock file cannot be made");
}

// --- what the program owes its stores -------------------------------------------------------

// One file of the settings: what its last reading kept as it stood, and what the program
// could not write to it yet.
struct Store
{
    HiddenLines hidden;
    RawValues raw;
    QSet<QString> droppedSaid;
    bool unreadSaid = false;
    // The whole content the program wants in the file, while a write of it failed.
    bool owed = false;
    QSettings::SettingsMap owedMap;
    quint64 owedSerial = 0;
    bool failureSaid = false;
    // Holds Qt's cache of the file, with its unwritten changes, while a write is owed.
    QSettings *pin = nullptr;
};

QMutex g_storesMutex;
QHash<QString, Store> g_stores;
QStringList g_ownKeys;

// What the last write function call on this thread saw.
struct WriteCall
{
    bool reached = false;
    bool written = false;
    QString path;
    QSettings::SettingsMap map;
};
thread_local WriteCall t_write;

// Marks the content of path owed; true when the failure is to be said (the first since the
// last write that succeeded).
bool markOwedLocked(const QString &path, const QSettings::SettingsMap &map)
{
    Store &store = g_stores[path];
    store.owed = true;
    store.owedMap = map;
    ++store.owedSerial;
    const bool say = !store.failureSaid;
    store.failureSaid = true;
    return say;
}

void scheduleRetry();

void sayFailure(bool say, const QString &path, const QString &why)
{
    if (say)
        logFailure(path, why);
    scheduleRetry();
}

QSettings *takeSpentPinLocked(const QString &path)
{
    const auto it = g_stores.find(path);
    if (it == g_stores.end() || it->owed)
        return nullptr;
    return std::exchange(it->pin, nullptr);
}

void dropPin(QSettings *pin)
{
    if (!pin)
        return;
    if (pin->thread() == QThread::currentThread())
        delete pin;
    else
        pin->deleteLater();
}

// Keeps Qt's cache of path, and its changes, while a write of it is owed.
void pinOwed(const QString &path)
{
    {
        QMutexLocker lock(&g_storesMutex);
        const Store &store = g_stores[path];
        if (!store.owed || store.pin)
            return;
    }
    // Made outside the lock: it reads (and tries to write) the file at once.
    auto *pin = new QSettings(path, OsSettingsFormat::format());
    if (QCoreApplication *app = QCoreApplication::instance(); app && pin->thread() != app->thread())
        pin->moveToThread(app->thread());
    QMutexLocker lock(&g_storesMutex);
    Store &store = g_stores[path];
    if (store.owed && !store.pin) {
        store.pin = pin;
        return;
    }
    lock.unlock();
    dropPin(pin);
}

// Writes what is owed to path; true when nothing is owed there after.
bool writeOwed(const QString &path)
{
    QByteArray text;
    quint64 serial = 0;
    {
        QMutexLocker lock(&g_storesMutex);
        const auto it = g_stores.constFind(path);
        if (it == g_stores.cend() || !it->owed)
            return true;
        text = encodeText(it->owedMap, &it->raw, &it->hidden, g_ownKeys);
        serial = it->owedSerial;
    }
    QString why;
    bool written = false;
    if (text.size() >= OsSettingsFormat::kMaxStoreSize) {
        why = QStringLiteral("%1 bytes, more than the program reads").arg(text.size());
    } else {
        // Qt's lock on the store, which its own writes take.
        QLockFile lock(path + QStringLiteral(".lock"));
        if (!lock.lock())
            why = writeTrouble(path);
        else
            written = OsSaveFile::write(path, text, &why);
    }
    QSettings *spent = nullptr;
    {
        QMutexLocker lock(&g_storesMutex);
        Store &store = g_stores[path];
        if (written && store.owedSerial == serial) {
            store.owed = false;
            store.owedMap.clear();
            store.failureSaid = false;
            spent = takeSpentPinLocked(path);
        }
        written = !store.owed;
    }
    dropPin(spent);
    return written;
}

bool isOwed(const QString &path)
{
    QMutexLocker lock(&g_storesMutex);
    const auto it = g_stores.constFind(path);
    return it != g_stores.cend() && it->owed;
}

// Every key of path and its value, as Qt holds them now.
QSettings::SettingsMap contentOf(const QString &path, QSettings::Format format)
{
    QSettings view(path, format);
    QSettings::SettingsMap map;
    const QStringList keys = view.allKeys();
    for (const QString &key : keys)
        map.insert(key, view.value(key));
    return map;
}

QStringList owedPaths()
{
    QMutexLocker lock(&g_storesMutex);
    QStringList paths;
    for (auto it = g_stores.cbegin(); it != g_stores.cend(); ++it) {
        if (it->owed)
            paths.append(it.key());
    }
    return paths;
}

// Tries the owed writes again every kRetryDelayMs while one is owed, on the clock of the
// program (a manual one in tests moves the retry along), and at the end of the event loop.
// Lives on the application's thread.
class RetryTimer : public QObject
{
public:
    explicit RetryTimer(QCoreApplication *app) : QObject(app)
    {
        connect(app, &QCoreApplication::aboutToQuit, this, [] { OsSettingsFormat::flush(); });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &RetryTimer::check);
        Os::addTimeListener(this, [this] {
            QMetaObject::invokeMethod(this, &RetryTimer::check, Qt::QueuedConnection);
        });
    }
    ~RetryTimer() override { Os::removeTimeListener(this); }

    static RetryTimer *instance()
    {
        static QPointer<RetryTimer> timer;
        if (!timer)
            timer = new RetryTimer(QCoreApplication::instance());
        return timer;
    }

    void arm()
    {
        if (m_due >= 0)
            return;
        m_due = Os::clock().monotonicMs() + OsSettingsFormat::kRetryDelayMs;
        wait();
    }

private:
    void wait()
    {
        // A manual clock says when it moves.
        if (!Os::clock().isManual())
            m_timer.start(int(qMax<qint64>(0, m_due - Os::clock().monotonicMs())));
    }

    void check()
    {
        if (m_due < 0)
            return;
        if (Os::clock().monotonicMs() < m_due) {
            wait();
            return;
        }
        m_due = -1;
        for (const QString &path : owedPaths())
            writeOwed(path);
        if (OsSettingsFormat::isWriteOwed())
            arm();
    }

    QTimer m_timer;
    qint64 m_due = -1;
};

void scheduleRetry()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app, [] { RetryTimer::instance()->arm(); }, Qt::QueuedConnection);
}

} // namespace

QByteArray OsSettingsFormat::encode(const QSettings::SettingsMap &map)
{
    return encodeText(map, nullptr);
}

QSettings::SettingsMap OsSettingsFormat::decode(QByteArrayView text)
{
    return decodeText(text, nullptr);
}

QSettings::SettingsMap OsSettingsFormat::decodeKeys(QByteArrayView text, const QStringList &keys)
{
    if (text.startsWith("\xef\xbb\xbf"))
        text = text.sliced(3);
    const auto wanted = [&keys](const QString &key) { return isOwnKey(key, keys); };
    QSettings::SettingsMap map;
    qsizetype kept = 0;
    QString section;
    qsizetype pos = 0;
    qsizetype lineStart = 0;
    qsizetype lineLen = 0;
    qsizetype equalsPos = -1;
    while (readLine(text, pos, lineStart, lineLen, equalsPos)) {
        const QByteArrayView line = text.sliced(lineStart, lineLen);
        if (line.startsWith('[')) {
            qsizetype close = line.indexOf(']');
            if (close < 0)
                close = lineLen;
            const QByteArrayView name = line.first(close).sliced(1).trimmed();
            section.clear();
            if (name.size() > 256)
                section = QStringLiteral("\n"); // no key of the program's
            else if (name.compare("general", Qt::CaseInsensitive) != 0) {
                if (name.compare("%general", Qt::CaseInsensitive) == 0)
                    section = QString::fromLatin1(name.sliced(1));
                else
                    unescapeKey(name, section);
                section += QLatin1Char('/');
            }
            continue;
        }
        if (equalsPos == -1)
            continue;
        equalsPos -= lineStart;
        const QByteArrayView rawKey = line.first(equalsPos).trimmed();
        const QByteArrayView raw = line.sliced(equalsPos + 1);
        if (rawKey.size() > 256 || raw.size() > kMaxValueSize || kept + raw.size() > kMaxStoreSize)
            continue;
        QString key = section;
        unescapeKey(rawKey, key);
        if (!wanted(key))
            continue;
        QString value;
        QStringList list;
        const bool isList = unescapeStringList(raw, value, list);
        map.insert(key, isList ? listValue(list) : textValue(value));
        kept += raw.size();
    }
    return map;
}

bool OsSettingsFormat::read(QIODevice &device, QSettings::SettingsMap &map)
{
    const auto *file = qobject_cast<QFileDevice *>(&device);
    const QString path = file ? file->fileName() : QString();
    {
        QMutexLocker lock(&g_storesMutex);
        const auto it = g_stores.constFind(path);
        if (it != g_stores.cend() && it->owed) {
            // The file is behind: what the program wants in it is what it reads.
            map = it->owedMap;
            return true;
        }
    }
    const QByteArray text = device.readAll();
    Reading reading;
    QStringList own;
    {
        QMutexLocker lock(&g_storesMutex);
        own = g_ownKeys;
    }
    if (!own.isEmpty() && std::count(text.cbegin(), text.cend(), '\n') > kManyKeys)
        reading.own = &own;
    map = decodeText(text, &reading);

    QStringList lines;
    {
        QMutexLocker lock(&g_storesMutex);
        Store &store = g_stores[path];
        store.raw = std::move(reading.raw);
        store.hidden = std::move(reading.hidden);
        for (const auto &[key, size] : std::as_const(reading.dropped)) {
            if (!store.droppedSaid.contains(key)) {
                store.droppedSaid.insert(key);
                lines.append(QStringLiteral("[FAIL] settings store value dropped: %1 in %2 (%3 "
                                            "bytes, more than a setting may have)")
                                 .arg(key, path)
                                 .arg(size));
            }
        }
        if (reading.unread > 0 && !store.unreadSaid) {
            store.unreadSaid = true;
            const qsizetype line =
                std::count(text.cbegin(), text.cbegin() + reading.firstUnread, '\n') + 1;
            lines.append(QStringLiteral("[FAIL] settings store lines not read: %1 (%2 lines, the "
                                        "first line %3); every other setting is kept")
                             .arg(path)
                             .arg(reading.unread)
                             .arg(line));
        }
    }
    for (const QString &line : std::as_const(lines))
        qWarning().noquote() << line;
    // A store with lines it cannot read still reads: a failed reading would leave the next
    // write nothing but this run's changes.
    return true;
}

bool OsSettingsFormat::write(QIODevice &device, const QSettings::SettingsMap &map)
{
    auto *file = qobject_cast<QFileDevice *>(&device);
    const QString path = file ? file->fileName() : QString();
    QByteArray text;
    {
        QMutexLocker lock(&g_storesMutex);
        const auto it = g_stores.constFind(path);
        if (it != g_stores.cend())
            text = encodeText(map, &it->raw, &it->hidden, g_ownKeys);
        else
            text = encodeText(map, nullptr);
    }
    t_write = {true, false, path, map};
    QString why;
    if (text.size() >= kMaxStoreSize) {
        why = QStringLiteral("%1 bytes, more than the program reads").arg(text.size());
    } else {
        // A write that took part of the text is followed by one that says why it took no more.
        qsizetype done = 0;
        while (done < text.size()) {
            const qint64 n = device.write(text.constData() + done, text.size() - done);
            if (n <= 0)
                break;
            done += n;
        }
        // What the file holds back is written by the flush: only then is a full disk known.
        if (done == text.size() && (!file || file->flush())) {
            t_write.written = true;
            // The pin, if any, goes after Qt's write (sync below), never inside it.
            QMutexLocker lock(&g_storesMutex);
            Store &store = g_stores[path];
            store.owed = false;
            store.owedMap.clear();
            store.failureSaid = false;
            if (map.isEmpty())
                store.hidden.clear();
            return true;
        }
        why = device.errorString();
        if (file && file->error() == QFileDevice::NoError)
            why = writeTrouble(path);
    }
    bool say = false;
    {
        QMutexLocker lock(&g_storesMutex);
        say = markOwedLocked(path, map);
    }
    sayFailure(say, path, why);
    return false;
}

bool OsSettingsFormat::sync(QSettings &settings)
{
    const QString path = settings.fileName();
    t_write = {};
    OsSaveFile::removeQSaveFileLeftovers(path);
    settings.sync();
    // A QSettings keeps the first error it met: a store that failed once answers through a
    // new one, which shares Qt's cache of the file and so its changes.
    std::optional<QSettings> fresh;
    if (settings.status() != QSettings::NoError && !t_write.reached) {
        fresh.emplace(path, settings.format());
        fresh->sync();
    }
    bool ok = (fresh ? fresh->status() : settings.status()) == QSettings::NoError ||
              (t_write.reached && t_write.written);
    const WriteCall call = std::exchange(t_write, {});
    if (ok && !call.reached && isOwed(path)) {
        // Nothing new for Qt to write, but the file is behind: what Qt holds now (what is
        // owed, read back from memory, and what changed since) goes now.
        {
            const QSettings::SettingsMap map = contentOf(path, settings.format());
            QMutexLocker lock(&g_storesMutex);
            Store &store = g_stores[path];
            store.owedMap = map;
            ++store.owedSerial;
        }
        ok = writeOwed(path);
    } else if (!ok && (!call.reached || call.written)) {
        // Refused before the text was written (the file, its folder or the lock file beside
        // it), or after it (the rename): what the program wants there is what Qt holds.
        const QSettings::SettingsMap map =
            call.reached ? call.map : contentOf(path, settings.format());
        bool say = false;
        {
            QMutexLocker lock(&g_storesMutex);
            say = markOwedLocked(path, map);
        }
        sayFailure(say, path, writeTrouble(path));
    }
    if (ok) {
        QSettings *spent = nullptr;
        {
            QMutexLocker lock(&g_storesMutex);
            spent = takeSpentPinLocked(path);
        }
        dropPin(spent);
    } else {
        pinOwed(path);
    }
    return ok;
}

bool OsSettingsFormat::flush()
{
    for (const QString &path : owedPaths())
        writeOwed(path);
    return !isWriteOwed();
}

bool OsSettingsFormat::isWriteOwed()
{
    QMutexLocker lock(&g_storesMutex);
    for (const Store &store : std::as_const(g_stores)) {
        if (store.owed)
            return true;
    }
    return false;
}

void OsSettingsFormat::setOwnKeys(const QStringList &keys)
{
    QMutexLocker lock(&g_storesMutex);
    g_ownKeys = keys;
}

void OsSettingsFormat::keepOpen(const QString &path)
{
    // Goes with the application object (or never, without one).
    new QSettings(path, format(), QCoreApplication::instance());
}

QSettings::Format OsSettingsFormat::format()
{
    static const QSettings::Format registered = QSettings::registerFormat(
        QStringLiteral("conf"), &OsSettingsFormat::read, &OsSettingsFormat::write);
    return registered;
}

void OsSettingsFormat::install()
{
    QSettings::setDefaultFormat(format());
}
