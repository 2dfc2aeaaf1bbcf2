/*
 * Checks XDispatch, a queue of tagged tasks that run on one thread in order of their due time, and
 * that is posted to, cancelled and flushed from that thread and from others. The fixture's clock
 * stands still until a test advances it, so delays are exact, and a flush() after advancing waits
 * until the tasks now due have run. Where a test needs a certain queue state, a task blocks the
 * worker on a semaphore until that state is set up. The last tests cover the static helpers that
 * hand work to the thread pool or to the thread of a context object.
 */
#include <logcapture.h>
#include <osfixture.h>

#include <native/nativeclock.h>
#include <xdispatch.h>
#include <xdispatch_p.h>

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// Records the order tasks ran in, from any thread.
struct Trace
{
    void add(const QString &s)
    {
        std::lock_guard lock(mutex);
        items.append(s);
    }
    // Returns a copy made under the lock, so a test can inspect it while the worker goes on
    // adding.
    QStringList get() const
    {
        std::lock_guard lock(mutex);
        return items;
    }
    // Mutable so that the const get() can lock it.
    mutable std::mutex mutex;
    QStringList items;
};

// Creates a fresh dispatch with its own thread, named after the argument, so tests do not share
// queues as they would through XDispatch::named().
QSharedPointer<XDispatch> makeDispatch(const char *name = "test")
{
    return QSharedPointer<XDispatch>::create(QString::fromLatin1(name));
}

} // namespace

class TestXDispatch : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function.
    void init();

    void runsInDueOrderOnItsThread();
    void delayedTasksFollowTheClock();
    void uniquePostsReplacePendingTasks();
    void deadContextsDropTasks();
    void exceptionsAreLoggedAndTheQueueGoesOn();
    void cancelByContextAndTag();
    void containsMatchesContextAndTag();
    void flushFromAnotherThreadWaitsForDueTasks();
    void flushOnTheDispatchThreadRunsInline();
    void cancelAllWithdrawsAwaitedFlush();
    void finishedThreadDropsPosts();
    void manyTasksOutgrowThePool();
    void farFutureTaskRearmsDaily();
    void realTimerFires();
    void concurrentPostersAllRunOnce();
    void childDispatchSharesParentThread();

    void namedDispatchesAreSharedWhileHeld();
    void mainDispatchRunsOnTheMainThread();
    void runInBackground();
    void tryRunInBackground();
    void runInContext();

private:
    OsFixture m_os;
};

// Starting from a newly installed fixture undoes what the previous test did to the clock,
// including the switch to the real one in realTimerFires().
void TestXDispatch::init()
{
    m_os = OsFixture::install();
}

// Tasks due at the same time run in the order posted. The clock does not move before the first
// flush, so the task due in 5 ms must be missing from the first result.
void TestXDispatch::runsInDueOrderOnItsThread()
{
    auto d = makeDispatch("ordering");
    Trace trace;
    QThread *ranOn = nullptr;
    QSemaphore gate;
    QSemaphore started;
    // Hold the worker so everything below is queued before anything runs.
    d->post(nullptr, "gate", [&] {
        started.release();
        gate.acquire();
    });
    // Waits until the gate task is running, not merely queued. Otherwise the task with the
    // negative delay could overtake it.
    started.acquire();
    d->post(nullptr, "a", [&] {
        trace.add("a");
        ranOn = QThread::currentThread();
    });
    d->post(nullptr, "b", [&] { trace.add("b"); });
    d->postLater(nullptr, "late", 5, [&] { trace.add("late"); });
    d->post(nullptr, "c", [&] { trace.add("c"); });
    // Due below zero: before every queued task.
    d->postLater(nullptr, "first", -1'000'000'000'000, [&] { trace.add("first"); });
    gate.release();
    // Returns once the due tasks have run, which is why the plain pointer ranOn can be read
    // afterwards without a lock.
    QVERIFY(d->flush());
    QCOMPARE(trace.get(), QStringList({"first", "a", "b", "c"}));
    QCOMPARE(ranOn, d->thread());
    QCOMPARE(d->thread()->objectName(), QStringLiteral("ordering"));
    QVERIFY(ranOn != QThread::currentThread());
    // The thread carries a pointer to its dispatch in a dynamic property, stored as void*, so the
    // comparison needs the same type.
    QCOMPARE(d->thread()->property("dispatch").value<void *>(), static_cast<void *>(d.data()));

    m_os.advance(5);
    QVERIFY(d->flush());
    QCOMPARE(trace.get().last(), QStringLiteral("late"));
}

