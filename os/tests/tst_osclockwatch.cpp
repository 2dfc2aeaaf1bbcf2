#include <logcapture.h>
#include <native/nativeclockwatch.h>
#include <os.h>
#include <sim/manualclock.h>
#include <sim/simclockwatch.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>

namespace {

// The threads of this process with that name.
int threadsNamed(const QByteArray &name)
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}

} // namespace

class TestOsClockWatch : public QObject
{
    Q_OBJECT

private slots:
    void simClockWatchReportsSetsOnly();
    void nativeClockWatchStartsAndStops();
};

void TestOsClockWatch::simClockWatchReportsSetsOnly()
{
    auto clock = std::make_shared<ManualClock>(1000, 1'700'000'000'000);
    Os::setClock(clock);
    SimClockWatch watch;
    std::atomic<int> reports{0};
    watch.setListener([&] { ++reports; });
    clock->advance(5000);
    QCOMPARE(reports.load(), 0);
    clock->setWallMs(1'600'000'000'000);
    QCOMPARE(reports.load(), 1);
    clock->setWallMs(1'600'000'000'000); // no change
    QCOMPARE(reports.load(), 1);
    // A new clock is a new reference, not a change of the time.
    auto other = std::make_shared<ManualClock>(0, 5);
    Os::setClock(other);
    QCOMPARE(reports.load(), 1);
    other->setWallMs(10);
    QCOMPARE(reports.load(), 2);
    watch.setListener({});
    other->setWallMs(20);
    QCOMPARE(reports.load(), 2);
}

void TestOsClockWatch::nativeClockWatchStartsAndStops()
{
    // Setting the real clock is not for a test. What shows is the watch's thread: there while
    // a listener is set, one however often the listener is replaced, gone once stopped. A
    // joined thread may linger in the task list for a moment, hence the waits.
    const QByteArray name = NativeClockWatch::kThreadName;
    LogCapture log;
    std::atomic<int> reports{0};
    {
        NativeClockWatch watch;
        QCOMPARE(threadsNamed(name), 0);
        watch.setListener([&] { ++reports; });
        QTRY_COMPARE(threadsNamed(name), 1);
        watch.setListener([&] { reports += 10; });
        QTRY_COMPARE(threadsNamed(name), 1);
        watch.setListener({});
        QTRY_COMPARE(threadsNamed(name), 0);
        watch.setListener([&] { ++reports; });
        QTRY_COMPARE(threadsNamed(name), 1);
    }
    // The watch's end stops it too.
    QTRY_COMPARE(threadsNamed(name), 0);
    QCOMPARE(reports.load(), 0);
    QVERIFY(!log.contains("[FAIL]"));
}

QTEST_GUILESS_MAIN(TestOsClockWatch)
#include "tst_osclockwatch.moc"
