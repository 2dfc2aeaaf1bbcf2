/*
 * Checks when downloads may run and how fast, against a clock the tests set themselves. Settings
 * go in as JSON objects through setSetting() or as stored text through loadSetting(), and the
 * answers come back from msecsUntilAllowed(), throttleDelay() and bytesPerSec(). The clock is set
 * before the setting, since the time at that moment decides the result; later changes come from
 * advancing the clock and letting the event loop run. The storage reserve is checked apart,
 * without a limit object.
 */
#include <osfixture.h>

#include <xdownloadlimit.h>
#include <xenvironment.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {
// One fixed date keeps the tests independent of the real day. QTime takes hours 0 to 23 only, so
// the end of the day can be written in a setting, as "24:00", but not here.
QDateTime today(int h, int m)
{
    return QDateTime(QDate(2026, 12, 15), QTime(h, m));
}

// Builds download windows with their switch on. The order of the pairs is kept, which matters when
// two windows share a start.
QJsonObject timing(const QList<std::pair<const char *, const char *>> &list)
{
    QJsonArray array;
    for (const auto &[start, end] : list)
        array.append(QJsonObject{{"download_start", start}, {"download_end", end}});
    return QJsonObject{{"download_timing_switch", true}, {"download_timing_list", array}};
}
} // namespace

class TestXDownloadLimit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void timeOfDay_data();
    void timeOfDay();
    void windows_data();
    void windows();
    void throttle_data();
    void throttle();
    void capWindowFollowsTheClock();
    void loadSetting();
    void storageReserve();

private:
    OsFixture m_os;
};

void TestXDownloadLimit::init()
{
    m_os = OsFixture::install();
    m_os.clock->setWallTime(today(12, 0));
}

void TestXDownloadLimit::timeOfDay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ms");
    QTest::newRow("midnight") << "00:00" << 0;
    QTest::newRow("morning") << "08:30" << 30600000;
    QTest::newRow("last minute") << "23:59" << 86340000;
    // 24:00 counts as the end of the day, 24 * 3600000 = 86400000, whereas 25:00 falls back to 0.
    // The morning row is 8 * 3600000 + 30 * 60000 = 30600000.
    QTest::newRow("24:00") << "24:00" << 86400000;
    QTest::newRow("25:00 is midnight") << "25:00" << 0;
    // Text in another form than two digits, colon, two digits gives 0, which cannot be told from a
    // real midnight.
    QTest::newRow("seconds") << "08:30:00" << 0;
    QTest::newRow("single digit") << "8:30" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestXDownloadLimit::timeOfDay()
{
    QFETCH(QString, text);
    QFETCH(int, ms);
    QCOMPARE(XDownloadLimit::timeOfDay(text), ms);
}

void TestXDownloadLimit::windows_data()
{
    QTest::addColumn<QJsonObject>("setting");
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<int>("untilAllowed");
    // Streamed values must have exactly the type of their column, hence qint64(0) and not a plain
    // 0. No cap is set in these rows, so the window alone decides: 0 means go on, -1 means not
    // now.
    QTest::addColumn<qint64>("throttle");
    const int hour = 3600000;
    QTest::newRow("no setting") << QJsonObject() << today(3, 0) << 0 << qint64(0);
    QTest::newRow("switch off")
        << QJsonObject{{"download_timing_switch", false},
                       {"download_timing_list",
                        timing({{"08:00", "09:00"}}).value("download_timing_list")}}
        << today(3, 0) << 0 << qint64(0);
    QTest::newRow("inside") << timing({{"08:00", "20:00"}}) << today(12, 0) << 0 << qint64(0);
    QTest::newRow("start included")
        << timing({{"08:00", "20:00"}}) << today(8, 0) << 0 << qint64(0);
    // The end no longer belongs to the window: at 20:00 the next start is 08:00 tomorrow, 4 + 8 =
    // 12 hours away.
    QTest::newRow("end excluded") << timing({{"08:00", "20:00"}}) << today(20, 0) << 12 * hour
                                  << qint64(-1);
    // A span whose end lies before its start is not carried over midnight. At 23:00 the wait is
    // for 22:00 tomorrow, 23 hours. Two windows, as further down, cover such a night.
    QTest::newRow("wrapping span never allows")
        << timing({{"22:00", "06:00"}}) << today(23, 0) << 23 * hour << qint64(-1);
    QTest::newRow("wrapping span early")
        << timing({{"22:00", "06:00"}}) << today(5, 0) << 17 * hour << qint64(-1);
    QTest::newRow("two windows over midnight, late")
        << timing({{"22:00", "24:00"}, {"00:00", "06:00"}}) << today(23, 0) << 0 << qint64(0);
    QTest::newRow("two windows over midnight, early")
        << timing({{"22:00", "24:00"}, {"00:00", "06:00"}}) << today(5, 59) << 0 << qint64(0);
    // Windows are not merged: the latest start at or before now decides. At 11:00 that is 09:00,
    // whose window ended at 10:00, so the longer one from 08:00 does not count and the wait is 13
    // + 8 = 21 hours.
    QTest::newRow("nested window ended") << timing({{"08:00", "20:00"}, {"09:00", "10:00"}})
                                         << today(11, 0) << 21 * hour << qint64(-1);
    QTest::newRow("23:00, only 08:00-09:00")
        << timing({{"08:00", "09:00"}}) << today(23, 0) << 9 * hour << qint64(-1);
    QTest::newRow("window ending at 23:00")
        << timing({{"18:00", "23:00"}}) << today(23, 0) << 19 * hour << qint64(-1);
    // The start belongs to the window even when the end is the same, so an empty window is open
    // for one millisecond. One millisecond later the wait is 86400000 - 1 = 86399999.
    QTest::newRow("empty window at its start")
        << timing({{"10:00", "10:00"}}) << today(10, 0) << 0 << qint64(0);
    QTest::newRow("empty window after its start")
        << timing({{"10:00", "10:00"}}) << QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0, 1))
        << 86399999 << qint64(-1);
    QTest::newRow("same start, last wins")
        << timing({{"08:00", "09:00"}, {"08:00", "13:00"}}) << today(12, 0) << 0 << qint64(0);
}