// Steps to either side of the due times: nothing at 199 ms, both 200 ms tasks at 200 in the order
// posted, the last at 199 + 1 + 800 = 1000. A flush does not wait for tasks that are not yet due.
void TestXDispatch::delayedTasksFollowTheClock()
{
    auto d = makeDispatch();
    Trace trace;
    d->postLater(nullptr, "x", 1000, [&] { trace.add("1000"); });
    d->postLater(nullptr, "y", 200, [&] { trace.add("200"); });
    d->postLater(nullptr, "z", 200, [&] { trace.add("200b"); });
    QVERIFY(d->flush());
    QVERIFY(trace.get().isEmpty());
    m_os.advance(199);
    QVERIFY(d->flush());
    QVERIFY(trace.get().isEmpty());
    m_os.advance(1);
    QVERIFY(d->flush());
    QCOMPARE(trace.get(), QStringList({"200", "200b"}));
    m_os.advance(800);
    QVERIFY(d->flush());
    QCOMPARE(trace.get(), QStringList({"200", "200b", "1000"}));
}

// A unique post replaces a pending task with the same context and the same tag, even one posted by
// plain postLater(). The new task brings its own due time: g runs at 10 ms although f was due at
// 1000.
void TestXDispatch::uniquePostsReplacePendingTasks()
{
    auto d = makeDispatch();
    QObject c;
    Trace trace;
    d->postLater(&c, "t", 1000, [&] { trace.add("f"); });
    d->postUniqueLater(&c, "t", 10, [&] { trace.add("g"); });
    // Other keys stay: another tag, another context, and the empty tag never replaces.
    d->postLater(&c, "other", 10, [&] { trace.add("other"); });
    d->postLater(nullptr, "t", 10, [&] { trace.add("no context"); });
    d->postLater(&c, "", 10, [&] { trace.add("empty 1"); });
    d->postUniqueLater(&c, "", 10, [&] { trace.add("empty 2"); });
    d->postUniqueLater(&c, "T", 10, [&] { trace.add("upper"); }); // tags are case-sensitive
    m_os.advance(9);
    QVERIFY(d->flush());
    QVERIFY(trace.get().isEmpty());
    m_os.advance(1);
    QVERIFY(d->flush());
    QCOMPARE(trace.get(), QStringList({"g", "other", "no context", "empty 1", "empty 2", "upper"}));
    m_os.advance(1000);
    QVERIFY(d->flush());
    // The clock is now at 1010 ms, past the time f was due, so its absence shows that it was
    // removed and not just late.
    QCOMPARE(trace.get().size(), 6); // f never runs

    // postUnique (due now) replaces a delayed task of the same key.
    d->postLater(&c, "u", 50, [&] { trace.add("u-late"); });
    d->postUnique(&c, "u", [&] { trace.add("u-now"); });
    m_os.advance(50);
    QVERIFY(d->flush());
    // Skips the six entries of the first part; u-late must not follow even though its 50 ms have
    // passed.
    QCOMPARE(trace.get().mid(6), QStringList({"u-now"}));
}

// Tasks are tied to the lifetime of their context. Once it is destroyed they must not run, and
// they must not pass for tasks posted without a context either.
void TestXDispatch::deadContextsDropTasks()
{
    auto d = makeDispatch();
    std::atomic<int> ran{0};
    auto *context = new QObject;
    d->postLater(context, "t", 100, [&] { ++ran; });
    QVERIFY(d->contains(context, "t"));
    delete context;
    // A destroyed context matches nothing any more.
    QVERIFY(!d->contains(nullptr, "t"));
    m_os.advance(100);
    QVERIFY(d->flush());
    QCOMPARE(ran.load(), 0);
}

