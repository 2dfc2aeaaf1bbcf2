/*
 * Helpers for files, JSON values, URLs, colours, durations and names; they keep no state between
 * calls except the seed and counter behind short unique names. Failure comes back as a value, such
 * as false, an empty result or the caller's default. JSON text enters through parseJsonText() and
 * leaves through toJson(), and both go beyond QJsonDocument in handling a bare scalar at the top
 * level. readJson() joins readData() to that parser, and saveData() calls makePath() for the
 * folder before it writes.
 */
#include "xs.h"

#include "xplatform.h"

#include <os.h>
#include <osclock.h>
#include <osfileops.h>
#include <ossavefile.h>
#include <ossleeper.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QQmlEngine>
#include <QRandomGenerator>
#include <QtDebug>
#include <QThread>
#include <QUuid>

#include <cmath>
#include <limits>

namespace {

bool nameStartsWithDot(const QString &path)
{
    return QFileInfo(path).fileName().startsWith(QLatin1Char('.'));
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// The text between matching quotes with its escapes resolved.
QString unquote(QStringView text)
{
    const qsizetype n = text.size();
    // Too short a text or unmatched quotes give a null string. The caller has checked that the
    // first character is a quote.
    if (n < 2 || text.at(n - 1) != text.at(0))
        return {};
    QString out;
    out.reserve(n - 2);
    const qsizetype end = n - 1; // index of the closing quote
    for (qsizetype i = 1; i < end; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\')) {
            out.append(c);
            continue;
        }
        if (i + 1 >= end)
            break; // a backslash right before the closing quote ends the string
        const QChar e = text.at(++i);
        switch (e.unicode()) {
        case 'b':
            out.append(QChar(0x08));
            break;
        case 'f':
            out.append(QChar(0x0c));
            break;
        case 'n':
            out.append(QChar(0x0a));
            break;
        case 'r':
            out.append(QChar(0x0d));
            break;
        case 't':
            out.append(QChar(0x09));
            break;
        case 'u': {
            bool valid = i + 4 < end;
            for (qsizetype k = 1; valid && k <= 4; ++k)
                valid = isHexDigit(text.at(i + k));
            if (valid) {
                // One UTF-16 unit per escape; two in a row form a surrogate pair by themselves.
                out.append(QChar(char16_t(text.mid(i + 1, 4).toUShort(nullptr, 16))));
                i += 4;
            } else {
                out.append(QLatin1String("\\u"));
            }
            break;
        }
        default:
            // Covers the backslash, both quotes and the slash; an unknown escape gives its own
            // letter.
            out.append(e);
        }
    }
    return out;
}

QByteArray quote(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    out.append(QLatin1Char('"'));
    for (const QChar c : s) {
        switch (c.unicode()) {
        case 0x08:
            out.append(QLatin1String("\\b"));
            break;
        case 0x09:
            out.append(QLatin1String("\\t"));
            break;
        case 0x0a:
            out.append(QLatin1String("\\n"));
            break;
        case 0x0c:
            out.append(QLatin1String("\\f"));
            break;
        case 0x0d:
            out.append(QLatin1String("\\r"));
            break;
        case '\\':
            out.append(QLatin1String("\\\\"));
            break;
        case '"':
            out.append(QLatin1String("\\\""));
            break;
        default:
            if (c.unicode() < 0x20)
                out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
            else
                out.append(c);
        }
    }
    out.append(QLatin1Char('"'));
    return out.toUtf8();
}

QJsonValue parseJsonText(const QByteArray &utf8)
{
    if (utf8.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    // The whole text must match one of these words, without spaces around it; QJsonDocument takes
    // only an array or object at the top level.
    if (utf8 == "undefined")
        return QJsonValue(QJsonValue::Undefined);
    if (utf8 == "null")
        return QJsonValue(QJsonValue::Null);
    if (utf8 == "true")
        return true;
    if (utf8 == "false")
        return false;
    const char first = utf8.at(0);
    if (first == '+' || first == '-' || (first >= '0' && first <= '9')) {
        bool ok = false;
        const double d = utf8.toDouble(&ok);
        // Text that only starts like a number, such as 12ab, goes on to QJsonDocument and ends as
        // Undefined with a warning.
        if (ok)
            return d;
    }
    // Single quotes are accepted here, though JSON has none.
    if (first == '\'' || first == '"')
        return unquote(QString::fromUtf8(utf8));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning().noquote().nospace()
            << "[FAIL] json value parse error: " << error.errorString() << '\n'
            << utf8;
        return QJsonValue(QJsonValue::Undefined);
    }
    if (doc.isArray())
        return doc.array();
    if (doc.isObject())
        return doc.object();
    return QJsonValue(QJsonValue::Undefined);
}

QString twoDigits(qint64 v)
{
    // Pads but never cuts: 5 gives 05, and 123 stays 123, as hours may need.
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

namespace XS {

bool makePath(const QString &path)
{
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (QDir().mkpath(path)) {
            // cleanPath() drops a closing slash, after which fileName() would be empty: "a/.b/"
            // must give ".b".
            if (QFileInfo(QDir::cleanPath(path)).fileName().startsWith(QLatin1Char('.')))
                XPlatform::setFileHidden(path, true);
            return true;
        }
        // Blocks the calling thread, for about 1.5 seconds in all when the three attempts fail.
        Os::sleeper().sleepMs(500);
    }
    qWarning() << "[FAIL] can't make path:" << path;
    return false;
}

bool saveData(const QString &path, const QByteArray &data)
{
    makePath(QFileInfo(path).absolutePath());
    // In place only where no new file may be made beside it: a write that fails half-way
    // would leave neither the old nor the new.
    OsSaveFile file(path);
    file.setDirectWriteFallback(true);
    // commit() is reached only when opening and writing have succeeded.
    if (file.open() && file.write(data) && file.commit()) {
        if (nameStartsWithDot(path))
            XPlatform::setFileHidden(path, true);
        return true;
    }
    qWarning() << "[FAIL] can't write to file:" << path << "error:" << file.errorString();
    return false;
}

QByteArray readData(const QString &path, qint64 maxBytes)
{
    if (path.startsWith(QLatin1Char(':'))) {
        // Built into the program.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }
    return Os::fileOps().readRegularFile(path, maxBytes).data;
}

QJsonValue readJson(const QString &path)
{
    const QByteArray data = readData(path);
    // No data reads as Null, while text that cannot be parsed gives Undefined, so callers can tell
    // the two apart.
    if (data.isEmpty())
        return QJsonValue(QJsonValue::Null);
    return parseJson(data);
}

QString renamePath(const QString &from, const QString &to)
{
    if (from == to)
        return to;
    OsFileOps &ops = Os::fileOps();
    // Goes for another name at once when the target exists and cannot be removed; otherwise to is
    // tried first and another name after a failure.
    bool alternative = QFileInfo::exists(to) && !ops.removeFile(to);

    // "<to without extension>-<ms mod 10000><attempt><extension>"
    const QFileInfo info(to);
    const QString fileName = info.fileName();
    // Searched in the file name only, so a dot in a folder name does not count. With to =
    // "/a.b/c.txt", 4321 from the clock and attempt 2 the name is "/a.b/c-43212.txt".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? fileName.mid(dot) : QString();
    const QString stem = to.left(to.size() - extension.size());

    for (int attempt = 1; attempt <= 4; ++attempt) {
        const QString name = alternative ? QStringLiteral("%1-%2%3%4")
                                               .arg(stem)
                                               .arg(Os::clock().wallMs() % 10000)
                                               .arg(attempt)
                                               .arg(extension)
                                         : to;
        // The caller must go on with the returned name, which may differ from to.
        if (ops.renameFile(from, name))
            return name;
        alternative = true;
    }
    qWarning() << "[FAIL] can't rename file" << from << "->" << to;
    return {};
}

QByteArray fileHash(const QString &path, const std::atomic<bool> *cancel,
                    const std::function<void(double)> &progress)
{
    QFile file(path);
    // cancel is required: without a flag nothing is hashed.
    if (!cancel || !Os::fileOps().openFile(file, QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    QCryptographicHash hash(QCryptographicHash::Md5);
    constexpr qint64 chunk = 8192;
    QByteArray buffer(chunk, Qt::Uninitialized);
    qint64 done = 0;
    qint64 lastReportAt = Os::clock().monotonicMs();
    int chunksSinceReport = 0;
    double lastReported = -1.0;

    if (cancel->load())
        return {};
    // The size is the one seen at the start; bytes added to the file later are left out.
    while (done < size) {
        if (cancel->load())
            return {};
        const qint64 want = qMin(chunk, size - done);
        const qint64 got = file.read(buffer.data(), want);
        if (got < 0)
            return {};
        if (got == 0)
            break; // the file ended early
        hash.addData(QByteArrayView(buffer.constData(), got));
        done += got;
        // The clock is asked only once 22 chunks (180224 bytes with full reads) have passed since
        // the last report, and a report needs more than 3 seconds as well.
        if (progress && ++chunksSinceReport >= 22) {
            const qint64 now = Os::clock().monotonicMs();
            if (now - lastReportAt > 3000) {
                lastReported = size > 0 ? double(done) / double(size) : double(done);
                progress(lastReported);
                lastReportAt = now;
                chunksSinceReport = 0;
            }
        }
    }
    // Ends on 1.0 even for an empty or shortened file, but not twice.
    if (progress && lastReported < 1.0)
        progress(1.0);
    return hash.result().toHex();
}

QJsonValue parseJson(const QByteArray &text)
{
    return parseJsonText(text);
}

QJsonValue parseJson(QStringView text)
{
    return parseJsonText(text.toUtf8());
}

QByteArray toJson(const QJsonValue &value, bool indented)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return value.toBool() ? "true" : "false";
    case QJsonValue::Double:
        // Whole numbers come here too. 15 digits print 0.1 as 0.1, but round 12345678901234567 to
        // 1.23456789012346e+16.
        return QByteArray::number(value.toDouble(), 'g', 15);
    case QJsonValue::String:
        return quote(value.toString());
    case QJsonValue::Array:
        return toJson(value.toArray(), indented);
    case QJsonValue::Object:
        return toJson(value.toObject(), indented);
    case QJsonValue::Undefined:
        // Not JSON, but parseJsonText() reads it back.
        return "undefined";
    }
    return {};
}

QByteArray toJson(const QJsonArray &value, bool indented)
{
    return QJsonDocument(value).toJson(indented ? QJsonDocument::Indented : QJsonDocument::Compact);
}

QByteArray toJson(const QJsonObject &value, bool indented)
{
    return QJsonDocument(value).toJson(indented ? QJsonDocument::Indented : QJsonDocument::Compact);
}

bool jsonToBool(const QJsonValue &value, bool def)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        // The negated comparison makes NaN count as true; 1e-13 counts as zero.
        return !(std::fabs(value.toDouble()) <= 1e-12);
    case QJsonValue::String: {
        const QString s = value.toString();
        // Other strings, "2" and "on" among them, are false and do not give def.
        return s == QLatin1String("1") ||
               s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               s.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
    }
    case QJsonValue::Array:
        return !value.toArray().isEmpty();
    case QJsonValue::Object:
        return !value.toObject().isEmpty();
    default:
        return def;
    }
}

int jsonToInt(const QJsonValue &value, int def)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::Double: {
        // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2. 3e9 ends at 2147483647 below.
        const double d = std::trunc(value.toDouble());
        // Out of range (or not a number) cannot be converted; saturate instead of overflowing.
        if (std::isnan(d))
            return def;
        if (d >= double(std::numeric_limits<int>::max()))
            return std::numeric_limits<int>::max();
        if (d <= double(std::numeric_limits<int>::min()))
            return std::numeric_limits<int>::min();
        return int(d);
    }
    case QJsonValue::String: {
        bool ok = false;
        // Stricter than for a number: the strings "2.5" and "3000000000" both give def.
        const int v = value.toString().toInt(&ok, 10);
        return ok ? v : def;
    }
    default:
        return def;
    }
}

