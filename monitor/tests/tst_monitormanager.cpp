/*
 * Runs MonitorManager against a simulated monitor bus. Before each test function and each data
 * row, init() installs an OsFixture; the test then fills its world with displays, has the manager
 * enumerate them and compares the resulting records with what the bus holds. Calls recorded by the
 * bus, sleeps recorded by the sleeper and captured log lines show how the manager got there.
 * Displays have to be added before the enumeration that should find them. The last two tests bring
 * in threads, for a receiver that calls back during the signal and for enumerations that overlap.
 */
#include <logcapture.h>
#include <monitorworld.h>
#include <osfixture.h>

#include <monitormanager.h>
#include <windowsutils.h>

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <future>
#include <latch>
#include <thread>

using namespace MonitorWorld;
using Bus = SimMonitorBus;

class TestMonitorManager : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void emptyBeforeFirstEnumeration();
    void noDisplay();
    void oneMonitor();
    void friendlyNames_data();
    void friendlyNames();
    void deviceNumbersRunAcrossDisplays();
    void clonedDisplayPairsLastTargetFirst();
    void moreMonitorsThanTargets();
    void sharedInstancePath();
    void devicesWithoutKey();
    void physicalMonitorRetries_data();
    void physicalMonitorRetries();
    void uncountedDisplayContributesNothing();
    void nextEnumerationReleasesHandles();
    void recordsAreNewEveryCall();
    void directReceiverMayCallBack();
    void concurrentEnumerations();

private:
    // Goes through m_os on each call, because init() assigns a new fixture before each test and a
    // stored reference could point into the previous one.
    Bus &bus() { return m_os.world->monitorBus(); }
    OsFixture m_os;
};

void TestMonitorManager::init()
{
    m_os = OsFixture::install();
}

void TestMonitorManager::emptyBeforeFirstEnumeration()
{
    // The display exists before the manager does, so the empty list shows that constructing a
    // manager does not enumerate.
    addDisplay(*m_os.world, {kx("KX271K")});
    MonitorManager manager;
    QVERIFY(manager.monitorInfoList().isEmpty());
}

void TestMonitorManager::noDisplay()
{
    MonitorManager manager;
    QSignalSpy finished(&manager, &MonitorManager::updateMonitorModelFinished);
    // Finding no display counts as success: the call returns true and the signal still comes once,
    // so a receiver that waits for it is not left hanging.
    QVERIFY(manager.updateMonitorModel());
    QCOMPARE(finished.size(), 1);
    QVERIFY(manager.monitorInfoList().isEmpty());
}

void TestMonitorManager::oneMonitor()
{
    addDisplay(*m_os.world, {kx("KX271K")});
    MonitorManager manager;
    LogCapture log;
    const auto list = enumerate(manager);
    QCOMPARE(list.size(), 1);
    const SimMonitor m = bus().monitor(0);
    QCOMPARE(list.at(0)->name, QStringLiteral("KX271K"));
    QCOMPARE(list.at(0)->deviceKey, m.deviceKey);
    QCOMPARE(list.at(0)->hMonitor, bus().displayHandle(0));
    QVERIFY(list.at(0)->physicalMonitor);
    // Without a QObject parent the record is not deleted along with the manager's children; its
    // lifetime rests with whoever holds the list.
    QCOMPARE(list.at(0)->parent(), nullptr);
    QVERIFY(log.contains("[MonitorModel][getMonitorListCallback] number of monitors for current "
                         "monitor handle:  1"));
    // The text must match the logged spelling letter for letter: altered only here, this negative
    // check would pass whatever the manager logs.
    QVERIFY(!log.contains("[MonitorManager] No associated deivce key"));
    // Waits between attempts go through the sleeper, so an empty list means the first attempt
    // succeeded.
    QVERIFY(m_os.sleeper->sleeps().isEmpty());

    // The handle reaches the monitor over DDC/CI.
    OsMonitorBus::VcpCodeType type{};
    quint32 cur = 0, max = 0;
    QVERIFY(bus().getVcpFeature(list.at(0)->physicalMonitor, 0xDF, &type, &cur, &max));
}