// The worker catches what a task throws and carries on with the next one. A std::exception is
// logged with its what() text, anything else with a general message; both name the tag.
void TestXDispatch::exceptionsAreLoggedAndTheQueueGoesOn()
{
    auto d = makeDispatch();
    // Must exist before the tasks are posted, as the worker may log at once.
    LogCapture log;
    Trace trace;
    d->post(nullptr, "std.throw", [] { throw std::runtime_error("bad value"); });
    d->post(nullptr, "int.throw", [] { throw 42; });
    d->post(nullptr, "after", [&] { trace.add("after"); });
    QVERIFY(d->flush());
    QCOMPARE(trace.get(), QStringList({"after"}));
    QVERIFY(log.contains("XDispatch callback: \"std.throw\" error: bad value"));
    QVERIFY(log.contains("XDispatch callback: \"int.throw\" error occurred"));
}

// All six tasks are due at the same time, so the expected lists are in posting order and simply
// lack what was cancelled.
void TestXDispatch::cancelByContextAndTag()
{
    auto d = makeDispatch();
    QObject c;
    QObject other;
    Trace trace;
    auto fill = [&] {
        // The tag is captured by value because the loop variable is gone when the task runs; the
        // literal it points to stays.
        for (const char *tag : {"a", "ab", "b", "a.x"})
            d->postLater(&c, tag, 10, [&trace, tag] { trace.add(tag); });
        d->postLater(&other, "a", 10, [&] { trace.add("other"); });
        d->postLater(nullptr, "a", 10, [&] { trace.add("worker"); });
    };
    auto runAll = [&] {
        m_os.advance(10);
        d->flush();
        // The copy must be taken before the lock below: get() locks the same mutex, which is not
        // recursive, so calling it with the lock held would block.
        const QStringList out = trace.get();
        std::lock_guard lock(trace.mutex);
        trace.items.clear();
        return out;
    };

    fill();
    d->cancel(&c, "", false); // an empty tag matches every tag of c
    QCOMPARE(runAll(), QStringList({"other", "worker"}));

    fill();
    // As a prefix, "a" matches a, ab and a.x of c, leaving b. The tasks named a of the other
    // contexts stay.
    d->cancel(&c, "a", true); // prefix
    QCOMPARE(runAll(), QStringList({"b", "other", "worker"}));

    fill();
    d->cancel(&c, "a", false); // exact
    QCOMPARE(runAll(), QStringList({"ab", "b", "a.x", "other", "worker"}));

    fill();
    d->cancel(nullptr, "a"); // no context: the tasks posted without one
    QCOMPARE(runAll(), QStringList({"a", "ab", "b", "a.x", "other"}));

    fill();
    d->cancelAll();
    QCOMPARE(runAll(), QStringList());
}

// Without a tag, contains() matches any task of the context. A null context stands for tasks
// posted without one and is no wildcard, so x is not found through it. A task that has run no
// longer counts.
void TestXDispatch::containsMatchesContextAndTag()
{
    auto d = makeDispatch();
    QObject c;
    d->postLater(&c, "x", 10, [] {});
    d->postLater(nullptr, "y", 10, [] {});
    QVERIFY(d->contains(&c, "x"));
    QVERIFY(d->contains(&c));
    QVERIFY(!d->contains(&c, "y"));
    QVERIFY(d->contains(nullptr, "y"));
    QVERIFY(!d->contains(nullptr, "x"));
    m_os.advance(10);
    QVERIFY(d->flush());
    QVERIFY(!d->contains(&c));
}

