#include "mccsfile.h"

#include <os.h>
#include <osfileops.h>
#include <xs.h>

#include <QJsonDocument>
#include <QtDebug>

#include <zlib.h>

namespace MCCSFile {

namespace {
constexpr int kCompressionLevel = 5;
// The output is taken this much at a time.
constexpr qint64 kInflateStep = 256 * 1024;
// The counting pass's scratch memory, on the stack: a heap block as large as a step would be
// fresh memory at every call (which costs far more than the inflating, under the sanitizers
// above all); large enough for zlib to take big steps.
constexpr qint64 kCountStep = 16 * 1024;

enum class Inflated { Whole, Damaged, TooLarge };

// Inflates the zlib stream after the 4-byte length, at most `most` bytes of it. With out null
// the output is only counted, through one reused step of scratch memory; otherwise it goes to
// out, which holds at least `most` + 1 bytes. *size is the inflated size.
Inflated inflateStream(const QByteArray &bytes, qint64 most, char *out, qint64 *size)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return Inflated::Damaged;
    const auto *in = reinterpret_cast<const Bytef *>(bytes.constData() + 4);
    qint64 inLeft = bytes.size() - 4;
    char scratch[kCountStep];
    int result = Z_OK;
    qint64 total = 0;
    // One byte more than allowed tells a stream that goes past the bound.
    while (result == Z_OK && total <= most) {
        if (stream.avail_in == 0 && inLeft > 0) {
            stream.next_in = const_cast<Bytef *>(in);
            stream.avail_in = uInt(qMin<qint64>(inLeft, 1 << 30));
            in += stream.avail_in;
            inLeft -= stream.avail_in;
        }
        stream.next_out = reinterpret_cast<Bytef *>(out ? out + total : scratch);
        stream.avail_out = uInt(qMin(out ? kInflateStep : kCountStep, most + 1 - total));
        result = inflate(&stream, Z_NO_FLUSH);
        total = qint64(stream.total_out);
        // No progress with all input given: the stream is cut short.
        if (result == Z_BUF_ERROR && stream.avail_in == 0 && inLeft == 0)
            break;
        if (result == Z_BUF_ERROR)
            result = Z_OK;
    }
    inflateEnd(&stream);
    *size = total;
    if (total > most)
        return Inflated::TooLarge;
    return result == Z_STREAM_END ? Inflated::Whole : Inflated::Damaged;
}

// How many values the JSON text holds, counted as the separators and openings outside strings
// (a malformed text gives some count; the parser refuses it afterwards); stops past most.
qsizetype countValues(QByteArrayView text, qsizetype most)
{
    qsizetype count = 1;
    const char *c = text.data();
    const char *const end = c + text.size();
    while (c < end && count <= most) {
        if (*c == '"') {
            // To the string's end: the next quote without a backslash before it.
            for (++c; c < end && *c != '"'; ++c) {
                if (*c == '\\' && c + 1 < end)
                    ++c;
            }
        } else if (*c == ',' || *c == '[' || *c == '{') {
            ++count;
        }
        ++c;
    }
    return count;
}

} // namespace

QByteArray pack(const QJsonObject &object, bool indented)
{
    return qCompress(XS::toJson(object, indented), kCompressionLevel);
}

QByteArray unpack(const QByteArray &bytes, qint64 maxInflated)
{
    if (bytes.size() <= 4)
        return {};
    // The stated length (bytes 0 to 3) is not trusted, not even as a size to reserve: files
    // with a wrong one are read all the same. So the stream is inflated twice: counted first
    // in a step of scratch memory, so that a file inflating past the bound costs no more than
    // that, then into a buffer of the counted size.
    qint64 size = 0;
    switch (inflateStream(bytes, maxInflated, nullptr, &size)) {
    case Inflated::Whole:
        break;
    case Inflated::TooLarge:
        qWarning() << "[FAIL] setting file refused: it inflates past" << maxInflated << "bytes";
        return {};
    case Inflated::Damaged:
        return {};
    }
    QByteArray out(qsizetype(size + 1), Qt::Uninitialized);
    if (inflateStream(bytes, size, out.data(), &size) != Inflated::Whole)
        return {};
    out.resize(qsizetype(size));
    return out;
}

QString forLog(QStringView text)
{
    if (text.size() <= kMaxLoggedChars)
        return text.toString();
    return QStringLiteral("%1... (%2 characters)").arg(text.left(kMaxLoggedChars)).arg(text.size());
}

bool save(const QString &path, const QJsonObject &object, bool indented)
{
    return XS::saveData(path, pack(object, indented));
}

bool readSettingFile(const QString &path, const char *tag, QJsonObject *object)
{
    const OsFileOps::ReadResult read = Os::fileOps().readRegularFile(path, kMaxFileSize);
    if (!read.ok()) {
        qInfo() << "Error: Cannot read file";
        return false;
    }

    QByteArray text = unpack(read.data);
    if (countValues(text, kMaxValues) > kMaxValues) {
        qWarning() << "[FAIL] setting file refused: it holds more than" << kMaxValues << "values";
        text.clear();
    }
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject() && !doc.isArray()) {
        qInfo() << tag << "Import MCCS Error: JsonDocument is empty. Cannot read file";
        return false;
    }
    if (!doc.isObject()) {
        qInfo() << tag << "Import MCCS Error: Document is not an object";
        return false;
    }
    *object = doc.object();
    return true;
}

} // namespace MCCSFile
