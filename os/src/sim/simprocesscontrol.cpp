/*
 * Keeps a table of made-up processes that can be started, listed, opened, watched and ended. Each
 * id maps to a State which the table shares with the handles opened on it, so a handle goes on
 * working after the table has dropped the process. endProcess, kill and a handle's own kill all
 * lead to endState, which marks the State ended and then calls its watches. The control's mutex
 * and the State's are both released by then, because a callback may call back into either.
 */
#include "simprocesscontrol.h"

#include <native/nativeprocesscontrol.h>

#include <QDir>

#include <algorithm>
#include <vector>

class SimProcessHandle;

struct SimProcessControl::State
{
    // addProcess fills in the ids and the path before the State is shared, and they do not change
    // afterwards, so they may be read without the lock.
    qint64 pid = 0;
    qint64 parentPid = 0;
    QString imagePath;
    bool ended = false;
    int exitCode = -1;
    bool exitCodeReadable = true;
    bool killable = true;
    std::mutex mutex; // guards ended, exitCode and the flags
    // Guarded by watchersMutex(), not by the mutex above. The pointers own nothing: a handle takes
    // itself off the list in its destructor.
    std::vector<SimProcessHandle *> watchers;
};

// The ids kill ended, in order: kept apart from the control, as handles may outlive it.
struct SimProcessControl::Kills
{
    std::mutex mutex;
    QList<qint64> pids;
};

namespace {

// Watches are set up, cancelled and called under this one lock: a cancel from another thread
// waits for a callback that already started, and a callback may cancel (it is recursive).
std::recursive_mutex &watchersMutex()
{
    static std::recursive_mutex m;
    return m;
}

// Ends a running process: watches of it are called on this thread before this returns. With
// kills, as a kill: only a process that may be ended, and it is recorded there. False when it
// had ended already or may not be ended.
bool endState(const std::shared_ptr<SimProcessControl::State> &state, int exitCode,
              SimProcessControl::Kills *kills = nullptr);

} // namespace

// A handle on a world process.
class SimProcessHandle : public OsProcessHandle
{
public:
    SimProcessHandle(std::shared_ptr<SimProcessControl::State> state,
                     std::shared_ptr<SimProcessControl::Kills> kills)
        : m_state(std::move(state)), m_kills(std::move(kills))
    {}
    ~SimProcessHandle() override { cancelWatch(); }

    qint64 pid() const override { return m_state->pid; }
    bool hasEnded() override
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->ended;
    }
    int exitCode() override
    {
        std::lock_guard lock(m_state->mutex);
        // -1 also stands for "no answer": the process still runs or its code was made unreadable.
        // A killed process reads the same.
        return m_state->ended && m_state->exitCodeReadable ? m_state->exitCode : -1;
    }
    bool watch(std::function<void()> onExit) override
    {
        std::lock_guard lock(watchersMutex());
        // One watch per handle at a time: a second is refused until cancelWatch or fire has
        // cleared the first. An empty function is refused because m_callback doubles as the mark
        // that a watch is set.
        if (m_callback || !onExit)
            return false;
        m_callback = std::move(onExit);
        m_state->watchers.push_back(this);
        return true;
    }
    void cancelWatch() override
    {
        std::lock_guard lock(watchersMutex());
        m_callback = nullptr;
        auto &w = m_state->watchers;
        w.erase(std::remove(w.begin(), w.end(), this), w.end());
    }
    // The Windows call ends the process with the code -1.
    bool kill() override { return endState(m_state, -1, m_kills.get()); }

    // Called under the watchers lock.
    void fire()
    {
        // Moved to the stack first, as the callback may destroy this handle, and m_callback with
        // it, while it runs. Nothing of the handle is touched after the call.
        std::function<void()> callback = std::move(m_callback);
        m_callback = nullptr;
        if (callback)
            callback();
    }

private:
    std::shared_ptr<SimProcessControl::State> m_state;
    std::shared_ptr<SimProcessControl::Kills> m_kills;
    std::function<void()> m_callback;
};

namespace {

bool endState(const std::shared_ptr<SimProcessControl::State> &state, int exitCode,
              SimProcessControl::Kills *kills)
{
    {
        // Released before any callback runs: the mutex is not recursive, and a callback that asks
        // its handle for hasEnded or exitCode takes it again.
        std::lock_guard stateLock(state->mutex);
        // killable counts only for kills; endProcess passes no list and ends the process
        // regardless.
        if (state->ended || (kills && !state->killable))
            return false;
        // Recorded under the same state lock that sets ended, so whoever sees a killed process as
        // ended finds its id in the list too.
        if (kills) {
            std::lock_guard killsLock(kills->mutex);
            kills->pids.append(state->pid);
        }
        state->ended = true;
        state->exitCode = exitCode;
    }
    // Each watcher leaves the list before it is called, so one that a callback destroys is
    // not called again.
    std::lock_guard lock(watchersMutex());
    // The list is looked at afresh each round, because a callback may cancel other watches or set
    // new ones, which would invalidate an iterator.
    while (!state->watchers.empty()) {
        SimProcessHandle *handle = state->watchers.front();
        state->watchers.erase(state->watchers.begin());
        handle->fire();
    }
    return true;
}

} // namespace

SimProcessControl::SimProcessControl() : m_kills(std::make_shared<Kills>()) {}
SimProcessControl::~SimProcessControl() = default;