// The function given to flush() runs behind the tasks that are due: 50 numbered entries at 0 to
// 49, then the barrier at 50. The task due in 10 ms neither runs nor holds up the caller.
void TestXDispatch::flushFromAnotherThreadWaitsForDueTasks()
{
    auto d = makeDispatch();
    Trace trace;
    for (int i = 0; i < 50; ++i)
        d->post(nullptr, "t", [&trace, i] { trace.add(QString::number(i)); });
    d->postLater(nullptr, "later", 10, [&] { trace.add("later"); });
    QVERIFY(d->flush(nullptr, [&] { trace.add("barrier"); }));
    const QStringList out = trace.get();
    QCOMPARE(out.size(), 51);
    QCOMPARE(out.last(), QStringLiteral("barrier")); // due tasks first, the later one not
    QCOMPARE(out.at(49), QStringLiteral("49"));

    // A barrier with a context that is gone releases the caller without running.
    auto *gone = new QObject;
    std::atomic<bool> ran{false};
    QSemaphore gate;
    QSemaphore holding;
    // The worker must be held inside the gate before the barrier is queued, or one run could
    // take both and the barrier would never show in the queue.
    d->post(nullptr, "gate", [&] {
        holding.release();
        gate.acquire();
    });
    holding.acquire();
    std::atomic<bool> flushed{false};
    // Flushing blocks its caller until the worker gets there, so it needs a thread of its own
    // while the gate is closed.
    std::thread flusher([&] { flushed = d->flush(gone, [&] { ran = true; }); });
    // The context may be deleted only after the barrier shows in the queue; earlier, flush() would
    // be handed a dangling pointer.
    while (!d->contains(gone))
        QThread::yieldCurrentThread();
    delete gone;
    gate.release();
    flusher.join();
    // True although the function did not run: a lost context drops the function but still counts
    // as a finished flush.
    QVERIFY(flushed.load());
    QVERIFY(!ran.load());

    // Idle: returns at once.
    QVERIFY(d->flush());
}

// A flush called on the dispatch's own thread cannot wait for itself, so it runs the due tasks of
// the given context right there. The task named theirs has no context, is left out, and runs after
// the outer task has ended.
void TestXDispatch::flushOnTheDispatchThreadRunsInline()
{
    auto d = makeDispatch();
    Trace trace;
    QObject mine;
    d->post(nullptr, "outer", [&] {
        d->post(&mine, "mine", [&] { trace.add("mine"); });
        d->post(nullptr, "theirs", [&] { trace.add("theirs"); });
        // From the dispatch thread: due tasks of the context run inline, then the function.
        QVERIFY(d->flush(&mine, [&] { trace.add("fn"); }));
        trace.add("outer end");
    });
    // The outer run had taken the barrier of this flush too; the nested run finishes it
    // first, in order, so the caller may return before the outer task has ended.
    QVERIFY(d->flush());
    // Waiting for the complete list, down to the last entry, also keeps trace and mine alive until
    // the tasks that refer to them are done.
    QTRY_COMPARE(trace.get(), QStringList({"mine", "fn", "outer end", "theirs"}));
}

// By default a cancelled queue and a waiting flush are separate matters; here the argument of
// cancelAll() decides whether the barrier goes too. If it does, the waiting flush() returns false.
void TestXDispatch::cancelAllWithdrawsAwaitedFlush()
{
    auto d = makeDispatch();
    QSemaphore gate;
    QSemaphore started;
    d->post(nullptr, "gate", [&] {
        started.release();
        gate.acquire();
    });
    started.acquire();
    // Starts at -1, so a flush that never reported differs from one that returned false (0).
    std::atomic<int> result{-1};
    std::atomic<bool> ran{false};
    std::thread flusher([&] { result = d->flush(nullptr, [&] { ran = true; }) ? 1 : 0; });
    // The gate task is already running and no longer in the queue, so a match here can only be the
    // barrier.
    while (!d->contains(nullptr))
        QThread::yieldCurrentThread();
    d->cancelAll(false); // spares what a flush waits for
    QVERIFY(d->contains(nullptr));
    d->cancelAll(true);
    // Joining while the gate is still closed shows that the cancellation released the caller,
    // since the worker could not have.
    flusher.join();
    gate.release();
    QCOMPARE(result.load(), 0);
    QVERIFY(!ran.load());
    QVERIFY(d->flush());
}

// Here the dispatch works on a thread it did not create. When that thread ends, the worker goes
// away, the pending task is lost, later posts are dropped, and flush() runs its function on the
// caller instead of waiting for ever.
void TestXDispatch::finishedThreadDropsPosts()
{
    // Declared before the dispatch, so it is destroyed after it.
    QThread thread;
    thread.start();
    auto d = QSharedPointer<XDispatch>::create(&thread);
    std::atomic<int> ran{0};
    d->postLater(nullptr, "pending", 1000, [&] { ++ran; });
    d->post(nullptr, "now", [&] { ++ran; });
    // Makes sure the due task has run before the thread is stopped, so the count must stay at 1
    // from here on.
    QVERIFY(d->flush());
    QCOMPARE(ran.load(), 1);
    thread.quit();
    QVERIFY(thread.wait(5000));
    QTRY_VERIFY(!d->worker());

    d->post(nullptr, "dropped", [&] { ++ran; });
    QVERIFY(!d->contains(nullptr));
    bool fnRan = false;
    QVERIFY(d->flush(nullptr, [&] { fnRan = true; })); // inline on the caller
    QVERIFY(fnRan);
    m_os.advance(1000);
    QCOMPARE(ran.load(), 1);
}

