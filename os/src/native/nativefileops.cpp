#include "nativefileops.h"

#include <os.h>
#include <ossleeper.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// Unix permission bits of Qt's permissions (the owner's as the user's).
mode_t unixMode(QFileDevice::Permissions permissions)
{
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ExeOwner, S_IXUSR},   {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH},
    };
    mode_t mode = 0;
    for (const auto &[permission, bit] : bits) {
        if (permissions & permission)
            mode |= bit;
    }
    return mode;
}

// A descriptor of path opened with flags, only if it is a regular file (or a link to one), and
// its stat in *st; -1 with *status and *error set otherwise. A device is not even opened
// (opening some has effects); what the path names may still change before the open, so the
// open descriptor decides. The open never waits: a FIFO is opened without blocking (opened to
// write with nobody reading, it fails at once), and the descriptor stays non-blocking.
int openRegular(const QString &path, int flags, mode_t mode, struct stat *st,
                OsFileOps::ReadStatus *status, QString *error)
{
    using ReadStatus = OsFileOps::ReadStatus;
    const ReadStatus before = NativeFileOps::pathStatus(path, error);
    const bool creates = flags & O_CREAT;
    if (before == ReadStatus::NotRegular || (before == ReadStatus::Missing && !creates)) {
        set(status, nullptr, before, {});
        return -1;
    }
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(name.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int e = errno;
        // A FIFO that appeared after the check, opened to write with no reader.
        const ReadStatus s = e == ENXIO ? ReadStatus::NotRegular : statusOf(e);
        set(status, error, s,
            s == ReadStatus::NotRegular ? notRegular(S_IFIFO) : qt_error_string(e));
        return -1;
    }
    *st = {};
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        const QString why = S_ISREG(st->st_mode) ? qt_error_string(errno) : notRegular(st->st_mode);
        ::close(fd);
        set(status, error, ReadStatus::NotRegular, why);
        return -1;
    }
    return fd;
}

