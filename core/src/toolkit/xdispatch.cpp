#include "xdispatch.h"

#include "xdispatch_p.h"

#include <os.h>
#include <osclock.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QtDebug>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QTimerEvent>

#include <exception>
#include <utility>

namespace {

constexpr qint64 kMaxTimerInterval = 86400000; // a task due later than 24 h re-arms at 24 h

bool matchesContext(const XDispatchCallback *task, const QObject *context)
{
    // A task whose context is gone matches no context.
    return task->context.data() == context && context != nullptr;
}

} // namespace

// --- XDispatchWaiter ------------------------------------------------------------------------

void XDispatchWaiter::release(bool withdrawnByCancel)
{
    // Notified under the lock: the waiter lives on the waiting caller's stack and is gone as
    // soon as that caller sees released.
    std::lock_guard lock(mutex);
    released = true;
    withdrawn = withdrawnByCancel;
    cv.notify_all();
}

bool XDispatchWaiter::wait()
{
    std::unique_lock lock(mutex);
    cv.wait(lock, [this] { return released; });
    return !withdrawn;
}

// --- XDispatchEvent -------------------------------------------------------------------------

QEvent::Type XDispatchEvent::eventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// --- XDispatchWorker ------------------------------------------------------------------------

XDispatchWorker::XDispatchWorker(std::shared_ptr<XDispatchShared> shared, bool ownsThread)
    : m_shared(std::move(shared)), m_epoch(Os::clock().monotonicMs()), m_ownsThread(ownsThread)
{
    {
        std::lock_guard lock(m_shared->queueMutex);
        m_shared->worker = this;
    }
    // A manual clock that moves, or a new clock, may make tasks due.
    Os::addTimeListener(this, [this] { wake(); });
    watchApplicationState();
    // The worker is made on one thread and runs on another; Qt's hand-off of its events is
    // invisible to thread sanitizers, so its state is published here and acquired on arrival.
    m_published.store(true, std::memory_order_release);
}

void XDispatchWorker::watchApplicationState()
{
    // The application becoming active again may follow a sleep of the machine: every worker
    // re-checks its due tasks. One connection for all workers, so a worker ending on its own
    // thread never has to disconnect from the application object.
    static std::once_flag once;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    std::call_once(once, [app] {
        QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                         [](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive)
                                 Os::notifyTimeChanged();
                         });
    });
}

XDispatchWorker::~XDispatchWorker()
{
    Os::removeTimeListener(this);
    QList<XDispatchCallback *> left;
    {
        std::lock_guard lock(m_shared->queueMutex);
        m_shared->worker = nullptr;
        left = m_running + m_queue;
        m_running.clear();
        m_queue.clear();
    }
    drop(left);
}

qint64 XDispatchWorker::now() const
{
    return Os::clock().monotonicMs() - m_epoch;
}

bool XDispatchWorker::insertLocked(XDispatchCallback *task, bool unique,
                                   QList<XDispatchCallback *> &dropped)
{
    if (unique) {
        const QObject *context = task->context.data();
        for (qsizetype i = m_queue.size() - 1; i >= 0; --i) {
            XDispatchCallback *queued = m_queue.at(i);
            if (queued->context.data() == context && queued->tag == task->tag) {
                dropped.append(queued);
                m_queue.removeAt(i);
            }
        }
    }
    qsizetype position;
    if (task->due < 0) {
        const qint64 current = now();
        task->due = m_queue.isEmpty() ? current : qMin(current, m_queue.first()->due - 1);
        position = 0;
    } else {
        position = m_queue.size();
        while (position > 0 && m_queue.at(position - 1)->due > task->due)
            --position;
    }
    m_queue.insert(position, task);
    return position == 0;
}

bool XDispatchWorker::removeLocked(const std::function<bool(XDispatchCallback *)> &match,
                                   QList<XDispatchCallback *> &removed)
{
    bool firstRemoved = false;
    for (qsizetype i = m_queue.size() - 1; i >= 0; --i) {
        XDispatchCallback *task = m_queue.at(i);
        if (match(task)) {
            if (i == 0)
                firstRemoved = true;
            removed.append(task);
            m_queue.removeAt(i);
        }
    }
    // The timer must follow the new first task.
    return firstRemoved && !m_queue.isEmpty();
}

