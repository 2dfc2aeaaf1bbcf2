/*
 * Installs a manual clock and a recording sleeper in Os, sleeps twice through Os::sleeper(), and
 * checks the recorded list, the total, the hook and the clock.
 */
#include <os.h>
#include <ossleeper.h>
#include <sim/manualclock.h>
#include <sim/recordingsleeper.h>

#include <QTest>

#include <atomic>

class TestOsSleeper : public QObject
{
    Q_OBJECT

private slots:
    void recordingSleeperRecordsAndHooks();
};

void TestOsSleeper::recordingSleeperRecordsAndHooks()
{
    auto clock = std::make_shared<ManualClock>(0, 0);
    Os::setClock(clock);
    auto sleeper = std::make_shared<RecordingSleeper>(true);
    Os::setSleeper(sleeper);
    std::atomic<bool> flag{false};
    // The hook gets the length of each sleep, so only the second one, 100 ms, sets the flag.
    sleeper->setHook([&](qint64 ms) {
        if (ms == 100)
            flag = true;
    });
    Os::sleeper().sleepMs(500);
    Os::sleeper().sleepMs(100);
    QCOMPARE(sleeper->sleeps(), QList<qint64>({500, 100}));
    QCOMPARE(sleeper->total(), 600);
    QVERIFY(flag.load());
    QCOMPARE(clock->monotonicMs(), 600); // the sleeps moved the manual clock
    sleeper->clear();
    QVERIFY(sleeper->sleeps().isEmpty());
}

QTEST_GUILESS_MAIN(TestOsSleeper)
#include "tst_ossleeper.moc"
