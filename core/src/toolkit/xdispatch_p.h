#pragma once

#include "xdispatch.h"
#include "xenablepooledallocation.h"

#include <QBasicTimer>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRunnable>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// Released when a task a caller waits for has run or was dropped. std primitives rather than
// QSemaphore, so thread sanitizers see the hand-off.
struct XDispatchWaiter
{
    void release(bool withdrawn);
    // True unless the task was withdrawn by cancelAll(true).
    bool wait();

    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    bool withdrawn = false;
};

// One task.
struct XDispatchCallback : public XEnablePooledAllocation<XDispatchCallback, 4096>
{
    QPointer<QObject> context; // the worker itself when the poster gave none
    QString tag;
    qint64 due = 0;
    XDispatch::Function function;
    XDispatchWaiter *done = nullptr; // set only while a flush waits for this task
};

// Wakes a worker.
class XDispatchEvent : public QEvent, public XEnablePooledAllocation<XDispatchEvent, 1024>
{
public:
    XDispatchEvent() : QEvent(eventType()) {}
    static QEvent::Type eventType();
};

// What the dispatch and its worker share: the queue lock, which also guards the worker's
// lifetime, so a post racing with the worker's end is dropped instead of touching a freed
// object.
struct XDispatchShared
{
    std::recursive_mutex executeLock; // held while due tasks are taken and run
    std::mutex queueMutex;
    XDispatchWorker *worker = nullptr; // null once the worker is gone
};

// Lives on the dispatch thread and runs its tasks.
class XDispatchWorker : public QObject
{
public:
    explicit XDispatchWorker(std::shared_ptr<XDispatchShared> shared);
    ~XDispatchWorker() override;

    // Milliseconds since the worker was made, on the program's clock.
    qint64 now() const;

    // Queue operations; the caller holds shared->queueMutex. Dropped tasks are appended to
    // dropped, to be freed outside the lock. Returns true when the worker must be woken.
    bool insertLocked(XDispatchCallback *task, bool unique, QList<XDispatchCallback *> &dropped);
    bool removeLocked(const std::function<bool(XDispatchCallback *)> &match,
                      QList<XDispatchCallback *> &removed);
    bool containsLocked(const std::function<bool(XDispatchCallback *)> &match) const;
    bool isIdleLocked() const { return m_queue.isEmpty() && m_running.isEmpty(); }
    // Posts a wake-up event unless one is pending.
    void wake();

    // Takes the due tasks (only those of filter, when given) and runs them.
    void runDue(QObject *filter = nullptr);
    // Ends the worker's life on its finished thread: everything due is dropped.
    void stop();

    bool isStopped() const { return m_stopped.load(); }
    int runDepth() const { return m_runDepth.load(); }
    // The interval the worker last armed its timer with (0: none).
    qint64 armedInterval() const { return m_armedInterval.load(); }

    // Frees tasks that will not run, releasing their waiters.
    static void drop(const QList<XDispatchCallback *> &tasks, bool withdrawn = false);

protected:
    void timerEvent(QTimerEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void execute(XDispatchCallback *task);
    void runFromEventLoop();
    void rearm();

    std::shared_ptr<XDispatchShared> m_shared;
    QList<XDispatchCallback *> m_queue;   // ascending by due time
    QList<XDispatchCallback *> m_running; // taken out of the queue for execution
    QBasicTimer m_timer;
    qint64 m_epoch;
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_eventPosted{false};
    // Counts wake-up events once they are made; read before an event is looked at, because
    // Qt's posted-event hand-off is invisible to thread sanitizers.
    std::atomic<quint64> m_eventsMade{0};
    std::atomic<int> m_runDepth{0};
    std::atomic<qint64> m_armedInterval{0};
};

// One run on the global thread pool.
class XDispatchRunnable : public QRunnable, public XEnablePooledAllocation<XDispatchRunnable, 256>
{
public:
    XDispatchRunnable(QObject *context, XDispatch::Function function);
    void run() override;

private:
    QPointer<QObject> m_context;
    XDispatch::Function m_function;
    // Published before the pool takes the runnable: the pool's own hand-off is invisible to
    // thread sanitizers.
    std::atomic<bool> m_published{false};
};
