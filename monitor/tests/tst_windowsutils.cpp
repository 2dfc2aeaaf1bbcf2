/*
 * Tests WindowsUtils against a simulated monitor bus and registry, and in nativeBus() against the
 * Linux bus. A test fills the world with displays, calls the helpers with a device id, a device
 * path or a display, and compares results, captured log lines and the requests the bus recorded.
 * Failures are set through fields of SimMonitor and SimDisplay, and waits go to the fixture's
 * sleeper, which records them. init() has to run first, since it installs the world that bus()
 * reaches into.
 */
#include <logcapture.h>
#include <monitorworld.h>
#include <osfixture.h>
#include <testmain.h>

#include <native/nativemonitorbus.h>
#include <os.h>
#include <osregistry.h>
#include <sim/edidbuilder.h>
#include <windowsutils.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace MonitorWorld;
using Bus = SimMonitorBus;

namespace {
// Third part of the device ids built by hand here; with a backslash and a number after it, it
// forms the driver key.
const QString kClass = QStringLiteral("{4d36e96e-e325-11ce-bfc1-08002be10318}");
} // namespace

class TestWindowsUtils : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void deviceIdParts_data();
    void deviceIdParts();
    void instancePathFromDevicePath_data();
    void instancePathFromDevicePath();
    void instancePathOfDevice();
    void monitorTargets();
    void monitorTargetRetries();
    void allocateBuffer();
    void advancedColor_data();
    void advancedColor();
    void colorManagement_data();
    void colorManagement();
    void colourSwitches_data();
    void colourSwitches();
    void mirrored();
    void screenForMonitor();
    void deviceIdOfKey();
    void edid();
    void nativeBus();

private:
    // Looked up through m_os on each call, so it follows the world that init() installed last.
    Bus &bus() { return m_os.world->monitorBus(); }
    OsFixture m_os;
};

// Qt Test calls this before each test function and each data row, so a row does not see displays
// or failures set up by another.
void TestWindowsUtils::init()
{
    m_os = OsFixture::install();
}

// The hardware id is the second part of the id. The driver key is the third and fourth joined by a
// backslash, so it needs at least four parts.
void TestWindowsUtils::deviceIdParts_data()
{
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("hardwareId");
    QTest::addColumn<QString>("driverKey");
    QTest::newRow("monitor device id") << "MONITOR\\ABC1234\\" + kClass + "\\0003"
                                       << "ABC1234" << kClass + "\\0003";
    // Parts after the fourth are dropped: the trailing x does not reach the driver key.
    QTest::newRow("more parts") << "MONITOR\\ABC1234\\" + kClass + "\\0003\\x"
                                << "ABC1234" << kClass + "\\0003";
    QTest::newRow("three parts") << "MONITOR\\ABC1234\\" + kClass << "ABC1234"
                                 << "";
    QTest::newRow("two parts") << "MONITOR\\ABC1234"
                               << "ABC1234"
                               << "";
    QTest::newRow("one part") << "MONITOR"
                              << ""
                              << "";
    // Splits into MONITOR, an empty part, x and 0001. Skipping the empty part would make x the
    // hardware id and leave no driver key.
    QTest::newRow("empty parts kept") << "MONITOR\\\\x\\0001"
                                      << ""
                                      << "x\\0001";
}

void TestWindowsUtils::deviceIdParts()
{
    QFETCH(QString, deviceId);
    QFETCH(QString, hardwareId);
    QFETCH(QString, driverKey);
    QCOMPARE(WindowsUtils::getHardwareId(deviceId), hardwareId);
    // Capture starts after getHardwareId(), so the counted line can only come from getDriverKey().
    LogCapture log;
    QCOMPARE(WindowsUtils::getDriverKey(deviceId), driverKey);
    // Qt's debug stream quotes the id and escapes its backslashes.
    const QString quoted = QString(deviceId).replace("\\", "\\\\");
    QCOMPARE(log.count("[WindowsUtils] Unable to get driver key for device id: \"" + quoted + "\""),
             driverKey.isEmpty() ? 1 : 0);
}