bool XDispatchWorker::containsLocked(const std::function<bool(XDispatchCallback *)> &match) const
{
    for (XDispatchCallback *task : m_queue) {
        if (match(task))
            return true;
    }
    return false;
}

void XDispatchWorker::wake()
{
    if (!m_eventPosted.exchange(true)) {
        auto *event = new XDispatchEvent;
        // The event's slot in its pool is freed and made again on the worker's thread: its
        // making here is published, as Qt's hand-off of the event is invisible to thread
        // sanitizers, and acquired on arrival.
        m_published.store(true, std::memory_order_release);
        QCoreApplication::postEvent(this, event, Qt::NormalEventPriority);
    }
}

void XDispatchWorker::drop(const QList<XDispatchCallback *> &tasks, bool withdrawn)
{
    for (XDispatchCallback *task : tasks) {
        if (task->done)
            task->done->release(withdrawn);
        delete task;
    }
}

void XDispatchWorker::runDue(QObject *filter)
{
    m_eventPosted.store(false);
    std::lock_guard executing(m_shared->executeLock);
    ++m_runDepth;
    {
        const qint64 current = now();
        std::lock_guard lock(m_shared->queueMutex);
        for (qsizetype i = 0; i < m_queue.size();) {
            XDispatchCallback *task = m_queue.at(i);
            if (task->due > current)
                break;
            if (filter && !matchesContext(task, filter)) {
                ++i;
                continue;
            }
            m_running.append(task);
            m_queue.removeAt(i);
        }
    }
    for (;;) {
        XDispatchCallback *task;
        {
            std::lock_guard lock(m_shared->queueMutex);
            if (m_running.isEmpty())
                break;
            task = m_running.takeFirst();
        }
        execute(task);
    }
    --m_runDepth;
}

void XDispatchWorker::execute(XDispatchCallback *task)
{
    if (!m_stopped.load() && task->function && task->context) {
        try {
            task->function();
        } catch (const std::exception &e) {
            qWarning() << "XDispatch callback:" << task->tag << "error:" << e.what();
        } catch (...) {
            qWarning() << "XDispatch callback:" << task->tag << "error occurred";
        }
    }
    if (task->done)
        task->done->release(false);
    delete task;
}

void XDispatchWorker::stop()
{
    (void)m_published.load(std::memory_order_acquire);
    m_stopped.store(true);
    runDue();
    // A thread the dispatch made goes with it; its own (main) thread's event loop deletes it.
    if (m_ownsThread)
        thread()->deleteLater();
    deleteLater();
}

void XDispatchWorker::runFromEventLoop()
{
    (void)m_published.load(std::memory_order_acquire);
    m_timer.stop();
    runDue();
    rearm();
}

void XDispatchWorker::rearm()
{
    std::lock_guard lock(m_shared->queueMutex);
    if (m_stopped.load() || m_queue.isEmpty()) {
        m_armedInterval.store(0);
        return;
    }
    const qint64 delay = m_queue.first()->due - now();
    if (delay > 0) {
        const qint64 interval = qMin(delay, kMaxTimerInterval);
        m_armedInterval.store(interval);
        // A manual clock does not move with real time; its notifications wake the worker.
        if (!Os::clock().isManual())
            m_timer.start(int(interval), Qt::PreciseTimer, this);
    } else {
        m_armedInterval.store(0);
        wake();
    }
}

void XDispatchWorker::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timer.timerId())
        runFromEventLoop();
    else
        QObject::timerEvent(event);
}

void XDispatchWorker::customEvent(QEvent *)
{
    // Nobody else posts to a worker: every custom event is a wake-up. The event itself is
    // not read, since its hand-off between threads is Qt's.
    runFromEventLoop();
}

