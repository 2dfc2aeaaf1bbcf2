/*
 * Checks NativeMonitorBus, which offers the connected outputs through the OsMonitorBus interface
 * and carries feature requests over their I2C buses. Connectors are made up with built EDIDs, and
 * a Devices object hands out fake I2C devices by bus number and records each opening, so the tests
 * see both the traffic and when a bus is first touched. They cover the choice made at start-up and
 * its log lines, names and paths from the EDID, requests and their failures, two threads on one
 * bus, and the placing of monitors on screens. Devices has to outlive the bus that holds its
 * opener.
 */
#include <fakei2cdevice.h>
#include <logcapture.h>
#include <native/nativemonitorbus.h>
#include <osfixture.h>
#include <osregistrynode.h>
#include <sim/edidbuilder.h>
#include <testmain.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {

NativeDrmConnector connector(const QString &output, const QString &name, int bus)
{
    NativeDrmConnector c;
    c.name = QStringLiteral("card0-") + output;
    c.outputName = output;
    // An EDID stores the product code low byte first, so the bytes 4b 11 read as 114B, the end of
    // the VLM114B looked for in device paths and the display tree.
    c.edid = EdidBuilder().setName(name).setProductCode(QStringLiteral("4b11")).build();
    c.i2cBus = bus;
    return c;
}

// Devices handed out by bus number, with every opening counted.
struct Devices
{
    QHash<int, std::shared_ptr<FakeI2cDevice>> devices;
    // Bus numbers in the order of the attempts, those that failed included.
    QList<int> opened;

    NativeMonitorBus::DeviceOpener opener()
    {
        // Captures this, so the Devices object must stay where it is for as long as the opener is
        // in use.
        return [this](int bus) -> std::unique_ptr<NativeI2cDevice> {
            opened.append(bus);
            // An unknown bus gives a null pointer here and nullptr below, which stands for a
            // device that cannot be opened.
            const std::shared_ptr<FakeI2cDevice> device = devices.value(bus);
            // The bus owns its device; the test keeps looking at the shared one.
            return device ? FakeI2cDevice::shared(device) : nullptr;
        };
    }
};

// Asks each display for its count first and then fills a list of that size, as the interface wants
// it. A display whose calls fail is left out without a word, so callers check the size of the
// result before they index it.
QList<OsMonitorBus::PhysicalMonitor> physicalMonitors(OsMonitorBus &bus)
{
    QList<OsMonitorBus::PhysicalMonitor> all;
    bus.enumDisplayMonitors([&](OsMonitorBus::DisplayHandle display) {
        quint32 count = 0;
        if (bus.numberOfPhysicalMonitors(display, &count)) {
            QList<OsMonitorBus::PhysicalMonitor> some(count);
            if (bus.physicalMonitors(display, count, some.data(), nullptr))
                all += some;
        }
        // True keeps the enumeration going to the next display.
        return true;
    });
    return all;
}

} // namespace

class TestNativeMonitorBus : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so the fixture is installed
    // anew for each.
    void init() { m_os = OsFixture::install(); }
    void choice_data();
    void choice();
    void monitorsFromConnectors();
    void vcpOverTheBus();
    void busFailures();
    void noAdvancedColor();
    void oneTransactionAtATime();
    void placedAtTheirScreens();
    void screensOfTheApplication();

private:
    // Kept as a member so that it lasts through the test; vcpOverTheBus reaches the sleeper
    // through it.
    OsFixture m_os;
};