// The result is the text between the last backslash and the last hash. In the first row that drops
// the prefix and the braced suffix but keeps the hashes inside.
void TestWindowsUtils::instancePathFromDevicePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");
    QTest::newRow("device path")
        << "\\\\?\\DISPLAY#ABC1234#5&1a2b3c4d&0&UID4353#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}"
        << "DISPLAY#ABC1234#5&1a2b3c4d&0&UID4353";
    QTest::newRow("no hash") << "\\\\?\\DISPLAY"
                             << "";
    // The last hash stands before the last backslash, so there is nothing to take. Starting at the
    // first backslash would give a wrong, non-empty result.
    QTest::newRow("hash before backslash") << "\\\\?\\DISPLAY#ABC1234\\x"
                                           << "";
    QTest::newRow("no backslash") << "DISPLAY#ABC1234#x"
                                  << "";
    QTest::newRow("adjacent") << "x\\#"
                              << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestWindowsUtils::instancePathFromDevicePath()
{
    QFETCH(QString, path);
    QFETCH(QString, key);
    QCOMPARE(WindowsUtils::instancePathFromDevicePath(path), key);
}

// The hardware id selects the registry key to search, and the driver key selects the instance
// below it.
void TestWindowsUtils::instancePathOfDevice()
{
    // A monitor seen before on the same hardware id sorts first but has another driver key.
    SimMonitor old = kx("Old");
    old.instanceId = QStringLiteral("1&00000000&0&UID1");
    bus().addAbsentMonitor(old);
    addDisplay(*m_os.world, {kx("KX271K")});
    const SimMonitor m = bus().monitor(0);
    // Checks the setup: the old instance is the first subkey, so a lookup that took the first one
    // without comparing driver keys would return the wrong path.
    QCOMPARE(m_os.world->registry()
                 .subKeys(WindowsUtils::kDisplayEnumKey + QString("\\VLM114B"))
                 .first(),
             QStringLiteral("1&00000000&0&UID1"));

    const QString path = WindowsUtils::getInstancePathOfDevice(m.deviceId);
    QCOMPARE(path, "DISPLAY#VLM114B#" + m.instanceId);
    // The key a target's device path gives for the same monitor.
    QCOMPARE(WindowsUtils::instancePathFromDevicePath(m.devicePath), path);

    LogCapture log;
    // A known hardware id without a matching driver key gives one warning, an id too short to hold
    // a driver key another; both return an empty path.
    QCOMPARE(WindowsUtils::getInstancePathOfDevice("MONITOR\\VLM114B\\" + kClass + "\\0099"),
             QString());
    QVERIFY(log.contains("[WindowsUtils] No instance-specific Id: \"MONITOR\\\\VLM114B"));
    QCOMPARE(WindowsUtils::getInstancePathOfDevice("MONITOR\\VLM114B"), QString());
    QVERIFY(log.contains("[WindowsUtils] No hardware Id or driver key: \"MONITOR\\\\VLM114B\""));
    QCOMPARE(WindowsUtils::getInstancePathOfDevice("MONITOR\\XYZ0000\\" + kClass + "\\0000"),
             QString());
}