void TestXDownloadLimit::windows()
{
    QFETCH(QJsonObject, setting);
    QFETCH(QDateTime, at);
    QFETCH(int, untilAllowed);
    QFETCH(qint64, throttle);
    m_os.clock->setWallTime(at);
    XDownloadLimit limit;
    QSignalSpy changed(&limit, &XDownloadLimit::settingChanged);
    limit.setSetting(setting);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(limit.msecsUntilAllowed(), untilAllowed);
    QCOMPARE(limit.throttleDelay(1000, 1000), throttle);
}

void TestXDownloadLimit::throttle_data()
{
    QTest::addColumn<int>("max");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("pause");
    // The cap counts thousands of bytes per second: 500000 bytes in 5000 ms is exactly 100. The
    // pause follows the excess, (rate / cap - 1) * 1000 ms, kept between 10 and 1000. So 550000
    // bytes in 5000 ms is a rate of 110 and gives 100 ms, while 1002 against a cap of 1000 gives
    // 2, raised to 10.
    QTest::newRow("twice the cap") << 100 << qint64(5000) << qint64(1000000) << qint64(1000);
    QTest::newRow("ten percent over") << 100 << qint64(5000) << qint64(550000) << qint64(100);
    QTest::newRow("raised to 10") << 1000 << qint64(5000) << qint64(5010000) << qint64(10);
    QTest::newRow("lowered to 1000") << 10 << qint64(1000) << qint64(1000000) << qint64(1000);
    QTest::newRow("at the cap") << 100 << qint64(5000) << qint64(500000) << qint64(0);
    QTest::newRow("nothing moved") << 100 << qint64(5000) << qint64(0) << qint64(0);
    QTest::newRow("no time yet") << 100 << qint64(0) << qint64(5000) << qint64(0);
    QTest::newRow("no cap") << 0 << qint64(1) << qint64(1000000) << qint64(0);
}

void TestXDownloadLimit::throttle()
{
    QFETCH(int, max);
    QFETCH(qint64, elapsed);
    QFETCH(qint64, bytes);
    QFETCH(qint64, pause);
    XDownloadLimit limit;
    limit.setSetting({{"download_max_switch", true}, {"download_max", max}});
    QCOMPARE(limit.bytesPerSec(), qint64(max));
    QCOMPARE(limit.throttleDelay(elapsed, bytes), pause);

    // With the switch off the cap is ignored; a cap that is not an integral number is 0.
    limit.setSetting({{"download_max_switch", false}, {"download_max", max}});
    QCOMPARE(limit.bytesPerSec(), 0);
    limit.setSetting({{"download_max_switch", "yes"}, {"download_max", 12.5}});
    QCOMPARE(limit.bytesPerSec(), 0);
    limit.setSetting({{"download_max_switch", 1}, {"download_max", "100"}});
    QCOMPARE(limit.bytesPerSec(), 0);
}

