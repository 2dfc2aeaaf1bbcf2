/*
 * Drives the simulated monitor bus through the calls a Windows display program makes and checks
 * what comes back. A test describes displays and monitors as structs, adds them to a bus, then
 * fetches handles or display paths and sends requests with them. Later changes go through
 * updateMonitor or updateDisplay, while monitor(i) and calls() show the resulting state and the
 * request log. Other tests build whole worlds, from JSON or built in, and check the registry view
 * of the same monitors and the installation in Os.
 */
#include <logcapture.h>
#include <native/nativemonitorbus.h>
#include <native/nativeregistry.h>
#include <os.h>
#include <osmonitorbus.h>
#include <osregistry.h>
#include <sim/edidbuilder.h>
#include <sim/manualclock.h>
#include <sim/recordingsleeper.h>
#include <sim/simmonitorbus.h>
#include <sim/simworld.h>

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

namespace {

// Parent key of the monitors in the registry: below it one sub-key per hardware ID, such as
// VLM114B, then one per monitor instance, which carries Driver and, under Device Parameters, the
// EDID.
const QString kEnum = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Enum\\DISPLAY");

using Bus = SimMonitorBus;
using PM = OsMonitorBus::PhysicalMonitor;

// Fetches the physical monitors of display index d.
QList<OsMonitorBus::PhysicalMonitorHandle> fetch(Bus &bus, int d)
{
    // The count is asked first, since physicalMonitors refuses one that differs from the display's
    // own. If either request fails the list is empty, and a caller using value(0) gets handle 0,
    // which getVcpFeature refuses.
    quint32 count = 0;
    if (!bus.numberOfPhysicalMonitors(bus.displayHandle(d), &count))
        return {};
    std::vector<PM> monitors(count);
    quint32 error = 0;
    if (!bus.physicalMonitors(bus.displayHandle(d), count, monitors.data(), &error))
        return {};
    QList<OsMonitorBus::PhysicalMonitorHandle> out;
    for (const PM &m : monitors)
        out.append(m.handle);
    return out;
}

// Reads the active paths in two steps, sizes first and then the arrays. Either step failing gives
// an empty list, which pathsPairTargetsAndShowClones uses to see a scheduled query failure.
QList<OsMonitorBus::DisplayConfigPath> activePaths(Bus &bus)
{
    quint32 paths = 0;
    quint32 modes = 0;
    if (!bus.displayConfigBufferSizes(&paths, &modes))
        return {};
    std::vector<OsMonitorBus::DisplayConfigPath> p(paths);
    std::vector<OsMonitorBus::DisplayConfigMode> m(modes);
    if (!bus.queryDisplayConfig(&paths, p.data(), &modes, m.data()))
        return {};
    // paths is read again after the query, so the list ends at the count the query left there and
    // not at the size of the buffer.
    return QList<OsMonitorBus::DisplayConfigPath>(p.begin(), p.begin() + paths);
}

// What a world's reader made of its displays and monitors, as text to compare.
QString describe(const SimWorld &world)
{
    // Only the members written here are compared by numbersOutOfRangeAreSkipped, so a wrong value
    // in a member left out would go unnoticed.
    QStringList out;
    SimMonitorBus &bus = const_cast<SimWorld &>(world).monitorBus();
    for (int d = 0; d < bus.displayCount(); ++d) {
        const SimDisplay display = bus.display(d);
        const QRect g = display.geometry;
        // (-1, -1) stands for an origin that was not given, which keeps it apart from one at (0,
        // 0).
        const QPoint o = display.logicalOrigin.value_or(QPoint(-1, -1));
        out.append(QStringLiteral("display %1,%2 %3x%4 origin %5,%6 failures %7")
                       .arg(g.x())
                       .arg(g.y())
                       .arg(g.width())
                       .arg(g.height())
                       .arg(o.x())
                       .arg(o.y())
                       .arg(display.physicalMonitorFailures));
    }
    for (int i = 0; i < bus.monitorCount(); ++i) {
        // A copy is needed, because takeFailure below uses up an entry of the failure schedule. It
        // prints 1 if a read of 0x10 is due to fail and 0 if not.
        SimMonitor m = bus.monitor(i);
        QString features;
        for (auto it = m.features.cbegin(); it != m.features.cend(); ++it)
            features += QStringLiteral(" %1=%2/%3/%4")
                            .arg(it.key())
                            .arg(it->current)
                            .arg(it->maximum)
                            .arg(int(it->type));
        out.append(QStringLiteral("monitor %1 latency %2/%3 names %4 fails 0x10 %5 vcp%6")
                       .arg(QString::fromLatin1(m.edid.toHex()))
                       .arg(m.readLatencyMs)
                       .arg(m.writeLatencyMs)
                       .arg(m.targetNameFailures)
                       .arg(m.takeFailure(0x10, SimMonitor::Read))
                       .arg(features));
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace

// QTest runs the private slots in the order they are declared and calls init before each test and
// each data row. A slot ending in _data is no test of its own but fills the rows for the test of
// the same name.
class TestSimMonitorBus : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void edidBuilder();
    void edidDescriptorSlots();
    void vcpTableAndFailureSchedule();
    void sideEffectsAndCallLog();
    void latencyGoesThroughTheSleeper();
    void handlesEndWithDestroy();
    void physicalMonitorFailures();
    void devicesAndDisplays();
    void pathsPairTargetsAndShowClones();
    void colourStateAndSwitches();
    void displayEnumerationKeyFollowsMonitors();
    void nativeRegistryGetsReadOnlyMount();
    void worldFromJson();
    void badJsonIsRefused_data();
    void badJsonIsRefused();
    void numbersOutOfRangeAreSkipped_data();
    void numbersOutOfRangeAreSkipped();
    void builtInWorldAndInstall();
    void concurrentRequests();

private:
    std::shared_ptr<RecordingSleeper> m_sleeper;
};

void TestSimMonitorBus::init()
{
    // Os is global and outlives a test, so clock and sleeper are set anew each time.
    // concurrentRequests depends on it: it counts the sleeps in m_sleeper right after
    // builtInWorldAndInstall has installed worlds and defaults.
    Os::setClock(std::make_shared<ManualClock>(0, 0));
    m_sleeper = std::make_shared<RecordingSleeper>();
    Os::setSleeper(m_sleeper);
}

void TestSimMonitorBus::edidBuilder()
{
    const QByteArray e = EdidBuilder()
                             .setManufacturer("VLM")
                             .setProductCode("4b11")
                             .setSerialNumber(0x01020304)
                             .setName("KX271K")
                             .setSerial("VLM0000001")
                             .build();
    QCOMPARE(e.size(), 128);
    QCOMPARE(e.left(8), QByteArray::fromHex("00ffffffffffff00"));
    // V=22 L=12 M=13: 0 10110 01100 01101.
    QCOMPARE(e.mid(8, 2), QByteArray::fromHex("598d"));
    // The product code is given as two bytes in the order they lie in the block. Read lowest byte
    // first, 4b 11 is 0x114B, which is why the hardware ID below ends in 114B.
    QCOMPARE(e.mid(10, 2), QByteArray::fromHex("4b11"));
    QCOMPARE(e.mid(12, 4), QByteArray::fromHex("04030201"));
    QVERIFY(EdidBuilder::checksumOk(e));
    QCOMPARE(EdidBuilder::hardwareId(e), QStringLiteral("VLM114B"));

    // Serial in the second slot, name in the third, each ended by a line feed.
    QCOMPARE(e.mid(EdidBuilder::descriptorOffset(1), 18),
             QByteArray::fromHex("000000ff00") + QByteArray("VLM0000001\n  "));
    // A descriptor has 18 bytes: 5 of header with the tag in the fourth, then 13 of text. KX271K
    // takes 6, the line feed 1 and blanks the other 6.
    QCOMPARE(e.mid(EdidBuilder::descriptorOffset(2), 18),
             QByteArray::fromHex("000000fc00") + QByteArray("KX271K\n      "));

    // The 128 bytes of a block must add up to 0 modulo 256, so raising a single byte by one breaks
    // the sum.
    QByteArray broken = e;
    broken[20] = char(broken.at(20) + 1);
    QVERIFY(!EdidBuilder::checksumOk(broken));
    QVERIFY(!EdidBuilder::checksumOk(e.left(127)));
    // The hardware ID needs bytes 8 to 11. With 11 bytes the second half of the product code is
    // cut off, and the result is empty, not half an ID.
    QCOMPARE(EdidBuilder::hardwareId(e.left(11)), QString());
}

void TestSimMonitorBus::edidDescriptorSlots()
{
    // No name or serial: no descriptor carries tag 0xFC or 0xFF.
    const QByteArray plain = EdidBuilder().setProductCode("5801").build();
    // Byte 3 is a tag only when byte 0 is zero. In a detailed timing these bytes carry timing
    // data, so a 0xFF there proves nothing, hence the second half of each condition.
    for (int slot = 0; slot < 4; ++slot) {
        const int at = EdidBuilder::descriptorOffset(slot);
        QVERIFY(quint8(plain.at(at + 3)) != 0xFF || plain.at(at) != 0);
        QVERIFY(quint8(plain.at(at + 3)) != 0xFC || plain.at(at) != 0);
    }
    // A raw descriptor replaces the slot; 13 bytes, padded with blanks.
    const QByteArray raw = EdidBuilder().setDescriptor(0, 0xFF, "AB\tC").build();
    // Slot 0 starts at byte 54. The four given bytes are kept, tab included, and 9 blanks follow;
    // unlike with setName and setSerial, no line feed is added.
    QCOMPARE(raw.mid(54, 18), QByteArray::fromHex("000000ff00") + QByteArray("AB\tC         "));
    QVERIFY(EdidBuilder::checksumOk(raw));
}

void TestSimMonitorBus::vcpTableAndFailureSchedule()
{
    Bus bus;
    SimDisplay d;
    SimMonitor m = SimMonitor::withEdid("KX271K", "4b11");
    m.setFeature(0x10, 40, 100);
    m.setFeature(0xD9, 0, 26, OsMonitorBus::Momentary);
    // Two reads of 0x10 fail and then the schedule is spent, while -1 lasts until clearFailures.
    // With no direction given, as for 0x12, reads and writes both fail.
    m.fail(0x10, 2, SimMonitor::Read);
    m.fail(0x12, -1);
    m.setFeature(0x12, 1, 2);
    d.monitors.append(m);
    bus.addDisplay(d);
    const auto handle = fetch(bus, 0).value(0);
    QVERIFY(handle);

    OsMonitorBus::VcpCodeType type{};
    // 7 differs from the stored 40 and 100, so the values compared below must come from the read
    // that succeeds.
    quint32 cur = 7, max = 7;
    QVERIFY(!bus.getVcpFeature(handle, 0x10, &type, &cur, &max));
    QVERIFY(!bus.getVcpFeature(handle, 0x10, &type, &cur, &max));
    QVERIFY(bus.getVcpFeature(handle, 0x10, &type, &cur, &max)); // the schedule is spent
    QCOMPARE(cur, 40u);
    QCOMPARE(max, 100u);
    QCOMPARE(type, OsMonitorBus::SetParameter);
    // Reads failing do not touch writes.
    QVERIFY(bus.setVcpFeature(handle, 0x10, 55));
    QCOMPARE(bus.monitor(0).value(0x10), 55u);
    QVERIFY(bus.getVcpFeature(handle, 0xD9, &type, &cur, &max));
    QCOMPARE(type, OsMonitorBus::Momentary);

    for (int i = 0; i < 5; ++i) {
        QVERIFY(!bus.getVcpFeature(handle, 0x12, &type, &cur, &max));
        QVERIFY(!bus.setVcpFeature(handle, 0x12, 1));
    }
    QVERIFY(!bus.getVcpFeature(handle, 0x77, &type, &cur, &max)); // a code it lacks
    QVERIFY(!bus.setVcpFeature(handle, 0x77, 1));

    // The bus has to be asked to change its monitor: the local m was copied by append, so altering
    // it would do nothing here.
    bus.updateMonitor(0, [](SimMonitor &m) { m.clearFailures(); });
    QVERIFY(bus.getVcpFeature(handle, 0x12, &type, &cur, &max));
    // Without ddc even 0x10 fails, which exists and has no failures scheduled any more.
    bus.updateMonitor(0, [](SimMonitor &m) { m.ddc = false; });
    QVERIFY(!bus.getVcpFeature(handle, 0x10, &type, &cur, &max));
}

void TestSimMonitorBus::sideEffectsAndCallLog()
{
    Bus bus;
    SimDisplay d;
    SimMonitor m = SimMonitor::withEdid("KX271K", "4b11");
    m.addDefaultFeatures();
    // The side effect runs on a write to 0xDC and gets the written value, so writing 24 below puts
    // 24 into 0x10.
    m.sideEffects.insert(0xDC, [](SimMonitor &self, quint32 v) { self.setFeature(0x10, v, 100); });
    d.monitors.append(m);
    bus.addDisplay(d);
    const auto handle = fetch(bus, 0).value(0);
    // Empties the log after the handle was fetched, so that the four requests below are its whole
    // content.
    bus.clearCalls();

    QVERIFY(bus.setVcpFeature(handle, 0xF6, 1));
    QVERIFY(bus.monitor(0).blanked);
    QVERIFY(bus.setVcpFeature(handle, 0xF6, 0));
    QVERIFY(!bus.monitor(0).blanked);
    QVERIFY(bus.setVcpFeature(handle, 0xDC, 24));
    QCOMPARE(bus.monitor(0).value(0x10), 24u);
    OsMonitorBus::VcpCodeType type{};
    quint32 cur = 0, max = 0;
    QVERIFY(bus.getVcpFeature(handle, 0xDF, &type, &cur, &max));
    QCOMPARE(cur, 0x0202u);

    // Three writes and one read. The bus.monitor(0) lookups in between leave no entry, and neither
    // does the change of 0x10 made by the side effect.
    const QList<Bus::Call> calls = bus.calls();
    QCOMPARE(calls.size(), 4);
    const std::pair<Bus::Request, int> expected[] = {
        {Bus::SetVcp, 0xF6}, {Bus::SetVcp, 0xF6}, {Bus::SetVcp, 0xDC}, {Bus::GetVcp, 0xDF}};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(calls.at(i).request, expected[i].first);
        QCOMPARE(calls.at(i).code, expected[i].second);
        QCOMPARE(calls.at(i).monitor, 0);
        QVERIFY(calls.at(i).ok);
    }
    // For a write the log holds the value sent, for a read the current value that came back.
    QCOMPARE(calls.at(0).value, 1u);
    QCOMPARE(calls.at(3).value, 0x0202u);
    QCOMPARE(bus.calls(Bus::GetVcp).size(), 1);
}

void TestSimMonitorBus::latencyGoesThroughTheSleeper()
{
    Bus bus;
    SimDisplay d;
    SimMonitor m = SimMonitor::withEdid("KX271K", "4b11");
    m.setFeature(0x10, 1, 100);
    d.monitors.append(m);
    bus.addDisplay(d);
    const auto handle = fetch(bus, 0).value(0);
    OsMonitorBus::VcpCodeType type{};
    quint32 cur = 0, max = 0;

    QVERIFY(bus.getVcpFeature(handle, 0x10, &type, &cur, &max));
    QVERIFY(bus.setVcpFeature(handle, 0x10, 2));
    QVERIFY(m_sleeper->sleeps().isEmpty()); // no latency by default

    // Reads and writes have separate delays: one of each gives 40 and then 60, in request order.
    // The two requests before this change added nothing to the list.
    bus.updateMonitor(0, [](SimMonitor &m) {
        m.readLatencyMs = 40;
        m.writeLatencyMs = 60;
    });
    QVERIFY(bus.getVcpFeature(handle, 0x10, &type, &cur, &max));
    QVERIFY(bus.setVcpFeature(handle, 0x10, 3));
    QCOMPARE(m_sleeper->sleeps(), QList<qint64>({40, 60}));
}

void TestSimMonitorBus::handlesEndWithDestroy()
{
    Bus bus;
    SimDisplay d;
    SimMonitor m = SimMonitor::withEdid("KX271K", "4b11");
    m.setFeature(0x10, 1);
    d.monitors.append(m);
    bus.addDisplay(d);

    quint32 count = 0;
    QVERIFY(bus.numberOfPhysicalMonitors(bus.displayHandle(0), &count));
    QCOMPARE(count, 1u);
    PM first[1];
    QVERIFY(bus.physicalMonitors(bus.displayHandle(0), 1, first, nullptr));
    QCOMPARE(QString::fromUtf16(first[0].description), QStringLiteral("KX271K"));
    PM second[1];
    QVERIFY(bus.physicalMonitors(bus.displayHandle(0), 1, second, nullptr));
    QVERIFY(first[0].handle != second[0].handle); // every fetch gives new handles

    // Handles end one by one, not per monitor: the second keeps working although both name the
    // same monitor.
    QVERIFY(bus.destroyPhysicalMonitors(1, first));
    OsMonitorBus::VcpCodeType type{};
    quint32 cur = 0, max = 0;
    QVERIFY(!bus.getVcpFeature(first[0].handle, 0x10, &type, &cur, &max));
    QVERIFY(bus.getVcpFeature(second[0].handle, 0x10, &type, &cur, &max));
    QVERIFY(!bus.destroyPhysicalMonitors(1, first)); // already gone
    QVERIFY(!bus.getVcpFeature(0, 0x10, &type, &cur, &max));
    // The first logged read is the one with the destroyed handle. Such a request is still logged,
    // with -1 as its monitor because the handle leads to none.
    QCOMPARE(bus.calls(Bus::GetVcp).first().monitor, -1);
}

void TestSimMonitorBus::physicalMonitorFailures()
{
    Bus bus;
    SimDisplay d;
    d.monitors.append(SimMonitor::withEdid("A", "4b11"));
    d.physicalMonitorFailures = 2;
    bus.addDisplay(d);
    PM pm[2];
    quint32 error = 0;
    QVERIFY(!bus.physicalMonitors(bus.displayHandle(0), 1, pm, &error));
    QCOMPARE(error, Bus::kGenFailure);
    QVERIFY(!bus.physicalMonitors(bus.displayHandle(0), 1, pm, &error));
    // The two scheduled failures are used up by now. This one comes from asking for 2 where the
    // display has 1 monitor, and it carries a different error code.
    QVERIFY(!bus.physicalMonitors(bus.displayHandle(0), 2, pm, &error)); // wrong count
    QCOMPARE(error, 87u);
    QVERIFY(bus.physicalMonitors(bus.displayHandle(0), 1, pm, &error));
    QCOMPARE(error, 0u);

    // From here on both steps fail for good: -1 has no end, and the count request has a switch of
    // its own.
    bus.updateDisplay(0, [](SimDisplay &d) {
        d.physicalMonitorFailures = -1;
        d.physicalCountFails = true;
    });
    quint32 count = 0;
    QVERIFY(!bus.numberOfPhysicalMonitors(bus.displayHandle(0), &count));
    for (int i = 0; i < 10; ++i)
        QVERIFY(!bus.physicalMonitors(bus.displayHandle(0), 1, pm, &error));
    QVERIFY(!bus.physicalMonitors(bus.displayHandle(7), 1, pm, &error)); // no such display
}

void TestSimMonitorBus::devicesAndDisplays()
{
    Bus bus;
    // Three adapters for three cases: the first has an inactive second monitor, the second is not
    // attached to the desktop, the third has a monitor without a device entry.
    SimDisplay first;
    first.monitors.append(SimMonitor::withEdid("KX271K", "4b11"));
    SimMonitor inactive = SimMonitor::withEdid("KX241K", "4b01");
    inactive.deviceActive = false;
    first.monitors.append(inactive);
    bus.addDisplay(first);
    SimDisplay second;
    second.adapterAttached = false;
    second.monitors.append(SimMonitor::withEdid("KX321K", "4b31"));
    bus.addDisplay(second);
    SimDisplay third;
    third.logicalOrigin = QPoint(1706, 0);
    SimMonitor noDevice = SimMonitor::withEdid("KX251X+", "5801");
    noDevice.hasDevice = false;
    third.monitors.append(noDevice);
    bus.addDisplay(third);

    OsMonitorBus::DisplayDevice dev;
    // An empty name enumerates the adapters, an adapter's name its monitors. The index counts up
    // until the call returns false.
    QVERIFY(bus.enumDisplayDevice({}, 0, &dev));
    QCOMPARE(dev.deviceName, QStringLiteral("\\\\.\\DISPLAY1"));
    QCOMPARE(dev.stateFlags,
             quint32(OsMonitorBus::AttachedToDesktop | OsMonitorBus::PrimaryDevice));
    QVERIFY(bus.enumDisplayDevice({}, 1, &dev));
    QCOMPARE(dev.stateFlags & OsMonitorBus::AttachedToDesktop, 0u);
    QVERIFY(bus.enumDisplayDevice({}, 2, &dev));
    QVERIFY(!bus.enumDisplayDevice({}, 3, &dev));

    QVERIFY(bus.enumDisplayDevice("\\\\.\\DISPLAY1", 0, &dev));
    QCOMPARE(dev.deviceName, QStringLiteral("\\\\.\\DISPLAY1\\Monitor0"));
    QCOMPARE(dev.stateFlags, quint32(OsMonitorBus::Active | OsMonitorBus::Attached));
    // The names checked here share their parts: the hardware ID VLM114B is in the device ID and
    // the path, the class GUID with 0000 in the device ID and the key.
    const SimMonitor m0 = bus.monitor(0);
    QCOMPARE(dev.deviceId, m0.deviceId);
    QCOMPARE(m0.deviceId,
             QStringLiteral("MONITOR\\VLM114B\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000"));
    QCOMPARE(m0.deviceKey, QStringLiteral("\\Registry\\Machine\\System\\CurrentControlSet\\"
                                          "Control\\Class\\{4d36e96e-e325-11ce-bfc1-08002be10318}"
                                          "\\0000"));
    QCOMPARE(m0.devicePath, QStringLiteral("\\\\?\\DISPLAY#VLM114B#5&2c5e0b1f&0&UID4352#"
                                           "{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}"));
    QVERIFY(bus.enumDisplayDevice("\\\\.\\DISPLAY1", 1, &dev));
    QCOMPARE(dev.stateFlags, quint32(OsMonitorBus::Attached));
    QVERIFY(!bus.enumDisplayDevice("\\\\.\\DISPLAY1", 2, &dev));
    QVERIFY(!bus.enumDisplayDevice("\\\\.\\DISPLAY3", 0, &dev)); // its monitor has no device

    // Displays: attached adapters only, in order; geometry side by side.
    QList<OsMonitorBus::DisplayHandle> displays;
    bus.enumDisplayMonitors([&](OsMonitorBus::DisplayHandle h) {
        displays.append(h);
        return true;
    });
    // The detached display is skipped but keeps its index, so displayHandle(2) still means the
    // third one.
    QCOMPARE(displays,
             QList<OsMonitorBus::DisplayHandle>({bus.displayHandle(0), bus.displayHandle(2)}));
    int visits = 0;
    // Returning false ends the enumeration: the first visit makes visits 1, 1 < 1 is false, and
    // the second attached display is not reached.
    bus.enumDisplayMonitors([&](OsMonitorBus::DisplayHandle) { return ++visits < 1; });
    QCOMPARE(visits, 1);

    OsMonitorBus::MonitorInfo info;
    QVERIFY(bus.monitorInfo(bus.displayHandle(2), &info));
    QCOMPARE(info.device, QStringLiteral("\\\\.\\DISPLAY3"));
    // The x is two default widths, 2 x 2560 = 5120: the detached display in between takes up its
    // place too.
    QCOMPARE(info.rcMonitor, QRect(5120, 0, 2560, 1440));
    QVERIFY(!bus.monitorInfo(bus.displayHandle(1), &info)); // detached
    // The lookup goes by logical origin. The third display is found at 1706 and not at its
    // physical x of 5120, and no match gives handle 0.
    QCOMPARE(bus.displayAtLogicalOrigin(QPoint(0, 0)), bus.displayHandle(0));
    QCOMPARE(bus.displayAtLogicalOrigin(QPoint(1706, 0)), bus.displayHandle(2));
    QCOMPARE(bus.displayAtLogicalOrigin(QPoint(5120, 0)), OsMonitorBus::DisplayHandle(0));
    bus.updateDisplay(0, [](SimDisplay &d) { d.monitorInfoFails = true; });
    QVERIFY(!bus.monitorInfo(bus.displayHandle(0), &info));
}

void TestSimMonitorBus::pathsPairTargetsAndShowClones()
{
    Bus bus;
    // Monitors are numbered across the whole bus: A, B and C are 0 to 2, D is 3. C has no target
    // and so no path, yet it uses up its number.
    SimDisplay cloned;
    cloned.monitors.append(SimMonitor::withEdid("A", "4b11"));
    cloned.monitors.append(SimMonitor::withEdid("B", "4b01"));
    SimMonitor noTarget = SimMonitor::withEdid("C", "4b21");
    noTarget.hasTarget = false;
    cloned.monitors.append(noTarget);
    bus.addDisplay(cloned);
    SimDisplay single;
    SimMonitor d = SimMonitor::withEdid("D", "4b31");
    d.targetNameFailures = 1;
    single.monitors.append(d);
    bus.addDisplay(single);

    const QList<OsMonitorBus::DisplayConfigPath> paths = activePaths(bus);
    QCOMPARE(paths.size(), 3);
    // The targets of a display run opposite to its physical monitors.
    QCOMPARE(paths.at(0).targetId, Bus::kTargetIdBase + 1);
    // Path 0 thus belongs to B, number 1, and path 1 to A, number 0. Code that pairs paths with
    // physical monitors by position would swap the two.
    QCOMPARE(paths.at(1).targetId, Bus::kTargetIdBase + 0);
    QCOMPARE(paths.at(2).targetId, Bus::kTargetIdBase + 3);
    // The clones A and B share a source, so the low 16 bits agree for their paths and differ for
    // the path of D.
    QCOMPARE(paths.at(0).sourceModeInfoIdx & 0xFFFF, paths.at(1).sourceModeInfoIdx & 0xFFFF);
    QVERIFY((paths.at(0).sourceModeInfoIdx & 0xFFFF) != (paths.at(2).sourceModeInfoIdx & 0xFFFF));

    QString gdi;
    QVERIFY(bus.sourceDeviceName(paths.at(2).sourceAdapterId, paths.at(2).sourceId, &gdi));
    QCOMPARE(gdi, QStringLiteral("\\\\.\\DISPLAY2"));
    OsMonitorBus::TargetDeviceName name;
    QVERIFY(bus.targetDeviceName(paths.at(0).sourceAdapterId, paths.at(0).targetId, &name));
    QCOMPARE(name.monitorFriendlyDeviceName, QStringLiteral("B"));
    QCOMPARE(name.monitorDevicePath, bus.monitor(1).devicePath);
    // D has one failure scheduled for its name, so the first request fails and the same request
    // then succeeds.
    QVERIFY(!bus.targetDeviceName(paths.at(2).sourceAdapterId, paths.at(2).targetId, &name));
    QVERIFY(bus.targetDeviceName(paths.at(2).sourceAdapterId, paths.at(2).targetId, &name));
    // Number 2 is C, which has no target to name.
    QVERIFY(!bus.targetDeviceName(paths.at(2).sourceAdapterId, Bus::kTargetIdBase + 2, &name));

    // Too small arrays and scheduled failures.
    quint32 pathCount = 1, modeCount = 10;
    OsMonitorBus::DisplayConfigPath p[1];
    OsMonitorBus::DisplayConfigMode m[10];
    // Three paths do not fit into an array of 1, and the query fails.
    QVERIFY(!bus.queryDisplayConfig(&pathCount, p, &modeCount, m));
    bus.updateDisplay(1, [](SimDisplay &d) { d.sourceNameFails = true; });
    QVERIFY(!bus.sourceDeviceName(paths.at(2).sourceAdapterId, paths.at(2).sourceId, &gdi));
    // The first switch fails the size request, the second the query. Here activePaths gets past
    // its first step and stops at the second.
    bus.setDisplayConfigFails(false, true);
    QVERIFY(activePaths(bus).isEmpty());
    bus.setDisplayConfigFails(true, false);
    QVERIFY(!bus.displayConfigBufferSizes(&pathCount, &modeCount));
}

void TestSimMonitorBus::colourStateAndSwitches()
{
    Bus bus;
    SimDisplay d;
    SimMonitor m = SimMonitor::withEdid("A", "4b11");
    m.hdrSupported = true;
    m.wcgSupported = true;
    m.wcgEnabled = true;
    d.monitors.append(m);
    bus.addDisplay(d);
    const auto a = Bus::kAdapterId;
    const quint32 t = Bus::kTargetIdBase;
    quint32 v = 0;
    QVERIFY(bus.advancedColorInfo2(a, t, &v));
    // Three flags are set on the monitor and three bits come back, 0xD0 together. The legacy
    // request below gives 0x1 for the same state, so it does not show that wide gamut is on.
    QCOMPARE(v, 0x10u | 0x40u | 0x80u);
    QVERIFY(bus.advancedColorInfo(a, t, &v));
    QCOMPARE(v, 0x1u);

    QVERIFY(bus.setHdrState(a, t, true));
    QVERIFY(bus.monitor(0).hdrEnabled);
    QVERIFY(bus.advancedColorInfo(a, t, &v));
    // Turning HDR on adds 0x2 to the legacy answer: 0x1 becomes 0x3.
    QCOMPARE(v, 0x3u);
    QVERIFY(bus.setWideColorGamutState(a, t, false));
    QVERIFY(!bus.monitor(0).wcgEnabled);
    QVERIFY(bus.setAdvancedColorState(a, t, false));
    QVERIFY(!bus.monitor(0).hdrEnabled);

    // An older driver: only the legacy requests.
    bus.updateMonitor(0, [](SimMonitor &m) { m.modernColorRequests = false; });
    QVERIFY(!bus.advancedColorInfo2(a, t, &v));
    QVERIFY(!bus.setHdrState(a, t, true));
    QVERIFY(!bus.setWideColorGamutState(a, t, true));
    // The legacy switch sets the same hdrEnabled as setHdrState. It leaves HDR on, which the
    // refused switch-off below needs to show that nothing changed.
    QVERIFY(bus.setAdvancedColorState(a, t, true));
    // Refused switches and unsupported features change nothing.
    bus.updateMonitor(0, [](SimMonitor &m) {
        // The modern requests must be back, or the next failure would come from their absence and
        // not from refuseColorSwitches.
        m.modernColorRequests = true;
        m.refuseColorSwitches = true;
    });
    QVERIFY(!bus.setHdrState(a, t, false));
    QVERIFY(bus.monitor(0).hdrEnabled);
    bus.updateMonitor(0, [](SimMonitor &m) {
        // With the refusal lifted, the missing wide gamut support is the reason left for the next
        // failure.
        m.refuseColorSwitches = false;
        m.wcgSupported = false;
    });
    QVERIFY(!bus.setWideColorGamutState(a, t, true));
    QVERIFY(!bus.advancedColorInfo2(a + 1, t, &v)); // another adapter
    // Failed requests are logged too: one that worked, one on the older driver and one refused
    // make 3.
    QCOMPARE(bus.calls(Bus::SetHdrState).size(), 3);
}

void TestSimMonitorBus::displayEnumerationKeyFollowsMonitors()
{
    SimWorld world;
    Bus &bus = world.monitorBus();
    OsRegistry &reg = world.registry();
    QVERIFY(reg.subKeys(kEnum).isEmpty());

    SimDisplay d;
    // Two monitors of one model share the key VLM114B and must get separate instances below it.
    d.monitors.append(SimMonitor::withEdid("KX271K", "4b11", "S1"));
    d.monitors.append(SimMonitor::withEdid("KX271K", "4b11", "S2"));
    SimMonitor noEdid = SimMonitor::withEdid("X", "5801");
    // X keeps its instance key but has no EDID value there, while Y, on the same display, does not
    // appear in the registry at all.
    noEdid.edidInRegistry = false;
    d.monitors.append(noEdid);
    SimMonitor hidden = SimMonitor::withEdid("Y", "5811");
    hidden.inRegistry = false;
    d.monitors.append(hidden);
    bus.addDisplay(d);
    bus.addAbsentMonitor(SimMonitor::withEdid("Old", "4b11"));

    QCOMPARE(reg.subKeys(kEnum), QStringList({"VLM0158", "VLM114B"}));
    const QString kx = kEnum + "\\VLM114B";
    // The UID is 4352 plus the monitor's index: 0 and 1 give 4352 and 4353, and the absent
    // monitor, number 4 after X and Y, gives 4356.
    QCOMPARE(reg.subKeys(kx),
             QStringList({"5&2c5e0b1f&0&UID4352", "5&2c5e0b1f&0&UID4353", "5&2c5e0b1f&0&UID4356"}));
    for (int i : {0, 1, 4}) {
        const SimMonitor m = bus.monitor(i);
        const QString key = kx + "\\" + m.instanceId;
        // Driver joins the two views: the device ID reported by the bus ends in this same text, so
        // a reader can get from a device to its EDID.
        QCOMPARE(reg.value(key, "Driver").toString(), m.driver);
        QCOMPARE(m.deviceId, "MONITOR\\VLM114B\\" + m.driver);
        QCOMPARE(reg.value(key + "\\Device Parameters", "EDID").toByteArray(), m.edid);
    }
    const SimMonitor x = bus.monitor(2);
    QVERIFY(reg.keyExists(kEnum + "\\VLM0158\\" + x.instanceId));
    QVERIFY(!reg.contains(kEnum + "\\VLM0158\\" + x.instanceId + "\\Device Parameters", "EDID"));
    // Read-only, and live: a change of the monitors shows at once.
    QVERIFY(!reg.setValue(kx + "\\" + bus.monitor(0).instanceId, "Driver", QStringLiteral("x")));
    bus.updateMonitor(0, [](SimMonitor &m) { m.driver = "changed"; });
    QCOMPARE(reg.value(kx + "\\" + bus.monitor(0).instanceId, "Driver").toString(),
             QStringLiteral("changed"));
    // Clearing takes away the monitors' keys, but the key above them stays.
    bus.clear();
    QVERIFY(reg.subKeys(kEnum).isEmpty());
    QVERIFY(reg.keyExists(kEnum));
}

void TestSimMonitorBus::nativeRegistryGetsReadOnlyMount()
{
    QTemporaryDir dir;
    NativeRegistry reg(dir.filePath("registry.json"), dir.filePath("dmi"));
    auto world = SimWorld::builtIn();
    // From here the registry answers for the enumeration key out of the world's monitors, while
    // its other keys stay its own.
    world->attachToNativeRegistry(reg);
    const SimMonitor m = world->monitorBus().monitor(0);
    const QString key = kEnum + "\\VLM114B\\" + m.instanceId;
    QCOMPARE(reg.value(key, "Driver").toString(), m.driver);
    QCOMPARE(reg.value(key + "\\Device Parameters", "EDID").toByteArray(), m.edid);
    QVERIFY(!reg.setValue(key, "Driver", QStringLiteral("other")));
    // Nothing of it goes into the registry file.
    QVERIFY(reg.setValue("HKCU\\Software\\x", "v", 1));
    QFile file(reg.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("VLM114B"));
}

void TestSimMonitorBus::worldFromJson()
{
    // Covers the forms the reader takes: a feature as [current, maximum], as a plain number or as
    // an object, and an EDID as fields to build or as raw hex.
    const QByteArray json = R"({
        "displays": [
            {"geometry": [0, 0, 1920, 1080],
             "monitors": [
                {"edid": {"product": "4b11", "name": "Velmar KX271K", "serial": "SN1"},
                 "defaultFeatures": true,
                 "vcp": {"0x10": [33, 100], "0xdc": 5, "0xE8": {"current": 7, "momentary": true}},
                 "failures": [{"code": "0xdf", "times": 3, "direction": "read"},
                              {"code": "0x12"}],
                 "hdr": {"supported": true, "enabled": true}, "acm": {"supported": true},
                 "modernColorRequests": false, "readLatencyMs": 5, "targetNameFailures": 2},
                {"name": "", "edid": "00ffffffffffff00", "target": false, "ddc": false}
             ]},
            {"device": "\\\\.\\DISPLAY9", "logicalOrigin": [1280, 0], "physicalMonitorFailures": -1,
             "monitors": [{"edid": {"product": "5801"}, "deviceKey": "custom"}]}
        ],
        "absentMonitors": [{"edid": {"product": "4b11"}}]
    })";
    QString error;
    auto world = SimWorld::fromJson(QJsonDocument::fromJson(json).object(), &error);
    QVERIFY2(world, qPrintable(error));
    Bus &bus = world->monitorBus();
    QCOMPARE(bus.displayCount(), 2);
    // Two on the first display, one on the second, and the absent one, which is numbered after
    // them.
    QCOMPARE(bus.monitorCount(), 4);
    const SimMonitor a = bus.monitor(0);
    QCOMPARE(a.friendlyName, QStringLiteral("Velmar KX271K"));
    QCOMPARE(a.edid.mid(10, 2), QByteArray::fromHex("4b11"));
    // The vcp entries are laid over the default table: 0x10 and 0xDC have the values given, while
    // 0xDF, not named there, keeps its default.
    QCOMPARE(a.value(0x10), 33u);
    QCOMPARE(a.feature(0x10)->maximum, 100u);
    QCOMPARE(a.value(0xDC), 5u);
    QCOMPARE(a.feature(0xE8)->type, OsMonitorBus::Momentary);
    QCOMPARE(a.value(0xDF), 0x0202u); // from the default table
    QVERIFY(a.hdrSupported && a.hdrEnabled && a.wcgSupported && !a.wcgEnabled);
    QVERIFY(!a.modernColorRequests);
    QCOMPARE(a.readLatencyMs, 5);
    QCOMPARE(a.targetNameFailures, 2);
    // takeFailure uses up the schedule, so it works on a copy. The entry for 0x12 names neither
    // times nor direction and still fails a write.
    SimMonitor schedule = a;
    QVERIFY(schedule.takeFailure(0xDF, SimMonitor::Read));
    QVERIFY(!schedule.takeFailure(0xDF, SimMonitor::Write));
    QVERIFY(schedule.takeFailure(0x12, SimMonitor::Write));
    const SimMonitor b = bus.monitor(1);
    QCOMPARE(b.friendlyName, QString());
    QCOMPARE(b.edid, QByteArray::fromHex("00ffffffffffff00"));
    // Eight bytes end before the manufacturer and product code, so the hardware ID falls back to a
    // fixed name.
    QCOMPARE(b.hardwareId, QStringLiteral("Default_Monitor"));
    QVERIFY(!b.hasTarget && !b.ddc);
    const SimDisplay second = bus.display(1);
    QCOMPARE(second.device, QStringLiteral("\\\\.\\DISPLAY9"));
    // No geometry was given, so the display has the default 2560 x 1440 and starts where the
    // first, 1920 wide, ends.
    QCOMPARE(second.geometry, QRect(1920, 0, 2560, 1440));
    QCOMPARE(*second.logicalOrigin, QPoint(1280, 0));
    QCOMPARE(second.physicalMonitorFailures, -1);
    QCOMPARE(bus.monitor(2).deviceKey, QStringLiteral("custom"));
    QCOMPARE(world->registry().subKeys(kEnum + "\\VLM114B").size(), 2); // with the absent one
}