// Callbacks take slots from a pool of 4096. The ten tasks beyond that must still be accepted and
// run, with no slot free meanwhile.
void TestXDispatch::manyTasksOutgrowThePool()
{
    auto d = makeDispatch();
    std::atomic<int> ran{0};
    for (int i = 0; i < 4096 + 10; ++i)
        d->postLater(nullptr, "t", 10, [&] { ++ran; });
    QCOMPARE(XDispatchCallback::freeSlotCount(), std::size_t(0));
    m_os.advance(10);
    QVERIFY(d->flush());
    QCOMPARE(ran.load(), 4096 + 10);
    // Slots may be handed back a little after flush() returns, so this waits. The count is shared
    // by the whole process: a callback left pending in another dispatch would keep it below 4096.
    QTRY_COMPARE(XDispatchCallback::freeSlotCount(), std::size_t(4096));
}

// The worker arms its timer for one day at most and arms it again until the task is due. Thirty
// days are 2,592,000,000 ms, more than a 32-bit int can hold.
void TestXDispatch::farFutureTaskRearmsDaily()
{
    auto d = makeDispatch();
    std::atomic<bool> ran{false};
    const qint64 day = 86'400'000;
    d->postLater(nullptr, "month", 30 * day, [&] { ran = true; });
    QVERIFY(d->flush());
    QTRY_COMPARE(d->worker()->armedInterval(), day);
    // After 29 days the task is still pending with exactly one day left. Advancing by a day less
    // one millisecond must then shrink the armed interval to 1.
    for (int i = 0; i < 29; ++i) {
        m_os.advance(day);
        QVERIFY(d->flush());
        QVERIFY(!ran.load());
        QVERIFY(d->contains(nullptr, "month"));
    }
    QTRY_COMPARE(d->worker()->armedInterval(), day);
    m_os.advance(day - 1);
    QVERIFY(d->flush());
    QTRY_COMPARE(d->worker()->armedInterval(), 1);
    m_os.advance(1);
    QVERIFY(d->flush());
    QVERIFY(ran.load());
}

// No flush is called, so only the worker's own timer can start the task. The 5 seconds are an
// upper limit, not a wait.
void TestXDispatch::realTimerFires()
{
    // With the real clock the worker arms a real timer.
    Os::setClock(std::make_shared<NativeClock>());
    auto d = makeDispatch();
    std::atomic<bool> ran{false};
    d->postLater(nullptr, "soon", 20, [&] { ran = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ran.load(), 5000);
}

// The posters use a unique tag per thread, so they replace only their own posts. Flushing now and
// then mixes waiting callers with posting ones.
void TestXDispatch::concurrentPostersAllRunOnce()
{
    auto d = makeDispatch();
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    std::atomic<int> ran{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, since the loop goes on counting while the thread
        // runs.
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                if (i % 3 == 0)
                    d->postUnique(nullptr, QStringLiteral("u%1").arg(t), [&] { ++ran; });
                else
                    d->post(nullptr, "p", [&] { ++ran; });
                if (i % 100 == 0)
                    d->flush();
            }
        });
    }
    for (auto &p : posters)
        p.join();
    QVERIFY(d->flush());
    // Unique posts may have replaced each other; every plain post ran exactly once.
    const int plain = kThreads * (kEach - (kEach + 2) / 3);
    // The last unique post of a thread has no successor to replace it, so at least one per thread
    // runs: 5332 + 4 = 5336. The upper bound of 8000 is reached if none was replaced.
    QVERIFY(ran.load() >= plain + kThreads);
    QVERIFY(ran.load() <= kThreads * kEach);
}

