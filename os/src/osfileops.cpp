/*
 * Adds logging to the quiet reads that an implementation supplies, appends with roll-back, and
 * forwards the static path checks to NativeFileOps. The reads return the result unchanged whether
 * or not it was logged.
 */
#include "osfileops.h"

#include <native/nativefileops.h>

#include <QDir>
#include <QtDebug>

OsFileOps::~OsFileOps() = default;

namespace {

void logRefused(const QString &path, const QString &why)
{
    qWarning().noquote() << OsFileOps::refusalText(path, why);
}

} // namespace

QString OsFileOps::refusalText(const QString &path, const QString &why)
{
    // One arg call fills both places, so a "%2" within the path stays as it is.
    return QStringLiteral("[FAIL] file not read: %1 (%2)").arg(QDir::toNativeSeparators(path), why);
}

OsFileOps::ReadResult OsFileOps::readRegularFile(const QString &path, qint64 maxBytes)
{
    ReadResult result = readRegularFileQuietly(path, maxBytes);
    if (!result.ok() && result.status != ReadStatus::Missing)
        logRefused(path, result.error);
    return result;
}

OsFileOps::ReadResult OsFileOps::readEntry(const QString &folder, const QString &path,
                                           qint64 maxBytes)
{
    ReadResult result = readEntryQuietly(folder, path, maxBytes);
    // path is relative to folder, so the log line joins the two.
    if (!result.ok() && result.status != ReadStatus::Missing)
        logRefused(folder + QLatin1Char('/') + path, result.error);
    return result;
}

bool OsFileOps::writeAll(QFile &file, QByteArrayView data, QString *error)
{
    // The length to return to: with 100 bytes there and 30 of 50 written, a failure cuts the file
    // back to 100.
    const qint64 before = file.size();
    qint64 done = 0;
    while (done < data.size()) {
        // A write the disk takes in part comes short without a word; the next one says why.
        const qint64 written = file.write(data.data() + done, data.size() - done);
        // 0 counts as failure too, or the loop could spin without progress.
        if (written <= 0) {
            // The text is copied before resize, which can replace the file's error.
            if (error)
                *error = file.errorString();
            file.resize(before);
            return false;
        }
        done += written;
    }
    return true;
}

// Static, like the calls below: an implementation that overrides the virtual steps does not change
// their answers.
OsFileOps::ReadStatus OsFileOps::regularFileStatus(const QString &path, QString *error,
                                                   qint64 maxBytes)
{
    return NativeFileOps::pathStatus(path, error, maxBytes);
}

OsFileOps::EntryKind OsFileOps::entryKind(const QString &path)
{
    return NativeFileOps::entryKind(path);
}

bool OsFileOps::isPrivateFolder(const QString &path, QString *why)
{
    return NativeFileOps::isPrivateFolder(path, why);
}

bool OsFileOps::othersMayChange(const QString &path, QString *why)
{
    return NativeFileOps::othersMayChange(path, why);
}

void OsFileOps::makePrivateFolder(const QString &path)
{
    NativeFileOps::makePrivateFolder(path);
}

bool OsFileOps::makeOwnPrivateFolder(const QString &path, QString *why)
{
    return NativeFileOps::makeOwnPrivateFolder(path, why);
}