void TestSimMonitorBus::badJsonIsRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    // Unlike a number out of range, which is skipped, each of these rows makes the reader give up
    // the whole world and report an error.
    QTest::newRow("bad VCP code") << QByteArray(
        R"({"displays": [{"monitors": [{"vcp": {"x": 1}}]}]})");
    // A VCP code is one byte, so 0x100, or 256, is one too high.
    QTest::newRow("code out of range")
        << QByteArray(R"({"displays": [{"monitors": [{"vcp": {"0x100": 1}}]}]})");
    QTest::newRow("bad failure code")
        << QByteArray(R"({"displays": [{"monitors": [{"failures": [{"code": "zz"}]}]}]})");
    QTest::newRow("bad EDID") << QByteArray(R"({"displays": [{"monitors": [{"edid": 5}]}]})");
    QTest::newRow("absent monitor") << QByteArray(R"({"absentMonitors": [{"edid": true}]})");
}

void TestSimMonitorBus::badJsonIsRefused()
{
    QFETCH(QByteArray, json);
    QString error;
    QVERIFY(!SimWorld::fromJson(QJsonDocument::fromJson(json).object(), &error));
    QVERIFY(!error.isEmpty());
}

void TestSimMonitorBus::numbersOutOfRangeAreSkipped_data()
{
    // A world with one refused number, and the same world without that member: the reader
    // must log the refusal and read the rest as if the member were not there.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("without");
    QTest::addColumn<QString>("logged");
    const auto monitor = [](const char *members) {
        return QByteArray(R"({"displays":[{"monitors":[{)") + members + "}]}]}";
    };
    // The members follow the monitors array, so they start with a comma. The empty second display
    // shows whether a geometry was really dropped: it must start at x = 2560, after the default
    // width.
    const auto display = [](const char *members) {
        return QByteArray(R"({"displays":[{"monitors":[{}])") + members + "},{}]}";
    };
    // 0x12 is the neighbour that must survive: refusing 0x10 drops that feature, not the table.
    const char *vcp = R"("vcp":{"0x12":7})";
    QTest::newRow("VCP 3e10 alone")
        << QByteArray(R"({"displays":[{"monitors":[{"vcp":{"0":[3e10]}}]}]})")
        << QByteArray(R"({"displays":[{"monitors":[{"vcp":{}}]}]})") << "VCP 0x00";
    // One past the largest 32-bit value, 4294967295; cut to 32 bits it would read as 0.
    QTest::newRow("VCP current 2^32")
        << monitor(R"("vcp":{"0x12":7,"0x10":4294967296})") << monitor(vcp) << "VCP 0x10";
    // The current value 5 is fine, but a refused maximum drops the whole feature, not half of it.
    QTest::newRow("VCP maximum -1")
        << monitor(R"("vcp":{"0x12":7,"0x10":[5,-1]})") << monitor(vcp) << "VCP 0x10";
    // About 2.7e19, which is above 2^64, about 1.8e19.
    QTest::newRow("VCP object current beyond 64 bits")
        << monitor(R"("vcp":{"0x12":7,"0x10":{"current":26666666666666666666}})") << monitor(vcp)
        << "VCP 0x10";
    QTest::newRow("VCP fraction") << monitor(R"("vcp":{"0x12":7,"0x10":1.5})") << monitor(vcp)
                                  << "VCP 0x10";
    QTest::newRow("VCP text") << monitor(R"("vcp":{"0x12":7,"0x10":"5"})") << monitor(vcp)
                              << "VCP 0x10";
    // Without the member the builder's own serial number applies; the EDID bytes in describe would
    // show any other.
    QTest::newRow("EDID serial number")
        << monitor(R"("edid":{"product":"4b11","serialNumber":4294967296})")
        << monitor(R"("edid":{"product":"4b11"})") << "EDID serial number";
    // The whole entry goes, not only its times: describe asks for a failing read of 0x10 and must
    // find none.
    QTest::newRow("failure times") << monitor(R"("failures":[{"code":"0x10","times":3e10}])")
                                   << monitor("") << "failure times";
    // An int ends at 2147483647; this is one above it, and the write latency in the next row is
    // one below the lower end.
    QTest::newRow("read latency") << monitor(R"("readLatencyMs":2147483648)") << monitor("")
                                  << "readLatencyMs";
    QTest::newRow("write latency")
        << monitor(R"("writeLatencyMs":-2147483649)") << monitor("") << "writeLatencyMs";
    QTest::newRow("target name failures")
        << monitor(R"("targetNameFailures":1e300)") << monitor("") << "targetNameFailures";
    QTest::newRow("physical monitor failures")
        << display(R"(,"physicalMonitorFailures":3e9)") << display("") << "physicalMonitorFailures";
    // Near the int limit the right edge (x + width - 1) and the next display's place overflow.
    QTest::newRow("geometry x at the int limit")
        << display(R"(,"geometry":[2147483647,0,2560,1440])") << display("") << "geometry";
    QTest::newRow("geometry bottom past the int limit")
        << display(R"(,"geometry":[0,2147482000,2560,1440])") << display("") << "geometry";
    // The width fits and the right edge is 2147483646. The next display would start at 2147483647,
    // though, and its own right edge would overflow.
    QTest::newRow("geometry width at the int limit")
        << display(R"(,"geometry":[0,0,2147483647,1440])") << display("") << "geometry";
    QTest::newRow("geometry negative height")
        << display(R"(,"geometry":[0,0,2560,-1])") << display("") << "geometry";
    QTest::newRow("geometry fraction")
        << display(R"(,"geometry":[0.5,0,2560,1440])") << display("") << "geometry";
    QTest::newRow("logical origin")
        << display(R"(,"logicalOrigin":[-2147483648,0])") << display("") << "logicalOrigin";
}

