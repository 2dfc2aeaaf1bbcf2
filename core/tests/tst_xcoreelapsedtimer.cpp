/*
 * Checks how a timer turns steps of a manual clock into scaled microseconds, and that neither a
 * change of speed nor an invalidation makes the reading jump. init() installs a fresh fixture
 * before each test and each data row; a test then starts the timer, steps m_os and compares the
 * reading, so the results don't depend on how fast the machine runs. Rounding and integer limits
 * are also checked without the clock, through the static scaledUsecs().
 */
#include <osfixture.h>

#include <xcoreelapsedtimer.h>

#include <QSignalSpy>
#include <QTest>

#include <limits>

// Real time is the manual clock's, stepped by the tests.
class TestXCoreElapsedTimer : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_os = OsFixture::install(); }

    void newTimer();
    void speedScalesRealTime_data();
    void speedScalesRealTime();
    void speedChangeDoesNotJump();
    void sameSpeedIsNoChange();
    void invalidateFreezes();
    void speedChangeWhileInvalid();
    void scaledUsecs_data();
    void scaledUsecs();

private:
    OsFixture m_os;
};

void TestXCoreElapsedTimer::newTimer()
{
    XCoreElapsedTimer timer;
    QVERIFY(!timer.isValid());
    QCOMPARE(timer.usecsElapsed(), 0);
    m_os.advance(1000);
    QCOMPARE(timer.usecsElapsed(), 0);
    QCOMPARE(timer.speed(), 1.0);
}

void TestXCoreElapsedTimer::speedScalesRealTime_data()
{
    QTest::addColumn<double>("speed");
    // Qt Test checks the type of a value against its column, so plain integers have to be wrapped
    // in qint64() to fit.
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("realMs");
    QTest::addColumn<qint64>("usecs");
    QTest::newRow("speed 2, half a second") << 2.0 << qint64(0) << qint64(500) << qint64(1000000);
    QTest::newRow("offset right after the start")
        << 1.0 << qint64(5000) << qint64(0) << qint64(5000);
    QTest::newRow("speed 0 freezes") << 0.0 << qint64(7) << qint64(3000) << qint64(7);
    QTest::newRow("negative speed runs back")
        << -1.0 << qint64(2000000) << qint64(500) << qint64(1500000);
    QTest::newRow("fractions truncate toward zero")
        << 0.3333 << qint64(0) << qint64(1) << qint64(333);
}

void TestXCoreElapsedTimer::speedScalesRealTime()
{
    QFETCH(double, speed);
    QFETCH(qint64, offset);
    QFETCH(qint64, realMs);
    QFETCH(qint64, usecs);
    XCoreElapsedTimer timer;
    timer.setSpeed(speed);
    // The offset is in microseconds and is added unscaled: the negative row gives 2000000 + 500 *
    // 1000 * -1 = 1500000.
    timer.restart(offset);
    QVERIFY(timer.isValid());
    m_os.advance(realMs);
    QCOMPARE(timer.usecsElapsed(), usecs);
    QCOMPARE(timer.msecsElapsed(), usecs / 1000);
}

void TestXCoreElapsedTimer::speedChangeDoesNotJump()
{
    XCoreElapsedTimer timer;
    QSignalSpy changed(&timer, &XCoreElapsedTimer::speedChanged);
    timer.restart();
    m_os.advance(1000);
    timer.setSpeed(3);
    QCOMPARE(changed.count(), 1);
    // The first second was counted at speed 1 and stays 1000000; scaling the whole run by the new
    // speed would give 3000000. The next second adds 3000000, hence 4000000 below.
    QCOMPARE(timer.usecsElapsed(), 1000000);
    m_os.advance(1000);
    QCOMPARE(timer.usecsElapsed(), 4000000);
}

void TestXCoreElapsedTimer::sameSpeedIsNoChange()
{
    XCoreElapsedTimer timer;
    QSignalSpy changed(&timer, &XCoreElapsedTimer::speedChanged);
    // A difference of 1e-13 counts as the same speed and sends no signal; the 0.001 further down
    // does.
    timer.setSpeed(1.0 + 1e-13);
    timer.setSpeed(1.0);
    QCOMPARE(changed.count(), 0);
    timer.setSpeed(1.001);
    QCOMPARE(changed.count(), 1);
}

void TestXCoreElapsedTimer::invalidateFreezes()
{
    XCoreElapsedTimer timer;
    timer.setSpeed(2);
    timer.restart(100);
    m_os.advance(250);
    timer.invalidate();
    QVERIFY(!timer.isValid());
    // The offset plus 250 ms at speed 2: 100 + 250 * 1000 * 2 = 500100.
    QCOMPARE(timer.usecsElapsed(), 500100);
    m_os.advance(5000);
    QCOMPARE(timer.usecsElapsed(), 500100);
    timer.restart();
    QCOMPARE(timer.usecsElapsed(), 0);
}

void TestXCoreElapsedTimer::speedChangeWhileInvalid()
{
    XCoreElapsedTimer timer;
    timer.restart();
    m_os.advance(1000);
    timer.invalidate();
    // The frozen time is kept at the old speed, not scaled by the new one.
    timer.setSpeed(10);
    QCOMPARE(timer.usecsElapsed(), 1000000);
    m_os.advance(1000);
    QCOMPARE(timer.usecsElapsed(), 1000000);
}

void TestXCoreElapsedTimer::scaledUsecs_data()
{
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    constexpr qint64 bottom = std::numeric_limits<qint64>::min();
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("plain") << qint64(10) << qint64(100) << 1.5 << qint64(160);
    // 3 * -0.5 is -1.5; rounding down would give -2 instead.
    QTest::newRow("negative truncates toward zero") << qint64(0) << qint64(3) << -0.5 << qint64(-1);
    // The product 1e303 still fits a double but not a qint64. Converting such a value is undefined
    // in C++, so the limit has to be applied before the conversion.
    QTest::newRow("huge speed saturates") << qint64(0) << qint64(1000) << 1e300 << top;
    QTest::newRow("huge negative speed saturates") << qint64(0) << qint64(1000) << -1e300 << bottom;
    // The product of 100 fits here; it is adding it to the offset that would overflow.
    QTest::newRow("sum saturates") << top - 5 << qint64(100) << 1.0 << top;
    QTest::newRow("not a number adds nothing")
        << qint64(42) << qint64(100) << std::numeric_limits<double>::quiet_NaN() << qint64(42);
}

void TestXCoreElapsedTimer::scaledUsecs()
{
    QFETCH(qint64, offset);
    QFETCH(qint64, elapsed);
    QFETCH(double, speed);
    QFETCH(qint64, expected);
    QCOMPARE(XCoreElapsedTimer::scaledUsecs(offset, elapsed, speed), expected);
}

QTEST_GUILESS_MAIN(TestXCoreElapsedTimer)

#include "tst_xcoreelapsedtimer.moc"