// --- XDispatchRunnable ----------------------------------------------------------------------

XDispatchRunnable::XDispatchRunnable(QObject *context, XDispatch::Function function)
    : m_context(context), m_function(std::move(function))
{
    setAutoDelete(true);
    m_published.store(true, std::memory_order_release);
}

void XDispatchRunnable::run()
{
    (void)m_published.load(std::memory_order_acquire);
    if (m_context)
        m_function();
    else
        qWarning() << "[FAIL] runInBackground aborted: context lost";
}

// --- XDispatch ------------------------------------------------------------------------------

XDispatch::XDispatch(const QString &name) : m_shared(std::make_shared<XDispatchShared>())
{
    auto *thread = new QThread;
    thread->setObjectName(name);
    thread->setProperty("dispatch", QVariant::fromValue(static_cast<void *>(this)));
    if (QCoreApplication *app = QCoreApplication::instance())
        thread->moveToThread(app->thread());
    m_thread = thread;
    m_ownsThread = true;
    attach(thread);
    thread->start(QThread::InheritPriority);
}

XDispatch::XDispatch(QThread *thread) : m_shared(std::make_shared<XDispatchShared>())
{
    m_thread = thread;
    attach(thread);
}

XDispatch::XDispatch(const QSharedPointer<XDispatch> &parent)
    : m_parent(parent), m_shared(std::make_shared<XDispatchShared>())
{
    QThread *thread = parent ? parent->thread() : nullptr;
    if (!thread && QCoreApplication::instance())
        thread = QCoreApplication::instance()->thread();
    m_thread = thread;
    attach(thread);
}

void XDispatch::attach(QThread *thread)
{
    auto *worker = new XDispatchWorker(m_shared, m_ownsThread);
    if (thread && thread != QThread::currentThread())
        worker->moveToThread(thread);
    if (thread) {
        // Direct: the thread itself emits finished after its event loop ended.
        QObject::connect(
            thread, &QThread::finished, worker, [worker] { worker->stop(); }, Qt::DirectConnection);
    }
}

namespace {
// No event loop will run again on the main thread to delete what is handed to it: the
// application is gone or closing, or this is the main thread outside its event loop (post
// routines run before Qt counts as closing down).
bool noEventLoopAhead()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown())
        return true;
    return QThread::currentThread() == app->thread() && app->thread()->loopLevel() == 0;
}
} // namespace

XDispatch::~XDispatch()
{
    const bool closing = noEventLoopAhead();
    cancelAll(false);
    if (m_ownsThread) {
        // The worker ends with its thread (XDispatchWorker::stop).
        if (QThread *thread = m_thread.data()) {
            thread->quit();
            if (closing && thread != QThread::currentThread()) {
                // At shut-down no event loop will delete the thread object: end it here.
                thread->wait();
                delete thread;
            }
        }
        return;
    }
    XDispatchWorker *worker = nullptr;
    {
        std::lock_guard lock(m_shared->queueMutex);
        worker = m_shared->worker;
    }
    if (!worker)
        return;
    // Deleted at once when that is safe (its own thread, not inside one of its tasks), so
    // nothing is left for an event loop that may never run again.
    if (worker->thread() == QThread::currentThread() && worker->runDepth() == 0)
        delete worker;
    else
        worker->deleteLater();
}

void XDispatch::enqueue(QObject *context, const QString &tag, qint64 ms, bool later, bool unique,
                        Function function)
{
    if (!function)
        return;
    auto *task = new XDispatchCallback;
    task->tag = tag;
    task->function = std::move(function);
    QList<XDispatchCallback *> dropped;
    bool wakeUp = false;
    XDispatchWorker *worker = nullptr;
    {
        std::lock_guard lock(m_shared->queueMutex);
        worker = m_shared->worker;
        if (worker && !worker->isStopped()) {
            task->context = context ? context : static_cast<QObject *>(worker);
            task->due = later ? worker->now() + ms : worker->now();
            wakeUp = worker->insertLocked(task, unique && !tag.isEmpty(), dropped);
            if (wakeUp)
                worker->wake();
        } else {
            dropped.append(task);
        }
    }
    XDispatchWorker::drop(dropped);
}