void TestSimMonitorBus::numbersOutOfRangeAreSkipped()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, without);
    QFETCH(QString, logged);
    QString error;
    // The world to compare with is read before the capture starts, so the count of 1 below covers
    // the second reading alone.
    const auto expected = SimWorld::fromJson(QJsonDocument::fromJson(without).object(), &error);
    QVERIFY2(expected, qPrintable(error));
    LogCapture log;
    const auto world = SimWorld::fromJson(QJsonDocument::fromJson(json).object(), &error);
    QVERIFY2(world, qPrintable(error));
    QCOMPARE(log.count(QStringLiteral("out of range, skipped")), 1);
    QVERIFY2(log.contains(logged), qPrintable(log.texts().join(QLatin1Char('\n'))));
    QCOMPARE(describe(*world), describe(*expected));
}

void TestSimMonitorBus::builtInWorldAndInstall()
{
    auto world = SimWorld::builtIn();
    Bus &bus = world->monitorBus();
    QCOMPARE(bus.displayCount(), 1);
    QCOMPARE(bus.monitorCount(), 1);
    const SimMonitor m = bus.monitor(0);
    QCOMPARE(m.friendlyName, QStringLiteral("KX271K"));
    QCOMPARE(m.edid.mid(10, 2), QByteArray::fromHex("4b11")); // KX271K on DisplayPort
    QVERIFY(m.edid.contains("KX271K\n"));
    QVERIFY(m.edid.contains("VLM0000001\n"));
    QVERIFY(EdidBuilder::checksumOk(m.edid));
    QCOMPARE(m.value(0xDF), 0x0202u);

    Os::installWorld(world);
    // The addresses are compared: Os uses the world's own bus and no copy, so changes made through
    // bus reach the users of Os.
    QCOMPARE(&Os::monitorBus(), static_cast<OsMonitorBus *>(&bus));
    auto other = std::make_shared<Bus>();
    Os::setMonitorBus(other);
    QCOMPARE(&Os::monitorBus(), static_cast<OsMonitorBus *>(other.get()));

    // The default choice is the machine's own bus, whatever monitors it has; its display
    // enumeration key is that bus's.
    qunsetenv("PRISMLANE_SIM_WORLD");
    // installDefault chooses by this variable, and the environment the test runs in may have set
    // it, so it is cleared first.
    Os::installDefault();
    QVERIFY(dynamic_cast<NativeMonitorBus *>(&Os::monitorBus()));
    QVERIFY(!Os::registry().subKeys(kEnum).contains("VLM114B"));

    // The built-in world's monitor only when asked for.
    qputenv("PRISMLANE_SIM_WORLD", "builtin");
    Os::installDefault();
    // Cleared at once, so that a later installDefault in this process does not pick the built-in
    // world again.
    qunsetenv("PRISMLANE_SIM_WORLD");
    QCOMPARE(&Os::monitorBus(), static_cast<OsMonitorBus *>(&Os::world().monitorBus()));
    QCOMPARE(Os::world().monitorBus().monitorCount(), 1);
    QCOMPARE(Os::registry().subKeys(kEnum), QStringList({"VLM114B"}));
}