void TestWindowsUtils::monitorTargets()
{
    SimMonitor a = kx("A"), b = kx("B", "4b01"), c = kx("C", "4b21");
    addDisplay(*m_os.world, {a, b});
    addDisplay(*m_os.world, {c});
    auto targets = WindowsUtils::getMonitorTargets(QStringLiteral("\\\\.\\DISPLAY1"));
    QCOMPARE(targets.size(), 2);
    // Path order: the display's targets run opposite to its physical monitors.
    QCOMPARE(targets.at(0).monitorFriendlyDeviceName, QStringLiteral("B"));
    QCOMPARE(targets.at(1).monitorFriendlyDeviceName, QStringLiteral("A"));
    QCOMPARE(targets.at(1).monitorDevicePath, bus().monitor(0).devicePath);
    targets = WindowsUtils::getMonitorTargets(bus().displayHandle(1));
    QCOMPARE(targets.size(), 1);
    QCOMPARE(targets.at(0).monitorFriendlyDeviceName, QStringLiteral("C"));
    // Display names are compared with case, so the lower-case spelling finds nothing.
    QVERIFY(WindowsUtils::getMonitorTargets(QStringLiteral("\\\\.\\display1")).isEmpty());

    bus().updateDisplay(1, [](SimDisplay &d) { d.monitorInfoFails = true; });
    QVERIFY(WindowsUtils::getMonitorTargets(bus().displayHandle(1)).isEmpty());
    // Either flag on its own is enough to empty the result.
    bus().setDisplayConfigFails(false, true);
    QVERIFY(WindowsUtils::getMonitorTargets(QStringLiteral("\\\\.\\DISPLAY1")).isEmpty());
    bus().setDisplayConfigFails(true, false);
    QVERIFY(WindowsUtils::getMonitorTargets(QStringLiteral("\\\\.\\DISPLAY1")).isEmpty());
    // None of the failures above is retried; sleeping belongs to target names that do not answer,
    // see monitorTargetRetries().
    QVERIFY(m_os.sleeper->sleeps().isEmpty());
}

void TestWindowsUtils::monitorTargetRetries()
{
    SimMonitor a = kx("A"), b = kx("B", "4b01");
    // A positive count fails that many requests and then answers; -1 keeps failing.
    a.targetNameFailures = 2;
    b.targetNameFailures = -1;
    addDisplay(*m_os.world, {a, b});
    LogCapture log;
    const auto targets = WindowsUtils::getMonitorTargets(QStringLiteral("\\\\.\\DISPLAY1"));
    // B's path comes first: four attempts, a sleep after each, then the warning; A's path
    // goes on and succeeds at its third attempt.
    QCOMPARE(targets.size(), 1);
    QCOMPARE(targets.at(0).monitorFriendlyDeviceName, QStringLiteral("A"));
    // Four sleeps for B and two for A make 6, as A's successful attempt does not sleep. The same
    // attempts give 4 + 3 = 7 target name requests below.
    QCOMPARE(m_os.sleeper->sleeps(), QList<qint64>(6, 500));
    QCOMPARE(log.count("[WindowsUtils] Get monitor targets failed, waiting for retry"), 6);
    QCOMPARE(log.count("[WindowsUtils] Get monitor targets failed: 4 times tried"), 1);
    QCOMPARE(bus().calls(Bus::TargetName).size(), 7);
}

void TestWindowsUtils::allocateBuffer()
{
    LogCapture log;
    void *p = WindowsUtils::allocateBuffer(72 * 3);
    QVERIFY(p);
    // The caller owns the buffer and releases it with std::free, so allocateBuffer() has to use
    // the malloc family and not new.
    std::free(p);
    QVERIFY(log.texts().isEmpty());
    // The pointer for 0 bytes is not checked, and std::free accepts null as well; what counts here
    // is the single log line.
    p = WindowsUtils::allocateBuffer(0);
    std::free(p);
    QCOMPARE(log.texts(), QStringList({"Allocating 0 bytes is broken behavior."}));
}

void TestWindowsUtils::advancedColor_data()
{
    QTest::addColumn<bool>("modern");
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<bool>("supportedBit");
    QTest::addColumn<bool>("enabledBit");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("on") << true << true << true << true << true << true;
    QTest::newRow("off") << true << true << true << false << true << false;
    // Enabled only counts together with supported, so the bit alone gives false.
    QTest::newRow("enabled bit without support") << true << true << false << true << false << false;
    QTest::newRow("older driver, on") << false << true << true << true << true << true;
    QTest::newRow("older driver, off") << false << true << true << false << true << false;
    // Both bits are set, but neither the newer nor the older request answers, so the bits cannot
    // be read.
    QTest::newRow("no answer") << false << false << true << true << false << false;
}

