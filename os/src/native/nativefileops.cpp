#include "nativefileops.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString notRegular(mode_t mode)
{
    const char *kind = "something else";
    if (S_ISDIR(mode))
        kind = "a folder";
    else if (S_ISFIFO(mode))
        kind = "a FIFO";
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        kind = "a device";
    else if (S_ISSOCK(mode))
        kind = "a socket";
    return QStringLiteral("not a regular file: ") + QLatin1String(kind);
}

OsFileOps::ReadStatus statusOf(int error)
{
    return error == ENOENT || error == ENOTDIR ? OsFileOps::ReadStatus::Missing
                                               : OsFileOps::ReadStatus::Failed;
}

void set(OsFileOps::ReadStatus *status, QString *error, OsFileOps::ReadStatus s, const QString &e)
{
    if (status)
        *status = s;
    if (error)
        *error = e;
}

} // namespace

bool NativeFileOps::removeFile(const QString &path)
{
    return QFile::remove(path);
}

bool NativeFileOps::renameFile(const QString &from, const QString &to)
{
    return QFile::rename(from, to);
}

bool NativeFileOps::removeFolder(const QString &path)
{
    return QDir(path).removeRecursively();
}

bool NativeFileOps::openFile(QFile &file, QIODevice::OpenMode mode)
{
    return file.open(mode);
}

bool NativeFileOps::openRegularFile(QFile &file, const QString &path, ReadStatus *status,
                                    QString *error)
{
    // A device is not even opened (opening some has effects); what the path names may still
    // change before the open, so the open descriptor decides.
    const ReadStatus before = pathStatus(path, error);
    if (before == ReadStatus::Missing || before == ReadStatus::NotRegular) {
        set(status, nullptr, before, {});
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int e = errno;
        set(status, error, statusOf(e), qt_error_string(e));
        return false;
    }
    struct stat st
    {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const QString why = S_ISREG(st.st_mode) ? qt_error_string(errno) : notRegular(st.st_mode);
        ::close(fd);
        set(status, error, ReadStatus::NotRegular, why);
        return false;
    }
    // Reads of a regular file never wait anyway; blocking mode is what QFile expects.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        set(status, error, ReadStatus::Failed, file.errorString());
        return false;
    }
    set(status, error, ReadStatus::Read, {});
    return true;
}

OsFileOps::ReadStatus NativeFileOps::pathStatus(const QString &path, QString *error)
{
    struct stat st
    {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int e = errno;
        const ReadStatus s = statusOf(e);
        set(nullptr, error, s, qt_error_string(e));
        return s;
    }
    if (!S_ISREG(st.st_mode)) {
        set(nullptr, error, ReadStatus::NotRegular, notRegular(st.st_mode));
        return ReadStatus::NotRegular;
    }
    set(nullptr, error, ReadStatus::Read, {});
    return ReadStatus::Read;
}

OsFileOps::EntryKind NativeFileOps::entryKind(const QString &path)
{
    struct stat st
    {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return EntryKind::Missing;
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    if (S_ISSOCK(st.st_mode))
        return EntryKind::Socket;
    if (S_ISLNK(st.st_mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

bool NativeFileOps::isPrivateFolder(const QString &path, QString *why)
{
    struct stat st
    {};
    QString reason;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        reason = qt_error_string(errno);
    else if (S_ISLNK(st.st_mode))
        reason = QStringLiteral("a link");
    else if (!S_ISDIR(st.st_mode))
        reason = QStringLiteral("not a folder");
    else if (st.st_uid != ::geteuid())
        reason = QStringLiteral("owned by uid %1").arg(st.st_uid);
    else if ((st.st_mode & 0777) != 0700)
        reason =
            QStringLiteral("mode %1 instead of 700").arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    if (why)
        *why = reason;
    return reason.isEmpty();
}

void NativeFileOps::makePrivateFolder(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ::mkdir(QFile::encodeName(path).constData(), 0700);
}
