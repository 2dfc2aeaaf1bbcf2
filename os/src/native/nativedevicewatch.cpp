/*
 * Turns changes of the mount table and of a device folder into listener reports. setListener opens
 * an eventfd, the mount table and an inotify watch, reads the table once in silence and starts a
 * thread; run() then sleeps in poll() on these until stop() writes to the eventfd. A flagged table
 * leads to rescanMounts, which compares a fresh snapshot with the last one, while inotify events
 * go to readDeviceEvents; both end in report. One mutex guards the mounted set and the letters,
 * another the listener.
 */
#include "nativedevicewatch.h"

#include <QFile>
#include <QList>
#include <QtDebug>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Bits count from A as 0, so D, the first one given out, is 3.
constexpr int kLastBit = 25; // Z

// The kernel writes space, tab, newline and backslash in paths as \ooo.
QByteArray unescapeOctal(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // Three characters must follow the backslash, and the first digit stops at 3 so that the
        // value fits a byte: \040 gives 4 << 3 = 32, a space. Anything else is copied as it
        // stands.
        if (c == '\\' && i + 3 < field.size()) {
            const char a = field.at(i + 1), b = field.at(i + 2), d = field.at(i + 3);
            const auto octal = [](char x) { return x >= '0' && x <= '7'; };
            if (octal(a) && octal(b) && octal(d) && a <= '3') {
                out.append(char(((a - '0') << 6) | ((b - '0') << 3) | (d - '0')));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

bool isAtOrUnder(const QString &path, QLatin1String root)
{
    // The slash check keeps /mediaserver from counting as /media; at() stays in range, as a path
    // that starts with root without being equal to it is longer.
    return path == root || (path.startsWith(root) && path.at(root.size()) == QLatin1Char('/'));
}

bool isVolumeMount(const QByteArray &source, const QString &mountPoint)
{
    if (!source.startsWith("/dev/"))
        return false;
    return isAtOrUnder(mountPoint, QLatin1String("/media")) ||
           isAtOrUnder(mountPoint, QLatin1String("/run/media")) ||
           isAtOrUnder(mountPoint, QLatin1String("/mnt"));
}

} // namespace

NativeDeviceWatch::NativeDeviceWatch(QString mountInfo, QString deviceFolder)
    : m_mountInfo(std::move(mountInfo)), m_deviceFolder(std::move(deviceFolder))
{}

NativeDeviceWatch::~NativeDeviceWatch()
{
    stop();
}

QStringList NativeDeviceWatch::volumeMountPoints(const QByteArray &mountInfo)
{
    // id parent major:minor root mount-point options [optional...] - type source super-options
    QStringList points;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The optional fields vary in number, so the dash is searched for from index 6, the first
        // place it can stand. Finding it also proves that field 4 exists.
        const qsizetype dash = fields.indexOf(QByteArray("-"), 6);
        if (dash < 0 || dash + 2 >= fields.size())
            continue;
        const QString mountPoint = QFile::decodeName(unescapeOctal(fields.at(4)));
        if (!mountPoint.startsWith(QLatin1Char('/')))
            continue;
        if (isVolumeMount(unescapeOctal(fields.at(dash + 2)), mountPoint) &&
            !points.contains(mountPoint))
            points.append(mountPoint);
    }
    return points;
}

bool NativeDeviceWatch::isVideoNode(const QString &name)
{
    const QLatin1String prefix("video");
    // A bare "video" is refused for lack of a number, and so is video1a; video0 and video12 pass.
    if (name.size() <= prefix.size() || !name.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        if (name.at(i) < QLatin1Char('0') || name.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}

QChar NativeDeviceWatch::driveLetter(const QString &mountPoint) const
{
    // The watch's thread may be adding letters meanwhile. An unmounted volume is still found here,
    // as entries are not removed from m_letters.
    std::lock_guard lock(m_stateMutex);
    const auto it = m_letters.constFind(mountPoint);
    if (it == m_letters.constEnd())
        return {};
    return QChar(QLatin1Char('A').unicode() + it.value());
}

quint32 NativeDeviceWatch::maskOf(const QStringList &mountPoints)
{
    quint32 mask = 0;
    for (const QString &point : mountPoints) {
        auto it = m_letters.find(point);
        if (it == m_letters.end()) {
            // Letters are not freed, so once Z is given out a new point adds nothing to the mask
            // and goes unreported.
            if (m_nextBit > kLastBit) {
                qWarning() << "[FAIL] no drive letter left for the volume at" << point;
                continue;
            }
            it = m_letters.insert(point, m_nextBit++);
        }
        // The first two points seen get bits 3 and 4, together 0x08 | 0x10 = 0x18.
        mask |= 1u << it.value();
    }
    return mask;
}

void NativeDeviceWatch::rescanMounts()
{
    QFile file(m_mountInfo);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "[FAIL] can't read the mount table:" << m_mountInfo;
        // The last snapshot stays, so an unreadable table does not make the volumes look gone.
        return;
    }
    // Only snapshots are compared: a volume that leaves and returns between two reads is not
    // noticed.
    const QStringList now = volumeMountPoints(file.readAll());
    quint32 gone = 0;
    quint32 come = 0;
    {
        // Released before the reports below, since a listener that calls driveLetter would
        // otherwise block on this mutex.
        std::lock_guard lock(m_stateMutex);
        QStringList removed;
        QStringList added;
        const QSet<QString> nowSet(now.cbegin(), now.cend());
        for (const QString &point : std::as_const(m_mounted)) {
            if (!nowSet.contains(point))
                removed.append(point);
        }
        for (const QString &point : now) {
            if (!m_mounted.contains(point))
                added.append(point);
        }
        m_mounted = nowSet;
        gone = maskOf(removed);
        come = maskOf(added);
    }
    if (gone)
        report({false, Volume, gone});
    if (come)
        report({true, Volume, come});
}

// The listener must not call setListener, which would join the very thread the watch reports on.
void NativeDeviceWatch::report(const Change &change)
{
    // Under the lock, so no report is in flight once setListener returned.
    std::lock_guard lock(m_listenerMutex);
    if (m_listener)
        m_listener(change);
}

void NativeDeviceWatch::setListener(std::function<void(const Change &)> listener)
{
    // The old thread has to end first, as it uses the descriptors that are replaced below.
    stop();
    {
        std::lock_guard lock(m_listenerMutex);
        m_listener = nullptr;
    }
    if (!listener)
        return;

    // Opened before the first read, so a change in between is flagged rather than lost.
    m_wakeFd = eventfd(0, EFD_CLOEXEC);
    // Without the eventfd the thread could not be woken to stop, so none is started. A mount table
    // or device folder that fails to open only costs its own reports.
    if (m_wakeFd < 0) {
        qWarning() << "[FAIL] can't watch devices:" << std::strerror(errno);
        return;
    }
    m_mountFd = open(QFile::encodeName(m_mountInfo).constData(), O_RDONLY | O_CLOEXEC);
    if (m_mountFd < 0)
        qWarning() << "[FAIL] can't watch the mount table:" << m_mountInfo << std::strerror(errno);
    // Non-blocking, because readDeviceEvents reads until nothing is left and would otherwise hang
    // in its last read, deaf to stop().
    m_inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_inotifyFd >= 0 &&
        inotify_add_watch(m_inotifyFd, QFile::encodeName(m_deviceFolder).constData(),
                          IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ONLYDIR) < 0) {
        close(m_inotifyFd);
        m_inotifyFd = -1;
    }
    if (m_inotifyFd < 0)
        qWarning() << "[FAIL] can't watch the device folder:" << m_deviceFolder
                   << std::strerror(errno);

    // What is mounted now only gets its letters.
    rescanMounts();
    {
        // Set only after the scan, whose reports found no listener and were dropped.
        std::lock_guard lock(m_listenerMutex);
        m_listener = std::move(listener);
    }
    m_thread = std::thread([this] { run(); });
}

void NativeDeviceWatch::stop()
{
    // A thread that ended by itself after a poll() error is still joinable and is joined here too.
    if (m_thread.joinable()) {
        const quint64 one = 1;
        if (write(m_wakeFd, &one, sizeof one) < 0)
            qWarning() << "[FAIL] can't stop the device watch:" << std::strerror(errno);
        m_thread.join();
    }
    // Closed only after the join, so the thread does not poll a number that is closed or reused.
    // The -1 makes a repeated stop() harmless.
    for (int *fd : {&m_mountFd, &m_inotifyFd, &m_wakeFd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

void NativeDeviceWatch::run()
{
    // A closed source (-1) is ignored by poll().
    pollfd fds[3] = {{m_wakeFd, POLLIN, 0}, {m_mountFd, POLLPRI, 0}, {m_inotifyFd, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            qWarning() << "[FAIL] device watch stopped:" << std::strerror(errno);
            return;
        }
        // Looked at first, so a stop request goes before pending changes.
        if (fds[0].revents)
            return;
        // The kernel signals a mount change as an exceptional condition, not as new input. This
        // descriptor only serves for waiting; rescanMounts opens the table anew.
        if (fds[1].revents & (POLLPRI | POLLERR))
            rescanMounts();
        if (fds[2].revents & POLLIN)
            readDeviceEvents();
    }
}

void NativeDeviceWatch::readDeviceEvents()
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = read(m_inotifyFd, buffer, sizeof buffer);
        if (got <= 0)
            return;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char *name = buffer + at + sizeof(inotify_event);
            at += ssize_t(sizeof(inotify_event) + event.len);
            // Events without a name are not about an entry of the folder, a queue overflow for
            // one.
            if (!event.len || at > got)
                continue;
            // The name is padded with null bytes up to event.len, so its real length is measured.
            if (!isVideoNode(QFile::decodeName(QByteArray(name, qstrnlen(name, event.len)))))
                continue;
            // A node renamed into the folder counts as come, one renamed away as gone. The mask is
            // 0, as cameras have no letters.
            report({bool(event.mask & (IN_CREATE | IN_MOVED_TO)), VideoCapture, 0});
        }
    }
}