void TestNativeMonitorBus::choice_data()
{
    using Buses = QList<int>;
    QTest::addColumn<QStringList>("outputs"); // connected, with bus 4, 5, ... (-1: "none")
    QTest::addColumn<Buses>("nodes");         // the device nodes there are
    QTest::addColumn<Buses>("granted");       // those the user may open
    QTest::addColumn<int>("monitors");
    QTest::addColumn<QStringList>("named"); // the buses said to be unusable, with why
    QTest::addColumn<QString>("said");

    const QString none = QStringLiteral(
        "[Os] monitor bus: native, no connected display with a DDC/CI bus: no monitor");
    const QString inaccessible =
        QStringLiteral("[Os] monitor bus: native, no accessible DDC/CI bus: no monitor");
    QTest::newRow("no connected display")
        << QStringList() << Buses() << Buses() << 0 << QStringList() << none;
    // Connected, but with no bus to try, so the message is the one for no display at all and no
    // warning is due.
    QTest::newRow("a display without a bus") << QStringList{QStringLiteral("DP-1:none")} << Buses()
                                             << Buses() << 0 << QStringList() << none;
    QTest::newRow("i2c-dev not loaded")
        << QStringList{QStringLiteral("DP-1")} << Buses() << Buses() << 0
        << QStringList{QStringLiteral("i2c-4 of card0-DP-1 (missing)")} << inaccessible;
    // The node that exists can be opened but belongs to no connector: bus 4 is missing and bus 3
    // must be left alone.
    QTest::newRow("a node of another bus")
        << QStringList{QStringLiteral("DP-1")} << Buses{3} << Buses{3} << 0
        << QStringList{QStringLiteral("i2c-4 of card0-DP-1 (missing)")} << inaccessible;
    // The nodes are there and the opener gives nothing for them, which is told apart from a
    // missing node: "refused" calls for a change of group, "missing" for the module.
    QTest::newRow("not in the i2c group")
        << QStringList{QStringLiteral("DP-1"), QStringLiteral("HDMI-A-1")} << Buses{4, 5} << Buses()
        << 0
        << QStringList{QStringLiteral("i2c-4 of card0-DP-1 (refused)"),
                       QStringLiteral("i2c-5 of card0-HDMI-A-1 (refused)")}
        << inaccessible;
    QTest::newRow("usable") << QStringList{QStringLiteral("DP-1")} << Buses{4} << Buses{4} << 1
                            << QStringList()
                            << QStringLiteral("[Os] monitor bus: native, 1 connected displays, 1 "
                                              "with an accessible DDC/CI bus");
    // One usable bus is enough for both displays to become monitors, the refused one included;
    // with none usable, as in the rows above, there are no monitors at all.
    QTest::newRow("one of two usable")
        << QStringList{QStringLiteral("DP-1"), QStringLiteral("HDMI-A-1")} << Buses{4, 5}
        << Buses{4} << 2 << QStringList{QStringLiteral("i2c-5 of card0-HDMI-A-1 (refused)")}
        << QStringLiteral(
               "[Os] monitor bus: native, 2 connected displays, 1 with an accessible DDC/CI bus");
}

// The start-up choice, on a folder standing in for /dev and an opener that opens or refuses as
// the user's rights would. What it found is said at the first enumeration (the program's log
// exists by then), once.
void TestNativeMonitorBus::choice()
{
    QFETCH(QStringList, outputs);
    QFETCH(QList<int>, nodes);
    QFETCH(QList<int>, granted);
    QFETCH(int, monitors);
    QFETCH(QStringList, named);
    QFETCH(QString, said);

    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    // Empty plain files are enough: only their being there counts, as the opener never looks at
    // the folder.
    for (int bus : nodes) {
        QFile node(dev.filePath(QStringLiteral("i2c-%1").arg(bus)));
        QVERIFY(node.open(QIODevice::WriteOnly));
    }
    Devices devices;
    for (int bus : granted)
        devices.devices.insert(bus, std::make_shared<FakeI2cDevice>());
    QList<NativeDrmConnector> connectors;
    for (const QString &output : outputs) {
        const bool noBus = output.endsWith(QLatin1String(":none"));
        // The bus follows from the position in the list: the first output gets 4, the second 4 + 1
        // = 5. An output marked ":none" gets -1, and section() cuts the mark off its name.
        connectors.append(connector(output.section(QLatin1Char(':'), 0, 0),
                                    QStringLiteral("KX270Q"),
                                    noBus ? -1 : 4 + int(connectors.size())));
    }

    LogCapture log;
    const auto bus = NativeMonitorBus::choose(connectors, dev.path(), devices.opener());
    QVERIFY(bus);
    // Choosing must stay silent; what it found is kept for the first enumeration.
    QVERIFY(log.texts().isEmpty());
    QCOMPARE(physicalMonitors(*bus).size(), monitors);
    // The second enumeration is there for the checks below: the message must still count 1, and no
    // bus may have been opened again.
    QCOMPARE(physicalMonitors(*bus).size(), monitors);
    QCOMPARE(log.count(said), 1);
    int warnings = 0;
    for (const LogCapture::Entry &e : log.entries())
        warnings += e.type == QtWarningMsg;
    // One warning names all unusable buses together: the row with two refused ones expects 1 as
    // well.
    QCOMPARE(warnings, named.isEmpty() ? 0 : 1);
    for (const QString &part : std::as_const(named))
        QVERIFY2(log.contains(dev.path() + QLatin1Char('/') + part),
                 qPrintable(log.texts().join(QLatin1Char('\n'))));
    if (!named.isEmpty()) {
        // What to do, as README says it.
        QVERIFY(log.contains(QStringLiteral("sudo modprobe i2c-dev")));
        QVERIFY(log.contains(QStringLiteral("sudo usermod -aG i2c \"$USER\"")));
    }
    // Each bus node there is was opened once to see that it opens, a missing one not at all.
    QList<int> opened;
    for (const NativeDrmConnector &c : std::as_const(connectors)) {
        if (nodes.contains(c.i2cBus))
            opened.append(c.i2cBus);
    }
    QCOMPARE(devices.opened, opened);
}