void TestWindowsUtils::advancedColor()
{
    QFETCH(bool, modern);
    QFETCH(bool, legacy);
    QFETCH(bool, supportedBit);
    QFETCH(bool, enabledBit);
    QFETCH(bool, supported);
    QFETCH(bool, enabled);
    SimMonitor m = kx("A");
    m.modernColorRequests = modern;
    m.legacyColorRequests = legacy;
    m.hdrSupported = supportedBit;
    m.hdrEnabled = enabledBit;
    addDisplay(*m_os.world, {m});
    const auto display = bus().displayHandle(0);
    QCOMPARE(WindowsUtils::isAdvancedColorSupported(display), supported);
    QCOMPARE(WindowsUtils::isAdvancedColorEnabled(display), enabled);
    // With true the query answers for support, not for the enabled state: the "off" row expects
    // true here. DISPLAY2 does not exist in this world and gives false.
    QCOMPARE(WindowsUtils::queryAdvancedColor(QStringLiteral("\\\\.\\DISPLAY1"), true), supported);
    QCOMPARE(WindowsUtils::queryAdvancedColor(QStringLiteral("\\\\.\\DISPLAY2"), true), false);
    // Without its monitor info the display answers false.
    bus().updateDisplay(0, [](SimDisplay &d) { d.monitorInfoFails = true; });
    QVERIFY(!WindowsUtils::isAdvancedColorSupported(display));
    QVERIFY(!WindowsUtils::isAdvancedColorEnabled(display));
}

void TestWindowsUtils::colorManagement_data()
{
    QTest::addColumn<bool>("modern");
    QTest::addColumn<bool>("supportedBit");
    QTest::addColumn<bool>("enabledBit");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("on") << true << true << true << true << true;
    QTest::newRow("off") << true << true << false << true << false;
    QTest::newRow("enabled bit without support") << true << false << true << false << false;
    // There is no fallback to the older request.
    QTest::newRow("older driver") << false << true << true << false << false;
}

void TestWindowsUtils::colorManagement()
{
    QFETCH(bool, modern);
    QFETCH(bool, supportedBit);
    QFETCH(bool, enabledBit);
    QFETCH(bool, supported);
    QFETCH(bool, enabled);
    SimMonitor m = kx("A");
    m.modernColorRequests = modern;
    m.wcgSupported = supportedBit;
    m.wcgEnabled = enabledBit;
    addDisplay(*m_os.world, {m});
    QCOMPARE(WindowsUtils::isColorManagementSupported(bus().displayHandle(0)), supported);
    QCOMPARE(WindowsUtils::isColorManagementEnabled(bus().displayHandle(0)), enabled);
    // The older request must not even be sent, also in the row where the newer one gets no answer.
    QVERIFY(bus().calls(Bus::AdvancedColorInfo).isEmpty());
}

void TestWindowsUtils::colourSwitches_data()
{
    QTest::addColumn<bool>("modern");
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<QList<int>>("hdrRequests"); // SimMonitorBus::Request values per path
    QTest::addColumn<int>("hdrFailLines");
    QTest::addColumn<int>("acmFailLines");
    const int hdr = Bus::SetHdrState, legacy = Bus::SetAdvancedColorState;
    QTest::newRow("accepted") << true << true << false << QList<int>{hdr, hdr} << 0 << 0;
    // On each path the newer HDR request fails and the older one succeeds, so HDR logs nothing.
    // ACM has no older request to fall back on and logs one line per path, 2 in all.
    QTest::newRow("older driver") << false << true << false << QList<int>{hdr, legacy, hdr, legacy}
                                  << 0 << 2;
    // The fallback is still tried on both paths, and a path logs one HDR line, not one for each
    // refused request.
    QTest::newRow("refused") << true << true << true << QList<int>{hdr, legacy, hdr, legacy} << 2
                             << 2;
}

