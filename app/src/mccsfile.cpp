#include "mccsfile.h"

#include <os.h>
#include <osfileops.h>
#include <xs.h>

#include <QFile>
#include <QJsonDocument>
#include <QtDebug>

#include <zlib.h>

namespace MCCSFile {

namespace {
constexpr int kCompressionLevel = 5;
// The output grows by this much at a time, so memory follows what the stream really gives.
constexpr qint64 kInflateStep = 256 * 1024;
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
    // with a wrong one are read all the same.

    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    const auto *in = reinterpret_cast<const Bytef *>(bytes.constData() + 4);
    qint64 inLeft = bytes.size() - 4;
    QByteArray out;
    // One byte more than allowed tells a stream that goes past the bound.
    const qint64 most = maxInflated + 1;
    int result = Z_OK;
    while (result == Z_OK) {
        if (stream.avail_in == 0 && inLeft > 0) {
            stream.next_in = const_cast<Bytef *>(in);
            stream.avail_in = uInt(qMin<qint64>(inLeft, 1 << 30));
            in += stream.avail_in;
            inLeft -= stream.avail_in;
        }
        const qint64 used = qint64(stream.total_out);
        if (used >= most)
            break;
        // Reserved exactly, so the buffer never outgrows the bound by more than a step.
        const qint64 want = qMin(most, used + kInflateStep);
        if (out.capacity() < want)
            out.reserve(qsizetype(qMin(most, qMax(want, qint64(out.capacity()) * 2))));
        out.resize(qsizetype(want));
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + used);
        stream.avail_out = uInt(want - used);
        result = inflate(&stream, Z_NO_FLUSH);
        out.resize(qsizetype(stream.total_out));
        // No progress with all input given: the stream is cut short.
        if (result == Z_BUF_ERROR && stream.avail_in == 0 && inLeft == 0)
            break;
        if (result == Z_BUF_ERROR)
            result = Z_OK;
    }
    inflateEnd(&stream);
    if (result == Z_STREAM_END && out.size() <= maxInflated)
        return out;
    if (qint64(out.size()) > maxInflated)
        qWarning() << "[FAIL] setting file refused: it inflates past" << maxInflated << "bytes";
    return {};
}

bool save(const QString &path, const QJsonObject &object, bool indented)
{
    return XS::saveData(path, pack(object, indented));
}

bool readSettingFile(const QString &path, const char *tag, QJsonObject *object)
{
    QFile file(path);
    if (!Os::fileOps().openFile(file, QIODevice::ReadOnly)) {
        qInfo() << "Error: Cannot read file";
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    const QJsonDocument doc = QJsonDocument::fromJson(unpack(bytes));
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
