#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

// One process opened by id. It keeps naming that process while it is open, even after the
// process has ended, so its end can be watched without mistaking a later process that got
// the same id.
class OsProcessHandle
{
public:
    // Ends a watch: a callback that already started has finished when this returns; one
    // that had not started never runs.
    virtual ~OsProcessHandle();

    virtual qint64 pid() const = 0;
    // Whether the process has ended (a wait that does not wait).
    virtual bool hasEnded() = 0;
    // The exit code once the process has ended; -1 while it runs and for a process whose
    // code cannot be read (one this program did not start).
    virtual int exitCode() = 0;
    // Calls onExit once when the process ends. Natively the call comes on the thread that
    // called watch, which must run an event loop; in the simulated world on the thread that
    // ends the process. False when no watch could be set up. One watch per handle.
    virtual bool watch(std::function<void()> onExit) = 0;
    // Stops the watch with the guarantees of the destructor. Call it from the thread that
    // called watch.
    virtual void cancelWatch() = 0;
    // Ends the process at once (it gets no chance to clean up), as OsProcessControl::kill
    // does, but never a later process that got the same id. False when the process has
    // ended or may not be ended.
    virtual bool kill() = 0;
};

// What the program does to processes: starting a program detached (a restart, a launch),
// preparing the children it starts itself, ending its own process at once, keeping
// breakpoint traps from ending it, giving back its free memory, and looking at the other processes
// of the machine: a snapshot of them, the program file of one, a watch for the end of one, and
// ending one.
class OsProcessControl
{
public:
    // The system's error codes the program names: what was asked for is not there (a start's
    // program, for one), and a way of starting this system does not have.
    static constexpr int kErrorNotFound = ENOENT;
    static constexpr int kErrorNotSupported = ENOTSUP;

    struct ProcessEntry
    {
        qint64 pid = 0;
        qint64 parentPid = 0;
        // The absolute path of the program file, '/'-separated; empty when it cannot be read.
        // For a program run by an interpreter that stands in for Windows (Wine), the program
        // it runs.
        QString imagePath;
    };

    virtual ~OsProcessControl();

    // Starts program detached from this process, inheriting none of its handles, in
    // workingDirectory (the current folder when empty). environment: the variables
    // ("NAME=value") of the new process, or this process's own when not given. pid receives
    // the id of the new process (0 when none started), error the system's error code of a
    // failure (0 on success). False when it could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments,
                               const QString &workingDirectory, qint64 *pid = nullptr,
                               const std::optional<QStringList> &environment = std::nullopt,
                               int *error = nullptr) = 0;
    // In a child this process made to run another program (QProcess's, between fork and
    // exec, so only async-signal-safe work): the program inherits none of this process's
    // handles beyond the standard three. Children are real processes in the simulated world
    // too.
    virtual void closeHandlesOnExec() = 0;
    // Ends this process at once with code, running no further application code.
    virtual void exitNow(int code) = 0;
    // From now on a breakpoint trap resumes the process instead of ending it; every other
    // fault still ends it.
    virtual void guardBreakpoints() = 0;
    // Gives the system back what this process's memory allocator holds free, after much of
    // it was released.
    virtual void releaseFreeMemory() = 0;

    // The running processes, in ascending id order.
    virtual QList<ProcessEntry> processes() = 0;
    // The program file of one process, as the snapshot gives it; empty when there is no
    // such process or it cannot be read.
    virtual QString imagePath(qint64 pid) = 0;
    // The application a process runs as, when it runs in an application sandbox (natively
    // Flatpak's application id): beside its program file, what tells which program it is, as
    // the program file inside a sandbox is the sandbox's own. Empty for a process outside a
    // sandbox, and where this system has none.
    virtual QString sandboxApplication(qint64 pid);
    // Opens a process for watching; null when there is no process with that id.
    virtual std::unique_ptr<OsProcessHandle> openProcess(qint64 pid) = 0;
    // Ends a process at once (it gets no chance to clean up). False when there is no such
    // process or it may not be ended.
    virtual bool kill(qint64 pid) = 0;
};