void TestWindowsUtils::colourSwitches()
{
    QFETCH(bool, modern);
    QFETCH(bool, legacy);
    QFETCH(bool, refuse);
    QFETCH(QList<int>, hdrRequests);
    QFETCH(int, hdrFailLines);
    QFETCH(int, acmFailLines);
    // Two monitors showing one display: every matching path is switched.
    QList<SimMonitor> monitors;
    for (const char *name : {"A", "B"}) {
        SimMonitor m = kx(name);
        m.hdrSupported = m.wcgSupported = true;
        m.modernColorRequests = modern;
        m.legacyColorRequests = legacy;
        m.refuseColorSwitches = refuse;
        monitors.append(m);
    }
    addDisplay(*m_os.world, monitors);
    // This display must stay untouched; its monitor has index 2 and is checked after the switch.
    addDisplay(*m_os.world, {kx("Other")});
    LogCapture log;
    WindowsUtils::setAdvancedColor(bus().displayHandle(0), true);
    QList<int> requests;
    // Keeps only the HDR switching requests, in the order sent, because the bus records its other
    // requests too.
    for (const Bus::Call &c : bus().calls()) {
        if (c.request == Bus::SetHdrState || c.request == Bus::SetAdvancedColorState)
            requests.append(c.request);
    }
    QCOMPARE(requests, hdrRequests);
    QCOMPARE(log.count("[FAIL] set HDR fail"), hdrFailLines);
    // Only refuse decides the final state: with the older driver the fallback request has turned
    // HDR on.
    QCOMPARE(bus().monitor(0).hdrEnabled, !refuse);
    QCOMPARE(bus().monitor(1).hdrEnabled, !refuse);
    QVERIFY(!bus().monitor(2).hdrEnabled);

    WindowsUtils::setColorManagement(QStringLiteral("\\\\.\\DISPLAY1"), true);
    QCOMPARE(log.count("[FAIL] set ACM fail"), acmFailLines);
    // One request per path even when it fails, so there is no retry. The count covers the test so
    // far, as the calls have not been cleared yet.
    QCOMPARE(bus().calls(Bus::SetWideColorGamutState).size(), 2);
    QCOMPARE(bus().monitor(0).wcgEnabled, acmFailLines == 0);

    // A display without monitor info is not switched.
    bus().clearCalls();
    bus().updateDisplay(0, [](SimDisplay &d) { d.monitorInfoFails = true; });
    WindowsUtils::setAdvancedColor(bus().displayHandle(0), false);
    WindowsUtils::setColorManagement(bus().displayHandle(0), false);
    QVERIFY(bus().calls(Bus::SetHdrState).isEmpty());
    QVERIFY(bus().calls(Bus::SetWideColorGamutState).isEmpty());
}

void TestWindowsUtils::mirrored()
{
    // Two targets on display 0 make it mirrored; display 1 has a single target and is not.
    addDisplay(*m_os.world, {kx("A"), kx("B", "4b01")}); // duplicated desktop
    addDisplay(*m_os.world, {kx("C", "4b21")});          // extended
    SimMonitor noTarget = kx("D", "4b31");
    noTarget.hasTarget = false;
    addDisplay(*m_os.world, {noTarget});
    QVERIFY(WindowsUtils::isMirrored(bus().displayHandle(0)));
    QVERIFY(!WindowsUtils::isMirrored(bus().displayHandle(1)));
    QVERIFY(!WindowsUtils::isMirrored(bus().displayHandle(2))); // no path of its own

    // The display's path is the first whose target name answers.
    bus().updateMonitor(1, [](SimMonitor &m) { m.targetNameFailures = -1; });
    QVERIFY(WindowsUtils::isMirrored(bus().displayHandle(0)));
    // With B silent, A still gave display 0 a path. With both silent no path is found, and the
    // answer is false although the desktop is still duplicated.
    bus().updateMonitor(0, [](SimMonitor &m) { m.targetNameFailures = -1; });
    QVERIFY(!WindowsUtils::isMirrored(bus().displayHandle(0)));
    bus().updateDisplay(1, [](SimDisplay &d) { d.monitorInfoFails = true; });
    QVERIFY(!WindowsUtils::isMirrored(bus().displayHandle(1)));
}