// A child made from a parent uses the same thread but has a queue of its own. Both are flushed
// before the size is checked, and the order between the two queues is left open.
void TestXDispatch::childDispatchSharesParentThread()
{
    auto parent = makeDispatch("parent");
    auto child = QSharedPointer<XDispatch>::create(parent);
    QCOMPARE(child->thread(), parent->thread());
    Trace trace;
    child->post(nullptr, "c", [&] { trace.add("child"); });
    parent->post(nullptr, "p", [&] { trace.add("parent"); });
    QVERIFY(child->flush());
    QVERIFY(parent->flush());
    QCOMPARE(trace.get().size(), 2);
    // Own queues: cancelling one leaves the other.
    child->postLater(nullptr, "x", 10, [&] { trace.add("child x"); });
    parent->postLater(nullptr, "x", 10, [&] { trace.add("parent x"); });
    child->cancelAll();
    m_os.advance(10);
    QVERIFY(parent->flush());
    QCOMPARE(trace.get().last(), QStringLiteral("parent x"));

    // The child keeps the parent's thread alive.
    QThread *thread = parent->thread();
    parent.reset();
    QVERIFY(thread->isRunning());
    QVERIFY(child->flush(nullptr, [&] { trace.add("still"); }));
    QCOMPARE(trace.get().last(), QStringLiteral("still"));
}

// Asking for a name twice gives the same dispatch as long as someone holds it. Once the last
// handle is gone its thread ends, and the next request gets a running dispatch again.
void TestXDispatch::namedDispatchesAreSharedWhileHeld()
{
    auto a = XDispatch::named("XCoreAnalytics");
    auto b = XDispatch::named("XCoreAnalytics");
    QCOMPARE(a.data(), b.data());
    QCOMPARE(a->thread()->objectName(), QStringLiteral("XCoreAnalytics"));
    // Turns null when the thread object is deleted, which a plain pointer could not show.
    QPointer<QThread> first = a->thread();
    a.reset();
    b.reset();
    QTRY_VERIFY(!first); // the thread quit and was deleted
    auto c = XDispatch::named("XCoreAnalytics");
    QVERIFY(c->thread() != nullptr);
    QVERIFY(c->thread()->isRunning());

    // Simultaneous first requests get one dispatch.
    QSharedPointer<XDispatch> got[4];
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { got[i] = XDispatch::named("race"); });
    for (auto &t : threads)
        t.join();
    for (int i = 1; i < 4; ++i)
        QCOMPARE(got[i].data(), got[0].data());
}

// The main dispatch depends on the event loop of the main thread, which the test itself occupies.
// Tasks therefore run only while the test processes events or flushes, and plain bools are enough.
void TestXDispatch::mainDispatchRunsOnTheMainThread()
{
    auto m = XDispatch::main();
    QCOMPARE(XDispatch::main().data(), m.data());
    QCOMPARE(m->thread(), QCoreApplication::instance()->thread());
    bool ran = false;
    m->postLater(nullptr, "t", 10, [&] { ran = true; });
    QCoreApplication::processEvents();
    QVERIFY(!ran);
    m_os.advance(10);
    QTRY_VERIFY(ran);

    // A flush from the main thread runs inline.
    bool inlineRan = false;
    m->post(nullptr, "i", [&] { inlineRan = true; });
    // Runs the due task within the call, without returning to the event loop.
    QVERIFY(m->flush());
    QVERIFY(inlineRan);
}