QString jsonToString(const QJsonValue &value, const QString &def)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', 15);
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(toJson(value.toArray(), false));
    case QJsonValue::Object:
        return QString::fromUtf8(toJson(value.toObject(), false));
    default:
        return def;
    }
}

QUrl urlFolder(const QUrl &url, bool isDir)
{
    QUrl out = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    // Read decoded and written back as decoded, so a % in a name is encoded again rather than
    // taken for an escape.
    QString path = out.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/'))) {
        // The path /a/b becomes /a/b/ for a folder and /a/ for a file.
        if (isDir) {
            path.append(QLatin1Char('/'));
        } else {
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            path = slash >= 0 ? path.left(slash + 1) : QStringLiteral("/");
        }
    }
    out.setPath(path, QUrl::DecodedMode);
    return out;
}

QUrl urlAdjusted(const QUrl &url, bool removeQuery, bool removeFragment)
{
    QUrl::FormattingOptions options = QUrl::None;
    if (removeQuery)
        options |= QUrl::RemoveQuery;
    if (removeFragment)
        options |= QUrl::RemoveFragment;
    return url.adjusted(options);
}

QUrl urlResolved(const QString &relativePath, const QUrl &url)
{
    QUrl relative(relativePath, QUrl::TolerantMode);
    if (url.isLocalFile() && relative.scheme().isEmpty()) {
        // In a folder "#", "?" and "%" are parts of file names, not URL syntax.
        relative = QUrl();
        relative.setPath(relativePath, QUrl::DecodedMode);
    }
    // The last segment of url is replaced unless it ends in a slash, so a folder has to come in
    // the form urlFolder() gives.
    return url.resolved(relative);
}