void TestNativeMonitorBus::monitorsFromConnectors()
{
    Devices devices;
    NativeMonitorBus bus({connector(QStringLiteral("DP-1"), QStringLiteral("KX270Q"), 4),
                          connector(QStringLiteral("HDMI-A-1"), QStringLiteral("KX320U"), 5)},
                         devices.opener());
    // The descriptions are UTF-16 text and come from the name in each EDID.
    const QList<OsMonitorBus::PhysicalMonitor> monitors = physicalMonitors(bus);
    QCOMPARE(monitors.size(), 2);
    QCOMPARE(QString::fromUtf16(monitors[0].description), QStringLiteral("KX270Q"));
    QCOMPARE(QString::fromUtf16(monitors[1].description), QStringLiteral("KX320U"));

    // Friendly names and device paths as the monitor layer pairs them.
    quint32 paths = 0;
    quint32 modes = 0;
    // Sizes first, then the query into lists of those sizes; the query gets the counts by pointer
    // along with the buffers.
    QVERIFY(bus.displayConfigBufferSizes(&paths, &modes));
    QCOMPARE(paths, 2u);
    QList<OsMonitorBus::DisplayConfigPath> pathList(paths);
    QList<OsMonitorBus::DisplayConfigMode> modeList(modes);
    QVERIFY(bus.queryDisplayConfig(&paths, pathList.data(), &modes, modeList.data()));
    QStringList names;
    for (const auto &p : std::as_const(pathList)) {
        OsMonitorBus::TargetDeviceName name;
        QVERIFY(bus.targetDeviceName(p.targetAdapterId, p.targetId, &name));
        names << name.monitorFriendlyDeviceName;
        QVERIFY(name.monitorDevicePath.startsWith(QStringLiteral("\\\\?\\DISPLAY#VLM114B#")));
    }
    // Sorted because the order of the paths is not part of what is checked.
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("KX270Q"), QStringLiteral("KX320U")}));

    // The display enumeration key holds the EDIDs read from sysfs.
    const auto tree = bus.displayEnumTree();
    const OsRegistryNode *model = std::as_const(*tree).find({QStringLiteral("VLM114B")});
    QVERIFY(model);
    // Both connectors carry the same maker and product code, so they share one model key and each
    // has a child of its own below it.
    QCOMPARE(model->childNames().size(), 2);
    // Names, paths and the display tree need only the EDIDs. A bus is opened no sooner than a
    // request needs it.
    QVERIFY(devices.opened.isEmpty());
}

