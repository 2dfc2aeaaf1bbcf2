#include "nativefolderwatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QtDebug>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Entries that come, go or are renamed, and the folder's own end. IN_ONLYDIR: a path that
// became something else meanwhile is not watched.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                           IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
constexpr uint32_t kEntryChange = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kArrival = IN_CREATE | IN_MOVED_TO;
// The watched folder itself ended, moved away, or its file system went.
constexpr uint32_t kSelfGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
// Folders below a tree's folder that are watched; a bind mount can make a tree endless.
constexpr int kMaxTreeLevels = 16;

QEvent::Type changeEvent()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool isFolder(const QString &path)
{
    struct stat st
    {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString parentOf(const QString &path)
{
    const qsizetype at = path.lastIndexOf(QLatin1Char('/'));
    return at <= 0 ? QStringLiteral("/") : path.left(at);
}

QString childPath(const QString &folder, const QString &name)
{
    return folder == u"/" ? folder + name : folder + QLatin1Char('/') + name;
}

// The first component of folder below base (an ancestor of it).
QString nextComponent(const QString &base, const QString &folder)
{
    return folder.mid(base == u"/" ? 1 : base.size() + 1).section(QLatin1Char('/'), 0, 0);
}

bool isBelow(const QString &path, const QString &folder)
{
    return path.startsWith(folder == u"/" ? folder : folder + QLatin1Char('/'));
}

} // namespace

class FolderWatchReceiver;

struct NativeFolderWatch::State
{
    struct Watch
    {
        QString folder;
        Depth depth = Entries;
        std::function<void()> callback;
        // On the context's thread; null once the watch has ended.
        FolderWatchReceiver *receiver = nullptr;
        bool pending = false;
        // Where it is watched from: the folder itself, or its nearest parent that is there.
        QString base;
        // Every folder watched for it: base, and below the folder those of a tree.
        QSet<QString> paths;
    };

    ~State() { stop(); }

    // Under startMutex: starts the thread unless it runs (or has ended for good).
    bool start();
    void stop();
    void run();
    void readEvents();
    void handle(quint64 id, const QString &path, uint32_t mask, const QByteArray &name,
                bool selfGone);

    // All below under the mutex.
    bool add(const QString &path, quint64 id, Watch &w);
    void release(const QString &path, quint64 id, Watch &w);
    void releaseAll(quint64 id, Watch &w);
    // Watches w from its folder or the nearest parent there is; true when at the folder.
    bool arm(quint64 id, Watch &w);
    void addTree(quint64 id, Watch &w, const QString &folder, int level);
    void removeTree(quint64 id, Watch &w, const QString &folder);
    // The watch descriptor ended (its folder went): forgotten, its paths stay with their
    // watches until they are released.
    void dropDescriptor(int wd, bool removeIt);
    void notify(Watch &w);

    void deliver(quint64 id);
    void forget(quint64 id, const FolderWatchReceiver *receiver);

    // Guards starting and stopping the thread; taken before the mutex.
    std::mutex startMutex;
    std::thread thread;
    bool stopped = false; // for good: the watch has ended
    std::atomic<quint64> next{1};
    std::mutex mutex;
    // The inotify instance and the thread's wake-up; set before the thread starts.
    int fd = -1;
    int wakeFd = -1;
    std::map<quint64, Watch> watches;
    QHash<QString, int> descriptorOf;        // path -> watch descriptor
    QHash<int, QSet<QString>> pathsOf;       // descriptor -> paths (links may share one)
    QHash<QString, QSet<quint64>> watchesOf; // path -> the watches that use it
};

// Lives on the context's thread, a child of the context: the watch's changes are posted to it,
// and it ends the watch when the context ends.
class FolderWatchReceiver : public QObject
{
public:
    FolderWatchReceiver(std::shared_ptr<NativeFolderWatch::State> state, quint64 id,
                        QObject *context)
        : QObject(context), m_state(std::move(state)), m_id(id)
    {}
    ~FolderWatchReceiver() override { m_state->forget(m_id, this); }

    bool event(QEvent *event) override
    {
        if (event->type() != changeEvent())
            return QObject::event(event);
        m_state->deliver(m_id);
        return true;
    }

private:
    std::shared_ptr<NativeFolderWatch::State> m_state;
    quint64 m_id;
};

bool NativeFolderWatch::State::start()
{
    if (thread.joinable())
        return true;
    if (stopped)
        return false;
    const int inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const int wake = inotify < 0 ? -1 : eventfd(0, EFD_CLOEXEC);
    if (inotify < 0 || wake < 0) {
        qWarning() << "[FAIL] can't watch folders:" << std::strerror(errno);
        if (inotify >= 0)
            close(inotify);
        return false;
    }
    {
        std::lock_guard lock(mutex);
        fd = inotify;
        wakeFd = wake;
    }
    thread = std::thread([this] { run(); });
    return true;
}

void NativeFolderWatch::State::stop()
{
    std::lock_guard start(startMutex);
    if (thread.joinable()) {
        const quint64 one = 1;
        if (write(wakeFd, &one, sizeof one) < 0)
            qWarning() << "[FAIL] can't stop the folder watch:" << std::strerror(errno);
        thread.join();
    }
    std::lock_guard lock(mutex);
    for (int *d : {&fd, &wakeFd}) {
        if (*d >= 0)
            close(*d);
        *d = -1;
    }
    descriptorOf.clear();
    pathsOf.clear();
    stopped = true;
}

void NativeFolderWatch::State::run()
{
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {fd, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            qWarning() << "[FAIL] folder watch stopped:" << std::strerror(errno);
            return;
        }
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN)
            readEvents();
    }
}