void XDispatch::post(QObject *context, const QString &tag, Function function)
{
    enqueue(context, tag, 0, false, false, std::move(function));
}

void XDispatch::postLater(QObject *context, const QString &tag, qint64 ms, Function function)
{
    enqueue(context, tag, ms, true, false, std::move(function));
}

void XDispatch::postUnique(QObject *context, const QString &tag, Function function)
{
    enqueue(context, tag, 0, false, true, std::move(function));
}

void XDispatch::postUniqueLater(QObject *context, const QString &tag, qint64 ms, Function function)
{
    enqueue(context, tag, ms, true, true, std::move(function));
}

void XDispatch::cancel(QObject *context, const QString &tag, bool prefix)
{
    QList<XDispatchCallback *> removed;
    {
        std::lock_guard lock(m_shared->queueMutex);
        XDispatchWorker *worker = m_shared->worker;
        if (!worker)
            return;
        const QObject *ctx = context ? context : static_cast<QObject *>(worker);
        const bool byPrefix = prefix || tag.isEmpty();
        const bool wakeUp = worker->removeLocked(
            [&](XDispatchCallback *task) {
                return matchesContext(task, ctx) &&
                       (byPrefix ? task->tag.startsWith(tag) : task->tag == tag);
            },
            removed);
        if (wakeUp)
            worker->wake();
    }
    XDispatchWorker::drop(removed);
}

void XDispatch::cancelAll(bool alsoAwaited)
{
    QList<XDispatchCallback *> removed;
    {
        std::lock_guard lock(m_shared->queueMutex);
        XDispatchWorker *worker = m_shared->worker;
        if (!worker)
            return;
        const bool wakeUp = worker->removeLocked(
            [&](XDispatchCallback *task) { return alsoAwaited || !task->done; }, removed);
        if (wakeUp)
            worker->wake();
    }
    XDispatchWorker::drop(removed, alsoAwaited);
}

bool XDispatch::contains(QObject *context, const QString &tag) const
{
    std::lock_guard lock(m_shared->queueMutex);
    XDispatchWorker *worker = m_shared->worker;
    if (!worker)
        return false;
    const QObject *ctx = context ? context : static_cast<QObject *>(worker);
    return worker->containsLocked([&](XDispatchCallback *task) {
        return matchesContext(task, ctx) && (tag.isEmpty() || task->tag == tag);
    });
}

bool XDispatch::flush(QObject *context, Function function)
{
    QThread *thread = m_thread.data();
    const bool closing = !QCoreApplication::instance() || QCoreApplication::closingDown();
    if (thread && thread->isRunning() && thread != QThread::currentThread() && !closing) {
        XDispatchWaiter waiter;
        // Idle means not running either: a run in progress holds the execute lock, which
        // comes before the queue lock.
        std::unique_lock execute(m_shared->executeLock, std::defer_lock);
        if (!function)
            execute.try_lock();
        {
            std::unique_lock lock(m_shared->queueMutex);
            XDispatchWorker *worker = m_shared->worker;
            if (!worker || worker->isStopped())
                return false;
            if (execute.owns_lock() && worker->isIdleLocked())
                return true;
            auto *barrier = new XDispatchCallback;
            barrier->context = context ? context : static_cast<QObject *>(worker);
            barrier->due = worker->now();
            barrier->function = std::move(function);
            barrier->done = &waiter;
            QList<XDispatchCallback *> none;
            if (worker->insertLocked(barrier, false, none))
                worker->wake();
        }
        if (execute.owns_lock())
            execute.unlock();
        return waiter.wait();
    }

    XDispatchWorker *worker = nullptr;
    {
        std::lock_guard lock(m_shared->queueMutex);
        worker = m_shared->worker;
    }
    if (worker)
        worker->runDue(context);
    if (function)
        function();
    return true;
}

QThread *XDispatch::thread() const
{
    if (QThread *t = m_thread.data())
        return t;
    return QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
}