// openRegular for file: file gets the descriptor, in blocking mode as QFile expects (reads and
// writes of a regular file never wait anyway).
bool openChecked(QFile &file, const QString &path, int flags, mode_t mode,
                 QIODevice::OpenMode openMode, OsFileOps::ReadStatus *status, QString *error)
{
    struct stat st;
    const int fd = openRegular(path, flags, mode, &st, status, error);
    if (fd < 0)
        return false;
    const int fdFlags = ::fcntl(fd, F_GETFL);
    if (fdFlags >= 0)
        ::fcntl(fd, F_SETFL, fdFlags & ~O_NONBLOCK);
    if (!file.open(fd, openMode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        set(status, error, OsFileOps::ReadStatus::Failed, file.errorString());
        return false;
    }
    set(status, error, OsFileOps::ReadStatus::Read, {});
    return true;
}

// Read in steps, so that memory grows with what the file really holds: a regular file's size
// is known, so its first step takes it whole (and a byte more, which tells a file that grew
// past the bound since its size), and a step that comes short is its end; a file that claims
// no size (a kernel file) is read a step at a time.
constexpr qint64 kReadStep = 16 * 1024;

// Reads the regular file fd (whose stat is st) into *result as readRegularFileQuietly does,
// and closes it.
void readOpened(int fd, const struct stat &st, qint64 maxBytes, OsFileOps::ReadResult *out)
{
    using ReadStatus = OsFileOps::ReadStatus;
    OsFileOps::ReadResult &result = *out;
    const qint64 size = st.st_size;
    if (size <= maxBytes) {
        result.data.reserve(size + 1);
        while (result.data.size() <= maxBytes) {
            const qint64 step = result.data.isEmpty() && size > 0 ? size + 1 : kReadStep;
            const qint64 want = qMin(step, maxBytes + 1 - result.data.size());
            const qsizetype before = result.data.size();
            result.data.resize(before + want);
            ssize_t got = -1;
            do {
                got = ::read(fd, result.data.data() + before, size_t(want));
            } while (got < 0 && errno == EINTR);
            if (got < 0) {
                const int e = errno;
                ::close(fd);
                result.data.clear();
                result.status = ReadStatus::Failed;
                result.error = qt_error_string(e);
                return;
            }
            result.data.resize(before + got);
            if (got == 0 || (size > 0 && got < want))
                break;
        }
    }
    ::close(fd);
    if (size > maxBytes || result.data.size() > maxBytes) {
        result.data.clear();
        result.status = ReadStatus::TooLarge;
        result.error = NativeFileOps::tooLarge(maxBytes);
        return;
    }
    result.status = ReadStatus::Read;
    result.error.clear();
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
    return openChecked(file, path, O_RDONLY, 0, QIODevice::ReadOnly, status, error);
}

bool NativeFileOps::openRegularFileForAppend(QFile &file, const QString &path,
                                             QFileDevice::Permissions permissions,
                                             ReadStatus *status, QString *error)
{
    return openChecked(file, path, O_WRONLY | O_APPEND | O_CREAT, unixMode(permissions),
                       QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, status,
                       error);
}

OsFileOps::ReadResult NativeFileOps::readRegularFileQuietly(const QString &path, qint64 maxBytes)
{
    // The descriptor itself, not a QFile: the file is read whole once, and what the open
    // learnt of it (its size) is not asked again.
    ReadResult result;
    struct stat st;
    const int fd = openRegular(path, O_RDONLY, 0, &st, &result.status, &result.error);
    if (fd < 0)
        return result;
    readOpened(fd, st, maxBytes, &result);
    return result;
}

QString NativeFileOps::tooLarge(qint64 maxBytes)
{
    return QStringLiteral("larger than %1 bytes").arg(maxBytes);
}

OsFileOps::ReadStatus NativeFileOps::pathStatus(const QString &path, QString *error,
                                                qint64 maxBytes)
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
    if (maxBytes >= 0 && st.st_size > maxBytes) {
        set(nullptr, error, ReadStatus::TooLarge, tooLarge(maxBytes));
        return ReadStatus::TooLarge;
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

namespace {

bool foreignOwner(uid_t uid)
{
    return uid != ::geteuid() && uid != 0;
}

// Why someone other than this user and root may change what st describes; empty if nobody.
QString othersReason(const struct stat &st)
{
    if (foreignOwner(st.st_uid))
        return QStringLiteral("owned by uid %1").arg(st.st_uid);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("mode %1: %2 may write it")
            .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
            .arg(st.st_mode & S_IWOTH ? QStringLiteral("others") : QStringLiteral("its group"));
    return {};
}

// Why another user may change where the link at path leads; empty when path is no such link.
QString foreignLink(const QByteArray &name, struct stat *st)
{
    if (::lstat(name.constData(), st) == 0 && S_ISLNK(st->st_mode) && foreignOwner(st->st_uid))
        return QStringLiteral("a link owned by uid %1").arg(st->st_uid);
    return {};
}

} // namespace

bool NativeFileOps::othersMayChange(const QString &path, QString *why)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {};
    QString reason = foreignLink(name, &st);
    if (reason.isEmpty()) {
        if (::stat(name.constData(), &st) != 0)
            return false;
        reason = othersReason(st);
    }
    if (why)
        *why = reason;
    return !reason.isEmpty();
}

OsFileOps::ReadResult NativeFileOps::readFileOthersCannotChange(const QString &path,
                                                                qint64 maxBytes, QString *othersWhy)
{
    ReadResult result;
    struct stat st
    {};
    *othersWhy = foreignLink(QFile::encodeName(path), &st);
    if (!othersWhy->isEmpty())
        return result;
    const int fd = openRegular(path, O_RDONLY, 0, &st, &result.status, &result.error);
    if (fd < 0)
        return result;
    // The file opened, whatever the name leads to now.
    *othersWhy = othersReason(st);
    if (!othersWhy->isEmpty()) {
        ::close(fd);
        result.status = ReadStatus::Failed;
        result.error = *othersWhy;
        return result;
    }
    readOpened(fd, st, maxBytes, &result);
    return result;
}

void NativeFileOps::makePrivateFolder(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ::mkdir(QFile::encodeName(path).constData(), 0700);
}

namespace {
// How long a turn is waited for, in steps: holders keep it for milliseconds.
constexpr int kFolderLockWaitMs = 10000;
constexpr int kFolderLockPollMs = 10;
} // namespace

OsFileOps::FolderLock::FolderLock(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        m_why = qt_error_string(errno);
        return;
    }
    for (int waited = 0;; waited += kFolderLockPollMs) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kFolderLockWaitMs)
            break;
        Os::sleeper().sleepMs(kFolderLockPollMs);
    }
    m_why =
        errno == EWOULDBLOCK
            ? QStringLiteral("held by another process for more than %1 ms").arg(kFolderLockWaitMs)
            : qt_error_string(errno);
    ::close(fd);
}