QString urlToPath(const QUrl &url)
{
    if (!url.isValid())
        return {};
    // The form with a leading colon is what readData() takes for built-in files.
    if (url.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path(QUrl::FullyDecoded);
    if (url.isLocalFile())
        return url.toLocalFile();
    return {};
}

QColor colorBlend(const QColor &fg, const QColor &bg, double f, double a)
{
    // f is the share of fg, and a scales the mixed alpha: alphas 1 and 0 with f 0.25 and a 0.5
    // give 0.125. Nothing is clamped here.
    const double r = fg.redF() * f + bg.redF() * (1 - f);
    const double g = fg.greenF() * f + bg.greenF() * (1 - f);
    const double b = fg.blueF() * f + bg.blueF() * (1 - f);
    const double alpha = (fg.alphaF() * f + bg.alphaF() * (1 - f)) * a;
    return QColor::fromRgbF(float(r), float(g), float(b), float(alpha));
}

QColor colorBlend(const QColor &color, double a)
{
    QColor out = color;
    out.setAlphaF(float(color.alphaF() * a));
    return out;
}

QString colorHex(const QColor &color)
{
    const int r = int(std::round(color.redF() * 255.0));
    const int g = int(std::round(color.greenF() * 255.0));
    const int b = int(std::round(color.blueF() * 255.0));
    const int a = int(std::round(color.alphaF() * 255.0));
    // Opaque after rounding drops the alpha; otherwise it comes first, as QColor reads it: red at
    // alpha 0.5 is #80FF0000.
    if (a == 255)
        return QString::asprintf("#%02X%02X%02X", r, g, b);
    return QString::asprintf("#%02X%02X%02X%02X", a, r, g, b);
}

QString formatDuration(qint64 duration, int step_ms, bool fixedFormat)
{
    // The magnitude as unsigned, so the most negative duration has one too.
    const quint64 ms = duration < 0 ? quint64(0) - quint64(duration) : quint64(duration);
    // 3723040 ms splits into H 1, M 2, S 3 and F 40. Without fixedFormat, step 0 prints
    // 1:02:03.04, step 100 prints 1:02:03.0 and step 60000 prints 1:02. Digits are cut, never
    // rounded.
    const quint64 H = ms / 3600000;
    const quint64 M = ms / 60000 - 60 * H;
    const quint64 S = ms / 1000 - 60 * (ms / 60000);
    const quint64 F = ms % 1000;
    const bool minuteStep = step_ms >= 60000;

    QString out;
    // Also for a value that is cut to zero: -5 at step 1000 prints -0:00.
    if (duration < 0)
        out.append(QLatin1Char('-'));
    // 65000 ms at step 1000 prints 1:05, or 00:01:05 with fixedFormat.
    if (H > 0 || minuteStep) {
        out.append(fixedFormat ? twoDigits(qint64(H)) : QString::number(H));
        out.append(QLatin1Char(':'));
    } else if (fixedFormat) {
        out.append(QLatin1String("00:"));
    }
    if (H > 0 || minuteStep || fixedFormat)
        out.append(twoDigits(qint64(M)));
    else
        out.append(QString::number(M));
    if (!minuteStep) {
        out.append(QLatin1Char(':'));
        out.append(twoDigits(qint64(S)));
        if (step_ms == 0) {
            if (F > 0) {
                // Padded to three digits before trailing zeros go: 40 is .04, not .4.
                QString frac = QStringLiteral("%1").arg(F, 3, 10, QLatin1Char('0'));
                while (frac.endsWith(QLatin1Char('0')))
                    frac.chop(1);
                out.append(QLatin1Char('.') + frac);
            }
        } else if (step_ms >= 10 && step_ms <= 99) {
            out.append(QLatin1Char('.') + twoDigits(qint64(F / 10)));
        } else if (step_ms >= 100 && step_ms <= 999) {
            out.append(QLatin1Char('.') + QString::number(F / 100));
        } else if (step_ms >= 1000 && step_ms <= 59999) {
            // whole seconds
        } else {
            out.append(QLatin1Char('.') + QStringLiteral("%1").arg(F, 3, 10, QLatin1Char('0')));
        }
    }
    return out;
}

// The minute-step form of formatDuration() does not read back: 1:02 is taken as 62 seconds.
qint64 parseDuration(QStringView text)
{
    const bool negative = text.startsWith(QLatin1Char('-'));
    // Parts count from the right: seconds, minutes, hours; further ones are ignored. Empty parts
    // are kept, so last() exists for empty text too. "-1:02:03.5" gives -3723500.
    const QList<QStringView> parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);

    // Magnitudes are summed unsigned and saturated: the most negative 64-bit value has no
    // positive counterpart.
    constexpr quint64 kMax = quint64(std::numeric_limits<qint64>::max());
    quint64 sum = 0;
    // sum never passes kMax, so the addition cannot wrap.
    auto addSaturated = [&](quint64 v) { sum = (v > kMax - qMin(sum, kMax)) ? kMax : sum + v; };

    bool ok = false;
    double seconds = parts.last().toDouble(&ok);
    if (!ok)
        seconds = 0;
    // The sign is dropped below, as the leading minus is applied once at the end. The range test
    // is negated so that NaN goes to the saturating branch and not into the cast.
    const double msecs = std::trunc(seconds * 1000.0);
    // Out of range counts as the most negative value, whose magnitude is 2^63.
    if (!(msecs > -9223372036854775808.0 && msecs < 9223372036854775808.0))
        addSaturated(quint64(1) << 63);
    else
        addSaturated(msecs < 0 ? quint64(-qint64(msecs)) : quint64(qint64(msecs)));

    auto integerPart = [](QStringView part) -> quint64 {
        bool valid = false;
        const int v = part.toInt(&valid, 10);
        // Text that is no int counts as 0; widening first gives the smallest int a magnitude as
        // well.
        return valid ? quint64(std::llabs(qint64(v))) : 0;
    };
    if (parts.size() >= 2)
        addSaturated(integerPart(parts.at(parts.size() - 2)) * 60000);
    if (parts.size() >= 3)
        addSaturated(integerPart(parts.at(parts.size() - 3)) * 3600000);

    const qint64 magnitude = qint64(qMin(sum, kMax));
    // magnitude is at most 2^63 - 1, so negating it cannot overflow.
    return negative ? -magnitude : magnitude;
}

