#pragma once

#include <QEnableSharedFromThis>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThread;
class XDispatchWorker;
struct XDispatchShared;

// A task queue bound to one thread. Tasks are function objects without arguments, keyed by a
// guarded context object and a text tag, run in the order of their due time. Unique posts
// replace pending tasks of the same key, which is how the framework debounces; flush is a
// synchronous barrier.
//
// Always made through QSharedPointer<XDispatch>::create. Posting, cancelling, testing and
// flushing may happen on any thread.
class XDispatch : public QEnableSharedFromThis<XDispatch>
{
public:
    using Function = std::function<void()>;

    // A dispatch with a thread of its own, named name.
    explicit XDispatch(const QString &name);
    // A dispatch on an existing thread (not owned).
    explicit XDispatch(QThread *thread);
    // A child: its own queue on the parent's thread (the main thread when the parent has
    // none); keeps the parent alive.
    explicit XDispatch(const QSharedPointer<XDispatch> &parent);
    virtual ~XDispatch();

    XDispatch(const XDispatch &) = delete;
    XDispatch &operator=(const XDispatch &) = delete;

    void post(QObject *context, const QString &tag, Function function);
    void postLater(QObject *context, const QString &tag, qint64 ms, Function function);
    void postUnique(QObject *context, const QString &tag, Function function);
    void postUniqueLater(QObject *context, const QString &tag, qint64 ms, Function function);
    // Removes queued tasks of context (null: the tasks posted without one) whose tag matches:
    // equal, or starting with tag when prefix is true or tag is empty.
    void cancel(QObject *context, const QString &tag, bool prefix = false);
    // Removes every queued task; tasks a flush waits for stay unless alsoAwaited is true, in
    // which case that flush returns false.
    void cancelAll(bool alsoAwaited = false);
    bool contains(QObject *context, const QString &tag = {}) const;
    // Runs every task due now and then function; from another thread it blocks until done.
    bool flush(QObject *context = nullptr, Function function = {});

    QThread *thread() const;
    XDispatchWorker *worker() const;

    // The live dispatch registered under name, else a new one with its own thread.
    static QSharedPointer<XDispatch> named(const QString &name);
    // The dispatch of the application's main thread.
    static QSharedPointer<XDispatch> main();
    // Runs function once on the global thread pool, unless context is null or gone by then.
    static void runInBackground(QObject *context, Function function);
    // The same where a pool thread is free now: false, and function not run, where none is.
    static bool tryRunInBackground(QObject *context, Function function);
    // Runs function once in the thread of context: at once from that thread, else queued.
    static void runInContext(QObject *context, Function function);

private:
    void enqueue(QObject *context, const QString &tag, qint64 ms, bool later, bool unique,
                 Function function);
    void attach(QThread *thread);

    QSharedPointer<XDispatch> m_parent;
    std::shared_ptr<XDispatchShared> m_shared;
    QPointer<QThread> m_thread;
    bool m_ownsThread = false;
};