void TestNativeMonitorBus::vcpOverTheBus()
{
    Devices devices;
    auto device = std::make_shared<FakeI2cDevice>();
    // 0xDF is what the presence probe asks for. The three numbers of a feature are current value,
    // maximum and type.
    device->setFeature(0xDF, {0x0202, 0, 0});
    device->setFeature(0x10, {40, 100, 0});
    device->setFeature(0xF6, {0, 1, 1});
    devices.devices.insert(4, device);
    m_os.sleeper->setHook([&](qint64 ms) { device->note(QStringLiteral("sleep %1").arg(ms)); });
    NativeMonitorBus bus({connector(QStringLiteral("DP-1"), QStringLiteral("KX270Q"), 4)},
                         devices.opener());
    const auto monitors = physicalMonitors(bus);
    QCOMPARE(monitors.size(), 1);

    // Preset to the other type, so the SetParameter checked below must have been written by the
    // call.
    OsMonitorBus::VcpCodeType type = OsMonitorBus::Momentary;
    quint32 current = 0;
    quint32 maximum = 0;
    QVERIFY(bus.getVcpFeature(monitors[0].handle, 0x10, &type, &current, &maximum));
    QCOMPARE(current, 40u);
    QCOMPARE(maximum, 100u);
    QCOMPARE(type, OsMonitorBus::SetParameter);
    // The presence probe first, once, then the request, each with its wait before reading.
    QCOMPARE(device->log(),
             (QStringList{QStringLiteral("write 51 82 01 df 63"), QStringLiteral("sleep 40"),
                          QStringLiteral("read 11"), QStringLiteral("write 51 82 01 10 ac"),
                          QStringLiteral("sleep 40"), QStringLiteral("read 11")}));

    device->clearLog();
    QVERIFY(bus.setVcpFeature(monitors[0].handle, 0x10, 75));
    QCOMPARE(device->feature(0x10).current, quint16(75));
    // No second probe before the write: the display was found present at the first request.
    QCOMPARE(device->log(), (QStringList{QStringLiteral("write 51 84 03 10 00 4b e3"),
                                         QStringLiteral("sleep 50")}));
    QVERIFY(bus.getVcpFeature(monitors[0].handle, 0xF6, &type, &current, &maximum));
    // Type 1 in the reply, set for 0xF6 above, comes out as Momentary.
    QCOMPARE(type, OsMonitorBus::Momentary);
    QVERIFY(!bus.getVcpFeature(monitors[0].handle, 0x62, &type, &current, &maximum));
    // All requests so far went through one opening of the device.
    QCOMPARE(devices.opened, QList<int>{4});

    // Values do not fit the wire's 16 bits; handles that were released reach nothing.
    device->clearLog();
    // Cut to 16 bits, 0x10000 would be 0 and turn the brightness right down, so the value has to
    // be refused rather than shortened.
    QVERIFY(!bus.setVcpFeature(monitors[0].handle, 0x10, 0x10000));
    // The copy goes to the release call; monitors keeps the handle value that is no longer valid.
    auto released = monitors;
    QVERIFY(bus.destroyPhysicalMonitors(1, released.data()));
    QVERIFY(!bus.setVcpFeature(monitors[0].handle, 0x10, 1));
    // Covers both refusals above: neither may reach the wire.
    QVERIFY(device->log().isEmpty());
}

void TestNativeMonitorBus::busFailures()
{
    Devices devices;
    auto garbage = std::make_shared<FakeI2cDevice>();
    // The fake on bus 5 has no features; its answers are the frames queued below.
    devices.devices.insert(5, garbage);
    // Bus 4 cannot be opened; HDMI-A-2 has no bus at all.
    NativeDrmConnector noBus = connector(QStringLiteral("HDMI-A-2"), QStringLiteral("KX1"), -1);
    NativeMonitorBus bus({connector(QStringLiteral("DP-1"), QStringLiteral("KX270Q"), 4),
                          connector(QStringLiteral("DP-2"), QStringLiteral("KX320U"), 5), noBus},
                         devices.opener());
    // Once built directly, without choose, the bus lists all three displays, whether or not they
    // have a usable bus.
    const auto monitors = physicalMonitors(bus);
    QCOMPARE(monitors.size(), 3);
    OsMonitorBus::VcpCodeType type;
    quint32 current = 0;
    quint32 maximum = 0;
    // The second round would open bus 4 again if the failure were not remembered.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(!bus.getVcpFeature(monitors[0].handle, 0x10, &type, &current, &maximum));
        QVERIFY(!bus.setVcpFeature(monitors[0].handle, 0x10, 1));
        QVERIFY(!bus.getVcpFeature(monitors[2].handle, 0x10, &type, &current, &maximum));
    }
    // Tried once, not at every request.
    QCOMPARE(devices.opened, QList<int>{4});

    // The first request on a bus sends the probe before it, and that takes the first queued reply.
    // Without this empty one, the first frame of the loop would go to the probe and not to the
    // request.
    garbage->queueReply(QByteArray()); // the presence probe's
    // A null message, a frame cut after its length, zeros without a length bit, and a correct
    // reply to another code: each must make the request fail.
    for (const QByteArray &frame :
         {QByteArray::fromHex("6e80be"), QByteArray::fromHex("6e88"), QByteArray(11, '\0'),
          FakeI2cDevice::getVcpReply(0x12, 0, 0, 100, 1)}) {
        garbage->queueReply(frame);
        QVERIFY(!bus.getVcpFeature(monitors[1].handle, 0x10, &type, &current, &maximum));
    }
}

