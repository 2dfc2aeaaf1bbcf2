#pragma once

#include "monitorbusyhold.h"

#include <osdesktop.h>
#include <vmappsetting.h>

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

class Context;
class VmProcessSpy;
class XDispatch;

// What the application's context keeps besides its properties: the worker thread of the
// automatic colour-mode checks and the state they share with the application thread.
//
// The flags are atomic; the decisions that pair them (whether an activation queues a check or
// leaves a re-check to the running one, whether a finished check ends or queues its re-check)
// are made under flagMutex, so no activation is lost while a check finishes. mutex guards the
// entries, the monitor model, the two embedded entries of the context, the desktop colour
// mode, the game's start and the WeGame state; a check copies what it needs under it and never
// holds it across a colour switch, a dispatcher call or a call into the application thread.
struct ContextPrivate
{
    using WindowId = OsDesktop::WindowId;

    // A check's copy of an entry.
    struct AppEntry
    {
        QString monitorModel;
        VmAppSetting::ColorMode colorMode = VmAppSetting::ModeOff;
        QString displayName;
        QString icon;
        QStringList executables;
        QString appType;

        QString executable() const { return executables.value(0); }
    };

    // Where a step of a check leads.
    enum class Step {
        Continue, // on to the next step
        Tools,    // straight to the tools, past the focus test
        Complete, // the check is done
        Leave,    // the check ends without completing: a follow-up is queued, or shut-down
    };

    explicit ContextPrivate(Context *context);
    ~ContextPrivate();

    ContextPrivate(const ContextPrivate &) = delete;
    ContextPrivate &operator=(const ContextPrivate &) = delete;

    // Ends auto game mode for good: no activation arrives, no check starts, a running one
    // stops at its next step (a call it waits for on the application thread is given up), and
    // this returns once it has. Application thread; more calls do nothing.
    void shutdown();

    // Application thread.
    void shellHookEvent(int code, WindowId window);
    void onProcessExited(VmProcessSpy *watcher, int exitCode);

    // Any thread.
    void checkForegroundAppLater(int sequence, qint64 delayMs, std::optional<WindowId> window,
                                 bool checkLater, bool resetColorMode);
    // The worker thread "background".
    void checkForegroundApp(int n, WindowId window, bool checkLater, bool resetColorMode);
    void onCheckForegroundAppCompleted(int n);
    // What tells the program of a window: its program file (in lower case, and as the system
    // gives it) and, for a process in an application sandbox, the application.
    struct WindowProgram
    {
        QString path;
        QString file;
        QString application;
    };

    Step checkGame(int n, WindowId window, const WindowProgram &program, const QString &model,
                   const AppEntry &current);
    Step checkWeGame(int n, WindowId window, const QString &model, const AppEntry &current,
                     bool focus);
    Step checkToolOrDesktop(int n, const WindowProgram &program, const QString &model,
                            const AppEntry &current, VmAppSetting::ColorMode desktop,
                            bool checkLater, bool resetColorMode);

    static WindowProgram windowProgram(WindowId window);
    std::optional<AppEntry> findAppSetting(const WindowProgram &program, VmAppSetting::AppType type,
                                           const QString &monitorModel);
    std::optional<AppEntry> findWeGameAppSetting(const QString &title,
                                                 VmAppSetting::AppPlatform platform,
                                                 VmAppSetting::AppType type,
                                                 const QString &monitorModel);
    // What a switch compares a window's program with, kept with the entry lists so that a
    // switch costs the same however many entries there are and lists no folder: per list its
    // entries in order, the full-path executables (lower-cased) and the file names of those
    // matched by name; for the full-path executables of both lists the identities of their
    // files, resolved when the lists change. An executable whose file was not there then (a
    // game installed later) is resolved again when a program of its file name is in front.
    // All under mutex.
    struct EntryIndex
    {
        QList<const VmAppSetting *> entries;
        QMultiHash<QString, qsizetype> byPath;
        QMultiHash<QString, qsizetype> byName;
    };
    struct ResolvedFile
    {
        QString identity;
        bool found = false;
    };
    // Rebuilds the two indexes from the lists: in the same hold of mutex as every change of
    // them, so no index points at an entry that is gone.
    void indexEntriesLocked();
    // Application thread, after a change of the lists (mutex not held): resolves the files of
    // the executables not resolved yet (all of them again when afresh) and forgets those no
    // entry has any more.
    void resolveEntryFiles(bool afresh = false);
    void storeResolvedLocked(const QString &executable, const ResolvedFile &file);

