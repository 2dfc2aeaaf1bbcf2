#pragma once

#include <QByteArray>
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <atomic>
#include <functional>

class QObject;

// The framework's shared free functions: safe folders and files, JSON, URLs, colours,
// durations, unique names, hashing and singleton set-up. They keep no state except the
// counter of unique names and may be called from any thread.
namespace XS {

// Files and folders.
bool makePath(const QString &path);
// Writes the file whole or not at all (OsSaveFile): on failure, a full disk among them, the
// old file stays as it was and the failure is logged. A file in a folder where no new file may
// be made (a shared folder) is written in place.
bool saveData(const QString &path, const QByteArray &data);
// A file read whole is never larger than this unless its caller allows more.
constexpr qint64 kMaxReadData = 64 * 1024 * 1024;
// The whole of a resource, or of a regular file of at most maxBytes: anything else (a FIFO, a
// device, a folder, a larger file) is refused and logged as OsFileOps::readRegularFile does.
// Empty when missing, unreadable or refused.
QByteArray readData(const QString &path, qint64 maxBytes = kMaxReadData);
QJsonValue readJson(const QString &path);
QString renamePath(const QString &from, const QString &to);
QByteArray fileHash(const QString &path, const std::atomic<bool> *cancel,
                    const std::function<void(double)> &progress = {});

// JSON.
QJsonValue parseJson(const QByteArray &text);
QJsonValue parseJson(QStringView text);
QByteArray toJson(const QJsonValue &value, bool indented = false);
QByteArray toJson(const QJsonArray &value, bool indented = false);
QByteArray toJson(const QJsonObject &value, bool indented = false);
bool jsonToBool(const QJsonValue &value, bool def = false);
int jsonToInt(const QJsonValue &value, int def = 0);
QString jsonToString(const QJsonValue &value, const QString &def = {});

// URLs.
QUrl urlFolder(const QUrl &url, bool isDir = false);
QUrl urlAdjusted(const QUrl &url, bool removeQuery, bool removeFragment);
QUrl urlResolved(const QString &relativePath, const QUrl &url);
QString urlToPath(const QUrl &url);

// Colours, durations, names, hashing, singletons.
QColor colorBlend(const QColor &fg, const QColor &bg, double f, double a = 1.0);
QColor colorBlend(const QColor &color, double a);
QString colorHex(const QColor &color);
QString formatDuration(qint64 duration, int step_ms = 0, bool fixedFormat = false);
qint64 parseDuration(QStringView text);
QString makeUuid();
QString makeUniqueName(bool universal = false);
QByteArray hmacSha1Base64(const QByteArray &message, const QByteArray &key);
void registerSingleton(QObject *object, void (*cleanup)());

} // namespace XS