XDispatchWorker *XDispatch::worker() const
{
    std::lock_guard lock(m_shared->queueMutex);
    return m_shared->worker;
}

// --- shared dispatches ----------------------------------------------------------------------

namespace {

// Qt's posted-event hand-off is invisible to thread sanitizers: runInContext queues its call
// under this lock, which the receiving side takes before it touches what the call captured,
// whether it runs the call or drops it with its context. Recursive: the moved-from holders go
// while the poster still holds it.
std::recursive_mutex &handoffLock()
{
    static std::recursive_mutex lock;
    return lock;
}

struct HandedOff
{
    XDispatch::Function function;
    explicit HandedOff(XDispatch::Function f) : function(std::move(f)) {}
    HandedOff(HandedOff &&other) noexcept = default;
    HandedOff(const HandedOff &) = delete;
    // Taking the lock orders the poster's writes before the function's destruction here.
    ~HandedOff() { std::lock_guard received(handoffLock()); }
};

struct NamedRegistry
{
    QMutex mutex;
    QHash<QString, QWeakPointer<XDispatch>> map;
    bool routineRegistered = false;
};

NamedRegistry &namedRegistry()
{
    static NamedRegistry registry;
    return registry;
}

void clearNamedRegistry()
{
    QHash<QString, QWeakPointer<XDispatch>> map;
    {
        NamedRegistry &r = namedRegistry();
        QMutexLocker lock(&r.mutex);
        map.swap(r.map);
    }
}

struct MainDispatch
{
    QMutex mutex;
    QSharedPointer<XDispatch> dispatch;
};

MainDispatch &mainDispatch()
{
    static MainDispatch m;
    return m;
}

void releaseMainDispatch()
{
    QSharedPointer<XDispatch> released;
    MainDispatch &m = mainDispatch();
    QMutexLocker lock(&m.mutex);
    released.swap(m.dispatch);
    lock.unlock();
}

} // namespace

QSharedPointer<XDispatch> XDispatch::named(const QString &name)
{
    NamedRegistry &r = namedRegistry();
    QMutexLocker lock(&r.mutex);
    if (QSharedPointer<XDispatch> live = r.map.value(name).toStrongRef())
        return live;
    auto dispatch = QSharedPointer<XDispatch>::create(name);
    r.map.insert(name, dispatch.toWeakRef());
    if (!r.routineRegistered) {
        r.routineRegistered = true;
        qAddPostRoutine(clearNamedRegistry);
    }
    return dispatch;
}

QSharedPointer<XDispatch> XDispatch::main()
{
    MainDispatch &m = mainDispatch();
    QMutexLocker lock(&m.mutex);
    if (!m.dispatch) {
        QThread *thread = QCoreApplication::instance() ? QCoreApplication::instance()->thread()
                                                       : QThread::currentThread();
        m.dispatch = QSharedPointer<XDispatch>::create(thread);
        qAddPostRoutine(releaseMainDispatch);
    }
    return m.dispatch;
}

void XDispatch::runInBackground(QObject *context, Function function)
{
    if (!function)
        return;
    QThreadPool::globalInstance()->start(new XDispatchRunnable(context, std::move(function)), 0);
}

bool XDispatch::tryRunInBackground(QObject *context, Function function)
{
    if (!function)
        return false;
    auto *runnable = new XDispatchRunnable(context, std::move(function));
    if (QThreadPool::globalInstance()->tryStart(runnable))
        return true;
    delete runnable;
    return false;
}

void XDispatch::runInContext(QObject *context, Function function)
{
    if (!function)
        return;
    if (!context) {
        qWarning() << "[FAIL] no context specified in runInContext";
        return;
    }
    if (context->thread() == QThread::currentThread()) {
        function();
        return;
    }
    std::lock_guard lock(handoffLock());
    QTimer::singleShot(0, context, [call = HandedOff(std::move(function))] {
        {
            std::lock_guard received(handoffLock());
        }
        call.function();
    });
}