void TestMonitorManager::friendlyNames_data()
{
    QTest::addColumn<QString>("friendly");
    QTest::addColumn<QString>("name");
    QTest::newRow("model name") << "KX271K"
                                << "KX271K";
    // Taking out the vendor word leaves " ABC"; the blank at the start is then trimmed.
    QTest::newRow("vendor word, blank, name") << "Velmar ABC"
                                              << "ABC";
    // Vendor words match in any case, and more than one is removed from the same name.
    QTest::newRow("lower-case vendor words") << "  velmar torvik ABC "
                                             << "ABC";
    // Only the ends are trimmed. Removing the word from the middle leaves the blank on either side
    // of it, hence two blanks between ABC and X.
    QTest::newRow("inside the name") << "ABC Torvik X"
                                     << "ABC  X";
    // Nothing is left after the removal, so the name falls back to "Device " and the monitor's
    // number, here 1.
    QTest::newRow("only a vendor word") << "TORVIK"
                                        << "Device 1";
    // The two words touch, so they are matched as parts of the string and not as separate words.
    QTest::newRow("vendor words only") << "VelmarTorvik"
                                       << "Device 1";
    QTest::newRow("blanks") << "   "
                            << "Device 1";
    QTest::newRow("none") << ""
                          << "Device 1";
}

void TestMonitorManager::friendlyNames()
{
    QFETCH(QString, friendly);
    QFETCH(QString, name);
    SimMonitor m = kx("KX271K");
    // Replaces only the name of an otherwise ordinary monitor, so the rows differ in nothing else.
    m.friendlyName = friendly;
    addDisplay(*m_os.world, {m});
    MonitorManager manager;
    const auto list = enumerate(manager);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0)->name, name);
}

void TestMonitorManager::deviceNumbersRunAcrossDisplays()
{
    // Empty friendly names force the numbered fallback for a and b, while c keeps a name of its
    // own and sits between them in the enumeration.
    SimMonitor a = kx(""), b = kx("", "4b01"), c = kx("KX321K", "4b31");
    addDisplay(*m_os.world, {a});
    addDisplay(*m_os.world, {c, b});
    MonitorManager manager;
    auto list = enumerate(manager);
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0)->name, QStringLiteral("Device 1"));
    QCOMPARE(list.at(1)->name, QStringLiteral("KX321K"));
    // The number is the position over all displays: a is 1, the named c silently uses up 2, and b
    // becomes 3. Numbering per display would give 2 here, and counting only unnamed monitors would
    // too.
    QCOMPARE(list.at(2)->name, QStringLiteral("Device 3"));
    QCOMPARE(list.at(0)->hMonitor, bus().displayHandle(0));
    QCOMPARE(list.at(2)->hMonitor, bus().displayHandle(1));
    // Each enumeration counts from 1 again.
    list = enumerate(manager);
    QCOMPARE(list.at(0)->name, QStringLiteral("Device 1"));
}

void TestMonitorManager::clonedDisplayPairsLastTargetFirst()
{
    addDisplay(*m_os.world, {kx("KX271K"), kx("KX241K", "4b01")});
    // Path order of the targets: T1 = KX241K, T2 = KX271K.
    const auto targets = WindowsUtils::getMonitorTargets(bus().displayHandle(0));
    QCOMPARE(targets.at(0).monitorFriendlyDeviceName, QStringLiteral("KX241K"));
    QCOMPARE(targets.at(1).monitorFriendlyDeviceName, QStringLiteral("KX271K"));

    MonitorManager manager;
    const auto list = enumerate(manager);
    QCOMPARE(list.size(), 2);
    // The first physical monitor gets T2's name and device key, the second T1's.
    QCOMPARE(list.at(0)->name, QStringLiteral("KX271K"));
    // Pairing from the last target back undoes the reversed path order: physical monitor 0 takes
    // target 1, physical monitor 1 takes target 0. Pairing equal indexes would swap both names and
    // keys.
    QCOMPARE(list.at(0)->deviceKey, bus().monitor(0).deviceKey);
    QCOMPARE(list.at(1)->name, QStringLiteral("KX241K"));
    QCOMPARE(list.at(1)->deviceKey, bus().monitor(1).deviceKey);
    // Cloned monitors share one display handle, so hMonitor alone does not identify a record.
    QCOMPARE(list.at(0)->hMonitor, list.at(1)->hMonitor);
}

void TestMonitorManager::moreMonitorsThanTargets()
{
    SimMonitor third = kx("KX321K", "4b31");
    // Leaves three physical monitors but two targets, so one record has nothing to pair with.
    third.hasTarget = false;
    addDisplay(*m_os.world, {kx("KX271K"), kx("KX241K", "4b01"), third});
    MonitorManager manager;
    LogCapture log;
    const auto list = enumerate(manager);
    QCOMPARE(list.size(), 3);
    // The surplus monitor is kept, with its number as name and an empty key, and is logged once.
    // It is the last one that goes without.
    QCOMPARE(list.at(2)->name, QStringLiteral("Device 3"));
    QCOMPARE(list.at(2)->deviceKey, QString());
    QCOMPARE(log.count("[MonitorManager] No associated deivce key"), 1);
}

