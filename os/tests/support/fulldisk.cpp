/*
 * Mounts a small tmpfs on a folder and uses up its blocks with one hidden file, so that writes
 * fail for want of space. A constructor goes through enterPrivateMounts(), then settles the
 * folder, then mounts; the first step that fails leaves its reason in m_reason and the object
 * invalid. fill() and makeRoom() work through the same filler file, which files() leaves out of
 * its list.
 */
#include "fulldisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const char *const kFiller = ".filler";

QString &privateMountsRefusal()
{
    // A static inside the function is built on first use, so it is ready even when another file's
    // static initialiser calls in first.
    static QString reason = QStringLiteral("FullDisk::enterPrivateMounts() was not called");
    return reason;
}

} // namespace

bool FullDisk::enterPrivateMounts()
{
    // The static's initialiser runs once, so a later call neither unshares again nor changes the
    // stored reason.
    static const bool entered = [] {
        if (::unshare(CLONE_NEWNS) != 0) {
            privateMountsRefusal() =
                QStringLiteral("no mount namespace of the test's own: ") + qt_error_string(errno);
            return false;
        }
        // Nothing mounted here reaches the namespace the test was started in.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            privateMountsRefusal() =
                QStringLiteral("mounts cannot be made private: ") + qt_error_string(errno);
            return false;
        }
        privateMountsRefusal().clear();
        return true;
    }();
    return entered;
}

FullDisk::FullDisk(qint64 size) : FullDisk(QString(), size) {}

FullDisk::FullDisk(const QString &folder, qint64 size) : m_folder(folder)
{
    if (!enterPrivateMounts()) {
        m_reason = privateMountsRefusal();
        return;
    }
    if (m_folder.isEmpty()) {
        m_temporary = std::make_unique<QTemporaryDir>();
        if (!m_temporary->isValid()) {
            m_reason = QStringLiteral("no temporary folder: ") + m_temporary->errorString();
            return;
        }
        m_folder = m_temporary->path();
    } else if (!QDir().mkpath(m_folder)) {
        m_reason = QStringLiteral("no folder to mount on: ") + m_folder;
        return;
    }
    // The default size gives "size=262144,mode=0755".
    const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0755";
    if (::mount("prismlane-test", QFile::encodeName(m_folder).constData(), "tmpfs",
                MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        m_reason = QStringLiteral("tmpfs not mounted: ") + qt_error_string(errno);
        return;
    }
    m_mounted = true;
}

FullDisk::~FullDisk()
{
    // Detaching works even while a file on the mount is open. It comes before m_temporary is
    // destroyed, which then removes the bare folder.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

QString FullDisk::path(const QString &relative) const
{
    return relative.isEmpty() ? m_folder : m_folder + QLatin1Char('/') + relative;
}

QStringList FullDisk::files() const
{
    if (!m_mounted)
        return {};
    QStringList names = QDir(m_folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.removeOne(QLatin1String(kFiller));
    return names;
}

bool FullDisk::fill(qint64 leave)
{
    if (!m_mounted)
        return false;
    const QByteArray name = QFile::encodeName(path(QLatin1String(kFiller)));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Big steps first, then single bytes for what is left of a page.
    static const char zeros[64 * 1024] = {};
    for (size_t step : {sizeof zeros, size_t(4096), size_t(1)}) {
        while (::write(fd, zeros, step) > 0) {
        }
    }
    // This is the errno of the last one-byte write, saved before freeBytes() makes calls that
    // could change it.
    const int e = errno;
    bool full = e == ENOSPC && freeBytes() == 0;
    if (full && leave > 0) {
        const off_t size = ::lseek(fd, 0, SEEK_END);
        const off_t page = 4096;
        // The new length is rounded down to a whole page: with a filler of 262144 bytes and leave
        // 5000, 257144 / 4096 gives 62 pages, so 253952 bytes stay and 8192 come free.
        full = size >= leave && ::ftruncate(fd, (size - leave) / page * page) == 0;
    }
    ::close(fd);
    return full;
}

void FullDisk::makeRoom()
{
    QFile::remove(path(QLatin1String(kFiller)));
}

qint64 FullDisk::freeBytes() const
{
    struct statvfs st
    {};
    if (::statvfs(QFile::encodeName(path()).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}
