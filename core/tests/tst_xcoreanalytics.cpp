/*
 * Checks that app, view and event records posted to the analytics front come out as signals on a
 * worker thread, stamped with the time of posting rather than of emission. A test attaches a
 * Listener, posts records while it moves the fixture's clock by hand, and calls settle() before it
 * reads what was seen. Expected times are therefore exact offsets from a start read with now().
 * The Listener's list is filled on the worker and read on the test thread, so a mutex guards it.
 */
#include <analyticsfixture.h>

#include <osclock.h>
#include <xcoreanalytics.h>
#include <xdispatch.h>
#include <xsingleton.h>

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// One emitted record as a receiver with a direct connection saw it.
struct Seen
{
    QString kind;
    QString name;
    QDateTime start;
    QDateTime end;
    QVariantMap props;
    // The thread that emitted the signal. It is dereferenced after settle(), so the worker has to
    // be alive still at that point.
    QThread *thread = nullptr;
};

// Records every signal of the front with direct connections, as a back end does.
class Listener : public QObject
{
public:
    explicit Listener(XCoreAnalytics *front)
    {
        // Direct, so the lambda runs in the emitting thread. An automatic connection would queue
        // it to the listener's own thread, and the recorded thread would be the test's.
        const auto d = Qt::DirectConnection;
        connect(
            front, &XCoreAnalytics::appStarted, this,
            [this](const QDateTime &t, const QVariantMap &p) {
                add({"appStarted", {}, t, {}, p});
            },
            d);
        connect(
            front, &XCoreAnalytics::appEnded, this,
            [this](const QDateTime &s, const QDateTime &e, const QVariantMap &p) {
                add({"appEnded", {}, s, e, p});
            },
            d);
        connect(
            front, &XCoreAnalytics::viewStarted, this,
            [this](const QString &v, const QDateTime &t, const QVariantMap &p) {
                add({"viewStarted", v, t, {}, p});
            },
            d);
        connect(
            front, &XCoreAnalytics::viewEnded, this,
            [this](const QString &v, const QDateTime &s, const QDateTime &e, const QVariantMap &p) {
                add({"viewEnded", v, s, e, p});
            },
            d);
        connect(
            front, &XCoreAnalytics::eventFired, this,
            [this](const QString &c, const QString &a, const QString &desc, const QDateTime &t,
                   const QVariantMap &p) {
                // An empty description still leaves its slash: "cat", "act2" and "" give
                // "cat/act2/".
                add({"eventFired", c + "/" + a + "/" + desc, t, {}, p});
            },
            d);
    }

    // Returns a copy made under the lock, so a test can walk through it while the worker goes on
    // appending.
    QList<Seen> seen() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    void add(Seen s)
    {
        s.thread = QThread::currentThread();
        std::lock_guard lock(m_mutex);
        m_seen.append(s);
    }

    mutable std::mutex m_mutex;
    QList<Seen> m_seen;
};

} // namespace

class TestXCoreAnalytics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AnalyticsFixture::initTestCase(); }
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }
    void cleanupTestCase() { m_fixture.cleanupTestCase(); }

    void recordsAreEmittedOnTheWorkerWithTheirPostingTime();
    void viewsPairStartsWithEnds();
    void appEndBeforeAnyStartHasAnInvalidStart();
    void recordsFromTwoThreadsKeepTheirOwnTimes();
    void recordPostedWhileTheWorkerIsBusyIsDelayedNotDropped();
    void resetMakesANewObjectAndEmitsWhatWasPosted();

private:
    // Asks for the instance on each call, because resetInstance() destroys the object and a kept
    // pointer would dangle.
    XCoreAnalytics *front() const { return XCoreAnalytics::instance(); }
    // Belongs between the last post and the reading of the listener: the tests compare right after
    // it without polling, so they count on the posted records being out by then.
    void settle() const { AnalyticsFixture::settle({}); }
    QDateTime now() const { return Os::clock().wallTime(); }

    AnalyticsFixture m_fixture;
};

void TestXCoreAnalytics::recordsAreEmittedOnTheWorkerWithTheirPostingTime()
{
    Listener listener(front());
    const QDateTime t0 = now();
    front()->postAppStart({{"a", 1}});
    m_fixture.os.clock->advance(1500);
    front()->postEvent("cat", "act", "desc", {{"k", "v"}});
    front()->postEvent("cat", "act2", "");
    m_fixture.os.clock->advance(500);
    front()->postAppEnd();
    settle();

    const QList<Seen> seen = listener.seen();
    QCOMPARE(seen.size(), 4);
    QCOMPARE(seen[0].kind, "appStarted");
    QCOMPARE(seen[0].start, t0);
    QCOMPARE(seen[0].props, QVariantMap({{"a", 1}}));
    QCOMPARE(seen[1].kind, "eventFired");
    QCOMPARE(seen[1].name, "cat/act/desc");
    QCOMPARE(seen[1].start, t0.addMSecs(1500));
    QCOMPARE(seen[1].props, QVariantMap({{"k", "v"}}));
    QCOMPARE(seen[2].name, "cat/act2/");
    QVERIFY(seen[2].props.isEmpty());
    QCOMPARE(seen[3].kind, "appEnded");
    // The end record carries the start of the same run: t0, with the end at 1500 + 500 = 2000 ms
    // after it.
    QCOMPARE(seen[3].start, t0);
    QCOMPARE(seen[3].end, t0.addMSecs(2000));
    for (const Seen &s : seen) {
        QVERIFY(s.thread != QThread::currentThread());
        QCOMPARE(s.thread->objectName(), "XCoreAnalytics");
    }
}