void TestMonitorManager::sharedInstancePath()
{
    addDisplay(*m_os.world, {kx("KX271K")});
    SimMonitor twin = kx("KX241K", "4b01");
    // Both monitors now claim the same device path although they are on different displays. A
    // device key is given to one record at most, so the second stays empty.
    twin.devicePath = bus().monitor(0).devicePath;
    addDisplay(*m_os.world, {twin});
    MonitorManager manager;
    LogCapture log;
    const auto list = enumerate(manager);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0)->deviceKey, bus().monitor(0).deviceKey);
    QCOMPARE(list.at(1)->deviceKey, QString()); // taken by the first
    QCOMPARE(log.count("[MonitorManager] No associated deivce key"), 1);
}

void TestMonitorManager::devicesWithoutKey()
{
    // Three different ways to lose the key: a device that is not active, one that is not in the
    // registry, and no device at all. Each still yields a record.
    SimMonitor inactive = kx("A");
    inactive.deviceActive = false;
    SimMonitor unregistered = kx("B", "4b01");
    unregistered.inRegistry = false;
    SimMonitor noDevice = kx("C", "4b21");
    noDevice.hasDevice = false;
    addDisplay(*m_os.world, {inactive});
    addDisplay(*m_os.world, {unregistered});
    addDisplay(*m_os.world, {noDevice});
    SimDisplay detached;
    detached.adapterAttached = false;
    detached.monitors.append(kx("D", "4b31"));
    bus().addDisplay(detached);
    addDisplay(*m_os.world, {kx("E", "4b41")});

    MonitorManager manager;
    LogCapture log;
    const auto list = enumerate(manager);
    QCOMPARE(list.size(), 4); // the detached adapter shows no display
    for (int i = 0; i < 3; ++i)
        QCOMPARE(list.at(i)->deviceKey, QString());
    QCOMPARE(list.at(3)->name, QStringLiteral("E"));
    // The indexes differ because the bus also counts D on the detached adapter: E is monitor 4
    // there but record 3 in the list.
    QCOMPARE(list.at(3)->deviceKey, bus().monitor(4).deviceKey);
    QCOMPARE(log.count("[MonitorManager] No associated deivce key"), 3);
    QCOMPARE(log.count("[WindowsUtils] No instance-specific Id:"), 1);
}

void TestMonitorManager::physicalMonitorRetries_data()
{
    // The failures column says how many attempts fail before one succeeds; -1 makes them all fail.
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("retryLines");
    QTest::addColumn<int>("records");
    QTest::newRow("first attempt") << 0 << 0 << 2;
    QTest::newRow("third attempt") << 2 << 2 << 2;
    // Three failures are still within the limit, as four attempts are made in all.
    QTest::newRow("fourth attempt") << 3 << 3 << 2;
    // A wait follows the fourth failure too, so there are four retry lines and four sleeps. The
    // failing display then adds no record, which leaves one of two.
    QTest::newRow("never") << -1 << 4 << 1;
}

void TestMonitorManager::physicalMonitorRetries()
{
    QFETCH(int, failures);
    QFETCH(int, retryLines);
    QFETCH(int, records);
    SimDisplay failing;
    failing.physicalMonitorFailures = failures;
    failing.monitors.append(kx("KX271K"));
    bus().addDisplay(failing);
    // A second, working display shows that giving up on the first does not end the enumeration.
    addDisplay(*m_os.world, {kx("KX241K", "4b01")});
    MonitorManager manager;
    LogCapture log;
    const auto list = enumerate(manager);
    QCOMPARE(list.size(), records);
    QCOMPARE(list.last()->name, QStringLiteral("KX241K"));
    // One sleep of 500 for each retry line; with two failures the list is {500, 500}.
    QCOMPARE(m_os.sleeper->sleeps(), QList<qint64>(retryLines, 500));
    QCOMPARE(log.count("[MonitorManager] Get physical monitors failed, waiting for retry 31"),
             retryLines);
    QCOMPARE(log.count("[MonitorManager] Get physical monitors failed: 4 times tried"),
             failures < 0 ? 1 : 0);
}

void TestMonitorManager::uncountedDisplayContributesNothing()
{
    SimDisplay uncounted;
    // Here the count of physical monitors fails, not the fetching of their handles. That is not
    // retried: no handles are requested and nothing sleeps, yet the signal still comes.
    uncounted.physicalCountFails = true;
    uncounted.monitors.append(kx("KX271K"));
    bus().addDisplay(uncounted);
    MonitorManager manager;
    QSignalSpy finished(&manager, &MonitorManager::updateMonitorModelFinished);
    QVERIFY(enumerate(manager).isEmpty());
    QCOMPARE(finished.size(), 1);
    QVERIFY(bus().calls(Bus::GetPhysicalMonitors).isEmpty());
    QVERIFY(m_os.sleeper->sleeps().isEmpty());
}

