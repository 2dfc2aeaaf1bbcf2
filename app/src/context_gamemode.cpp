// Auto game mode: the foreground checks on the worker thread "background", what starts them
// (window activations, the end of a watched game, a new monitor model) and their colour
// switches.
#include "context.h"

#include "context_p.h"
#include "mccsmonitormanager.h"

#include <os.h>
#include <osclock.h>
#include <osdesktop.h>
#include <osfolders.h>
#include <osprocesscontrol.h>
#include <vmprocessspy.h>
#include <vmwegameapputil.h>
#include <xdispatch.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QtDebug>
#include <QThread>

namespace {

// Wait before the extra check that onCheckForegroundAppCompleted starts when events came in during
// the last one; a burst of activations ends in one check instead of many.
constexpr qint64 kRecheckDelayMs = 500;
// How long a tool or the desktop may be in front of a game before the game's colours are given up,
// see checkToolOrDesktop.
constexpr qint64 kFollowUpDelayMs = 2000;
// Window titles are read as the shell's 512-character buffer holds them.
constexpr int kMaxTitleLength = 511;

struct ShellHookEventName
{
    int code;
    const char *name;
};
// Only these codes lead to a check: for any other, shellHookEventName returns null and
// shellHookEvent drops the event.
const ShellHookEventName shellHookEventNames[] = {
    {OsDesktop::WindowActivated, "HSHELL_WINDOWACTIVATED"},
    {OsDesktop::RudeAppActivated, "HSHELL_RUDEAPPACTIVATED"},
};

const char *shellHookEventName(int code)
{
    for (const ShellHookEventName &event : shellHookEventNames) {
        if (event.code == code)
            return event.name;
    }
    return nullptr;
}

// One tag for all foreground checks, so a newly posted check replaces one that is still waiting
// instead of queuing behind it.
QString checkTag()
{
    return QStringLiteral("checkForegroundApp");
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Copies the fields out of the entry, so that a check can go on using them after it has released
// the mutex. Call it with the mutex held, as the entry may change otherwise.
ContextPrivate::AppEntry entryOf(const VmAppSetting &entry)
{
    return {entry.monitorModel(), entry.colorMode(),      entry.displayName(),
            entry.icon(),         entry.executableList(), entry.appType()};
}

// Monotonic, so that setting the system clock during a game does not distort the play time.
qint64 nowMs()
{
    return Os::clock().monotonicMs();
}

} // namespace

// Counts the requested checks. The number passed along with a check serves to tell the checks
// apart in the log; no decision here depends on it.
std::atomic<int> ContextPrivate::checkSequence{0};

// Sets the value the interface sees. The checks read their own atomic isGameRunning in
// ContextPrivate, so both have to be set together. Code on the worker thread gets here through
// runOnMain.
void Context::setGameRunning(bool running)
{
    if (m_isGameRunning == running)
        return;
    m_isGameRunning = running;
    emit isGameRunningChanged();
}

void Context::registerHookFunction(QWindow *targetWindow)
{
    // The desktop reports every activation to the program; there is no window to hook.
    Q_UNUSED(targetWindow)
    if (d->hookRegistered.load())
        return;
    OsDesktop &desktop = Os::desktop();
    QPointer<Context> self(this);
    // The listener may be called on any thread. An event on the context's own thread is handled at
    // once, another one is passed over to it.
    desktop.addActivationListener(d.get(), [this, self](int code, OsDesktop::WindowId window) {
        if (QThread::currentThread() == thread()) {
            d->shellHookEvent(code, window);
            return;
        }
        XDispatch::runInContext(this, [self, code, window] {
            // Tested again because the context may be gone, or the listener unregistered, between
            // the posting and the running of this call.
            if (self && self->d->hookRegistered.load())
                self->d->shellHookEvent(code, window);
        });
    });
    d->hookDesktop = &desktop;
    d->hookRegistered.store(true);
    d->appChecking.store(false);
}

void Context::unregisterHookFunction(QWindow *targetWindow)
{
    Q_UNUSED(targetWindow)
    if (!d->hookRegistered.load())
        return;
    // The desktop object is remembered from the registration, so the listener is taken off the
    // same object it was added to. After shutdown it is null and there is nothing left to remove.
    if (d->hookDesktop)
        d->hookDesktop->removeActivationListener(d.get());
    d->hookDesktop = nullptr;
    d->hookRegistered.store(false);
    d->appChecking.store(false);
}

// Makes monitorModel the model that checks work for and asks for a check that also writes the
// desktop colour mode. If a check is already running, none is posted: the running one starts
// another when it ends, and that one finds resetPending set.
void Context::syncColorMode(const QString &monitorModel)
{
    {
        std::lock_guard lock(d->mutex);
        d->currentMonitorModel = monitorModel;
    }
    // The interface hands the monitors it holds busy to this check; the check's end frees them.
    d->interfaceBusy.handTo(d->checkBusy);
    // The check that follows writes the desktop colour mode when nothing configured is in
    // front, also when a newer request replaces it before it runs.
    d->resetPending.store(true);
    bool checking;
    {
        // Reading appChecking and marking the recheck must be one step. Otherwise the running
        // check could end in between, having seen no recheck to do, and this request would be
        // lost.
        std::lock_guard lock(d->flagMutex);
        checking = d->appChecking.load();
        if (checking)
            d->recheckPending.store(true);
    }
    if (checking) {
        qDebug() << "[Context] checking foreground app, initColorMode after it";
        return;
    }
    qDebug() << "[Context] initColorMode";
    d->checkForegroundAppLater(ContextPrivate::checkSequence.load(), 0, std::nullopt, true, true);
}

void Context::setColorMode(const QString &model, VmAppSetting::ColorMode colorMode)
{
    MCCSMonitorManager::instance()->setColorMode(model, colorMode);
    emit colorModeChanged(model, colorMode);
}

// With no model set, a check ends early without changing colours until syncColorMode names a model
// again.
void Context::resetMonitorModel()
{
    std::lock_guard lock(d->mutex);
    d->currentMonitorModel.clear();
}

// Stops in a fixed order: no new events, no new runs, then waiting for the run under way, and last
// the checks still queued. It may be called on the application thread, which is why runOnMain
// gives up calls that have not started once closing is set.
void ContextPrivate::shutdown()
{
    if (hookDesktop) {
        hookDesktop->removeActivationListener(this);
        hookDesktop = nullptr;
    }
    hookRegistered.store(false);
    {
        std::unique_lock lock(runMutex);
        closing = true;
        stopRequested.store(true);
        // Wakes a check that waits in runOnMain for this very thread; without it both would wait
        // for each other.
        runChanged.notify_all();
        runChanged.wait(lock, [this] { return !running; });
    }
    // Called without runMutex, because a queued check that starts at this moment needs that lock
    // in beginRun, where closing turns it away.
    backgroundDispatch->cancelAll(true);
}

// Tests closing and sets running under one lock, so shutdown either sees this run and waits for
// it, or has closed before it and the run does not begin. Each true result needs an endRun, or
// shutdown waits forever.
bool ContextPrivate::beginRun()
{
    std::lock_guard lock(runMutex);
    if (closing)
        return false;
    running = true;
    return true;
}

void ContextPrivate::endRun()
{
    {
        std::lock_guard lock(runMutex);
        running = false;
    }
    runChanged.notify_all();
}

// Runs function on the context's thread and waits until it has finished. False means that it did
// not run because the context is closing; callers then leave the check at once. Don't hold mutex
// or runMutex when calling: this function locks runMutex itself, and the functions passed in may
// take mutex.
bool ContextPrivate::runOnMain(const std::function<void()> &function)
{
    // Already on the right thread, so it is called directly; posting it and waiting would block
    // the thread that has to run it.
    if (QThread::currentThread() == q->thread()) {
        function();
        return true;
    }
    struct Call
    {
        bool started = false;
        bool done = false;
    };
    // Shared with the posted call, because the waiting side may give up and return while that call
    // is still in the queue.
    auto call = std::make_shared<Call>();
    {
        std::lock_guard lock(runMutex);
        if (closing)
            return false;
    }
    // The application thread may be shutting the context down and waiting for this thread:
    // then the call is given up, unless it already started.
    XDispatch::runInContext(q, [this, call, function] {
        {
            std::lock_guard lock(runMutex);
            if (closing)
                return;
            // Set under the lock that guards closing, so both sides agree on whether the call was
            // given up or will run.
            call->started = true;
        }
        function();
        {
            std::lock_guard lock(runMutex);
            call->done = true;
        }
        runChanged.notify_all();
    });
    std::unique_lock lock(runMutex);
    // Once started, the call is waited for even while closing. Callers rely on this when they pass
    // references to their own locals, as checkGame does with bound.
    runChanged.wait(lock, [&] { return call->done || (closing && !call->started); });
    return call->done;
}

// Turns an activation into a check. While the interface holds monitors the event is dropped
// without a trace in the flags; while a check is running it is only noted, and that check starts
// another at its end.
void ContextPrivate::shellHookEvent(int code, WindowId window)
{
    const char *name = shellHookEventName(code);
    if (!name)
        return;
    qDebug() << "[Context][Event]" << name << windowProgram(window).path
             << " appChecking: " << appChecking.load();
    if (interfaceBusy.held()) {
        qDebug() << "  [Context][Action] importing mccs, checkForegroundAppLater...";
        return;
    }
    bool checking;
    {
        std::lock_guard lock(flagMutex);
        checking = appChecking.load();
        if (checking)
            recheckPending.store(true);
    }
    if (checking) {
        qDebug() << "  [Context][Action] checkForegroundAppLater...";
        return;
    }
    // Passes the activated window itself, so the check looks at this one even if another has come
    // to the front by the time it runs.
    checkForegroundAppLater(checkSequence.load(), 0, window, true, false);
}

// Queues a check on the background thread after delayMs. Without a window, the check takes
// whatever is in front when it runs, not when it was requested. The sequence passed in was read by
// the caller before the increment here.
void ContextPrivate::checkForegroundAppLater(int sequence, qint64 delayMs,
                                             std::optional<WindowId> window, bool checkLater,
                                             bool resetColorMode)
{
    checkSequence.fetch_add(1);
    if (stopping())
        return;
    backgroundDispatch->postUniqueLater(
        q, checkTag(), delayMs, [this, sequence, window, checkLater, resetColorMode] {
            if (!beginRun())
                return;
            const WindowId w = window ? *window : Os::desktop().foregroundWindow();
            // The exchange has to stand on the left: with the operands swapped, a true
            // resetColorMode would skip it, and resetPending would stay set and cause a second
            // reset.
            checkForegroundApp(sequence, w, checkLater,
                               resetPending.exchange(false) || resetColorMode);
            endRun();
        });
    // Only now: whoever moves the clock on seeing this line finds the check queued.
    qDebug() << "  [Context][Action][" << sequence << "] wait to checkForegroundApp: " << delayMs;
}

// Runs one check through up to three stages: configured games, WeGame titles, then tools and the
// desktop. Continue hands over to the next stage and Tools goes straight to the last. Complete
// ends the check and reports it. Leave returns without ending it, either because the context is
// closing or because a follow-up has been queued that will end it.
void ContextPrivate::checkForegroundApp(int n, WindowId window, bool checkLater,
                                        bool resetColorMode)
{
    {
        // From here until onCheckForegroundAppCompleted clears the flag, new requests only mark a
        // recheck. It also stays set over the two-second wait for a follow-up.
        std::lock_guard lock(flagMutex);
        appChecking.store(true);
    }
    const WindowProgram program = windowProgram(window);
    const bool focus = q->focusMode();
    QString model;
    AppEntry current;
    VmAppSetting::ColorMode desktop;
    {
        // One consistent copy for the whole check: the later stages decide on these values without
        // holding the lock during slow calls such as the colour switch.
        std::lock_guard lock(mutex);
        model = currentMonitorModel;
        current = entryOf(q->m_currentAppSetting);
        desktop = q->m_desktopColorMode;
    }
    qInfo() << "  [Context][" << n << "] checkFgApp curApp name: " << current.displayName << " "
            << current.colorMode << " focusMode: " << focus << " desktopMode: " << desktop;
    qInfo() << "  [Context][" << n << "] checkFgApp curApp checkLater: " << checkLater
            << " isGameRunning: " << isGameRunning.load() << " curModel: " << model
            << " resetColorMode " << resetColorMode;
    // Ends through the normal path, so that appChecking is cleared and later events can start
    // checks again.
    if (model.isEmpty()) {
        qDebug() << "  [Context] currentMonitorModel is empty, skip...";
        onCheckForegroundAppCompleted(n);
        return;
    }

    Step step = checkGame(n, window, program, model, current);
    if (step == Step::Continue)
        step = checkWeGame(n, window, model, current, focus);
    // In focus mode a running game keeps its colours whatever comes to the front. A requested
    // reset still goes on to the last stage.
    if (step == Step::Continue && focus && isGameRunning.load() && !resetColorMode) {
        qDebug() << "  [Context][Action][" << n << "] skip, focus mode is on & game is running";
        step = Step::Complete;
    }
    if (step == Step::Continue || step == Step::Tools)
        step = checkToolOrDesktop(n, program, model, current, desktop, checkLater, resetColorMode);
    if (step == Step::Complete && !stopping())
        onCheckForegroundAppCompleted(n);
}

// Handles a window that belongs to a configured game. A game other than the current one gets its
// colours, is stored and is watched; for the same game only the watched process is brought up to
// date.
ContextPrivate::Step ContextPrivate::checkGame(int n, WindowId window, const WindowProgram &program,
                                               const QString &model, const AppEntry &current)
{
    const std::optional<AppEntry> game = findAppSetting(program, VmAppSetting::Game, model);
    if (!game)
        return Step::Continue;
    if (game->executable() != current.executable()) {
        if (game->colorMode == current.colorMode) {
            qDebug() << "  [Context][Action][" << n << "] colorMode does not change, skip...";
        } else {
            // Nothing has been stored yet, so current still names the previous program and the
            // next check tries this game again.
            if (!mayChangeColorMode(n, false))
                return Step::Complete;
            qDebug() << "  [Context][Action][changeColorMode][" << n
                     << "] change color mode from: " << current.colorMode
                     << " to: " << game->colorMode;
            emit q->colorModeChanged(model, game->colorMode);
            if (!changeColorMode(game->monitorModel, game->colorMode))
                return Step::Leave;
        }
        qDebug() << "  [Context][Action][changeColorMode][" << n
                 << "] pre app: " << current.executable() << " color mode: " << current.colorMode;
        qDebug() << "  [Context][Action][changeColorMode][" << n
                 << "] cur app: " << game->executable() << " color mode: " << game->colorMode;
        // Stored before the watcher is bound: onProcessExited takes the game's name, colour mode
        // and start time from what is stored here.
        storeCurrent(*game, true);
        const QString fileName = fileNameOf(game->executable());
        emit q->gameAppStatusChanged(game->colorMode, fileName, 0, true);
        const qint64 pid = Os::desktop().windowProcessId(window);
        // The process watcher is used through runOnMain throughout these checks, as it is used on
        // the context's thread. The object name set here is what onProcessExited logs.
        if (!runOnMain([this, pid, fileName] {
                processSpy->unbind();
                processSpy->setObjectName(fileName);
                processSpy->bind(pid);
            }))
            return Step::Leave;
        qDebug() << "  [Context][Action][" << n << "] bind to process: " << game->executable();
    } else {
        const qint64 pid = Os::desktop().windowProcessId(window);
        qint64 bound = 0;
        if (!runOnMain([this, &bound] { bound = processSpy->processId(); }))
            return Step::Leave;
        // The same game may come back as a new process: with 100 bound and the window now
        // belonging to 200, the watcher moves to 200. Stored entry, colours and start time stay as
        // they are.
        if (pid == bound) {
            qDebug() << "  [Context][Action][" << n << "] skip, current app does not change";
        } else {
            qDebug() << "  [Context][Action][" << n << "] process changed, rebind";
            if (!runOnMain([this, pid] {
                    processSpy->unbind();
                    processSpy->bind(pid);
                }))
                return Step::Leave;
        }
    }
    // Set before the interface's value, because checks read this one and must see the game as
    // running even while the application thread has yet to follow.
    isGameRunning.store(true);
    if (!runOnMain([this] { q->setGameRunning(true); }))
        return Step::Leave;
    return Step::Complete;
}

// Recognises WeGame games by window title instead of by executable. There is no process watcher
// for them, so this stage also notices their end, and it remembers their process id in
// weGameProcessId between checks.
ContextPrivate::Step ContextPrivate::checkWeGame(int n, WindowId window, const QString &model,
                                                 const AppEntry &current, bool focus)
{
    QStringList titles;
    QList<bool> visible;
    const QList<OsDesktop::TopLevelWindow> windows = Os::desktop().topLevelWindows();
    // Fills two lists in step: visible[i] belongs to titles[i].
    for (const OsDesktop::TopLevelWindow &w : windows)
        enumWindowsProc(w, &titles, &visible);
    quint32 weGamePid;
    {
        std::lock_guard lock(mutex);
        weGameWindowTitles = titles;
        weGameWindowVisible = visible;
        weGamePid = weGameProcessId;
    }
    const QString title = VmWeGameAppUtil::getRunningWeGameAppTitle(titles, visible);
    if (title.isEmpty()) {
        // A missing title alone does not end the game, since its window may be gone for a while.
        // The end is taken as given only when the remembered process can't be opened any more.
        if (weGamePid != 0 && !Os::processControl().openProcess(weGamePid)) {
            qDebug() << "  [Context][Action][" << n << "] m_isWeGameAppFound is false";
            {
                // The lock is released before runOnMain: onProcessExited takes the same mutex on
                // the other thread while this one waits for it.
                std::lock_guard lock(mutex);
                weGameProcessId = 0;
            }
            if (!runOnMain([this] {
                    q->setGameRunning(false);
                    // The null watcher marks the end of a WeGame game. This check is still
                    // running, so the call just sets recheckPending and another check follows when
                    // this one ends.
                    onProcessExited(nullptr, 0);
                }))
                return Step::Leave;
        }
        return Step::Continue;
    }

    qDebug() << "  [Context][Action][" << n << "] m_isWeGameAppFound is true";
    const quint32 pid = quint32(Os::desktop().windowProcessId(window));
    if (weGamePid != 0) {
        const QString currentTitle =
            Os::desktop().windowTitle(window).left(kMaxTitleLength).trimmed();
        qDebug() << "[Context][Action][" << n
                 << "] wegame running, current title: " << currentTitle;
        // The remembered id moves on when a WeGame window of another process is in front, for
        // example after the game was started anew. The local copy is updated as well, since the
        // comparison further down uses it.
        if (VmWeGameAppUtil::isWeGameAppWindow(currentTitle) && !isExplorerWindow(window) &&
            pid != weGamePid) {
            qDebug() << "  [Context][Action][" << n << "] wegame rebind process id: " << pid;
            weGamePid = pid;
            std::lock_guard lock(mutex);
            weGameProcessId = pid;
        }
    }
    qDebug() << "  [Context][Action][" << n
             << "] wegame app found, running: " << isGameRunning.load();
    // A game is running and the window in front is not its window.
    if (isGameRunning.load() && pid != weGamePid)
        return Step::Continue;

    // The title comes from the window list, not from the window in front, so an entry can be found
    // while another program is active.
    const std::optional<AppEntry> entry =
        findWeGameAppSetting(title, VmAppSetting::WeGame, VmAppSetting::Game, model);
    // Compared by display name, because that is what WeGame entries are matched by.
    if (entry && entry->displayName != current.displayName) {
        if (!mayChangeColorMode(n, false))
            return Step::Complete;
        // The entry is stored before the switch here. That also sets gameStartTime, which is set
        // again once the switch has ended.
        storeCurrent(*entry, true);
        emit q->gameAppStatusChanged(entry->colorMode, entry->displayName, 0, true);
        emit q->colorModeChanged(model, entry->colorMode);
        if (!changeColorMode(entry->monitorModel, entry->colorMode))
            return Step::Leave;
        {
            // The play time counts from the end of the switch.
            std::lock_guard lock(mutex);
            gameStartTime = nowMs();
        }
        if (!isGameRunning.load()) {
            qDebug() << "  [Context][Action][" << n << "] wegame process id: " << pid;
            std::lock_guard lock(mutex);
            weGameProcessId = pid;
        }
        // No process watcher: a later check finds the game's end (its title gone, its
        // process too).
        isGameRunning.store(true);
        if (!runOnMain([this] { q->setGameRunning(true); }))
            return Step::Leave;
        return Step::Complete;
    }
    if (entry) {
        qDebug() << "  [Context][Action][" << n << "] wegame is running, skip";
        return Step::Complete;
    }
    // A WeGame window exists but has no entry for this model. Outside focus mode the window in
    // front may then be a tool or the desktop; in focus mode the colours are left alone.
    if (!focus) {
        qDebug() << "  [Context][Action][" << n << "] wegame is not foreground app";
        return Step::Tools;
    }
    qDebug() << "  [Context][Action][" << n << "] wegame is running in focus mode, skip";
    return Step::Complete;
}

// Last stage: a configured tool gets its own colours, anything else the desktop colour mode. While
// a game is current neither happens on the first look, only after a second one.
ContextPrivate::Step ContextPrivate::checkToolOrDesktop(int n, const WindowProgram &program,
                                                        const QString &model,
                                                        const AppEntry &current,
                                                        VmAppSetting::ColorMode desktop,
                                                        bool checkLater, bool resetColorMode)
{
    // Judged by the stored entry, so it stays true after the game has lost the foreground.
    const bool gameInUse = current.appType == QLatin1String("game");
    const std::optional<AppEntry> tool = findAppSetting(program, VmAppSetting::Tool, model);
    // The tool is not stored as current here, since the colours on the monitor are already right.
    if (tool && tool->colorMode == current.colorMode) {
        qDebug() << "  [Context][Action] colorMode does not change, skip...";
        return Step::Complete;
    }
    if (tool) {
        // At 0 ms the tool is in front and a follow-up is queued; at 2000 ms it reads the
        // foreground window again. If the game is back, checkGame finds it unchanged and no colour
        // is switched. If not, checkLater is now false and the switch goes ahead, so the wait
        // can't repeat itself.
        if (gameInUse && checkLater) {
            qDebug() << "  [Context][Action] wait 2sec to checkForegroundApp";
            checkForegroundAppLater(n, kFollowUpDelayMs, std::nullopt, false, false);
            return Step::Leave;
        }
        if (!mayChangeColorMode(n, false))
            return Step::Complete;
        qDebug() << "  [Context][Action][changeColorMode][" << n
                 << "] change color mode from: " << current.colorMode << " to: " << tool->colorMode;
        emit q->colorModeChanged(model, tool->colorMode);
        if (!changeColorMode(tool->monitorModel, tool->colorMode))
            return Step::Leave;
        if (tool->executable() != current.executable()) {
            qDebug() << "  [Context][Action][changeColorMode][" << n
                     << "] pre app: " << current.executable()
                     << " color mode: " << current.colorMode;
            qDebug() << "  [Context][Action][changeColorMode][" << n
                     << "] new app: " << tool->executable() << " color mode: " << tool->colorMode;
            // The bound game is left as it is, because it may still be running behind the tool and
            // its end needs its own name and start time.
            storeCurrent(*tool, false);
        }
        return Step::Complete;
    }

    // The same two-second wait as for a tool, now for a window that has no entry.
    if (gameInUse && checkLater) {
        checkForegroundAppLater(n, kFollowUpDelayMs, std::nullopt, false, false);
        return Step::Leave;
    }
    qDebug() << "  [Context][" << n << "] desktopColorMode: " << desktop;
    qDebug() << "  [Context][" << n << "] currentAppSetting colorMode: " << current.colorMode
             << " monitorModel: " << current.monitorModel;
    // With the desktop mode off there is nothing to go back to, so the last program's colours
    // remain.
    if (desktop == VmAppSetting::ModeOff) {
        qDebug() << "  [Context][Action][" << n << "] skip back to desktopColorMode: " << desktop
                 << " appsetting model: " << current.monitorModel;
        return Step::Complete;
    }
    // A stored entry whose colours differ from the desktop's is what has to be undone; an empty
    // model means that no entry is current.
    if (!current.monitorModel.isEmpty() && current.colorMode != desktop) {
        if (!mayChangeColorMode(n, resetColorMode))
            return Step::Complete;
        qDebug() << "  [Context][Action][changeColorMode][" << n
                 << "] back to desktopColorMode: " << desktop;
        emit q->colorModeChanged(model, desktop);
        if (!changeColorMode(current.monitorModel, desktop))
            return Step::Leave;
        std::lock_guard lock(mutex);
        // Cleared only after the switch went through, so that the next check finds no current
        // program and does not switch back again.
        q->m_currentAppSetting.reset();
        return Step::Complete;
    }
    // Nothing needs undoing, but a reset was asked for, so the desktop mode is written anyway. It
    // goes to the selected model, as there may be no current entry to name one.
    if (resetColorMode) {
        if (!mayChangeColorMode(n, true))
            return Step::Complete;
        qDebug() << "  [Context][Action][changeColorMode][" << n << "] reset color mode";
        emit q->colorModeChanged(model, desktop);
        if (!changeColorMode(model, desktop))
            return Step::Leave;
        return Step::Complete;
    }
    qDebug() << "  [Context][Action][changeColorMode][" << n
             << "] current mode is desktop mode, skip...";
    return Step::Complete;
}

// Ends a check or, when requests came in meanwhile, starts the next one. In that case appChecking
// stays set and the monitors stay held, and checkForegroundAppCompleted is emitted only after the
// last check of the chain.
void ContextPrivate::onCheckForegroundAppCompleted(int n)
{
    bool again;
    {
        // Taken together with the same lock in shellHookEvent and syncColorMode: a request is
        // either seen here as a recheck or finds appChecking cleared and posts its own check.
        std::lock_guard lock(flagMutex);
        again = recheckPending.load();
        if (again) {
            recheckPending.store(false);
        } else {
            appChecking.store(false);
            // Only what this check's switches set: never what the interface holds.
            checkBusy.release();
        }
    }
    if (again) {
        qDebug() << "  [Context][Action][" << n
                 << "] onCheckForegroundAppCompleted checkForegroundAppLater...";
        // No reset is passed along: one that is still due is in resetPending and is picked up when
        // the check runs.
        checkForegroundAppLater(n, kRecheckDelayMs, std::nullopt, true, false);
        return;
    }
    qDebug() << "  [Context][Action] onCheckForegroundAppCompleted!!!";
    emit q->checkForegroundAppCompleted();
}

// Reports the end of a game and has the foreground checked again. With a watcher it is the watched
// process that ended, with null it is a WeGame game.
void ContextPrivate::onProcessExited(VmProcessSpy *watcher, int exitCode)
{
    const bool focus = q->focusMode();
    QString name;
    VmAppSetting::ColorMode colorMode;
    qint64 start;
    {
        // Everything needed is copied first, so that no signal below is emitted with the mutex
        // held.
        std::lock_guard lock(mutex);
        colorMode = q->m_boundGameSetting.colorMode();
        // The same kind of name as in the signal at the game's start: checkGame sends the file
        // name, checkWeGame the display name.
        name = watcher ? fileNameOf(q->m_boundGameSetting.executable())
                       : q->m_boundGameSetting.displayName();
        start = gameStartTime;
    }
    if (watcher) {
        qInfo() << "[Context] process:" << watcher->objectName() << "exited:" << exitCode
                << " checkingApp: " << appChecking.load() << " focusMode: " << focus;
    } else {
        qInfo() << "[Context] we game process exited:" << exitCode
                << " checkingApp: " << appChecking.load() << " focusMode: " << focus;
    }
    isGameRunning.store(false);
    q->setGameRunning(false);
    // Play time in whole seconds, cut and not rounded: from 5000 ms to 95500 ms gives 90.
    emit q->gameAppStatusChanged(colorMode, name, int((nowMs() - start) / 1000), false);

    if (interfaceBusy.held()) {
        qDebug() << "  [Context][Action] importing mccs, skip check foreground app...";
        return;
    }
    {
        std::lock_guard lock(flagMutex);
        // This is the path taken when checkWeGame calls in the middle of a check; posting another
        // one here would run beside the check's own end.
        if (appChecking.load()) {
            recheckPending.store(true);
            return;
        }
    }
    checkForegroundAppLater(checkSequence.load(), 0, std::nullopt, true, false);
}

// Tells whether a switch may be made now; it may not while the interface holds monitors. Callers
// ask before they emit or store anything, so a refusal leaves the state as it was and a later
// check can try again.
bool ContextPrivate::mayChangeColorMode(int n, bool resetColorMode)
{
    if (!interfaceBusy.held())
        return true;
    qDebug() << "  [Context][Action][changeColorMode][" << n << "] monitor is busy, skip...";
    // A skipped reset stays due for the next check.
    if (resetColorMode)
        resetPending.store(true);
    return false;
}

// False means only that the context is closing, not that a switch failed. It is tested again after
// the switch because shutdown can begin in the meantime, and the caller must then leave without
// further work.
bool ContextPrivate::changeColorMode(const QString &model, VmAppSetting::ColorMode colorMode)
{
    if (stopping())
        return false;
    // The switch holds the monitors as this check's, which its end frees.
    MCCSMonitorManager::instance()->setColorModeInternal(model, colorMode, &checkBusy);
    return !stopping();
}

// Makes entry the current program. For games alsoBound is true, which also records the entry for
// onProcessExited and starts the play time.
void ContextPrivate::storeCurrent(const AppEntry &entry, bool alsoBound)
{
    VmAppSetting copy(nullptr, entry.monitorModel, entry.colorMode, entry.displayName, entry.icon,
                      entry.executables, entry.appType);
    std::lock_guard lock(mutex);
    q->m_currentAppSetting.update(&copy);
    if (alsoBound) {
        q->m_boundGameSetting.update(&copy);
        gameStartTime = nowMs();
    }
}

ContextPrivate::WindowProgram ContextPrivate::windowProgram(WindowId window)
{
    const qint64 pid = Os::desktop().windowProcessId(window);
    // An empty result makes findAppSetting match nothing, so such a window is treated like the
    // desktop.
    if (pid <= 0)
        return {};
    OsProcessControl &processes = Os::processControl();
    QString path = QDir::fromNativeSeparators(processes.imagePath(pid));
    // Cuts the four characters of the long-path prefix: //?/C:/Games/a.exe becomes C:/Games/a.exe,
    // the form in which entries can be compared.
    if (path.startsWith(QLatin1String("//?/")))
        path.remove(0, 4);
    // The lower-case path is for comparing with entries; the path in its own case is kept for
    // looking up the file.
    return {path.toLower(), path, processes.sandboxApplication(pid)};
}

// Rebuilds the lookup tables from both lists; the caller holds mutex. The tables keep plain
// pointers to the entries, so they have to be rebuilt whenever a list changes. resolveEntryFiles
// works from the result and therefore comes afterwards.
void ContextPrivate::indexEntriesLocked()
{
    QSet<QString> unresolved;
    unresolvedByName.clear();
    const auto index = [&](const QList<VmAppSetting *> &list, EntryIndex &into) {
        into = {};
        into.entries.reserve(list.size());
        for (const VmAppSetting *entry : list) {
            // The position in the list is what the hashes store, so that findAppSetting can prefer
            // the earlier of two matching entries.
            const qsizetype at = into.entries.size();
            into.entries.append(entry);
            const QStringList executables = entry->executableList();
            for (const QString &executable : executables) {
                const QString lower = executable.toLower();
                if (lower.isEmpty())
                    continue;
                // Such an entry matches by file name wherever the program is, so there is no path
                // to resolve for it.
                if (entry->ignoreExeFullPath()) {
                    into.byName.insert(fileNameOf(lower), at);
                    continue;
                }
                into.byPath.insert(lower, at);
                const auto file = resolvedFiles.constFind(lower);
                // Files never looked up, or not there at the last look, are listed by name, so
                // findAppSetting can try them again when a program of that name runs. The set
                // keeps a path shared by several entries from being listed twice.
                if ((file == resolvedFiles.constEnd() || !file->found) &&
                    !unresolved.contains(lower)) {
                    unresolved.insert(lower);
                    unresolvedByName.insert(fileNameOf(lower), lower);
                }
            }
        }
    };
    index(q->m_gameAppSettings, gameIndex);
    index(q->m_toolAppSettings, toolIndex);
}

// Keeps three tables in step for one executable; the caller holds mutex. The old identity is
// removed before the new result is stored, otherwise the path would still be found under a file it
// no longer names.
void ContextPrivate::storeResolvedLocked(const QString &executable, const ResolvedFile &file)
{
    const auto old = resolvedFiles.constFind(executable);
    if (old != resolvedFiles.constEnd())
        executablesByIdentity.remove(old->identity, executable);
    resolvedFiles.insert(executable, file);
    executablesByIdentity.insert(file.identity, executable);
    const QString name = fileNameOf(executable);
    // A file that was found needs no further look; one that was not is kept for another try, but
    // only once.
    if (file.found)
        unresolvedByName.remove(name, executable);
    else if (!unresolvedByName.contains(name, executable))
        unresolvedByName.insert(name, executable);
}

// Looks up the files behind the entries' paths in three steps: collect under the lock, read the
// disk without it, store under it again. Checks that need the mutex are thus not held up by a slow
// drive. With afresh, earlier results are dropped and all paths are looked up again.
void ContextPrivate::resolveEntryFiles(bool afresh)
{
    QStringList wanted;
    {
        std::lock_guard lock(mutex);
        if (afresh) {
            resolvedFiles.clear();
            executablesByIdentity.clear();
        }
        QSet<QString> current;
        for (const EntryIndex *index : {&gameIndex, &toolIndex}) {
            for (auto it = index->byPath.keyBegin(); it != index->byPath.keyEnd(); ++it)
                current.insert(*it);
        }
        // Results for paths that no entry uses any more are removed, together with their
        // identities.
        for (auto it = resolvedFiles.begin(); it != resolvedFiles.end();) {
            if (current.contains(it.key())) {
                ++it;
                continue;
            }
            executablesByIdentity.remove(it->identity, it.key());
            it = resolvedFiles.erase(it);
        }
        for (const QString &executable : std::as_const(current)) {
            // A path that was looked up and not found counts as known here; findAppSetting is what
            // tries it again.
            if (!resolvedFiles.contains(executable))
                wanted.append(executable);
        }
    }
    if (wanted.isEmpty())
        return;
    // Entries of one game manager share their folders: each is listed once for all of them.
    OsFolders::FolderCache folderCache;
    const OsFolders::FolderCache::Scope scope(folderCache);
    const OsFolders &folders = Os::folders();
    QList<std::pair<QString, ResolvedFile>> resolved;
    resolved.reserve(wanted.size());
    for (const QString &executable : std::as_const(wanted)) {
        ResolvedFile file;
        file.identity = folders.fileIdentity(executable, &file.found);
        resolved.append({executable, file});
    }
    std::lock_guard lock(mutex);
    for (const auto &[executable, file] : std::as_const(resolved))
        storeResolvedLocked(executable, file);
}

// Finds the entry for a running program by path, by sandboxed application, by file identity or,
// for entries that ignore the path, by name. All ways are tried and the earliest entry in the list
// wins. The result is a copy, usable without the lock.
std::optional<ContextPrivate::AppEntry> ContextPrivate::findAppSetting(const WindowProgram &program,
                                                                       VmAppSetting::AppType type,
                                                                       const QString &monitorModel)
{
    const QString &exePath = program.path;
    // A window whose program is unknown matches nothing, not an entry without executable.
    if (exePath.isEmpty())
        return std::nullopt;
    const QString exeName = fileNameOf(exePath);
    const QString sandboxed = program.application.isEmpty()
                                  ? QString()
                                  : VmAppSetting::sandboxExecutable(program.application).toLower();
    // One identity per file: a Windows path a scanner read in a Wine prefix, a path through a
    // linked folder or to a linked file (whose name may differ from the file's), and the
    // Linux file the process runs name the same file. The entries' files were resolved when
    // they were made; one that was not there then may be now, when a program of its name runs.
    const OsFolders &folders = Os::folders();
    QStringList again;
    {
        std::lock_guard lock(mutex);
        // Only paths with the running program's file name are looked up again, so most checks
        // don't touch the disk for this. The lookups themselves run without the lock.
        again = unresolvedByName.values(exeName);
    }
    if (!again.isEmpty()) {
        QList<ResolvedFile> files;
        for (const QString &executable : std::as_const(again)) {
            ResolvedFile file;
            file.identity = folders.fileIdentity(executable, &file.found);
            files.append(file);
        }
        std::lock_guard lock(mutex);
        for (qsizetype i = 0; i < again.size(); ++i) {
            // Still an entry's: the lists may have changed meanwhile.
            if (unresolvedByName.contains(exeName, again.at(i)))
                storeResolvedLocked(again.at(i), files.at(i));
        }
    }
    const QString processFile = folders.exactFileIdentity(program.file);

    std::lock_guard lock(mutex);
    const EntryIndex &index = type == VmAppSetting::Game ? gameIndex : toolIndex;
    // The first entry of the list that matches, as if each were tried in turn.
    qsizetype first = -1;
    // The hash returns positions in no useful order, so the smallest is kept across all calls:
    // matches at 7, 2 and 5 give 2. Entries for another monitor model don't count.
    const auto consider = [&](const QMultiHash<QString, qsizetype> &hash, const QString &key) {
        for (auto [it, end] = hash.equal_range(key); it != end; ++it) {
            if ((first < 0 || *it < first) && index.entries.at(*it)->monitorModel() == monitorModel)
                first = *it;
        }
    };
    consider(index.byPath, exePath);
    if (!sandboxed.isEmpty())
        consider(index.byPath, sandboxed);
    // Leads from the process's file to the paths that name it, and from those to entries. Paths
    // from the other list do no harm, since index holds only entries of the wanted type.
    for (auto [it, end] = executablesByIdentity.equal_range(processFile); it != end; ++it)
        consider(index.byPath, *it);
    consider(index.byName, exeName);
    if (first < 0)
        return std::nullopt;
    const VmAppSetting *entry = index.entries.at(first);
    qDebug() << "  [Context][check] app: " << entry->displayName() << " detected!!!";
    return entryOf(*entry);
}

// Matches when the title contains the entry's display name, with upper and lower case told apart.
// The first hit in list order wins, so a short name placed early is chosen before a longer one
// that fits the title better.
std::optional<ContextPrivate::AppEntry>
ContextPrivate::findWeGameAppSetting(const QString &title, VmAppSetting::AppPlatform platform,
                                     VmAppSetting::AppType type, const QString &monitorModel)
{
    std::lock_guard lock(mutex);
    const QList<VmAppSetting *> &list =
        type == VmAppSetting::Game ? q->m_gameAppSettings : q->m_toolAppSettings;
    for (const VmAppSetting *entry : list) {
        // An entry without a name would be in every title.
        if (entry->displayName().isEmpty() || !title.contains(entry->displayName()) ||
            entry->platform() != platform || entry->monitorModel() != monitorModel)
            continue;
        qDebug() << "  [Context][check] app: " << entry->displayName() << " detected!!!";
        return entryOf(*entry);
    }
    return std::nullopt;
}

// Adds one window's title and visibility, or neither, so that the two lists keep the same length.
void ContextPrivate::enumWindowsProc(const OsDesktop::TopLevelWindow &window, QStringList *titles,
                                     QList<bool> *visible)
{
    const QString text = Os::desktop().windowTitle(window.id).left(kMaxTitleLength).trimmed();
    // An Explorer window shows its folder's name as title, and a folder named like a game would
    // pass for the game.
    if (text.isEmpty() || !VmWeGameAppUtil::isWeGameAppWindow(text) || isExplorerWindow(window.id))
        return;
    qDebug() << "target title found: " << text << " visible: " << window.visible;
    titles->append(text);
    visible->append(window.visible);
}

bool ContextPrivate::isExplorerWindow(WindowId window)
{
    // This is the window class of Windows File Explorer's folder windows.
    return Os::desktop().windowClass(window) == QLatin1String("CabinetWClass");
}
