#include "mccsfile.h"

#include <os.h>
#include <osfileops.h>
#include <xs.h>

#include <QFile>
#include <QJsonDocument>
#include <QtDebug>
#include <QtEndian>

namespace MCCSFile {

namespace {
constexpr int kCompressionLevel = 5;
// Deflate expands at most about 1032 to 1.
constexpr qint64 kMaxInflateRatio = 1032;
} // namespace

QByteArray pack(const QJsonObject &object, bool indented)
{
    return qCompress(XS::toJson(object, indented), kCompressionLevel);
}

QByteArray unpack(const QByteArray &bytes)
{
    // qUncompress allocates the stated length up front. A foreign file (a plain JSON text
    // reads as a length of about 2 GB) must not make it reserve more than the stream can
    // give; a smaller hint only makes it grow the buffer.
    if (bytes.size() > 4) {
        const quint32 stated = qFromBigEndian<quint32>(bytes.constData());
        const qint64 most = qMin<qint64>((bytes.size() - 4) * kMaxInflateRatio, 0xFFFFFFFF);
        if (stated > most) {
            QByteArray framed = bytes;
            qToBigEndian<quint32>(quint32(most), framed.data());
            return qUncompress(framed);
        }
    }
    return qUncompress(bytes);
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