    static void enumWindowsProc(const OsDesktop::TopLevelWindow &window, QStringList *titles,
                                QList<bool> *visible);
    static bool isExplorerWindow(WindowId window);

    // Whether a colour switch may run now: not while the interface holds the monitors (the
    // switch is skipped and the next check tries again).
    bool mayChangeColorMode(int n, bool resetColorMode);
    // Switches every monitor of the model, on this thread. False once shutting down.
    bool changeColorMode(const QString &model, VmAppSetting::ColorMode colorMode);
    // Runs function on the application thread and waits for it. False, without running it,
    // once shutting down.
    bool runOnMain(const std::function<void()> &function);
    bool stopping() const { return stopRequested.load(); }
    // Every queued check runs between these; false once shutting down.
    bool beginRun();
    void endRun();
    // The entries stored in the context's embedded entries.
    void storeCurrent(const AppEntry &entry, bool alsoBound);

    Context *q;
    // The context's own dispatcher with its worker thread "background".
    QSharedPointer<XDispatch> backgroundDispatch;
    // Watches the running game's process; a child of the context, on the application thread.
    VmProcessSpy *processSpy = nullptr;
    // Held for every change of the entry lists and of an entry's executables or colour mode
    // (all on the application thread), and by "background" while it reads them. Recursive:
    // an entry's change signals reach QML, which may change the entries again.
    std::recursive_mutex mutex;
    QString currentMonitorModel;
    EntryIndex gameIndex;
    EntryIndex toolIndex;
    QHash<QString, ResolvedFile> resolvedFiles;         // lower-cased executable -> its file
    QMultiHash<QString, QString> executablesByIdentity; // identity -> lower-cased executables
    // File name -> full-path executables whose file was not there or is not resolved yet.
    QMultiHash<QString, QString> unresolvedByName;
    // Monotonic milliseconds of the program's clock when the running game was recognised.
    qint64 gameStartTime = 0;
    quint32 weGameProcessId = 0;
    QStringList weGameWindowTitles;
    QList<bool> weGameWindowVisible;

    std::atomic<bool> isGameRunning{false};
    std::atomic<bool> appChecking{false};
    std::atomic<bool> recheckPending{false};
    // The next check also writes the desktop colour mode when nothing configured is in front.
    std::atomic<bool> resetPending{false};
    std::atomic<bool> hookRegistered{false};
    // Who holds the monitors busy, a bit each: the interface, the checks' own switches.
    // Set from the thread pool and the "background" thread as well as from QML.
    std::atomic<int> monitorBusy{0};
    // The bits of monitorBusy.
    static constexpr int kInterfaceBusy = 1;
    static constexpr int kCheckBusy = 2;
    // Each bit's one writer. The interface's: around its monitor operations and the colour
    // switches the user starts (Context::setMonitorBusy). The checks': taken by their colour
    // switches, or handed over from the interface's by syncColorMode, and released when a
    // check ends.
    MonitorBusyHold interfaceBusy;
    MonitorBusyHold checkBusy;
    std::mutex flagMutex;
    // The desktop the activations come from while the hook is registered. Application thread.
    OsDesktop *hookDesktop = nullptr;

    // Guard running, closing and the calls into the application thread; runChanged tells of
    // every change.
    std::mutex runMutex;
    std::condition_variable runChanged;
    bool running = false;
    bool closing = false;
    std::atomic<bool> stopRequested{false};

    // Numbers the check requests across the process.
    static std::atomic<int> checkSequence;
};