void TestWindowsUtils::screenForMonitor()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Guards the setup: the positions below rely on two screens, the second at 1920, 0.
    QCOMPARE(screens.size(), 2);
    QCOMPARE(screens.at(1)->geometry().topLeft(), QPoint(1920, 0));

    SimDisplay primary;
    primary.monitors.append(kx("A"));
    bus().addDisplay(primary);
    // The scaled screen's logical origin is not its display's pixel origin.
    SimDisplay scaled;
    // In pixels this display starts at 2560, 0, which is no screen's origin; its logical origin
    // 1920, 0 is that of the second screen.
    scaled.geometry = QRect(2560, 0, 2560, 1440);
    scaled.logicalOrigin = screens.at(1)->geometry().topLeft();
    scaled.monitors.append(kx("B", "4b01"));
    bus().addDisplay(scaled);
    // Neither 5120, 0 nor 9999, 0 is the origin of a screen, so both passes miss and the result is
    // null.
    SimDisplay unseen;
    unseen.geometry = QRect(5120, 0, 1920, 1080);
    unseen.logicalOrigin = QPoint(9999, 0);
    bus().addDisplay(unseen);

    QCOMPARE(WindowsUtils::screenForMonitor(bus().displayHandle(0)), screens.at(0));
    // Drops the calls of the first lookup, so a LogicalOrigin request seen below belongs to
    // display 1.
    bus().clearCalls();
    QCOMPARE(WindowsUtils::screenForMonitor(bus().displayHandle(1)), screens.at(1));
    QVERIFY(!bus().calls(Bus::LogicalOrigin).isEmpty()); // found by the second pass
    QCOMPARE(WindowsUtils::screenForMonitor(bus().displayHandle(2)), nullptr);
    // Without monitor info the reference point is 0, 0.
    bus().updateDisplay(2, [](SimDisplay &d) { d.monitorInfoFails = true; });
    QCOMPARE(WindowsUtils::screenForMonitor(bus().displayHandle(2)), screens.at(0));
}

void TestWindowsUtils::deviceIdOfKey()
{
    SimMonitor inactive = kx("B", "4b01");
    inactive.deviceActive = false;
    addDisplay(*m_os.world, {kx("A"), inactive});
    SimDisplay detached;
    detached.adapterAttached = false;
    detached.monitors.append(kx("C", "4b21"));
    bus().addDisplay(detached);
    // Of the three monitors only the active one on an attached adapter is found by its key.
    QCOMPARE(WindowsUtils::getDeviceIdOfKey(bus().monitor(0).deviceKey), bus().monitor(0).deviceId);
    QCOMPARE(WindowsUtils::getDeviceIdOfKey(bus().monitor(1).deviceKey), QString());
    QCOMPARE(WindowsUtils::getDeviceIdOfKey(bus().monitor(2).deviceKey), QString());
    // The key is compared with case, so the same key in lower case does not match.
    QCOMPARE(WindowsUtils::getDeviceIdOfKey(bus().monitor(0).deviceKey.toLower()), QString());
    QCOMPARE(WindowsUtils::getDeviceIdOfKey(QString()), QString());
}