void TestXDownloadLimit::capWindowFollowsTheClock()
{
    m_os.clock->setWallTime(today(7, 0));
    XDownloadLimit limit;
    QSignalSpy capChanged(&limit, &XDownloadLimit::bytesPerSecChanged);
    limit.setSetting({{"download_max_switch", true},
                      {"download_max", 50},
                      {"download_limit_timing_switch", true},
                      {"download_limit_start", "08:00"},
                      {"download_limit_end", "24:00"}});
    QCOMPARE(limit.bytesPerSec(), 0); // before the cap window
    // The timer is set for the next edge of the cap window, here 08:00. The cap in force was 0
    // before the setting and still is, so no change is signalled.
    QCOMPARE(limit.timerInterval(), 3600000);
    QCOMPARE(capChanged.count(), 0);

    m_os.advance(3600000); // 08:00: the cap applies until midnight
    // The timer fires from the event loop, so the check has to retry until the loop has run it.
    QTRY_COMPARE(limit.bytesPerSec(), 50);
    QCOMPARE(capChanged.count(), 1);
    QCOMPARE(limit.timerInterval(), 16 * 3600000);

    m_os.advance(16 * 3600000); // midnight: outside again until 08:00
    QTRY_COMPARE(limit.bytesPerSec(), 0);
    QCOMPARE(capChanged.count(), 2);
    QCOMPARE(limit.timerInterval(), 8 * 3600000);

    // A cap window ending at 23:00, asked at 23:00: outside, next start tomorrow.
    m_os.clock->setWallTime(today(23, 0));
    limit.setSetting({{"download_max_switch", true},
                      {"download_max", 50},
                      {"download_limit_timing_switch", true},
                      {"download_limit_start", "18:00"},
                      {"download_limit_end", "23:00"}});
    QCOMPARE(limit.bytesPerSec(), 0);
    QCOMPARE(limit.timerInterval(), 19 * 3600000);

    // A reversed cap window holds only its start: the cap is on for that millisecond and
    // off again until the next day's start, never on for good.
    m_os.clock->setWallTime(today(21, 0));
    limit.setSetting({{"download_max_switch", true},
                      {"download_max", 50},
                      {"download_limit_timing_switch", true},
                      {"download_limit_start", "22:00"},
                      {"download_limit_end", "06:00"}});
    QCOMPARE(limit.bytesPerSec(), 0);
    // Starts the count afresh, so the 2 below means one switch on and one off.
    capChanged.clear();
    m_os.advance(3600000); // 22:00
    QTRY_COMPARE(limit.bytesPerSec(), 50);
    QCOMPARE(limit.timerInterval(), 1);
    m_os.advance(1);
    QTRY_COMPARE(limit.bytesPerSec(), 0);
    QCOMPARE(capChanged.count(), 2);
    QCOMPARE(limit.timerInterval(), 24 * 3600000 - 1);
    m_os.advance(3600000); // 23:00
    QCOMPARE(limit.bytesPerSec(), 0);
}

void TestXDownloadLimit::loadSetting()
{
    XDownloadLimit limit;
    QSettings settings;
    settings.setValue("DownloadLimit/setting", "not json");
    limit.loadSetting();
    QCOMPARE(limit.bytesPerSec(), 0);
    settings.setValue("DownloadLimit/setting",
                      QString::fromUtf8(QJsonDocument(QJsonObject{{"download_max_switch", true},
                                                                  {"download_max", 7}})
                                            .toJson()));
    // The spy is attached after the first load, so the 1 below belongs to the valid text alone.
    QSignalSpy changed(&limit, &XDownloadLimit::settingChanged);
    limit.loadSetting();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(limit.bytesPerSec(), 7);
    settings.setValue("DownloadLimit/setting", "{}");
    limit.loadSetting(); // an empty object changes nothing
    QCOMPARE(limit.bytesPerSec(), 7);
    settings.remove("DownloadLimit/setting");
}

void TestXDownloadLimit::storageReserve()
{
    QCOMPARE(XDownloadLimit::storageReserveFor(QVariant()), qint64(524288000));
    // A positive number is added to 32 * 1024 * 1024: 33554432 + 1000000 = 34554432. A missing,
    // zero, negative or non-numeric value gives 500 * 1024 * 1024 = 524288000.
    QCOMPARE(XDownloadLimit::storageReserveFor(QStringLiteral("1000000")), qint64(34554432));
    QCOMPARE(XDownloadLimit::storageReserveFor(QStringLiteral("0")), qint64(524288000));
    QCOMPARE(XDownloadLimit::storageReserveFor(QStringLiteral("-5")), qint64(524288000));
    QCOMPARE(XDownloadLimit::storageReserveFor(QStringLiteral("lots")), qint64(524288000));

    // The environment's value, taken once.
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
    // The option has to be in place before the first storageReserve() call of the process, because
    // that call fixes the value; the "0" set afterwards has no effect.
    XEnvironment::envRef("warning.storage") = QStringLiteral("1000000");
    QCOMPARE(XDownloadLimit::storageReserve(), qint64(34554432));
    XEnvironment::envRef("warning.storage") = QStringLiteral("0");
    QCOMPARE(XDownloadLimit::storageReserve(), qint64(34554432));
}

QTEST_GUILESS_MAIN(TestXDownloadLimit)
#include "tst_xdownloadlimit.moc"
