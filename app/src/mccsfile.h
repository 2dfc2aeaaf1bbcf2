#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The framing of the files the program writes (setting files, per-game entries, gamer-slot
// memory): the JSON text's length as 4 bytes big-endian, then the text as a zlib stream at
// level 5, i.e. qCompress's framing. The text is Qt's JSON, members in key order: indented in
// setting files, compact in the application's own files.
namespace MCCSFile {

// No setting file of the program comes near this inflated; a stream that inflates past it is
// damaged (or made to exhaust memory: a few megabytes of deflate can claim gigabytes).
constexpr qint64 kMaxInflated = 64 * 1024 * 1024;

// Nor does any such file come near this size; a larger one is not read.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// A setting set holds one item per VCP code at most, and the code space has 256 codes: a list
// of more is damaged (or made to flood the log and hold the monitor blanked).
constexpr qsizetype kMaxItems = 256;

// Nor does a setting file come near this many JSON values (members and array elements), each
// of which costs the parser far more memory than its text: a document of more is not parsed.
constexpr qsizetype kMaxValues = 65536;

// What a log line shows of a text read from a file: the whole of a short one; of a longer one
// its first characters and its length.
constexpr qsizetype kMaxLoggedChars = 256;
QString forLog(QStringView text);

QByteArray pack(const QJsonObject &object, bool indented = true);
// The JSON text inside framed bytes; empty when the framing or the stream is bad, or when
// the text is larger than maxInflated. The stated length is not relied on: the stream is
// inflated in steps, never into a buffer larger than maxInflated plus one byte.
QByteArray unpack(const QByteArray &bytes, qint64 maxInflated = kMaxInflated);

// Writes through an atomic replace, so a failed write leaves an existing file as it was.
bool save(const QString &path, const QJsonObject &object, bool indented = true);

// Reads a setting file into object. Refusals are logged at info level, the JSON ones with
// tag in front: a file that does not open (or is no regular file, or is larger than
// kMaxFileSize: that the reader logs too), one that holds no JSON document (an uncompressed
// file among them, and one of more than kMaxValues values: that the reader logs too) and one
// whose document is not an object.
bool readSettingFile(const QString &path, const char *tag, QJsonObject *object);

} // namespace MCCSFile
