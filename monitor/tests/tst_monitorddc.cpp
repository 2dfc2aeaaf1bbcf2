/*
 * Checks the DDC/CI access of MonitorModel against a simulated monitor: the retrying read and
 * write, the calls built on them and the version test. Each test prepares monitor 0, makes the
 * call and compares the bus calls, sleeps and log lines it left behind. Sleeps go to the fixture's
 * recording sleeper, so waiting times are checked as exact lists. Because the bus also records
 * what enumeration and model construction do, those records are cleared before the call under
 * test.
 */
#include <logcapture.h>
#include <monitorworld.h>
#include <osfixture.h>

#include <monitormanager.h>
#include <monitormodel.h>

#include <QTest>

#include <atomic>
#include <vector>

using namespace MonitorWorld;
using Bus = SimMonitorBus;

class TestMonitorDdc : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so no row sees the monitor
    // state of another.
    void init();

    // Qt Test calls a function named with _data first and then runs its partner once per row.
    void readEngine_data();
    void readEngine();
    void writeEngine_data();
    void writeEngine();
    void getVcpKeepsValueOnFailure();
    void namedFeatures();
    void latencyIsSlept();
    void testVcpReportsVersion_data();
    void testVcpReportsVersion();
    void testVcpGivesUp();
    void testVcpAnswersLate();

private:
    Bus &bus() { return m_os.world->monitorBus(); }
    // A model of monitor 0 (a KX271K unless the test added another first).
    std::unique_ptr<MonitorModel> model();
    OsMonitorBus::PhysicalMonitorHandle handle();
    OsFixture m_os;
    // Filled by the first handle() of a test and kept until the next init(), so a later handle()
    // does not enumerate again.
    QList<QSharedPointer<MonitorInfo>> m_infos;
    MonitorManager m_manager;
};

void TestMonitorDdc::init()
{
    m_os = OsFixture::install();
    m_infos.clear();
}

// Adds the default monitor only when the bus has none, so a test that wants another one must add
// it before the first call. Gives 0 when enumeration yields no first record.
OsMonitorBus::PhysicalMonitorHandle TestMonitorDdc::handle()
{
    if (m_infos.isEmpty()) {
        if (bus().monitorCount() == 0)
            addDisplay(*m_os.world, {kx("KX271K")});
        m_infos = enumerate(m_manager);
    }
    return m_infos.value(0) ? m_infos.at(0)->physicalMonitor : 0;
}

std::unique_ptr<MonitorModel> TestMonitorDdc::model()
{
    // Called for its side effect: it fills m_infos, which the constructor below needs.
    handle();
    auto m = std::make_unique<MonitorModel>(nullptr, m_infos.value(0));
    // Constructing the model already talks to the monitor. Clearing both records here lets tests
    // compare exact counts for their own calls.
    m_os.sleeper->clear();
    bus().clearCalls();
    return m;
}

namespace {
// When the cancel flag is raised: not at all, before the call, or during the first wait after a
// failed attempt.
enum Cancel { NoCancel, CancelBefore, CancelInFirstSleep };
}

// The wait follows every failed attempt, the third included, so three failures sleep 300 ms in
// all. A log line is expected only when all attempts are used up; a cancelled read stays silent.
void TestMonitorDdc::readEngine_data()
{
    QTest::addColumn<int>("failures"); // -1: always
    QTest::addColumn<int>("cancel");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QList<qint64>>("sleeps");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("first attempt")
        << 0 << int(NoCancel) << true << 1 << QList<qint64>{} << QStringList{};
    QTest::newRow("second attempt")
        << 1 << int(NoCancel) << true << 2 << QList<qint64>{100} << QStringList{};
    QTest::newRow("third attempt")
        << 2 << int(NoCancel) << true << 3 << QList<qint64>{100, 100} << QStringList{};
    QTest::newRow("three failures")
        << -1 << int(NoCancel) << false << 3 << QList<qint64>{100, 100, 100}
        << QStringList{"[MonitorModel][GetVCPFeatureAndVCPFeatureReplyTimeout] GetVCPFeature  "
                       "false :  \"10\" 0 retry:  3"};
    QTest::newRow("cancelled before the call")
        << 0 << int(CancelBefore) << false << 0 << QList<qint64>{} << QStringList{};
    QTest::newRow("cancelled in the first sleep")
        << -1 << int(CancelInFirstSleep) << false << 1 << QList<qint64>{100} << QStringList{};
}

