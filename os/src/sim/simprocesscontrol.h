#pragma once

#include <osprocesscontrol.h>

#include <QList>

#include <map>
#include <memory>
#include <mutex>

// Process control of the simulated world. Starts are recorded and, when they succeed, become
// world processes; tests add further processes and end them, and watches of a process see
// its end. Ending this process, guarding breakpoints and giving back free memory are only
// recorded.
//
// A world process stays openable after its end (as a process whose handle is still held)
// until the test removes it; the snapshot shows only running ones.
class SimProcessControl : public OsProcessControl
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
        std::optional<QStringList> environment;
    };

    SimProcessControl();
    ~SimProcessControl() override;

    bool startDetached(const QString &program, const QStringList &arguments,
                       const QString &workingDirectory, qint64 *pid = nullptr,
                       const std::optional<QStringList> &environment = std::nullopt,
                       int *error = nullptr) override;
    // Closes the handles as natively: QProcess's children are real processes.
    void closeHandlesOnExec() override;
    void exitNow(int code) override;
    void guardBreakpoints() override;
    void releaseFreeMemory() override;
    QList<ProcessEntry> processes() override;
    QString imagePath(qint64 pid) override;
    std::unique_ptr<OsProcessHandle> openProcess(qint64 pid) override;
    bool kill(qint64 pid) override;

    // Starts fail from now on (with error as their error code) or succeed again (0).
    void setStartError(int error);
    void setStartSucceeds(bool succeeds) { setStartError(succeeds ? 0 : kErrorNotFound); }
    QList<Start> starts() const;
    QList<int> exits() const;
    int guardCount() const;
    // How often the free memory was to be given back.
    int freeMemoryReleases() const;

    // A running process; pid 0 picks the next free id (ids start at 1000). Returns the id.
    qint64 addProcess(const QString &imagePath, qint64 parentPid = 0, qint64 pid = 0);
    // The process ends with exitCode; watches of it are called on this thread before this
    // returns. False when it is not running.
    bool endProcess(qint64 pid, int exitCode);
    // The process is gone entirely: it can no longer be opened.
    void removeProcess(qint64 pid);
    // The exit code a process may be read with: exitCodeReadable false makes handles of it
    // answer -1, as for a process not started by the program.
    void setExitCodeReadable(qint64 pid, bool readable);
    // Whether a process may be ended by kill (default true).
    void setKillable(qint64 pid, bool killable);
    // The ids kill ended, in order, the kills through handles among them.
    QList<qint64> kills() const;
    // Open handles with a watch set up.
    int watchCount() const;

    struct State;
    struct Kills;

private:
    mutable std::mutex m_mutex;
    int m_startError = 0;
    QList<Start> m_starts;
    QList<int> m_exits;
    std::shared_ptr<Kills> m_kills;
    int m_guards = 0;
    int m_freeMemoryReleases = 0;
    qint64 m_nextPid = 1000;
    std::map<qint64, std::shared_ptr<State>> m_processes;
};