QString makeUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString makeUniqueName(bool universal)
{
    QByteArray bytes;
    if (universal) {
        bytes = QUuid::createUuid().toRfc4122();
    } else {
        // One seed per process: counter values differ, so their XOR with it differs too, and so do
        // the seven bytes for 2^32 calls.
        static const quint32 seed = QRandomGenerator::global()->generate();
        static std::atomic<quint32> counter{0};
        const quint32 c = counter.fetch_add(1);
        const quint32 r = QRandomGenerator::global()->generate();
        const quint32 d = c ^ seed;
        auto byte = [](quint32 x, int k) { return char((x >> (8 * k)) & 0xff); };
        const char raw[7] = {byte(r, 0), byte(d, 2), byte(d, 0), byte(r, 2),
                             byte(d, 3), byte(d, 1), byte(r, 1)};
        bytes = QByteArray(raw, 7);
    }

    // A name starts with a letter, never a digit; later places may hold digits.
    static const char first[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    static const char later[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const qsizetype n = bytes.size();
    QList<quint32> w(n);
    for (qsizetype i = 0; i < n; ++i)
        w[i] = quint8(bytes.at(i));
    // Bits left to spell out, which fixes the length: 21 characters for 16 bytes, 9 for 7.
    double budget = 8.0 * double(n) - std::log2(52.0);
    QString name;
    if (budget <= 0)
        return name;
    bool isFirst = true;
    do {
        const quint32 base = isFirst ? 52 : 62;
        const char *alphabet = isFirst ? first : later;
        name.append(QLatin1Char(alphabet[w[0] % base]));
        // Must run upwards: each entry uses the next one before that is changed.
        for (qsizetype i = 0; i + 1 < n; ++i)
            w[i] = (w[i] + (w[i + 1] % base) * 256) / base;
        w[n - 1] = w[n - 1] / base;
        budget -= std::log2(62.0);
        isFirst = false;
    } while (budget > 0);
    return name;
}

QByteArray hmacSha1Base64(const QByteArray &message, const QByteArray &key)
{
    // The 20-byte digest gives 28 characters.
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1).toBase64();
}

void registerSingleton(QObject *object, void (*cleanup)())
{
    if (object) {
        // moveToThread() works only from the thread the object lives in, and for an object without
        // a parent.
        if (QCoreApplication *app = QCoreApplication::instance())
            object->moveToThread(app->thread());
        // Keeps a QML engine from deleting an object that may outlive it.
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    }
    // Runs when the application object goes, last added first, and is added even without an
    // object.
    if (cleanup)
        qAddPostRoutine(cleanup);
}

} // namespace XS