bool SimProcessControl::startDetached(const QString &program, const QStringList &arguments,
                                      const QString &workingDirectory, qint64 *pid,
                                      const std::optional<QStringList> &environment, int *error)
{
    int startError;
    {
        // Failed starts are recorded too. The lock must be gone before addProcess, which takes the
        // same non-recursive mutex.
        std::lock_guard lock(m_mutex);
        m_starts.append({program, arguments, workingDirectory, environment});
        startError = m_startError;
    }
    if (error)
        *error = startError;
    // The image path is kept with forward slashes: C:\Games\a.exe becomes C:/Games/a.exe. A failed
    // start adds no process and reports the id 0.
    const qint64 started =
        startError == 0 ? addProcess(QString(program).replace(QLatin1Char('\\'), QLatin1Char('/')))
                        : 0;
    if (pid)
        *pid = started;
    return startError == 0;
}

void SimProcessControl::closeHandlesOnExec()
{
    NativeProcessControl::markHandlesCloseOnExec();
}

void SimProcessControl::exitNow(int code)
{
    // This returns to the caller, whose code runs on after it.
    std::lock_guard lock(m_mutex);
    m_exits.append(code);
}

void SimProcessControl::guardBreakpoints()
{
    std::lock_guard lock(m_mutex);
    ++m_guards;
}

void SimProcessControl::releaseFreeMemory()
{
    std::lock_guard lock(m_mutex);
    ++m_freeMemoryReleases;
}

QList<OsProcessControl::ProcessEntry> SimProcessControl::processes()
{
    std::lock_guard lock(m_mutex);
    QList<ProcessEntry> list;
    for (const auto &[pid, state] : m_processes) {
        std::lock_guard stateLock(state->mutex);
        if (!state->ended)
            list.append({pid, state->parentPid, state->imagePath});
    }
    return list;
}

QString SimProcessControl::imagePath(qint64 pid)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_processes.find(pid);
    return it == m_processes.end() ? QString() : it->second->imagePath;
}

std::unique_ptr<OsProcessHandle> SimProcessControl::openProcess(qint64 pid)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_processes.find(pid);
    if (it == m_processes.end())
        return nullptr;
    return std::make_unique<SimProcessHandle>(it->second, m_kills);
}

bool SimProcessControl::kill(qint64 pid)
{
    // Only the look-up happens under m_mutex. The copied pointer keeps the State alive after that,
    // and a watch callback can use this control without locking m_mutex twice.
    std::shared_ptr<State> state;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_processes.find(pid);
        if (it == m_processes.end())
            return false;
        state = it->second;
    }
    return endState(state, -1, m_kills.get());
}

void SimProcessControl::setStartError(int error)
{
    std::lock_guard lock(m_mutex);
    m_startError = error;
}

QList<SimProcessControl::Start> SimProcessControl::starts() const
{
    std::lock_guard lock(m_mutex);
    return m_starts;
}

QList<int> SimProcessControl::exits() const
{
    std::lock_guard lock(m_mutex);
    return m_exits;
}

int SimProcessControl::guardCount() const
{
    std::lock_guard lock(m_mutex);
    return m_guards;
}

int SimProcessControl::freeMemoryReleases() const
{
    std::lock_guard lock(m_mutex);
    return m_freeMemoryReleases;
}

qint64 SimProcessControl::addProcess(const QString &imagePath, qint64 parentPid, qint64 pid)
{
    std::lock_guard lock(m_mutex);
    // Ids given by hand are skipped. If 1000 is taken and m_nextPid is 1000, the loop moves on to
    // 1001, which is returned, and 1002 is tried next time.
    if (pid <= 0) {
        while (m_processes.count(m_nextPid))
            ++m_nextPid;
        pid = m_nextPid++;
    }
    auto state = std::make_shared<State>();
    state->pid = pid;
    state->parentPid = parentPid;
    state->imagePath = imagePath;
    // An id that is already in the table gets a fresh State; handles opened earlier keep the old
    // one.
    m_processes[pid] = std::move(state);
    return pid;
}

bool SimProcessControl::endProcess(qint64 pid, int exitCode)
{
    std::shared_ptr<State> state;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_processes.find(pid);
        if (it == m_processes.end())
            return false;
        state = it->second;
    }
    return endState(state, exitCode);
}

void SimProcessControl::removeProcess(qint64 pid)
{
    // This does not end the process: open handles keep their State as it is, and their watches are
    // not called.
    std::lock_guard lock(m_mutex);
    m_processes.erase(pid);
}

void SimProcessControl::setExitCodeReadable(qint64 pid, bool readable)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_processes.find(pid);
    if (it != m_processes.end()) {
        std::lock_guard stateLock(it->second->mutex);
        it->second->exitCodeReadable = readable;
    }
}

void SimProcessControl::setKillable(qint64 pid, bool killable)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_processes.find(pid);
    if (it != m_processes.end()) {
        std::lock_guard stateLock(it->second->mutex);
        it->second->killable = killable;
    }
}

QList<qint64> SimProcessControl::kills() const
{
    std::lock_guard lock(m_kills->mutex);
    return m_kills->pids;
}

int SimProcessControl::watchCount() const
{
    std::lock_guard lock(m_mutex);
    std::lock_guard wl(watchersMutex());
    int n = 0;
    // Watches on a process that was removed from the table are not counted.
    for (const auto &[pid, state] : m_processes)
        n += int(state->watchers.size());
    return n;
}