void TestMonitorDdc::readEngine()
{
    QFETCH(int, failures);
    QFETCH(int, cancel);
    QFETCH(bool, ok);
    QFETCH(int, calls);
    QFETCH(QList<qint64>, sleeps);
    QFETCH(QStringList, lines);
    // Enumerates before the failures are set up and the calls cleared, so neither affects the
    // other.
    const auto h = handle();
    bus().updateMonitor(0, [&](SimMonitor &m) {
        m.setFeature(0x10, 42, 100);
        m.fail(0x10, failures, SimMonitor::Read);
    });
    bus().clearCalls();
    std::atomic<bool> cancelled{cancel == CancelBefore};
    // Raises the flag from inside the sleep, which shows that it is checked again before the
    // second attempt.
    if (cancel == CancelInFirstSleep)
        m_os.sleeper->setHook([&](qint64) { cancelled = true; });
    LogCapture log;
    // Start values that differ from the expected ones, so a match proves that the call wrote them.
    OsMonitorBus::VcpCodeType type = OsMonitorBus::Momentary;
    quint32 current = 99, maximum = 0;
    QCOMPARE(MonitorModel::getVCPFeatureWithRetry(h, 0x10, type, current, maximum, cancelled), ok);
    // The hook refers to the local flag, so it is removed as soon as the call is done.
    m_os.sleeper->setHook({});
    QCOMPARE(bus().calls(Bus::GetVcp).size(), calls);
    QCOMPARE(m_os.sleeper->sleeps(), sleeps);
    QCOMPARE(log.texts(), lines);
    if (ok) {
        QCOMPARE(current, 42u);
        QCOMPARE(maximum, 100u);
        QCOMPARE(type, OsMonitorBus::SetParameter);
    }
    if (failures < 0 && cancel == NoCancel)
        QCOMPARE(current, 0u); // the output starts at 0
}

// Adds the delay after a write to the retry cases. Unlike a read, a write logs one line on success
// too, with the number of failed attempts and the delay.
void TestMonitorDdc::writeEngine_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("cancel");
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QList<qint64>>("sleeps");
    QTest::addColumn<QStringList>("lines");
    // Each arg() fills the lowest marker left, so the order is result, failed attempts, delay. The
    // code is logged in hexadecimal, the value 24 in decimal.
    const QString line = QStringLiteral("[MonitorModel][SetVCPFeature] %1 :  \"dc\" 24 retry:  %2 "
                                        "delay: %3 ms");
    QTest::newRow("first attempt, no delay")
        << 0 << int(NoCancel) << 0 << true << 1 << QList<qint64>{}
        << QStringList{line.arg("true").arg(0).arg(0)};
    QTest::newRow("first attempt, delay")
        << 0 << int(NoCancel) << 1000 << true << 1 << QList<qint64>{1000}
        << QStringList{line.arg("true").arg(0).arg(1000)};
    // 100 ms after the failed attempt, then the delay of 150 ms once the write has succeeded.
    QTest::newRow("second attempt, delay")
        << 1 << int(NoCancel) << 150 << true << 2 << QList<qint64>{100, 150}
        << QStringList{line.arg("true").arg(1).arg(150)};
    QTest::newRow("second attempt, no delay")
        << 1 << int(NoCancel) << 0 << true << 2 << QList<qint64>{100}
        << QStringList{line.arg("true").arg(1).arg(0)};
    // A negative delay is logged as given but causes no sleep.
    QTest::newRow("negative delay") << 1 << int(NoCancel) << -5 << true << 2 << QList<qint64>{100}
                                    << QStringList{line.arg("true").arg(1).arg(-5)};
    QTest::newRow("three failures still wait the delay")
        << -1 << int(NoCancel) << 200 << false << 3 << QList<qint64>{100, 100, 100, 200}
        << QStringList{line.arg("false").arg(3).arg(200)};
    QTest::newRow("cancelled before the call")
        << 0 << int(CancelBefore) << 1000 << false << 0 << QList<qint64>{} << QStringList{};
    // No delay and no line after a cancel.
    QTest::newRow("cancelled in the first sleep") << -1 << int(CancelInFirstSleep) << 1000 << false
                                                  << 1 << QList<qint64>{100} << QStringList{};
}