void TestWindowsUtils::edid()
{
    SimMonitor old = kx("Old");
    old.instanceId = QStringLiteral("1&00000000&0&UID1");
    bus().addAbsentMonitor(old);
    SimMonitor noEdid = kx("X", "5801");
    noEdid.edidInRegistry = false;
    addDisplay(*m_os.world, {kx("KX271K", "4b11", "VLM0000001"), noEdid});
    const SimMonitor m = bus().monitor(0);
    const QByteArray e = WindowsUtils::getEDID(m.deviceId);
    // Has to be this monitor's EDID and not the old one's, so the driver key must be compared.
    QCOMPARE(e, m.edid);
    QVERIFY(EdidBuilder::checksumOk(e));
    // Index 2 is the absent monitor. Its EDID is still found by its own driver key, since the
    // lookup reads the registry and needs no attached monitor.
    QCOMPARE(WindowsUtils::getEDID(bus().monitor(2).deviceId), bus().monitor(2).edid);

    LogCapture log;
    QCOMPARE(WindowsUtils::getEDID(bus().monitor(1).deviceId), QByteArray());
    QCOMPARE(WindowsUtils::getEDID("MONITOR\\VLM114B\\" + kClass + "\\0099"), QByteArray());
    QVERIFY(log.texts().isEmpty()); // no match is no log line
    QCOMPARE(WindowsUtils::getEDID(QStringLiteral("MONITOR\\VLM114B")), QByteArray());
    QVERIFY(log.contains("[WindowsUtils] No hardware Id or driver key: \"MONITOR\\\\VLM114B\""));
}

void TestWindowsUtils::nativeBus()
{
    // On a Linux desktop: the screens found by their connectors' names; no advanced colour.
    QList<NativeDrmConnector> connectors;
    // The connector order differs from the screen order, so matching by index would fail the
    // checks below. DP-1 is the name of no screen and gives null.
    for (const char *output : {"Right", "DP-1", "Left"}) {
        NativeDrmConnector c;
        c.outputName = QString::fromLatin1(output);
        c.name = QStringLiteral("card0-") + c.outputName;
        c.edid = EdidBuilder().setName(QStringLiteral("KX270Q")).build();
        c.i2cBus = 4;
        connectors.append(c);
    }
    // The factory returns a null I2C device for whatever bus number it is given.
    auto native = std::make_shared<NativeMonitorBus>(
        connectors, [](int) { return std::unique_ptr<NativeI2cDevice>(); });
    // From here WindowsUtils works on the native bus, while bus() would still return the simulated
    // one.
    Os::setMonitorBus(native);
    const QList<QScreen *> screens = QGuiApplication::screens();
    QCOMPARE(WindowsUtils::screenForMonitor(native->displayHandle(0)), screens.at(1));
    QCOMPARE(WindowsUtils::screenForMonitor(native->displayHandle(1)), nullptr);
    QCOMPARE(WindowsUtils::screenForMonitor(native->displayHandle(2)), screens.at(0));
    QVERIFY(!WindowsUtils::isMirrored(native->displayHandle(0)));

    LogCapture log;
    for (int d = 0; d < connectors.size(); ++d) {
        QVERIFY(!WindowsUtils::isAdvancedColorSupported(native->displayHandle(d)));
        QVERIFY(!WindowsUtils::isAdvancedColorEnabled(native->displayHandle(d)));
        QVERIFY(!WindowsUtils::isColorManagementSupported(native->displayHandle(d)));
        QVERIFY(!WindowsUtils::isColorManagementEnabled(native->displayHandle(d)));
    }
    WindowsUtils::setAdvancedColor(native->displayHandle(0), true);
    WindowsUtils::setColorManagement(native->displayHandle(0), true);
    // A switch that cannot be done logs one line per call here, as the display has a single path.
    QCOMPARE(log.count("[FAIL] set HDR fail"), 1);
    QCOMPARE(log.count("[FAIL] set ACM fail"), 1);
}

// screenForMonitor() and nativeBus() depend on the two screens; the latter finds them by the names
// Left and Right.
PRISMLANE_TWO_SCREEN_MAIN(TestWindowsUtils)

#include "tst_windowsutils.moc"