OsFileOps::FolderLock::~FolderLock()
{
    // Closing the last descriptor lets go of the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

int retryingOpen(const char *path, int flags, mode_t mode)
{
    int fd = -1;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Gives the new file fd target's permissions where target is a file: errno, or 0.
int takePermissionsOf(const QString &target, int fd)
{
    struct stat st
    {};
    if (::lstat(QFile::encodeName(target).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return ::fchmod(fd, st.st_mode & 07777) == 0 ? 0 : errno;
}

// Names ".<name>.XXXXXX" beside target tried in turn by step (errno, or 0 when it made one)
// until one is free: errno, or 0 with *path the name.
template <typename Step>
int besideUnderFreeName(const QString &target, QString *path, Step step)
{
    const QFileInfo info(target);
    const QString stem =
        info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.');
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    int e = EEXIST;
    for (int attempt = 0; attempt < 100 && e == EEXIST; ++attempt) {
        QString name = stem;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(62)]);
        e = step(QFile::encodeName(name));
        if (e == 0)
            *path = name;
    }
    return e;
}

bool failWith(int e, int *error)
{
    if (error)
        *error = e;
    return false;
}

// An unnamed file is given its name through /proc: without it, none could be.
bool procFdsAvailable()
{
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

// Syncs folder, so that the names changed in it last: errno, or 0. A file system that cannot
// sync a folder keeps its names as it can.
int syncFolder(const QString &folder)
{
    const int fd =
        retryingOpen(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    int e = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (e == EINVAL || e == EOPNOTSUPP || e == EROFS)
        e = 0;
    return e;
}

} // namespace

bool NativeFileOps::createUnnamedBeside(SaveFile &file, int *error)
{
    if (!procFdsAvailable())
        return failWith(EOPNOTSUPP, error);
    const QString folder = QFileInfo(file.target).absolutePath();
    const int fd =
        retryingOpen(QFile::encodeName(folder).constData(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd < 0)
        return failWith(errno, error);
    if (const int e = takePermissionsOf(file.target, fd)) {
        ::close(fd);
        return failWith(e, error);
    }
    file.fd = fd;
    file.temporaryPath.clear();
    file.inPlace = false;
    return true;
}

bool NativeFileOps::createNamedBeside(SaveFile &file, int *error)
{
    int fd = -1;
    QString path;
    const int e = besideUnderFreeName(file.target, &path, [&fd](const QByteArray &name) {
        fd = retryingOpen(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          0666);
        return fd < 0 ? errno : 0;
    });
    if (e != 0)
        return failWith(e, error);
    if (const int p = takePermissionsOf(file.target, fd)) {
        ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
        return failWith(p, error);
    }
    file.fd = fd;
    file.temporaryPath = path;
    file.inPlace = false;
    return true;
}

bool NativeFileOps::openInPlace(SaveFile &file, bool followLink, int *error)
{
    const QByteArray name = QFile::encodeName(file.target);
    // Never a device (opening some has effects) nor a FIFO: what is there now is checked
    // first, the open descriptor again.
    struct stat st
    {};
    if ((followLink ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
        return failWith(errno, error);
    if (S_ISLNK(st.st_mode))
        return failWith(ELOOP, error);
    if (!S_ISREG(st.st_mode))
        return failWith(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, error);
    const int fd = retryingOpen(
        name.constData(),
        O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW), 0);
    if (fd < 0)
        return failWith(errno, error);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        return failWith(e, error);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.fd = fd;
    file.temporaryPath.clear();
    file.inPlace = true;
    return true;
}

bool NativeFileOps::writeBeside(SaveFile &file, const char *data, qint64 size, int *error)
{
    while (size > 0) {
        const ssize_t written = ::write(file.fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        // A short write is followed by one that says why (no room left, most often).
        if (written <= 0)
            return failWith(written < 0 ? errno : ENOSPC, error);
        data += written;
        size -= written;
    }
    return true;
}

bool NativeFileOps::commitBeside(SaveFile &file, int *error)
{
    // Some file systems (network ones, with quotas) say only here that the data has no room.
    if (::fsync(file.fd) != 0) {
        const int e = errno;
        discard(file);
        return failWith(e, error);
    }
    const QByteArray target = QFile::encodeName(file.target);
    bool linkedAtTarget = false;
    if (file.temporaryPath.isEmpty()) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.fd);
        const auto linkAs = [&self](const QByteArray &name) {
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(),
                            AT_SYMLINK_FOLLOW) == 0
                       ? 0
                       : errno;
        };
        // Nothing there yet: the file takes the name itself. Else under a name of its own
        // first, which it keeps only for the rename.
        int e = linkAs(target);
        linkedAtTarget = e == 0;
        if (e == EEXIST)
            e = besideUnderFreeName(file.target, &file.temporaryPath, linkAs);
        if (e != 0) {
            discard(file);
            return failWith(e, error);
        }
    }
    const int closed = ::close(file.fd) == 0 || errno == EINTR ? 0 : errno;
    file.fd = -1;
    if (closed != 0) {
        discard(file);
        if (linkedAtTarget)
            ::unlink(target.constData());
        return failWith(closed, error);
    }
    if (!linkedAtTarget) {
        if (::rename(QFile::encodeName(file.temporaryPath).constData(), target.constData()) != 0) {
            const int e = errno;
            discard(file);
            return failWith(e, error);
        }
        file.temporaryPath.clear();
    }
    if (const int e = syncFolder(QFileInfo(file.target).absolutePath()))
        return failWith(e, error);
    return true;
}

bool NativeFileOps::commitInPlace(SaveFile &file, QByteArrayView data, int *error)
{
    const auto failed = [&](int e) {
        discard(file);
        return failWith(e, error);
    };
    struct stat st
    {};
    if (::fstat(file.fd, &st) != 0)
        return failed(errno);
    // Room for what does not fit where the old content was, before anything is written.
    if (data.size() > st.st_size) {
        int e = 0;
        do {
            e = ::fallocate(file.fd, FALLOC_FL_KEEP_SIZE, 0, data.size()) == 0 ? 0 : errno;
        } while (e == EINTR);
        if (e != 0 && e != EOPNOTSUPP && e != ENOSYS)
            return failed(e);
    }
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t written =
            ::pwrite(file.fd, data.data() + done, size_t(data.size() - done), off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return failed(written < 0 ? errno : ENOSPC);
        done += written;
    }
    if (::ftruncate(file.fd, off_t(data.size())) != 0 || ::fsync(file.fd) != 0)
        return failed(errno);
    const int closed = ::close(file.fd) == 0 || errno == EINTR ? 0 : errno;
    file.fd = -1;
    return closed == 0 || failWith(closed, error);
}

void NativeFileOps::discard(SaveFile &file)
{
    if (file.fd >= 0)
        ::close(file.fd);
    file.fd = -1;
    if (!file.temporaryPath.isEmpty())
        ::unlink(QFile::encodeName(file.temporaryPath).constData());
    file.temporaryPath.clear();
}

int NativeFileOps::removeLeftovers(const QString &folder, const QRegularExpression &name,
                                   qint64 beforeMs)
{
    const int dirFd =
        retryingOpen(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd < 0)
        return 0;
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    const QRegularExpression whole(QRegularExpression::anchoredPattern(name.pattern()),
                                   name.patternOptions());
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (!whole.match(QFile::decodeName(entry->d_name)).hasMatch())
            continue;
        struct stat st
        {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const qint64 changedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        if (changedMs < beforeMs && ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

namespace {

// The folder path, for openat and unlinkat; -1 when it cannot be opened.
int openFolder(const QString &path)
{
    return retryingOpen(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
}

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

bool isOwnFileOrFolder(const struct stat &st)
{
    return st.st_uid == ::geteuid() && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

// Removes name in the folder dirfd whatever it is, a folder with everything below it, no link
// followed on the way. True when nothing is there afterwards.
bool removeTreeAt(int dirfd, const char *name)
{
    struct stat st
    {};
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        const int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return false;
        }
        while (const dirent *entry = ::readdir(dir)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                removeTreeAt(::dirfd(dir), entry->d_name);
        }
        ::closedir(dir);
        return ::unlinkat(dirfd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
    }
    return ::unlinkat(dirfd, name, 0) == 0 || errno == ENOENT;
}

// clearEntryAt on an open folder.
OsFileOps::EntryKind clearAt(int dirfd, const char *name, qint64 *size)
{
    using EntryKind = OsFileOps::EntryKind;
    struct stat st
    {};
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? EntryKind::Missing : EntryKind::Other;
    if (isOwnFileOrFolder(st)) {
        if (size)
            *size = st.st_size;
        return S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Folder;
    }
    return removeTreeAt(dirfd, name) ? EntryKind::Missing : EntryKind::Other;
}

} // namespace

bool NativeFileOps::makeOwnPrivateFolder(const QString &path, QString *why)
{
    makePrivateFolder(path);
    const Fd fd(retryingOpen(QFile::encodeName(path).constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
    struct stat st
    {};
    QString reason;
    if (fd.get() < 0) {
        const int e = errno;
        // O_DIRECTORY and O_NOFOLLOW give either error for a link.
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            reason = QStringLiteral("a link");
        else if (e == ENOTDIR)
            reason = QStringLiteral("not a folder");
        else
            reason = qt_error_string(e);
    } else if (::fstat(fd.get(), &st) != 0)
        reason = qt_error_string(errno);
    else if (st.st_uid != ::geteuid())
        reason = QStringLiteral("owned by uid %1").arg(st.st_uid);
    else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0)
        reason = QStringLiteral("mode %1 not set to 700: %2")
                     .arg(st.st_mode & 07777, 3, 8, QLatin1Char('0'))
                     .arg(qt_error_string(errno));
    if (why)
        *why = reason;
    return reason.isEmpty();
}

OsFileOps::EntryKind NativeFileOps::clearEntryAt(const QString &folder, const QString &name,
                                                 qint64 *size)
{
    const Fd dir(openFolder(folder));
    if (dir.get() < 0)
        return errno == ENOENT ? EntryKind::Missing : EntryKind::Other;
    return clearAt(dir.get(), QFile::encodeName(name).constData(), size);
}

bool NativeFileOps::removeEntryAt(const QString &folder, const QString &name)
{
    const Fd dir(openFolder(folder));
    if (dir.get() < 0)
        return errno == ENOENT;
    return removeTreeAt(dir.get(), QFile::encodeName(name).constData());
}

bool NativeFileOps::makeFolderAt(const QString &folder, const QString &name, QString *why)
{
    const Fd dir(openFolder(folder));
    if (dir.get() < 0) {
        *why = QStringLiteral("%1: %2").arg(folder, qt_error_string(errno));
        return false;
    }
    const QByteArray entry = QFile::encodeName(name);
    // Twice: what another process puts there between the look and the making is looked at.
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (clearAt(dir.get(), entry.constData(), nullptr)) {
        case EntryKind::Folder:
            return true;
        case EntryKind::File:
            if (::unlinkat(dir.get(), entry.constData(), 0) != 0 && errno != ENOENT)
                break;
            [[fallthrough]];
        case EntryKind::Missing:
            if (::mkdirat(dir.get(), entry.constData(), 0700) == 0)
                return true;
            if (errno != EEXIST)
                break;
            continue;
        default:
            break;
        }
        *why = QStringLiteral("%1/%2: not made a folder of this user's own (%3)")
                   .arg(folder, name, qt_error_string(errno));
        return false;
    }
    *why = QStringLiteral("%1/%2: changed while it was made a folder").arg(folder, name);
    return false;
}

bool NativeFileOps::openFileAt(QFile &file, const QString &folder, const QString &name,
                               QString *why)
{
    const Fd dir(openFolder(folder));
    if (dir.get() < 0) {
        *why = qt_error_string(errno);
        return false;
    }
    const QByteArray entry = QFile::encodeName(name);
    const EntryKind kind = clearAt(dir.get(), entry.constData(), nullptr);
    if (kind != EntryKind::Missing && kind != EntryKind::File) {
        *why = kind == EntryKind::Folder ? QStringLiteral("a folder")
                                         : QStringLiteral("not removed: ") + qt_error_string(errno);
        return false;
    }
    Fd fd(::openat(dir.get(), entry.constData(),
                   O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        *why = errno == ELOOP ? QStringLiteral("a link") : qt_error_string(errno);
        return false;
    }
    // What was put there between the look and the open (a FIFO, another user's file) is not
    // used.
    struct stat st
    {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        *why = S_ISREG(st.st_mode) ? QStringLiteral("not this user's own") : notRegular(st.st_mode);
        return false;
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd.get(), QIODevice::ReadWrite | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        *why = file.errorString();
        return false;
    }
    fd.release();
    return true;
}

OsFileOps::ReadResult NativeFileOps::readEntryQuietly(const QString &folder, const QString &path,
                                                      qint64 maxBytes)
{
    ReadResult result;
    const auto failed = [&result](int e) {
        result.status = e == ELOOP ? ReadStatus::NotRegular : statusOf(e);
        result.error = e == ELOOP ? QStringLiteral("a link") : qt_error_string(e);
        return result;
    };
    Fd dir(openFolder(folder));
    if (dir.get() < 0)
        return failed(errno);
    const QList<QByteArray> parts = QFile::encodeName(path).split('/');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (parts.at(i).isEmpty() || parts.at(i) == ".")
            continue;
        const int next = ::openat(dir.get(), parts.at(i).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return failed(errno == ENOTDIR ? ELOOP : errno);
        dir.reset(next);
    }
    const QByteArray &name = parts.constLast();
    struct stat st
    {};
    // A device is not even opened (opening some has effects), nor is a link.
    if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return failed(errno);
    if (S_ISLNK(st.st_mode))
        return failed(ELOOP);
    if (!S_ISREG(st.st_mode)) {
        result.status = ReadStatus::NotRegular;
        result.error = notRegular(st.st_mode);
        return result;
    }
    const int fd = ::openat(dir.get(), name.constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        result.status = ReadStatus::NotRegular;
        result.error = notRegular(st.st_mode);
        return result;
    }
    readOpened(fd, st, maxBytes, &result);
    return result;
}