void TestSimMonitorBus::concurrentRequests()
{
    Bus bus;
    SimDisplay d;
    SimMonitor m = SimMonitor::withEdid("A", "4b11");
    m.addDefaultFeatures();
    // Only reads have a delay, so the number of sleeps counts the reads alone.
    m.readLatencyMs = 1;
    d.monitors.append(m);
    bus.addDisplay(d);
    const auto handle = fetch(bus, 0).value(0);
    bus.clearCalls();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        // Results are not checked in the threads; the totals below tell.
        threads.emplace_back([&bus, handle, t] {
            for (int i = 0; i < 50; ++i) {
                OsMonitorBus::VcpCodeType type{};
                quint32 cur = 0, max = 0;
                bus.getVcpFeature(handle, 0x10, &type, &cur, &max);
                bus.setVcpFeature(handle, 0x12, quint32(t));
            }
        });
    }
    // The threads use bus by reference, so they must end before it goes out of scope and before
    // the totals are taken.
    for (std::thread &t : threads)
        t.join();
    // 4 threads x 50 rounds x 2 requests = 400 entries, and 4 x 50 reads = 200 sleeps. An entry
    // lost between threads would lower these numbers.
    QCOMPARE(bus.calls().size(), 400);
    QCOMPARE(m_sleeper->sleeps().size(), 200);
}

QTEST_GUILESS_MAIN(TestSimMonitorBus)
#include "tst_simmonitorbus.moc"
