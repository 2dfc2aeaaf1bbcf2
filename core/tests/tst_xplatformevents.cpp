/*
 * Checks how events of the simulated system reach the signals of XPlatformNotifications. A test
 * reports changes through the clock, device watch or connectivity of the current world, moves time
 * with m_os.advance() and counts the signals with spies. Time, camera and network changes are held
 * back until a quiet period has passed, while volume changes need no advance. The hub is shared by
 * all tests, so init() connects it to a new world and lets pending signals run out before a test
 * creates its spies. The QTRY macros run the event loop, which lets queued deliveries arrive.
 */
#include <logcapture.h>
#include <osfixture.h>

#include <sim/simclockwatch.h>
#include <sim/simconnectivity.h>
#include <sim/simdevicewatch.h>
#include <xplatform.h>
#include <xplatformnetworkevents.h>
#include <xplatformnotifications.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

class TestXPlatformEvents : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void hubIsOneObjectOnTheApplicationThread();
    void systemTimeChangesAreDebounced();
    void volumesInDriveOrder();
    void camerasAreDebounced();
    void connectivityNames_data();
    void connectivityNames();
    void connectivityLogAndSignal();
    void connectivityFromAnotherThread();
    void startUpListensToTheCurrentWorldOnly();

private:
    XPlatformNotifications *hub() const { return XPlatformNotifications::instance(); }
    OsFixture m_os;
};

void TestXPlatformEvents::init()
{
    m_os = OsFixture::install();
    // Must follow install(), because start-up attaches the hub to the world that is current at
    // that moment.
    XPlatform::initialize(QCoreApplication::instance(), {{"app.silent", true}});
    // Nothing from an earlier test is still due.
    m_os.advance(60000);
}

// The hub must be the same object whichever thread asks for it, and must belong to the application
// thread even when asked from plain threads that have no Qt event loop.
void TestXPlatformEvents::hubIsOneObjectOnTheApplicationThread()
{
    std::atomic<XPlatformNotifications *> fromThreads[2] = {nullptr, nullptr};
    std::thread a([&] { fromThreads[0] = XPlatformNotifications::instance(); });
    std::thread b([&] { fromThreads[1] = XPlatformNotifications::instance(); });
    a.join();
    b.join();
    QCOMPARE(fromThreads[0].load(), hub());
    QCOMPARE(fromThreads[1].load(), hub());
    QCOMPARE(hub()->thread(), QCoreApplication::instance()->thread());
}

void TestXPlatformEvents::systemTimeChangesAreDebounced()
{
    QSignalSpy spy(hub(), &XPlatformNotifications::systemTimeChanged);
    const qint64 wall = m_os.clock->wallMs();
    // Running time alone is no change.
    m_os.advance(5000);
    QCOMPARE(spy.count(), 0);
    // The clock is set at 0, 200 and 400 ms, and each change restarts the 1000 ms wait, so the
    // signal is due at 1400 ms. A wait counted from the first change would already end inside the
    // advance of 999 below.
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            m_os.advance(200);
        m_os.clock->setWallMs(wall + (i + 1) * 3600000);
    }
    m_os.advance(999);
    QCOMPARE(spy.count(), 0);
    m_os.advance(1);
    QTRY_COMPARE(spy.count(), 1);
    m_os.advance(5000);
    QCOMPARE(spy.count(), 1);
}

void TestXPlatformEvents::volumesInDriveOrder()
{
    QSignalSpy mounted(hub(), &XPlatformNotifications::volumeMounted);
    QSignalSpy unmounted(hub(), &XPlatformNotifications::volumeUnmounted);
    // Bit n stands for the nth letter after A, so bit 3 is D and bit 5 is F. Signals come from the
    // lowest bit upwards.
    const quint32 d = 1u << 3;
    const quint32 f = 1u << 5;
    // The bits above Z mean nothing.
    m_os.world->deviceWatch().volumes(true, f | d | (1u << 26));
    QTRY_COMPARE(mounted.count(), 2);
    QCOMPARE(mounted.at(0).at(0).toString(), QStringLiteral("D:/"));
    QCOMPARE(mounted.at(1).at(0).toString(), QStringLiteral("F:/"));
    // Bits 0 and 25 are the two ends of the valid range, A and Z.
    m_os.world->deviceWatch().volumes(false, 1u | (1u << 25));
    QTRY_COMPARE(unmounted.count(), 2);
    QCOMPARE(unmounted.at(0).at(0).toString(), QStringLiteral("A:/"));
    QCOMPARE(unmounted.at(1).at(0).toString(), QStringLiteral("Z:/"));
    QCOMPARE(mounted.count(), 2);
}