void TestMonitorDdc::writeEngine()
{
    QFETCH(int, failures);
    QFETCH(int, cancel);
    QFETCH(int, delay);
    QFETCH(bool, ok);
    QFETCH(int, calls);
    QFETCH(QList<qint64>, sleeps);
    QFETCH(QStringList, lines);
    const auto h = handle();
    bus().updateMonitor(0, [&](SimMonitor &m) { m.fail(0xDC, failures, SimMonitor::Write); });
    bus().clearCalls();
    std::atomic<bool> cancelled{cancel == CancelBefore};
    if (cancel == CancelInFirstSleep)
        m_os.sleeper->setHook([&](qint64) { cancelled = true; });
    LogCapture log;
    QCOMPARE(MonitorModel::setVCPFeatureWithRetry(h, 0xDC, 24, cancelled, delay), ok);
    m_os.sleeper->setHook({});
    QCOMPARE(bus().calls(Bus::SetVcp).size(), calls);
    QCOMPARE(m_os.sleeper->sleeps(), sleeps);
    QCOMPARE(log.texts(), lines);
    // The monitor's picture mode is 0 before the write, so 0 afterwards shows that a failed or
    // cancelled write changed nothing.
    QCOMPARE(bus().monitor(0).value(0xDC), ok ? 24u : 0u);
}

void TestMonitorDdc::getVcpKeepsValueOnFailure()
{
    auto m = model();
    // An arbitrary marker: it must survive a failed read and be replaced by a successful one.
    unsigned int value = 1234;
    QVERIFY(m->getVCP(0xDF, value));
    QCOMPARE(value, 0x0202u);
    value = 1234;
    QVERIFY(!m->getVCP(0x77, value)); // a code the monitor lacks
    QCOMPARE(value, 1234u);
    bus().updateMonitor(0, [](SimMonitor &s) { s.setFeature(0x10, 0, 100); });
    value = 1234;
    QVERIFY(m->getLuminance(value));
    QCOMPARE(value, 0u); // a read 0 is a value
}

// Shows which code each named call uses, both by the monitor's state and by the recorded writes.
void TestMonitorDdc::namedFeatures()
{
    auto m = model();
    QVERIFY(m->setLuminance(30, 0));
    QCOMPARE(bus().monitor(0).value(0x10), 30u);
    unsigned int value = 0;
    QVERIFY(m->getLuminance(value));
    QCOMPARE(value, 30u);
    QVERIFY(m->setPictureBlanking(true, 100));
    QVERIFY(bus().monitor(0).blanked);
    QVERIFY(m->setPictureBlanking(false, 0));
    QVERIFY(!bus().monitor(0).blanked);
    QVERIFY(m->setVCP(0xDC, 0x1B, 0));
    QCOMPARE(bus().monitor(0).value(0xDC), 0x1Bu);
    // The writes in call order: luminance, blanking on, blanking off, picture mode. Only the first
    // blanking call has a delay, hence the single sleep of 100 ms below.
    const auto sets = bus().calls(Bus::SetVcp);
    QCOMPARE(sets.size(), 4);
    QCOMPARE(sets.at(0).code, 0x10);
    QCOMPARE(sets.at(1).code, 0xF6);
    QCOMPARE(sets.at(1).value, 1u);
    QCOMPARE(sets.at(2).value, 0u);
    QCOMPARE(m_os.sleeper->sleeps(), QList<qint64>({100}));

    // A model without monitor answers nothing.
    MonitorModel empty(nullptr, {});
    QVERIFY(!empty.getVCP(0xDF, value));
    QVERIFY(!empty.setVCP(0xDC, 0, 0));
}