// Covers three cases: a live context, a null one, and one destroyed between the request and the
// start of the run. The last two log the same message and must not run the function.
void TestXDispatch::runInBackground()
{
    QObject context;
    QSemaphore done;
    std::atomic<QThread *> ranOn{nullptr};
    XDispatch::runInBackground(&context, [&] {
        ranOn = QThread::currentThread();
        done.release();
    });
    QVERIFY(done.tryAcquire(1, 5000));
    QVERIFY(ranOn.load() != QThread::currentThread());

    LogCapture log;
    std::atomic<bool> ran{false};
    XDispatch::runInBackground(nullptr, [&] { ran = true; });
    QVERIFY(log.waitFor("[FAIL] runInBackground aborted: context lost"));
    QVERIFY(!ran.load());

    // The context is gone by the time the pool starts the run.
    log.clear();
    // At least two threads, even on a single core. The pool is then filled completely, so the
    // doomed run has to wait in the queue.
    QThreadPool::globalInstance()->setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
    QSemaphore blockers;
    QSemaphore release;
    const int n = QThreadPool::globalInstance()->maxThreadCount();
    for (int i = 0; i < n; ++i) {
        XDispatch::runInBackground(&context, [&] {
            blockers.release();
            release.acquire();
        });
    }
    // Only when all n blockers have started is the pool known to be full; before that the doomed
    // run could start while its context still lives.
    QVERIFY(blockers.tryAcquire(n, 5000));
    auto *doomed = new QObject;
    XDispatch::runInBackground(doomed, [&] { ran = true; });
    delete doomed;
    release.release(n);
    QVERIFY(log.waitFor("[FAIL] runInBackground aborted: context lost"));
    QVERIFY(!ran.load());
    XDispatch::runInBackground(&context, {}); // an empty function does nothing
    // The blockers refer to local variables, so the test may not return before they have finished.
    QThreadPool::globalInstance()->waitForDone();
}

void TestXDispatch::tryRunInBackground()
{
    // Runs on a pool thread where one is free now; where every one is busy, runs nothing and
    // says so, so that the caller does the work itself rather than wait.
    QObject context;
    QSemaphore done;
    std::atomic<QThread *> ranOn{nullptr};
    QVERIFY(XDispatch::tryRunInBackground(&context, [&] {
        ranOn = QThread::currentThread();
        done.release();
    }));
    QVERIFY(done.tryAcquire(1, 5000));
    QVERIFY(ranOn.load() != QThread::currentThread());

    // The first run may still hold its thread just after releasing the semaphore. Waiting here
    // ensures both of the two allowed threads are free for the blockers.
    QThreadPool::globalInstance()->waitForDone();
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    QSemaphore blockers;
    QSemaphore release;
    for (int i = 0; i < 2; ++i) {
        QVERIFY(XDispatch::tryRunInBackground(&context, [&] {
            blockers.release();
            release.acquire();
        }));
    }
    QVERIFY(blockers.tryAcquire(2, 5000));
    std::atomic<bool> ran{false};
    QVERIFY(!XDispatch::tryRunInBackground(&context, [&] { ran = true; }));
    QVERIFY(!XDispatch::tryRunInBackground(&context, {}));
    release.release(2);
    QThreadPool::globalInstance()->waitForDone();
    // Checked after the pool has drained, which shows that the refused function was not queued for
    // later.
    QVERIFY(!ran.load());
    // The limit belongs to the global pool and would otherwise stay at two for the tests that
    // follow.
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}

// On the context's own thread the function runs before the call returns. From another thread it is
// queued for the context's thread and the caller goes on.
void TestXDispatch::runInContext()
{
    QObject here;
    bool sync = false;
    XDispatch::runInContext(&here, [&] { sync = true; });
    QVERIFY(sync);

    LogCapture log;
    XDispatch::runInContext(nullptr, [] {});
    QVERIFY(log.contains("[FAIL] no context specified in runInContext"));

    // From another thread: returns at once, runs later on the context's thread.
    QThread *ranOn = nullptr;
    std::atomic<bool> returned{false};
    std::thread other([&] {
        XDispatch::runInContext(&here, [&] { ranOn = QThread::currentThread(); });
        returned = true;
    });
    other.join();
    QVERIFY(returned.load());
    // Still unset, because join() does not process events. The waiting check below does, and
    // delivers the call.
    QVERIFY(!ranOn);
    QTRY_COMPARE(ranOn, QThread::currentThread());

    // A context destroyed before delivery drops the call.
    auto *doomed = new QObject;
    bool ran = false;
    std::thread poster([&] { XDispatch::runInContext(doomed, [&] { ran = true; }); });
    poster.join();
    // The poster has been joined, so the call is already queued when its context is destroyed.
    delete doomed;
    QCoreApplication::processEvents();
    QVERIFY(!ran);
}

// Creates the application object and runs the tests on the main thread; the main dispatch and the
// queued calls need both.
QTEST_MAIN(TestXDispatch)
#include "tst_xdispatch.moc"