void TestXCoreAnalytics::viewsPairStartsWithEnds()
{
    Listener listener(front());
    const QDateTime t0 = now();
    // An end without a start gives no record, so the five posts of this test yield three.
    front()->postViewEnd("never");
    front()->postViewStart("main");
    m_fixture.os.clock->advance(100);
    // A second start of an open view is emitted too and replaces the start time: the end below
    // reports t0 + 100, not t0.
    front()->postViewStart("main", {{"second", true}});
    m_fixture.os.clock->advance(100);
    front()->postViewEnd("main", {{"end", 1}});
    // The end before this one closed the view, so this one finds nothing to pair with and is
    // dropped.
    front()->postViewEnd("main");
    settle();

    const QList<Seen> seen = listener.seen();
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen[0].kind, "viewStarted");
    QCOMPARE(seen[1].kind, "viewStarted");
    QCOMPARE(seen[1].props, QVariantMap({{"second", true}}));
    QCOMPARE(seen[2].kind, "viewEnded");
    QCOMPARE(seen[2].name, "main");
    QCOMPARE(seen[2].start, t0.addMSecs(100));
    QCOMPARE(seen[2].end, t0.addMSecs(200));
    QCOMPARE(seen[2].props, QVariantMap({{"end", 1}}));
}

void TestXCoreAnalytics::appEndBeforeAnyStartHasAnInvalidStart()
{
    // A fresh front, so no start of an earlier test counts.
    XCoreAnalytics::resetInstance();
    Listener listener(front());
    front()->postAppEnd();
    settle();
    const QList<Seen> seen = listener.seen();
    QCOMPARE(seen.size(), 1);
    QVERIFY(!seen[0].start.isValid());
    QVERIFY(seen[0].end.isValid());
}

void TestXCoreAnalytics::recordsFromTwoThreadsKeepTheirOwnTimes()
{
    Listener listener(front());
    const QDateTime t0 = now();
    std::thread other([this] { front()->postEvent("other", "a", ""); });
    // Joined before the clock moves, so the other thread's record falls exactly on t0 and comes
    // first in order.
    other.join();
    m_fixture.os.clock->advance(10);
    front()->postEvent("main", "b", "");
    settle();
    const QList<Seen> seen = listener.seen();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].name, "other/a/");
    QCOMPARE(seen[0].start, t0);
    QCOMPARE(seen[1].name, "main/b/");
    QCOMPARE(seen[1].start, t0.addMSecs(10));
}

void TestXCoreAnalytics::recordPostedWhileTheWorkerIsBusyIsDelayedNotDropped()
{
    Listener listener(front());
    std::atomic<bool> release{false};
    std::atomic<bool> busy{false};
    // Another queue on the same thread keeps the worker busy.
    QSharedPointer<XDispatch> other = XCoreAnalytics::makeDispatch();
    other->post(nullptr, {}, [&] {
        // Tells the test that the worker is taken; the loop then holds the thread until the test
        // sets release.
        busy = true;
        while (!release)
            QThread::yieldCurrentThread();
    });
    // Without this wait the event could be emitted before the blocking task starts, and the check
    // for an empty list would fail.
    QVERIFY(QTest::qWaitFor([&] { return busy.load(); }));
    const QDateTime posted = now();
    front()->postEvent("busy", "a", "");
    m_fixture.os.clock->advance(5000);
    QVERIFY(listener.seen().isEmpty());
    // Has to come before settle(), which needs the worker to move on. The record must then show
    // its posting time, not one 5000 ms later.
    release = true;
    settle();
    other->flush();
    const QList<Seen> seen = listener.seen();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].start, posted);
}

void TestXCoreAnalytics::resetMakesANewObjectAndEmitsWhatWasPosted()
{
    XCoreAnalytics *first = front();
    QCOMPARE(front(), first);
    QCOMPARE(first->thread(), QCoreApplication::instance()->thread());
    // Outlives the front: Qt drops the connections when the sender is destroyed, and the list can
    // still be read.
    auto listener = std::make_unique<Listener>(first);
    first->postEvent("last", "words", "");
    XCoreAnalytics::resetInstance();
    // Emitted by the destructor's flush, before the object went.
    QCOMPARE(listener->seen().size(), 1);
    // Looked up before front() is called again, as that call creates the next instance.
    QCOMPARE(XSingleton<XCoreAnalytics>::existing(), nullptr);
    QVERIFY(front() != nullptr);
}

QTEST_GUILESS_MAIN(TestXCoreAnalytics)
#include "tst_xcoreanalytics.moc"