// The simulated monitor spends its latency in the same sleeper: 20 ms for the read, 35 ms for the
// write. A delay of 0 adds no entry.
void TestMonitorDdc::latencyIsSlept()
{
    auto m = model();
    bus().updateMonitor(0, [](SimMonitor &s) {
        s.readLatencyMs = 20;
        s.writeLatencyMs = 35;
    });
    unsigned int value = 0;
    QVERIFY(m->getVCP(0x10, value));
    QVERIFY(m->setVCP(0x10, 1, 0));
    QCOMPARE(m_os.sleeper->sleeps(), QList<qint64>({20, 35}));
}

// The high byte is the major and the low byte the minor version, both printed in decimal: 0x0a0b
// is 10 and 11, so "10.11".
void TestMonitorDdc::testVcpReportsVersion_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("version");
    QTest::newRow("2.2") << 0x0202 << "2.2";
    QTest::newRow("2.1") << 0x0201 << "2.1";
    QTest::newRow("3.0") << 0x0300 << "3.0";
    QTest::newRow("high bytes") << 0x0a0b << "10.11";
}

void TestMonitorDdc::testVcpReportsVersion()
{
    QFETCH(int, value);
    QFETCH(QString, version);
    auto m = model();
    bus().updateMonitor(0, [&](SimMonitor &s) { s.setFeature(0xDF, quint32(value)); });
    LogCapture log;
    m->testVCP();
    QCOMPARE(log.texts(), QStringList({"[MonitorModel] Test VCP success: \"KX271K\" DDC/CI "
                                       "version: \"" +
                                       version + "\""}));
    // The first answer ends the test, with one read and no wait.
    QCOMPARE(bus().calls(Bus::GetVcp).size(), 1);
    QVERIFY(m_os.sleeper->sleeps().isEmpty());
}

void TestMonitorDdc::testVcpGivesUp()
{
    auto m = model();
    // Switched off only after construction, so the model still has its name and handle.
    bus().updateMonitor(0, [](SimMonitor &s) { s.ddc = false; });
    LogCapture log;
    m->testVCP();
    // Eleven attempts, each of three reads; a retry line and 500 ms after each failed one.
    QCOMPARE(bus().calls(Bus::GetVcp).size(), 33);
    QList<qint64> expected;
    // Per attempt, three waits of the retrying read and then the wait of testVCP itself: 800 ms,
    // or 8800 ms over eleven attempts.
    for (int i = 0; i < 11; ++i)
        expected << 100 << 100 << 100 << 500;
    QCOMPARE(m_os.sleeper->sleeps(), expected);
    QCOMPARE(log.count("[MonitorModel] Test VCP failed, waiting for retry."), 11);
    QCOMPARE(log.count("GetVCPFeature  false :  \"df\" 0 retry:  3"), 11);
    const auto entries = log.entries();
    // The final line comes after all retry lines and is the one logged as a warning.
    QCOMPARE(entries.last().text,
             QStringLiteral("[MonitorModel] Test VCP failed: \"KX271K\" 11 times tried"));
    QCOMPARE(entries.last().type, QtWarningMsg);
}

void TestMonitorDdc::testVcpAnswersLate()
{
    auto m = model();
    // Four attempts fail (twelve reads), the fifth answers at its first read.
    bus().updateMonitor(0, [](SimMonitor &s) { s.fail(0xDF, 12, SimMonitor::Read); });
    LogCapture log;
    m->testVCP();
    // 4 * 3 failed reads and the one that succeeds.
    QCOMPARE(bus().calls(Bus::GetVcp).size(), 13);
    QCOMPARE(log.count("[MonitorModel] Test VCP failed, waiting for retry."), 4);
    QCOMPARE(log.count("[MonitorModel] Test VCP success:"), 1);
    // Each failed attempt costs 3 * 100 ms in the read and 500 ms before the next, 3200 ms in all;
    // the fifth adds nothing.
    QCOMPARE(m_os.sleeper->total(), 4 * (300 + 500));
}

// The test class is declared in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestMonitorDdc)
#include "tst_monitorddc.moc"