void TestNativeMonitorBus::noAdvancedColor()
{
    Devices devices;
    NativeMonitorBus bus({connector(QStringLiteral("DP-1"), QStringLiteral("KX270Q"), 4)},
                         devices.opener());
    QList<OsMonitorBus::DisplayConfigPath> paths(1);
    QList<OsMonitorBus::DisplayConfigMode> modes(4);
    quint32 pathCount = 1;
    quint32 modeCount = 4;
    QVERIFY(bus.queryDisplayConfig(&pathCount, paths.data(), &modeCount, modes.data()));
    const auto &p = paths[0];
    // Preset with the checked bits set, so a call that reports success without writing a value
    // fails the test. Refusing the call is accepted as well.
    quint32 value = 0xFF;
    if (bus.advancedColorInfo2(p.targetAdapterId, p.targetId, &value))
        QCOMPARE(value & 0xF0, 0u);
    value = 0xFF;
    if (bus.advancedColorInfo(p.targetAdapterId, p.targetId, &value))
        QCOMPARE(value & 0x3, 0u);
    // The setters must report failure, so that a caller does not take the switch for done.
    QVERIFY(!bus.setHdrState(p.targetAdapterId, p.targetId, true));
    QVERIFY(!bus.setWideColorGamutState(p.targetAdapterId, p.targetId, true));
    QVERIFY(!bus.setAdvancedColorState(p.targetAdapterId, p.targetId, true));
}

void TestNativeMonitorBus::oneTransactionAtATime()
{
    Devices devices;
    auto device = std::make_shared<FakeI2cDevice>();
    device->setFeature(0x10, {40, 100, 0});
    devices.devices.insert(4, device);
    NativeMonitorBus bus({connector(QStringLiteral("DP-1"), QStringLiteral("KX270Q"), 4)},
                         devices.opener());
    const auto monitors = physicalMonitors(bus);
    // The threads count their failures and the test checks the sum after joining, because QVERIFY
    // inside the lambda would only return from the lambda.
    std::atomic_int failures{0};
    auto work = [&] {
        for (int i = 0; i < 50; ++i) {
            OsMonitorBus::VcpCodeType type;
            quint32 current = 0;
            quint32 maximum = 0;
            if (!bus.getVcpFeature(monitors[0].handle, 0x10, &type, &current, &maximum))
                ++failures;
        }
    };
    // No request was made before, so the threads also compete for the opening of the device and
    // for the probe.
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    // A request from the other thread between a write and its read would take its reply.
    QCOMPARE(failures.load(), 0);
    // With no hook on the sleeper the log holds just writes and reads, so each pair of entries
    // must be one transaction.
    const QStringList log = device->log();
    for (qsizetype i = 0; i + 1 < log.size(); i += 2) {
        QVERIFY(log[i].startsWith(QStringLiteral("write")));
        QVERIFY(log[i + 1].startsWith(QStringLiteral("read")));
    }
}