void NativeFolderWatch::State::readEvents()
{
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return;
        std::lock_guard lock(mutex);
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char *name = buffer + at + sizeof(inotify_event);
            at += ssize_t(sizeof(inotify_event) + event.len);
            if (at > got)
                break;
            if (event.mask & IN_Q_OVERFLOW) {
                // Changes were lost: every watch starts afresh, and has changed.
                for (auto &[id, w] : watches) {
                    arm(id, w);
                    notify(w);
                }
                continue;
            }
            const auto paths = pathsOf.constFind(event.wd);
            if (paths == pathsOf.constEnd())
                continue;
            const QList<QString> affected = paths->values();
            const bool selfGone = event.mask & kSelfGone;
            if (selfGone)
                dropDescriptor(event.wd, !(event.mask & IN_IGNORED));
            const QByteArray entry(name, qsizetype(qstrnlen(name, event.len)));
            for (const QString &path : affected) {
                const QList<quint64> users = watchesOf.value(path).values();
                for (quint64 id : users)
                    handle(id, path, event.mask, entry, selfGone);
            }
        }
    }
}

void NativeFolderWatch::State::handle(quint64 id, const QString &path, uint32_t mask,
                                      const QByteArray &name, bool selfGone)
{
    const auto found = watches.find(id);
    if (found == watches.end())
        return;
    Watch &w = found->second;
    if (path == w.base && w.base != w.folder) {
        // Waiting for the folder: only the next level's coming, or the parent's going, moves
        // the watch.
        if (selfGone ||
            ((mask & kArrival) && name == QFile::encodeName(nextComponent(w.base, w.folder)))) {
            if (arm(id, w))
                notify(w);
        }
        return;
    }
    if (path != w.folder && !isBelow(path, w.folder))
        return;
    if (selfGone) {
        if (path == w.folder) {
            // Gone: watched from its parent again until it is back.
            arm(id, w);
            notify(w);
        } else {
            removeTree(id, w, path);
        }
        return;
    }
    if (!(mask & kEntryChange))
        return;
    notify(w);
    if (w.depth != Tree || !(mask & IN_ISDIR) || name.isEmpty())
        return;
    const QString child = childPath(path, QFile::decodeName(name));
    if (mask & kArrival)
        addTree(id, w, child,
                int(child.count(QLatin1Char('/')) - w.folder.count(QLatin1Char('/'))));
    else
        removeTree(id, w, child);
}

bool NativeFolderWatch::State::add(const QString &path, quint64 id, Watch &w)
{
    if (!descriptorOf.contains(path)) {
        if (fd < 0)
            return false;
        const int wd = inotify_add_watch(fd, QFile::encodeName(path).constData(), kMask);
        if (wd < 0)
            return false;
        descriptorOf.insert(path, wd);
        pathsOf[wd].insert(path);
    }
    watchesOf[path].insert(id);
    w.paths.insert(path);
    return true;
}

void NativeFolderWatch::State::release(const QString &path, quint64 id, Watch &w)
{
    w.paths.remove(path);
    const auto users = watchesOf.find(path);
    if (users == watchesOf.end())
        return;
    users->remove(id);
    if (!users->isEmpty())
        return;
    watchesOf.erase(users);
    const auto descriptor = descriptorOf.find(path);
    if (descriptor == descriptorOf.end())
        return;
    const int wd = *descriptor;
    descriptorOf.erase(descriptor);
    QSet<QString> &paths = pathsOf[wd];
    paths.remove(path);
    if (paths.isEmpty()) {
        pathsOf.remove(wd);
        inotify_rm_watch(fd, wd);
    }
}

void NativeFolderWatch::State::releaseAll(quint64 id, Watch &w)
{
    const QList<QString> paths = w.paths.values();
    for (const QString &path : paths)
        release(path, id, w);
    w.base.clear();
}

