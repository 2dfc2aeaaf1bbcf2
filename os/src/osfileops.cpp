#include "osfileops.h"

#include <native/nativefileops.h>

#include <QDir>
#include <QtDebug>

OsFileOps::~OsFileOps() = default;

namespace {

// Read in steps, so that memory grows with what the file really holds: a regular file's
// size is known, so its first step takes it whole, and a step that comes short is its end;
// a file that claims no size (a kernel file) is read a step at a time.
constexpr qint64 kReadStep = 16 * 1024;

void logRefused(const QString &path, const QString &why)
{
    qWarning().noquote() << OsFileOps::refusalText(path, why);
}

} // namespace

QString OsFileOps::refusalText(const QString &path, const QString &why)
{
    return QStringLiteral("[FAIL] file not read: %1 (%2)").arg(QDir::toNativeSeparators(path), why);
}

OsFileOps::ReadResult OsFileOps::readRegularFile(const QString &path, qint64 maxBytes)
{
    ReadResult result;
    QFile file;
    if (!openRegularFile(file, path, &result.status, &result.error)) {
        if (result.status != ReadStatus::Missing)
            logRefused(path, result.error);
        return result;
    }
    const qint64 size = file.size();
    if (size <= maxBytes) {
        result.data.reserve(size + 1);
        // One byte more than allowed tells a file that grew past the bound since its size.
        while (result.data.size() <= maxBytes) {
            const qint64 step = result.data.isEmpty() && size > 0 ? size + 1 : kReadStep;
            const qint64 want = qMin(step, maxBytes + 1 - result.data.size());
            const qsizetype before = result.data.size();
            result.data.resize(before + want);
            const qint64 got = file.read(result.data.data() + before, want);
            if (got < 0) {
                result.data.clear();
                result.status = ReadStatus::Failed;
                result.error = file.errorString();
                logRefused(path, result.error);
                return result;
            }
            result.data.resize(before + got);
            if (got == 0 || (size > 0 && got < want))
                break;
        }
    }
    if (size > maxBytes || result.data.size() > maxBytes) {
        result.data.clear();
        result.status = ReadStatus::TooLarge;
        result.error = NativeFileOps::tooLarge(maxBytes);
        logRefused(path, result.error);
        return result;
    }
    result.status = ReadStatus::Read;
    return result;
}

bool OsFileOps::writeAll(QFile &file, QByteArrayView data, QString *error)
{
    qint64 done = 0;
    while (done < data.size()) {
        // A write the disk takes in part comes short without a word; the next one says why.
        const qint64 written = file.write(data.data() + done, data.size() - done);
        if (written <= 0) {
            if (error)
                *error = file.errorString();
            return false;
        }
        done += written;
    }
    return true;
}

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