void TestNativeMonitorBus::placedAtTheirScreens()
{
    Devices devices;
    // The second screen scaled: its device-independent origin is not its pixel origin.
    QList<NativeMonitorBus::Screen> screens{
        {QStringLiteral("HDMI-1"), QRect(0, 0, 1920, 1080), QPoint(0, 0)},
        {QStringLiteral("DP-1"), QRect(1920, 0, 2560, 1440), QPoint(1280, 0)},
    };
    // Displays are numbered as the connectors are listed: DP-1 is 0, DP-2 is 1, HDMI-A-1 is 2. The
    // screens come through a callback that refers to the local list, so later changes to it reach
    // the bus.
    NativeMonitorBus bus({connector(QStringLiteral("DP-1"), QStringLiteral("KX270Q"), 4),
                          connector(QStringLiteral("DP-2"), QStringLiteral("KX320Q"), 5),
                          connector(QStringLiteral("HDMI-A-1"), QStringLiteral("KX240Q"), 6)},
                         devices.opener(), [&] { return screens; });
    const auto rectOf = [&](int display) {
        OsMonitorBus::MonitorInfo info;
        // A failed call gives an empty rectangle, which the comparisons below would show.
        return bus.monitorInfo(bus.displayHandle(display), &info) ? info.rcMonitor : QRect();
    };

    LogCapture log;
    QCOMPARE(rectOf(0), QRect(1920, 0, 2560, 1440));
    QCOMPARE(rectOf(2), QRect(0, 0, 1920, 1080));
    // DP-2 is on no screen: beside them all, where no screen is found.
    QCOMPARE(rectOf(1).topLeft(), QPoint(4480, 0));
    QCOMPARE(bus.displayAtLogicalOrigin(QPoint(1280, 0)), bus.displayHandle(0));
    // 1920 is where DP-1 starts in pixels, not in logical coordinates, so nothing may be found
    // there.
    QCOMPARE(bus.displayAtLogicalOrigin(QPoint(1920, 0)), OsMonitorBus::DisplayHandle(0));
    QCOMPARE(bus.displayAtLogicalOrigin(QPoint(0, 0)), bus.displayHandle(2));
    // The place made up for DP-2 is no real screen, so it must not lead to its handle.
    QCOMPARE(bus.displayAtLogicalOrigin(QPoint(4480, 0)), OsMonitorBus::DisplayHandle(0));
    // Said once per connector, and again when it moves.
    QCOMPARE(log.count(QStringLiteral("[NativeMonitorBus] card0-DP-1 is shown on screen DP-1")), 1);
    QCOMPARE(log.count(QStringLiteral("[NativeMonitorBus] card0-DP-2 is shown on no screen")), 1);

    // Screens change while the program runs: the next request sees it.
    screens[1].name = QStringLiteral("DP-2");
    // Pixel rectangle and logical origin are separate values of a screen, so both are moved.
    screens[0].pixels.moveTo(-1920, 0);
    screens[0].origin = QPoint(-1920, 0);
    QCOMPARE(rectOf(1), QRect(1920, 0, 2560, 1440));
    QCOMPARE(rectOf(2), QRect(-1920, 0, 1920, 1080));
    // The same logical origin now leads to DP-2, since the screen there took that name.
    QCOMPARE(bus.displayAtLogicalOrigin(QPoint(1280, 0)), bus.displayHandle(1));
    QCOMPARE(log.count(QStringLiteral("[NativeMonitorBus] card0-DP-1 is shown on no screen")), 1);
    QCOMPARE(log.count(QStringLiteral("card0-DP-2 is shown on screen DP-2")), 1);
    // HDMI-A-1 got a new position but kept its screen, so nothing is said again: the message
    // follows the screen's name, not its place.
    QCOMPARE(log.count(QStringLiteral("card0-HDMI-A-1")), 1);

    // The paths stay: every connector's monitor keeps its target, screen or not.
    quint32 paths = 0;
    quint32 modes = 0;
    QVERIFY(bus.displayConfigBufferSizes(&paths, &modes));
    // DP-1 is on no screen at this point and still counts.
    QCOMPARE(paths, 3u);
    screens.clear();
    // With no screens at all the place beside them starts at 0,0, and even so the lookup of that
    // point finds no display.
    QCOMPARE(rectOf(0).topLeft(), QPoint(0, 0));
    QCOMPARE(bus.displayAtLogicalOrigin(QPoint(0, 0)), OsMonitorBus::DisplayHandle(0));
    QVERIFY(devices.opened.isEmpty());
}

void TestNativeMonitorBus::screensOfTheApplication()
{
    // The test main's screens, the right one scaled by 1.5.
    const QList<NativeMonitorBus::Screen> screens = NativeMonitorBus::qtScreens();
    QCOMPARE(screens.size(), 2);
    QCOMPARE(screens[1].name, QStringLiteral("Right"));
    // The pixel rectangle keeps the full 2560 x 1440, although Qt's own geometry for a screen
    // scaled by 1.5 is smaller.
    QCOMPARE(screens[1].pixels, QRect(1920, 0, 2560, 1440));
    QCOMPARE(screens[1].origin, QGuiApplication::screens().at(1)->geometry().topLeft());

    // Named like the screens, the connectors get their rectangles.
    Devices devices;
    // No callback for screens is given here, so the rectangles below come from the application's
    // own screens. The connectors stand in the opposite order to show that the name decides.
    NativeMonitorBus bus({connector(QStringLiteral("Right"), QStringLiteral("KX270Q"), 4),
                          connector(QStringLiteral("Left"), QStringLiteral("KX240Q"), 5)},
                         devices.opener());
    OsMonitorBus::MonitorInfo info;
    QVERIFY(bus.monitorInfo(bus.displayHandle(0), &info));
    QCOMPARE(info.rcMonitor, QRect(1920, 0, 2560, 1440));
    QVERIFY(bus.monitorInfo(bus.displayHandle(1), &info));
    QCOMPARE(info.rcMonitor, QRect(0, 0, 1920, 1080));
}

// The screens come from a GUI application, so this test needs a main of its own instead of the
// guiless one.
PRISMLANE_TWO_SCREEN_MAIN_SCALED(TestNativeMonitorBus, "Right=1.5")
#include "tst_nativemonitorbus.moc"