bool NativeFolderWatch::State::arm(quint64 id, Watch &w)
{
    releaseAll(id, w);
    // A round goes a level deeper than the last, unless levels come and go meanwhile.
    for (int round = 0; round < 64; ++round) {
        QString base = w.folder;
        while (base != u"/" && !isFolder(base))
            base = parentOf(base);
        // A folder that cannot be watched (not readable) is watched from its parent.
        while (!add(base, id, w)) {
            if (base == u"/")
                return false;
            base = parentOf(base);
        }
        w.base = base;
        if (base == w.folder) {
            if (w.depth == Tree)
                addTree(id, w, base, 0);
            return true;
        }
        // The next level may have come between the look and the watch.
        if (!isFolder(childPath(base, nextComponent(base, w.folder))))
            return false;
        release(base, id, w);
    }
    w.base.clear();
    return false;
}

void NativeFolderWatch::State::addTree(quint64 id, Watch &w, const QString &folder, int level)
{
    // Watched before it is listed: a folder made in between is both listed and seen.
    if (level > kMaxTreeLevels || !add(folder, id, w))
        return;
    const QStringList names =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names)
        addTree(id, w, childPath(folder, name), level + 1);
}

void NativeFolderWatch::State::removeTree(quint64 id, Watch &w, const QString &folder)
{
    const QList<QString> paths = w.paths.values();
    for (const QString &path : paths) {
        if (path != w.base && (path == folder || isBelow(path, folder)))
            release(path, id, w);
    }
}

void NativeFolderWatch::State::dropDescriptor(int wd, bool removeIt)
{
    const QSet<QString> paths = pathsOf.take(wd);
    for (const QString &path : paths)
        descriptorOf.remove(path);
    // A folder moved away is still watched where it went; one deleted is no more.
    if (removeIt)
        inotify_rm_watch(fd, wd);
}

void NativeFolderWatch::State::notify(Watch &w)
{
    if (!w.receiver || w.pending)
        return;
    w.pending = true;
    // Under the mutex: the receiver ends only after taking it (forget), so it is alive here.
    QCoreApplication::postEvent(w.receiver, new QEvent(changeEvent()));
}

void NativeFolderWatch::State::deliver(quint64 id)
{
    std::function<void()> callback;
    {
        std::lock_guard lock(mutex);
        const auto found = watches.find(id);
        if (found == watches.end() || !found->second.receiver)
            return;
        found->second.pending = false;
        callback = found->second.callback;
    }
    callback();
}

void NativeFolderWatch::State::forget(quint64 id, const FolderWatchReceiver *receiver)
{
    std::lock_guard lock(mutex);
    const auto found = watches.find(id);
    if (found == watches.end() || found->second.receiver != receiver)
        return;
    releaseAll(id, found->second);
    watches.erase(found);
}

NativeFolderWatch::NativeFolderWatch() : m_state(std::make_shared<State>()) {}

NativeFolderWatch::~NativeFolderWatch()
{
    // Receivers that outlive it keep the state: they find no thread left to post to them.
    m_state->stop();
}

quint64 NativeFolderWatch::watch(const QString &folder, QObject *context,
                                 std::function<void()> callback, Depth depth)
{
    // The receiver is made on the context's thread, where the changes are delivered.
    if (!context || !callback || context->thread() != QThread::currentThread() ||
        !QDir::isAbsolutePath(folder))
        return 0;
    State &state = *m_state;
    {
        std::lock_guard lock(state.startMutex);
        if (!state.start())
            return 0;
    }
    // Made before the lock: making a child tells its parent at once.
    const quint64 id = state.next.fetch_add(1);
    auto *receiver = new FolderWatchReceiver(m_state, id, context);
    {
        std::lock_guard lock(state.mutex);
        State::Watch &w = state.watches[id];
        w.folder = QDir::cleanPath(folder);
        w.depth = depth;
        w.callback = std::move(callback);
        w.receiver = receiver;
        state.arm(id, w);
        if (!w.base.isEmpty())
            return id;
        state.watches.erase(id);
    }
    delete receiver;
    return 0;
}

void NativeFolderWatch::unwatch(quint64 id)
{
    FolderWatchReceiver *receiver = nullptr;
    {
        State &state = *m_state;
        std::lock_guard lock(state.mutex);
        const auto found = state.watches.find(id);
        if (found == state.watches.end())
            return;
        receiver = found->second.receiver;
        state.releaseAll(id, found->second);
        state.watches.erase(found);
    }
    // Later: this may run inside its own delivery. Its end finds the watch gone.
    if (receiver)
        receiver->deleteLater();
}