void TestMonitorManager::nextEnumerationReleasesHandles()
{
    addDisplay(*m_os.world, {kx("KX271K"), kx("KX241K", "4b01")});
    MonitorManager manager;
    const auto first = enumerate(manager);
    // From here the call list holds only what the second enumeration does.
    bus().clearCalls();
    const auto second = enumerate(manager);
    const auto destroyed = bus().calls(Bus::DestroyPhysicalMonitors);
    QCOMPARE(destroyed.size(), 1);
    // One call releases both handles of the cloned display together.
    QCOMPARE(destroyed.at(0).value, 2u);
    QVERIFY(destroyed.at(0).ok);
    // The old handles go before anything else is asked of the bus, so old and new ones are never
    // open side by side.
    QVERIFY(bus().calls().first().request == Bus::DestroyPhysicalMonitors);

    // The old records still exist, but their monitors no longer answer.
    OsMonitorBus::VcpCodeType type{};
    quint32 cur = 0, max = 0;
    QVERIFY(!bus().getVcpFeature(first.at(0)->physicalMonitor, 0xDF, &type, &cur, &max));
    QVERIFY(bus().getVcpFeature(second.at(0)->physicalMonitor, 0xDF, &type, &cur, &max));
    QCOMPARE(first.at(0)->name, second.at(0)->name);
}

void TestMonitorManager::recordsAreNewEveryCall()
{
    addDisplay(*m_os.world, {kx("KX271K")});
    addDisplay(*m_os.world, {kx("KX241K", "4b01")});
    MonitorManager manager;
    // One enumeration, read twice: the lists hold distinct objects with equal content. The
    // physical handle is the same in both, so the next enumeration ends the use of both lists'
    // handles.
    manager.updateMonitorModel();
    const auto a = manager.monitorInfoList();
    const auto b = manager.monitorInfoList();
    QCOMPARE(a.size(), 2);
    QCOMPARE(b.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(a.at(i) != b.at(i));
        QCOMPARE(a.at(i)->name, b.at(i)->name);
        QCOMPARE(a.at(i)->physicalMonitor, b.at(i)->physicalMonitor);
        QCOMPARE(a.at(i)->deviceKey, b.at(i)->deviceKey);
        QCOMPARE(a.at(i)->hMonitor, b.at(i)->hMonitor);
    }
}

void TestMonitorManager::directReceiverMayCallBack()
{
    addDisplay(*m_os.world, {kx("KX271K")});
    MonitorManager manager;
    // No list has size -1, so this value would show that the receiver did not run.
    std::atomic<int> seen{-1};
    // A direct connection runs the lambda on the emitting thread, inside updateMonitorModel(). If
    // the signal were emitted while holding a lock that monitorInfoList() needs, the call would
    // block for good.
    connect(
        &manager, &MonitorManager::updateMonitorModelFinished, &manager,
        [&] { seen = int(manager.monitorInfoList().size()); }, Qt::DirectConnection);
    // On another thread, so a deadlock fails the test instead of hanging it.
    std::promise<bool> result;
    std::future<bool> done = result.get_future();
    std::thread thread([&] { result.set_value(manager.updateMonitorModel()); });
    // A blocked thread can't be joined, and destroying a joinable std::thread ends the program
    // without explanation, so the message is given first.
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        qFatal("updateMonitorModel deadlocked with a directly connected receiver");
    thread.join();
    QVERIFY(done.get());
    // The receiver already sees the new list while the signal is being delivered.
    QCOMPARE(seen.load(), 1);
}

void TestMonitorManager::concurrentEnumerations()
{
    addDisplay(*m_os.world, {kx("KX271K"), kx("KX241K", "4b01")});
    addDisplay(*m_os.world, {kx("")});
    MonitorManager manager;
    // Counted atomically and checked on the main thread after both joins, since both threads may
    // find a bad list.
    std::atomic<int> bad{0};
    // Records are QObjects of the thread that made them; neither thread ends while the other
    // may still delete its records, since Qt's own clean-up of an ended thread is hidden from
    // the thread sanitizer.
    std::latch finished(2);
    auto run = [&] {
        for (int i = 0; i < 20; ++i) {
            manager.updateMonitorModel();
            const auto list = manager.monitorInfoList();
            // Another enumeration may run in between, but each list is whole.
            if (list.size() != 3 || list.at(2)->name != QLatin1String("Device 3"))
                ++bad;
        }
        finished.arrive_and_wait();
    };
    std::thread a(run), b(run);
    a.join();
    b.join();
    QCOMPARE(bad.load(), 0);
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output is included below; otherwise
// the meta-object that QTest finds the slots through would be undefined.
QTEST_MAIN(TestMonitorManager)
#include "tst_monitormanager.moc"