void TestXPlatformEvents::camerasAreDebounced()
{
    QSignalSpy spy(hub(), &XPlatformNotifications::deviceConnectivityChanged);
    QSignalSpy volumes(hub(), &XPlatformNotifications::volumeMounted);
    // The removal at 300 ms restarts the 500 ms wait, so one signal for both changes is due at 800
    // ms. It names the kind of device but not whether it came or went.
    m_os.world->deviceWatch().camera(true);
    m_os.advance(300);
    m_os.world->deviceWatch().camera(false);
    // Another kind of device interface is no camera.
    m_os.world->deviceWatch().report({true, OsDeviceWatch::OtherInterface, 0});
    m_os.advance(499);
    QCOMPARE(spy.count(), 0);
    m_os.advance(1);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("camera"));
    m_os.advance(5000);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(volumes.count(), 0);
}

void TestXPlatformEvents::connectivityNames_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("none") << 0u << QStringList{"DISCONNECTED"};
    QTest::newRow("internet both") << 0x440u << QStringList{"IPV4_INTERNET", "IPV6_INTERNET"};
    // 0x773 has eight bits set, one for each name. The names are grouped with IPv4 before IPv6,
    // which is not the order of the bits.
    QTest::newRow("all in order") << 0x773u << QStringList{"IPV4_NOTRAFFIC",    "IPV4_SUBNET",
                                                           "IPV4_LOCALNETWORK", "IPV4_INTERNET",
                                                           "IPV6_NOTRAFFIC",    "IPV6_SUBNET",
                                                           "IPV6_LOCALNETWORK", "IPV6_INTERNET"};
    // The flags are not zero, so this is not "DISCONNECTED", but no known bit is set and the list
    // stays empty.
    QTest::newRow("unknown bits only") << 0x8000u << QStringList{};
}

void TestXPlatformEvents::connectivityNames()
{
    QFETCH(quint32, flags);
    QFETCH(QStringList, names);
    QCOMPARE(XPlatformNetworkEvents::connectivityNames(flags), names);
}

void TestXPlatformEvents::connectivityLogAndSignal()
{
    QSignalSpy spy(hub(), &XPlatformNotifications::networkConnectivityChanged);
    LogCapture log;
    SimConnectivity &net = m_os.world->connectivity();
    net.setFlags(0x40); // the first report only sets what was seen
    net.setFlags(0x40);
    QCOMPARE(log.count("connectivity changed:"), 0);
    // Logging is not held back: both changes are written before any time passes, while the signal
    // waits 500 ms and comes once for the whole burst.
    net.setFlags(0x440);
    net.setFlags(0);
    QCOMPARE(log.count("connectivity changed:"), 2);
    QVERIFY(log.contains("connectivity changed: IPV4_INTERNET, IPV6_INTERNET"));
    QVERIFY(log.contains("connectivity changed: DISCONNECTED"));
    m_os.advance(499);
    QCOMPARE(spy.count(), 0);
    m_os.advance(1);
    QTRY_COMPARE(spy.count(), 1);
    m_os.advance(5000);
    QCOMPARE(spy.count(), 1);
}

void TestXPlatformEvents::connectivityFromAnotherThread()
{
    QThread *emittedOn = nullptr;
    connect(hub(), &XPlatformNotifications::networkConnectivityChanged, this,
            [&] { emittedOn = QThread::currentThread(); });
    // The thread is joined before time moves, so the report has been made in full when the 500 ms
    // wait is played out.
    std::thread reporter([this] { m_os.world->connectivity().setFlags(0x40); });
    reporter.join();
    m_os.advance(500);
    QTRY_VERIFY(emittedOn);
    QCOMPARE(emittedOn, QCoreApplication::instance()->thread());
}

void TestXPlatformEvents::startUpListensToTheCurrentWorldOnly()
{
    QSignalSpy mounted(hub(), &XPlatformNotifications::volumeMounted);
    QSignalSpy network(hub(), &XPlatformNotifications::networkConnectivityChanged);
    // The copy keeps the previous world within reach after m_os is replaced, so that it can still
    // report events.
    const OsFixture old = m_os;
    m_os = OsFixture::install();
    XPlatform::initialize(QCoreApplication::instance(), {{"app.silent", true}});
    old.world->deviceWatch().volumes(true, 1u << 2);
    old.world->connectivity().setFlags(0);
    // Longer than the 500 ms network wait, so a signal caused by the old world would have shown up
    // by now.
    m_os.advance(1000);
    QCOMPARE(mounted.count(), 0);
    QCOMPARE(network.count(), 0);
    // The same drive bit does arrive from the new world, which shows that the silence above was
    // not a hub that had stopped listening.
    m_os.world->deviceWatch().volumes(true, 1u << 2);
    QTRY_COMPARE(mounted.count(), 1);
    QCOMPARE(mounted.at(0).at(0).toString(), QStringLiteral("C:/"));
}

// Creates a QCoreApplication without a GUI before the tests run; init() and the thread checks rely
// on that instance.
QTEST_GUILESS_MAIN(TestXPlatformEvents)
#include "tst_xplatformevents.moc"
