#include <os.h>
#include <osclock.h>
#include <sim/manualclock.h>

#include <QDateTime>
#include <QTest>

#include <atomic>
#include <thread>

class TestOsClock : public QObject
{
    Q_OBJECT

private slots:
    void manualClockNotifiesListeners();
    void manualClockMovesWallTimeFirst();
};

void TestOsClock::manualClockNotifiesListeners()
{
    auto clock = std::make_shared<ManualClock>(1000, 1700000000000);
    std::atomic<int> calls{0};
    Os::addTimeListener(this, [&] { ++calls; });
    Os::setClock(clock);
    QCOMPARE(calls.load(), 1); // a new clock is a jump in time
    QCOMPARE(Os::clock().monotonicMs(), 1000);
    QVERIFY(Os::clock().isManual());

    clock->advance(250);
    QCOMPARE(Os::clock().monotonicMs(), 1250);
    QCOMPARE(Os::clock().wallMs(), 1700000000250);
    QCOMPARE(calls.load(), 2);
    clock->advance(0); // not a move
    QCOMPARE(calls.load(), 2);

    clock->setWallMs(1600000000000); // the system time changed; monotonic time did not
    QCOMPARE(Os::clock().monotonicMs(), 1250);
    QCOMPARE(Os::clock().wallTime(), QDateTime::fromMSecsSinceEpoch(1600000000000));
    QCOMPARE(calls.load(), 3);

    Os::removeTimeListener(this);
    clock->advance(1);
    QCOMPARE(calls.load(), 3);
}

void TestOsClock::manualClockMovesWallTimeFirst()
{
    // A reader that takes the monotonic time and then the wall time must never see the
    // monotonic step without the wall step (a wait for a time window would then be a whole
    // step late). Only a reader running between the two stores can tell, so look many times.
    ManualClock clock(0, 0);
    std::atomic<bool> done{false};
    std::atomic<bool> wallBehind{false};
    std::thread reader([&] {
        while (!done.load() && !wallBehind.load()) {
            const qint64 monotonic = clock.monotonicMs();
            const qint64 wall = clock.wallMs();
            if (wall < monotonic)
                wallBehind.store(true);
        }
    });
    for (int i = 0; i < 200000 && !wallBehind.load(); ++i)
        clock.advance(3600000);
    done.store(true);
    reader.join();
    QVERIFY(!wallBehind.load());
}

QTEST_GUILESS_MAIN(TestOsClock)
#include "tst_osclock.moc"
