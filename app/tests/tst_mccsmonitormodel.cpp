/*
 * Exercises MCCSMonitorModel against simulated monitors and checks both what it reports and the
 * exact DDC/CI traffic it causes. A test describes a monitor with kx(), passes it to model(),
 * which attaches it to the simulated bus, constructs the model and clears the logs, and then
 * compares the recorded bus calls and sleeps with the expected ones. Tests that need no monitor
 * use named(), which gives a model a name alone. realMonitorsNatively() instead runs the native
 * bus over a fake sysfs tree and a fake I2C device. The fixture is installed anew before each data
 * row, so a reference to the bus must not be kept from one row to the next.
 */
#include <drmtree.h>
#include <fakei2cdevice.h>
#include <logcapture.h>
#include <monitorworld.h>
#include <osfixture.h>
#include <testfiles.h>

#include <mccsmonitormanager.h>
#include <mccsmonitormodel.h>
#include <monitormanager.h>
#include <native/nativedrm.h>
#include <native/nativemonitorbus.h>
#include <osregistry.h>
#include <sim/edidbuilder.h>
#include <sim/simdisplayenumprovider.h>
#include <sim/simmonitorbus.h>

#include <QFile>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

using Bus = SimMonitorBus;
using CodeValues = MCCSMonitorModel::CodeValues;
using Sleeps = QList<qint64>;
// Stands for "no value" in code lists. It is an ordinary int, printed as -99999 in the log line
// that collect() expects.
constexpr int NA = MCCSMonitorModel::kNoValue;

namespace {

// The serial is fixed because identification() compares it with edidSerial. The default product
// code 4b11 belongs to the KX271K.
SimMonitor kx(const QString &name, const QString &product = QStringLiteral("4b11"))
{
    return MonitorWorld::kx(name, product, QStringLiteral("VLM0000042"));
}

// The codes written, as setting files name them, with their values.
CodeValues writes(const QList<Bus::Call> &calls)
{
    // Keeps the order on the bus, so comparing with an expected list checks the sequence of the
    // writes as well as their values.
    CodeValues out;
    for (const Bus::Call &c : calls) {
        // Failed attempts are left out, so a write that was retried and never succeeded leaves no
        // trace here. A test that must prove that nothing was even tried has to look at the calls
        // themselves. Codes become upper-case hex without a prefix, 0xF3 giving "F3".
        if (c.request == Bus::SetVcp && c.ok)
            out.append({QString::number(c.code, 16).toUpper(), int(c.value)});
    }
    return out;
}

// What a model finds out about its monitor (EDID name and product code) at construction.
struct Identity
{
    QString name;
    QString product;
    // The name after the table lookup, which differs from the EDID name when the product code
    // decided it.
    QString model;
    bool supported = false;
    // "unknown" means that the model was not supported at the moment its input source was to be
    // read. A failed read or a value without a name gives an empty string instead.
    QString input;
    int codes = 0; // supported codes
    QString modeType;
    // Size of the list that getAllVcp() and setAllVcp() walk. It is independent of codes: a KX271K
    // has 29 entries here and 28 supported codes.
    int saveCodes = 0;
    bool orbdial = false;
    bool colorModes = false;
};

} // namespace

// Lets Identity travel through addColumn and QFETCH. The macro specializes a Qt template, so it
// has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Identity)

class TestMCCSMonitorModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these two by name: initTestCase() once before the first test, init() before
    // each test function and again for each of its data rows.
    void initTestCase();
    void init();

    // A slot ending in _data fills the table for the slot of the same name without the ending,
    // which then runs once per row.
    void identification_data();
    void identification();
    void realMonitorsNatively_data();
    void realMonitorsNatively();
    void controllerVersion_data();
    void controllerVersion();
    void inputSource_data();
    void inputSource();
    void idle_data();
    void idle();
    void orbdial_data();
    void orbdial();
    void singleWrites();
    void blinking_data();
    void blinking();
    void colorModes_data();
    void colorModes();
    void modelSuffix_data();
    void modelSuffix();
    void intensity_data();
    void intensity();
    void extensionSchema_data();
    void extensionSchema();
    void collect();
    void collectStopsAtFailedRead();
    void apply_data();
    void apply();
    void applySkips();
    void applyChecksValues_data();
    void applyChecksValues();
    void cancelEndsDdc();

private:
    // A model of a new simulated monitor; its index on the bus is m_index.
    std::unique_ptr<MCCSMonitorModel> model(const SimMonitor &monitor);
    // A model without monitor, named name.
    std::unique_ptr<MCCSMonitorModel> named(const QString &name);
    // Looked up through the fixture at each use, because init() replaces m_os.
    Bus &bus() { return m_os.world->monitorBus(); }

    // Owns access to the simulated world and to the sleeper that records pauses, so that the tests
    // can check delays.
    OsFixture m_os;
    // Not reset by init(): the same manager enumerates the monitors of each row in turn.
    MonitorManager m_manager;
    // Set by model() and valid for the current fixture alone. Tests using named() or the native
    // bus leave it untouched.
    int m_index = -1;
};

// Loads the tables by which a product code turns into a model name, such as 4b12 into KX271K. This
// happens before init() has installed the first fixture.
void TestMCCSMonitorModel::initTestCase()
{
    MCCSMonitorManager::loadModelMappingTable();
    MCCSMonitorManager::loadSupportModelList();
}

void TestMCCSMonitorModel::init()
{
    // Replacing the fixture keeps the features, failures and recorded calls that one row set up
    // out of the next row.
    m_os = OsFixture::install();
}

// Anything the constructor should see, such as a failing version read, must be set on the monitor
// before this call. Changes meant for later calls go through updateMonitor() with m_index
// afterwards.
std::unique_ptr<MCCSMonitorModel> TestMCCSMonitorModel::model(const SimMonitor &monitor)
{
    MonitorWorld::addDisplay(*m_os.world, {monitor});
    // The display just added comes last on the bus. The same index then picks its entry from the
    // enumeration, so both lists have to be in the same order.
    m_index = bus().monitorCount() - 1;
    auto m = std::make_unique<MCCSMonitorModel>(nullptr,
                                                MonitorWorld::enumerate(m_manager).value(m_index));
    // Constructing a model already talks to the monitor, for example to read its version and input
    // source. Clearing the logs here means that a test counts just the calls and sleeps it causes
    // itself.
    bus().clearCalls();
    m_os.sleeper->clear();
    return m;
}

// With a null MonitorInfo there is no monitor to ask, so fields such as controllerVersion must be
// set by hand. This suits methods that work on the name, the fields or a given schema.
std::unique_ptr<MCCSMonitorModel> TestMCCSMonitorModel::named(const QString &name)
{
    auto m = std::make_unique<MCCSMonitorModel>(nullptr, QSharedPointer<MonitorInfo>());
    m->setModelName(name);
    return m;
}

void TestMCCSMonitorModel::identification_data()
{
    QTest::addColumn<Identity>("expected");

    // Supported codes and saved codes are separate lists, hence 28 against 29. collect() shows
    // that 4F and 4E are in the saved list although this model does not support them.
    QTest::newRow("model by name") << Identity{.name = "KX271K",
                                               .product = "4b11",
                                               .model = "KX271K",
                                               .supported = true,
                                               .input = "DP1",
                                               .codes = 28,
                                               .modeType = "mode_3",
                                               .saveCodes = 29,
                                               .orbdial = true,
                                               .colorModes = true};
    // Same schema type and saved list as the KX271K, but one supported code fewer and no orbdial
    // support.
    QTest::newRow("model without controller") << Identity{.name = "KX272KE",
                                                          .product = "4b21",
                                                          .model = "KX272KE",
                                                          .supported = true,
                                                          .input = "DP1",
                                                          .codes = 27,
                                                          .modeType = "mode_3",
                                                          .saveCodes = 29,
                                                          .orbdial = false,
                                                          .colorModes = true};
    // The EDID name matches no model, so product code 4b12 supplies the name. From there on the
    // expectations equal those of the first row.
    QTest::newRow("name from the HDMI product code") << Identity{.name = "Generic 27",
                                                                 .product = "4b12",
                                                                 .model = "KX271K",
                                                                 .supported = true,
                                                                 .input = "DP1",
                                                                 .codes = 28,
                                                                 .modeType = "mode_3",
                                                                 .saveCodes = 29,
                                                                 .orbdial = true,
                                                                 .colorModes = true};
    // The name alone makes this model supported before the input source is read, so input is DP1.
    // The next row has the same product code but an unknown name, and ends with "unknown".
    QTest::newRow("extension schema only, by name") << Identity{.name = "KX321X+",
                                                                .product = "5821",
                                                                .model = "KX321X+",
                                                                .supported = true,
                                                                .input = "DP1",
                                                                .codes = 27,
                                                                .modeType = "mode_3",
                                                                .saveCodes = 29,
                                                                .orbdial = false,
                                                                .colorModes = false};
    // Supported only once the extension schema is read, after the input source.
    QTest::newRow("extension schema only, by product code") << Identity{.name = "Generic 32",
                                                                        .product = "5821",
                                                                        .model = "KX321X+",
                                                                        .supported = true,
                                                                        .input = "unknown",
                                                                        .codes = 27,
                                                                        .modeType = "mode_3",
                                                                        .saveCodes = 29,
                                                                        .orbdial = false,
                                                                        .colorModes = false};
    // Taking a name from the table does not imply support: the model is renamed to KX341KE, yet
    // without a schema it has no codes and no mode type.
    QTest::newRow("model of the table without schema") << Identity{.name = "Generic 34",
                                                                   .product = "4b41",
                                                                   .model = "KX341KE",
                                                                   .supported = false,
                                                                   .input = "unknown",
                                                                   .codes = 0,
                                                                   .modeType = "",
                                                                   .saveCodes = 0,
                                                                   .orbdial = false,
                                                                   .colorModes = false};
    // Neither name nor product code is known, so the EDID name is kept as it is.
    QTest::newRow("unknown monitor") << Identity{.name = "Generic 24",
                                                 .product = "ffff",
                                                 .model = "Generic 24",
                                                 .supported = false,
                                                 .input = "unknown",
                                                 .codes = 0,
                                                 .modeType = "",
                                                 .saveCodes = 0,
                                                 .orbdial = false,
                                                 .colorModes = false};
}

void TestMCCSMonitorModel::identification()
{
    QFETCH(Identity, expected);

    // Has to exist before the model does, since the messages checked below are logged during
    // construction.
    LogCapture log;
    auto m = this->model(kx(expected.name, expected.product));
    QCOMPARE(m->modelName(), expected.model);
    QCOMPARE(m->isModelSupported(), expected.supported);
    QCOMPARE(m->inputSource, expected.input);
    QCOMPARE(m->supportedCodes.size(), expected.codes);
    QCOMPARE(m->modeType, expected.modeType);
    QCOMPARE(m->saveCodes.size(), expected.saveCodes);
    // Construction identifies the monitor but does not collect its settings; that takes a call of
    // getAllVcp().
    QVERIFY(m->vcpValues.isEmpty());
    QCOMPARE(m->isSupportOrbdial(), expected.orbdial);
    QCOMPARE(m->hasColorModes(), expected.colorModes);
    QCOMPARE(m->edidSerial, QStringLiteral("VLM0000042"));
    // Expected in the unsupported rows too, so the version is read whether or not the model is
    // supported.
    QCOMPARE(m->controllerVersion, 0x100);
    if (expected.codes > 0)
        QCOMPARE(m->supportedCodes.first(), QStringLiteral("F3"));
    // Tied to the input and not to supported: in the "by product code" row the model ends up
    // supported, but was not yet so when the input source was asked for.
    if (expected.input == QLatin1String("unknown"))
        QVERIFY(log.contains("[MCCSMonitorModel] cannot get input source on unsupported model"));
    if (expected.saveCodes == 0)
        QVERIFY(log.contains("[MCCSMonitorModel] load mode file error: "));
}

// The rows cover who may claim a table name and where a serial is found. The last row cuts the
// EDID to 127 bytes, one short of the 128-byte base block, so nothing in it is used and the name
// falls back to "Device 1".
void TestMCCSMonitorModel::realMonitorsNatively_data()
{
    QTest::addColumn<QByteArray>("edid");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<QString>("serial");

    // The models are fictional: their EDIDs are built.
    QTest::newRow("KX271K")
        << EdidBuilder().setName("KX271K").setProductCode("4b11").setSerial("VLM0000042").build()
        << "KX271K" << true << "VLM0000042";
    // Without a serial text the 32-bit serial number is used, written in decimal: 4711 becomes
    // "4711".
    QTest::newRow("KX271K by its HDMI product code")
        << EdidBuilder().setName("VLM 27").setProductCode("4b12").setSerialNumber(4711).build()
        << "KX271K" << true << "4711";
    QTest::newRow("another maker, a product code of the table")
        << TestFiles::realEdid("AOC_AOC2251_114375F08812") << "2251WH" << false << "1322131231233";
    // Product code 4b11 would mean KX271K, but the maker is a different one, so the monitor keeps
    // its own name and is unsupported. With neither serial text nor number, the serial is empty.
    QTest::newRow("another maker, a KX271K product code")
        << EdidBuilder().setManufacturer("SHP").setName("SHARP 27").setProductCode("4b11").build()
        << "SHARP 27" << false << "";
    // Here the EDID name is itself that of a supported model. That is enough for support, although
    // maker and product code 1234 do not match; the maker matters when the name would have to come
    // from the product code.
    QTest::newRow("another maker, named as a model")
        << EdidBuilder().setManufacturer("SHP").setName("KX271K").setProductCode("1234").build()
        << "KX271K" << true << "";
    QTest::newRow("only the 32-bit serial number")
        << TestFiles::realEdid("ACD_ACD2750_D38E5F5D4B8C") << "W2750QD" << false << "808472915";
    QTest::newRow("NUL byte") << TestFiles::realEdid("AOpen_AOP06A5_719E48D54735") << "20CH1Q"
                              << false << "04200CC73LAJ";
    // The same monitor as in the row before, with the same expected serial, but found in the
    // extension block instead of the base block.
    QTest::newRow("serial only in the CTA-861 block")
        << TestFiles::realEdid("AOpen_AOP06A5_719E48D54735-cta-serial") << "20CH1Q" << false
        << "04200CC73LAJ";
    QTest::newRow("control byte") << TestFiles::realEdid("AOC_AOC2251_114375F08812-control-byte")
                                  << "2251WH" << false << "7373185V6M9M";
    QTest::newRow("text after the line feed")
        << TestFiles::realEdid("AOC_AOC2251_114375F08812-after-line-feed") << "2251WH" << false
        << "5RMTS63";
    // The kernel read a part only: no name, no product code, no serial.
    QTest::newRow("truncated") << EdidBuilder()
                                      .setName("KX271K")
                                      .setProductCode("4b11")
                                      .setSerial("VLM0000042")
                                      .build()
                                      .left(127)
                               << "Device 1" << false << "";
}

// Monitors as a Linux machine shows them: an EDID in sysfs, a DDC/CI bus the user may open.
// Only a model of the table's maker takes the table's name and DDC/CI; every serial is text.
void TestMCCSMonitorModel::realMonitorsNatively()
{
    QFETCH(QByteArray, edid);
    QFETCH(QString, model);
    QFETCH(bool, supported);
    QFETCH(QString, serial);
    QVERIFY(!edid.isEmpty());

    // Stands in for the sysfs directory from which the native code learns connectors and their
    // EDIDs.
    DrmTree drm;
    QVERIFY(drm.isValid());
    // The bus name "i2c-4" links the connector to its device node and must match the file created
    // below. The status ends with a line feed, as sysfs delivers it.
    QVERIFY(drm.addConnector("card0-DP-1", "connected\n", edid, {}, "i2c-4"));
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    // The node must exist and be openable, but its content is never used: the requests are
    // answered by the fake device.
    QFile node(dev.filePath("i2c-4"));
    QVERIFY(node.open(QIODevice::WriteOnly));
    auto device = std::make_shared<FakeI2cDevice>();
    // The device answers like a KX271K in each row, even for other makers' EDIDs. Support
    // therefore follows from the EDID and not from how the monitor responds.
    device->setFeatures(MonitorWorld::kx("KX271K"));
    // The callback ignores its argument and hands out the one shared device, so the log of that
    // device holds the traffic of whoever opens the bus.
    const auto native =
        NativeMonitorBus::choose(NativeDrm::connectedConnectors(drm.root()), dev.path(),
                                 [device](int) { return FakeI2cDevice::shared(device); });
    // Enumeration and DDC/CI must go through the same native object, so it is both mounted as the
    // display provider and set as the monitor bus.
    Os::registry().mount(QLatin1String(SimDisplayEnumProvider::kKey),
                         std::make_shared<SimDisplayEnumProvider>(native));
    Os::setMonitorBus(native);

    const auto infos = MonitorWorld::enumerate(m_manager);
    QCOMPARE(infos.size(), 1);
    // Drops what enumeration sent, so that the requests compared below come from constructing the
    // model.
    device->clearLog();
    MCCSMonitorModel m(nullptr, infos.first());
    QCOMPARE(m.modelName(), model);
    QCOMPARE(m.isModelSupported(), supported);
    QCOMPARE(m.edidSerial, serial);
    // An unsupported monitor is only read: its presence and its controller version.
    if (!supported) {
        // Each request is 0x51, a length byte of 0x80 plus 2, 0x01 for a VCP read, the code, and a
        // checksum. The checksum is the XOR of these bytes and the address 0x6E: for code 0xDF,
        // 6E^51^82^01^DF gives 63, and for 0xE8 it gives 54. An exact comparison also proves that
        // no write was sent.
        QStringList requests;
        for (const QByteArray &w : device->writes())
            requests.append(QString::fromLatin1(w.toHex(' ')));
        QCOMPARE(requests, (QStringList{"51 82 01 df 63", "51 82 01 e8 54"}));
    }
}

void TestMCCSMonitorModel::controllerVersion_data()
{
    QTest::addColumn<int>("value"); // -1: the read fails
    QTest::addColumn<int>("version");

    QTest::newRow("newer firmware") << 0x100 << 0x100;
    QTest::newRow("older firmware") << 0x0F << 0x0F;
    // The failure stays visible as -1 and is not turned into some version number. intensity()
    // shows that -1 is then handled like older firmware.
    QTest::newRow("read fails") << -1 << -1;
}

void TestMCCSMonitorModel::controllerVersion()
{
    QFETCH(int, value);
    QFETCH(int, version);

    // The model reads the version in its constructor, so the feature or its failure must be in
    // place before model() is called.
    SimMonitor monitor = kx("KX271K");
    if (value < 0)
        monitor.fail(0xE8);
    else
        monitor.setFeature(0xE8, quint32(value));
    QCOMPARE(model(monitor)->controllerVersion, version);
}

void TestMCCSMonitorModel::inputSource_data()
{
    QTest::addColumn<int>("value"); // -1: the read fails
    QTest::addColumn<QString>("name");

    QTest::newRow("VGA") << 1 << "VGA1";
    QTest::newRow("DVI") << 3 << "DVI1";
    QTest::newRow("DisplayPort") << 15 << "DP1";
    QTest::newRow("HDMI 1") << 17 << "HDMI1";
    QTest::newRow("HDMI 3") << 19 << "HDMI3";
    // Value 4 is read correctly but has no name, which gives an empty string, the same as a failed
    // read.
    QTest::newRow("no name") << 4 << "";
    QTest::newRow("read fails") << -1 << "";
}

void TestMCCSMonitorModel::inputSource()
{
    QFETCH(int, value);
    QFETCH(QString, name);

    SimMonitor monitor = kx("KX271K");
    // The count of -1 makes the failure permanent, and it is limited to reads of 0x60.
    if (value < 0)
        monitor.fail(0x60, -1, SimMonitor::Read);
    else
        monitor.setFeature(0x60, quint32(value));
    auto m = model(monitor);
    // Found at construction. The explicit call below must give the same answer and shows the
    // traffic behind it.
    QCOMPARE(m->inputSource, name);

    // Fast response on around the read.
    bus().clearCalls();
    QCOMPARE(m->getInputSource(), name);
    QList<QPair<int, int>> requests;
    for (const Bus::Call &c : bus().calls())
        requests.append({c.request, c.code});
    // A failing read is tried three times in all before it is given up; a successful one is sent
    // once.
    const int attempts = value < 0 ? 3 : 1;
    QList<QPair<int, int>> expected{{Bus::SetVcp, 0xE7}};
    for (int i = 0; i < attempts; ++i)
        expected.append({Bus::GetVcp, 0x60});
    // Fast response is switched off again after a failed read too; otherwise the monitor would
    // stay in that state.
    expected.append({Bus::SetVcp, 0xE7});
    QCOMPARE(requests, expected);
    QCOMPARE(writes(bus().calls()), (CodeValues{{"E7", 1}, {"E7", 0}}));
}

void TestMCCSMonitorModel::idle_data()
{
    QTest::addColumn<int>("value"); // -1: the read fails
    QTest::addColumn<bool>("idle");

    // Both bytes have to be 2. The next two rows change one byte each, and either change is enough
    // for "not idle".
    QTest::newRow("idle") << 0x0202 << true;
    QTest::newRow("0x0201") << 0x0201 << false;
    QTest::newRow("0x0302") << 0x0302 << false;
    QTest::newRow("read fails") << -1 << false;
}

void TestMCCSMonitorModel::idle()
{
    QFETCH(int, value);
    QFETCH(bool, idle);

    auto m = model(kx("KX271K"));
    // Changed after construction, because 0xDF is also among the codes read when a model is
    // created, as realMonitorsNatively() shows.
    bus().updateMonitor(m_index, [&](SimMonitor &s) {
        if (value < 0)
            s.fail(0xDF);
        else
            s.setFeature(0xDF, quint32(value));
    });
    LogCapture log;
    QCOMPARE(m->checkMonitorIsIdle(), idle);
    QVERIFY(log.contains("[MCCSMonitorModel] checkMonitorIsIdle: "));
}

void TestMCCSMonitorModel::orbdial_data()
{
    QTest::addColumn<int>("value"); // -1: the read fails
    QTest::addColumn<int>("gamer");
    QTest::addColumn<int>("sync");

    // One value holds both answers: the low byte is the gamer mode, the byte above it the sync
    // mode. 0x0102 thus splits into 2 and 1.
    QTest::newRow("connected, following") << 0x0102 << 2 << 1;
    QTest::newRow("connected") << 0x0002 << 2 << 0;
    // Distinct digits show that the bytes are neither swapped nor mixed: 0x12345 gives 0x45 and
    // 0x23, and the bits above 16 are dropped.
    QTest::newRow("bytes apart") << 0x12345 << 0x45 << 0x23;
    QTest::newRow("read fails") << -1 << -1 << -1;
}

void TestMCCSMonitorModel::orbdial()
{
    QFETCH(int, value);
    QFETCH(int, gamer);
    QFETCH(int, sync);

    auto m = model(kx("KX271K"));
    bus().updateMonitor(m_index, [&](SimMonitor &s) {
        if (value < 0)
            s.fail(0xED);
        else
            s.setFeature(0xED, quint32(value));
    });
    // Both getters read 0xED on their own, so a failing read makes each of them return -1.
    QCOMPARE(m->getOrbdialGamerMode(), gamer);
    QCOMPARE(m->getSyncOrbdialMode(), sync);
}

// Checks which code each simple setter writes. The values are passed on unchanged, and the list
// below also fixes their order.
void TestMCCSMonitorModel::singleWrites()
{
    auto m = model(kx("KX271K"));
    QVERIFY(m->VCPBlank(true));
    QVERIFY(bus().monitor(m_index).blanked);
    QVERIFY(m->VCPBlank(false));
    QVERIFY(m->saveGaming(26));
    QVERIFY(m->setOrbdialGamerMode(25));
    // This is the overload taking a raw code. The one taking a VmAppSetting::ColorMode looks its
    // code up first and is tested in colorModes().
    QVERIFY(m->setColorMode(24));
    QVERIFY(m->setFastResponse(true));
    QCOMPARE(writes(bus().calls()),
             (CodeValues{{"F6", 1}, {"F6", 0}, {"D9", 26}, {"ED", 25}, {"DC", 24}, {"E7", 1}}));
    // Reads 0xDC back from the simulated monitor, so it proves that the earlier write arrived.
    QCOMPARE(m->getVCPMode(), 24);
    QVERIFY(m_os.sleeper->sleeps().isEmpty()); // none of them waits after its write

    // Without further arguments fail() affects reads and writes alike: the setter returns false
    // and the getter -1.
    bus().updateMonitor(m_index, [](SimMonitor &s) { s.fail(0xDC); });
    QVERIFY(!m->setColorMode(25));
    QCOMPARE(m->getVCPMode(), -1);
}

void TestMCCSMonitorModel::blinking_data()
{
    QTest::addColumn<int>("failure"); // 0: none; 1: the luminance read; 2: the first write
    QTest::addColumn<bool>("result");
    QTest::addColumn<CodeValues>("written");
    QTest::addColumn<int>("luminance");
    QTest::addColumn<int>("pauses"); // sleeps of 100 ms: the blinks' and the retries'

    // Three blinks, each a write of 50 followed by one of 0. The old luminance is written once
    // more at the end.
    const CodeValues blinks{{"10", 50}, {"10", 0}, {"10", 50}, {"10", 0}, {"10", 50}, {"10", 0}};
    // Each blink has a single pause of 100 ms, not one per write, which makes three.
    QTest::newRow("blinks and restores") << 0 << true << blinks + CodeValues{{"10", 70}} << 70 << 3;
    // Nothing to restore: the picture keeps its luminance.
    QTest::newRow("read fails: no blinking") << 1 << false << CodeValues{} << 70 << 3;
    // Three pauses for the attempts of the failed first write and three for the blinks make six.
    // The first 50 never arrives, hence mid(1). The result is false although the luminance is back
    // at 70.
    QTest::newRow("write fails: still restored")
        << 2 << false << blinks.mid(1) + CodeValues{{"10", 70}} << 70 << 6;
}

void TestMCCSMonitorModel::blinking()
{
    QFETCH(int, failure);
    QFETCH(bool, result);
    QFETCH(CodeValues, written);
    QFETCH(int, luminance);
    QFETCH(int, pauses);

    auto m = model(kx("KX271K"));
    bus().updateMonitor(m_index, [&](SimMonitor &s) {
        // Luminance 70 of at most 100. It differs from the blink values 50 and 0, so a missing
        // restore would show.
        s.setFeature(0x10, 70, 100);
        // The write failure is limited to three attempts, exactly what the first write uses up, so
        // the second write already succeeds.
        if (failure == 1)
            s.fail(0x10, -1, SimMonitor::Read);
        else if (failure == 2)
            s.fail(0x10, 3, SimMonitor::Write); // every attempt of the first write
    });
    LogCapture log;
    QCOMPARE(m->VCPBlinking(), result);
    QCOMPARE(writes(bus().calls()), written);
    QCOMPARE(int(bus().monitor(m_index).value(0x10)), luminance);
    // Counts just the sleeps of 100 ms; pauses of any other length would not be noticed here.
    QCOMPARE(m_os.sleeper->sleeps().count(100), pauses);
    QCOMPARE(log.count("[MCCSMonitorModel] VCPBlinking: luminance unknown, not blinking"),
             failure == 1 ? 1 : 0);
    // writes() hides failed writes, so this goes through the raw calls to prove that not even an
    // attempt to write was made.
    if (failure == 1) {
        for (const Bus::Call &c : bus().calls())
            QCOMPARE(c.request, Bus::GetVcp);
    }
}

void TestMCCSMonitorModel::colorModes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<VmAppSetting::ColorMode>("mode");
    QTest::addColumn<int>("code"); // -1: nothing written

    QTest::newRow("FPS1") << "KX271K" << VmAppSetting::ModeFPS1 << 0x15;
    QTest::newRow("Gamer3") << "KX271K" << VmAppSetting::ModeGamer3 << 0x1A;
    // Zero is a valid code for Standard, which is why "nothing written" is marked by -1.
    QTest::newRow("Standard") << "KX271K" << VmAppSetting::ModeStandard << 0x00;
    // The model has colour modes, but RTS is not one of them. The call fails and the monitor keeps
    // its mode.
    QTest::newRow("not in the list") << "KX271K" << VmAppSetting::ModeRTS << -1;
    QTest::newRow("no colour modes") << "KX321X+" << VmAppSetting::ModeStandard << -1;
    // A name the table lacks counts as Standard; the first entry of a mode wins.
    QTest::newRow("unknown name first") << "TestModes" << VmAppSetting::ModeStandard << 0x30;
    QTest::newRow("first of two") << "TestModes" << VmAppSetting::ModeFPS1 << 0x15;
}

void TestMCCSMonitorModel::colorModes()
{
    QFETCH(QString, name);
    QFETCH(VmAppSetting::ColorMode, mode);
    QFETCH(int, code);

    // Product code 5821 is that of the KX321X+, yet the rows named KX271K keep their own modes: a
    // known name goes before the product code.
    auto m = model(kx(name, QStringLiteral("5821")));
    LogCapture log;
    QCOMPARE(m->setColorMode(mode), code >= 0);
    const CodeValues expected = code >= 0 ? CodeValues{{"DC", code}} : CodeValues{};
    QCOMPARE(writes(bus().calls()), expected);
    // The log names the mode by its enum key, such as ModeFPS1, so the expected text is built from
    // the meta enum.
    const QString key =
        QString::fromLatin1(QMetaEnum::fromType<VmAppSetting::ColorMode>().valueToKey(mode));
    QVERIFY(log.contains("    [MCCSMonitorModel] setColorMode modelname:  \"" + name +
                         "\"  colorMode " + key));
    // Compared with a condition so that it works both ways: the failure line must appear when no
    // code is found and must be absent otherwise.
    QCOMPARE(log.contains("    [MCCSMonitorModel] setColorMode fail! colorMode not found:  " + key),
             code < 0);
}

void TestMCCSMonitorModel::modelSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");

    QTest::newRow("K") << "KX271K"
                       << "K";
    QTest::newRow("KE") << "KX272KE"
                        << "KE";
    QTest::newRow("X+") << "KX251X+"
                        << "X+";
    // The suffix runs from the first group of digits to the next digit: in KX27Q1X that is the Q
    // between 27 and 1, and the final X is ignored.
    QTest::newRow("first digits only") << "KX27Q1X"
                                       << "Q";
    QTest::newRow("no digits") << "Generic"
                               << "";
    QTest::newRow("nothing after the digits") << "KX271"
                                              << "";
    QTest::newRow("no letters before the digits") << "Device 1"
                                                  << "";
}

void TestMCCSMonitorModel::modelSuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, suffix);
    QCOMPARE(named(name)->getModelSuffix(), suffix);
}

void TestMCCSMonitorModel::intensity_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("controller");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("def");
    QTest::addColumn<int>("result");

    QTest::newRow("K, newer firmware") << "KX271K" << 0x100 << 0x0107 << 3 << 7;
    // For K and KE models just the low byte counts, so 0x0107 means 7. Older firmware does not
    // accept a 7, so the default 3 is taken instead.
    QTest::newRow("K, older firmware") << "KX271K" << 0 << 0x0107 << 3 << 3;
    // An unknown version is treated as older firmware, the more cautious of the two cases.
    QTest::newRow("K, failed version read") << "KX271K" << -1 << 0x0107 << 3 << 3;
    QTest::newRow("K, small value, newer") << "KX271K" << 0x100 << 0x0104 << 3 << 4;
    // A low byte of 4 is accepted by older firmware too, so the default is not used.
    QTest::newRow("K, small value, older") << "KX271K" << 0 << 0x0104 << 3 << 4;
    // The default is cut to its low byte as well: 0x0102 becomes 2.
    QTest::newRow("K, default's low byte") << "KX271K" << 0 << 0x0109 << 0x0102 << 2;
    QTest::newRow("KE, older firmware") << "KX272KE" << 0 << 0x0107 << 3 << 3;
    // For the X+ suffix the value passes through whole, whatever the firmware; neither the low
    // byte nor the default comes into play.
    QTest::newRow("X+, older firmware") << "KX251X+" << 0 << 0x0107 << 3 << 0x0107;
    QTest::newRow("X+, newer firmware") << "KX251X+" << 0x100 << 0x0104 << 3 << 0x0104;
}

void TestMCCSMonitorModel::intensity()
{
    QFETCH(QString, name);
    QFETCH(int, controller);
    QFETCH(int, value);
    QFETCH(int, def);
    QFETCH(int, result);

    auto m = named(name);
    // named() has no monitor to read the version from, so the row supplies it.
    m->controllerVersion = controller;
    QCOMPARE(m->preprocessIntensityValue(value, def), result);
}

void TestMCCSMonitorModel::extensionSchema_data()
{
    QTest::addColumn<QByteArray>("schema");
    QTest::addColumn<QString>("modeType");
    QTest::addColumn<QStringList>("codes");

    // Just VCPcode elements inside VCPList count, so Other and the 0x12 after the list are left
    // out. Each lower-case "0x" is removed, turning "0x0x10" into "10", while "0XED" stays as it
    // is. An element without a Code attribute still adds an empty entry.
    QTest::newRow("codes up to the end of the list")
        << QByteArray(R"(<VCPTree><Mode Type="mode_9" Name="x"/><VCPList>
                         <VCPcode Code="0xF3" Name="Intensity"/><Other Code="0x11"/>
                         <VCPcode Code="0x0x10"/><VCPcode Code="0XED"/><VCPcode/>
                         </VCPList><VCPcode Code="0x12"/></VCPTree>)")
        << "mode_9" << QStringList{"F3", "10", "0XED", ""};
    // An empty schema leaves the mode type alone but empties the list of codes, so the codes of an
    // earlier model do not remain.
    QTest::newRow("no schema") << QByteArray() << "kept" << QStringList{};
}

void TestMCCSMonitorModel::extensionSchema()
{
    QFETCH(QByteArray, schema);
    QFETCH(QString, modeType);
    QFETCH(QStringList, codes);

    auto m = named("KX271K");
    // Preset values make it visible which fields loadModelVCP() replaces and which it keeps.
    m->modeType = QStringLiteral("kept");
    m->supportedCodes = {"old"};
    m->loadModelVCP(schema);
    QCOMPARE(m->modeType, modeType);
    QCOMPARE(m->supportedCodes, codes);
}

void TestMCCSMonitorModel::collect()
{
    SimMonitor monitor = kx("KX271K");
    // Kept raw when collected. The reduction to the low byte takes place when values are applied,
    // as the intensity rows of apply_data() show.
    monitor.setFeature(0xF3, 0x0107);
    monitor.setFeature(0x10, 42);
    monitor.setFeature(0x86, 4);
    auto m = model(monitor);
    LogCapture log;
    QVERIFY(m->getAllVcp());
    // One entry for each saved code, in schema order, including codes this model lacks.
    QCOMPARE(m->vcpValues.size(), 29);
    QCOMPARE(m->vcpValues.first(), (MCCSMonitorModel::CodeValue{"F3", 0x0107}));
    // Unsupported codes keep their place with "no value", so the positions of the entries after
    // them do not shift.
    QCOMPARE(m->vcpValues.mid(3, 2), (CodeValues{{"4F", NA}, {"4E", NA}}));
    QCOMPARE(m->vcpValues.at(8), (MCCSMonitorModel::CodeValue{"10", 42}));
    QCOMPARE(m->vcpValues.at(27), (MCCSMonitorModel::CodeValue{"86", 4}));
    // Every other code as the monitor has it.
    for (const auto &[code, value] : std::as_const(m->vcpValues)) {
        // Placeholders have no counterpart on the monitor and are left out of the comparison.
        if (value != NA)
            QCOMPARE(quint32(value), bus().monitor(m_index).value(code.toInt(nullptr, 16)));
    }
    // 29 entries less the two placeholders: an unsupported code costs no request on the bus.
    QCOMPARE(bus().calls(Bus::GetVcp).size(), 27);
    QVERIFY(log.contains("model does not contain:  \"4F\"  value:  -99999"));
    // The 90 is the default that the saved list holds for code 10, not a value from the monitor.
    // apply() writes it when a setting file has no value.
    QVERIFY(log.contains("Get vcp value:  std::pair(\"10\",90)  value:  42"));
}

void TestMCCSMonitorModel::collectStopsAtFailedRead()
{
    SimMonitor monitor = kx("KX271K");
    monitor.fail(0x12, -1, SimMonitor::Read);
    auto m = model(monitor);
    LogCapture log;
    QVERIFY(!m->getAllVcp());
    // Entries read before the failure are kept, and nothing after it is read. A caller has to go
    // by the return value, since a partial list looks like any other.
    QCOMPARE(m->vcpValues.size(), 9); // up to the brightness
    QCOMPARE(m->vcpValues.last().first, QStringLiteral("10"));
    QVERIFY(log.contains("[MCCSMonitorModel] get vcp error VCPCode:  std::pair(\"12\",50)"));
}

void TestMCCSMonitorModel::apply_data()
{
    QTest::addColumn<CodeValues>("values"); // as a setting file gave them
    QTest::addColumn<int>("controller");
    QTest::addColumn<int>("failing"); // a code whose writes fail, 0: none
    QTest::addColumn<CodeValues>("written");
    QTest::addColumn<Sleeps>("sleeps");
    QTest::addColumn<int>("attempted");

    // The given order is ignored and the saved list decides. The sleeps follow certain writes: 100
    // ms after D5, 150 after 72 and 2000 after 86; F3 and 10 have none.
    QTest::newRow("schema order, delays")
        << CodeValues{{"86", 3}, {"10", 40}, {"72", 100}, {"F3", 2}, {"D5", 0}} << 0x100 << 0
        << CodeValues{{"F3", 2}, {"D5", 0}, {"10", 40}, {"72", 100}, {"86", 3}}
        << Sleeps{100, 150, 2000} << 5;
    // The second entry of a code is ignored and not written later, so there is one attempt.
    QTest::newRow("first of a code twice") << CodeValues{{"12", 10}, {"12", 20}} << 0x100 << 0
                                           << CodeValues{{"12", 10}} << Sleeps{} << 1;
    // A missing value is replaced by the default from the saved list: 1 for F3 and 90 for 10.
    QTest::newRow("NA takes the default") << CodeValues{{"F3", NA}, {"10", NA}} << 0 << 0
                                          << CodeValues{{"F3", 1}, {"10", 90}} << Sleeps{} << 2;
    // Codes are compared as text with upper and lower case distinct, so "f3" is not F3. ED can be
    // written by setOrbdialGamerMode(), but is not part of the saved list.
    QTest::newRow("codes outside the schema") << CodeValues{{"ED", 2}, {"XX", 1}, {"f3", 1}}
                                              << 0x100 << 0 << CodeValues{} << Sleeps{} << 0;
    // These two are in the saved list but not supported by the model, so they are skipped and do
    // not count as attempted.
    QTest::newRow("codes the model lacks")
        << CodeValues{{"4F", 1}, {"4E", 1}} << 0x100 << 0 << CodeValues{} << Sleeps{} << 0;
    // The low byte 7 is replaced by the default of F3, which is 1. In the next row newer firmware
    // takes the 7.
    QTest::newRow("intensity, older firmware")
        << CodeValues{{"F3", 0x0107}} << 0 << 0 << CodeValues{{"F3", 1}} << Sleeps{} << 1;
    QTest::newRow("intensity, newer firmware")
        << CodeValues{{"F3", 0x0107}} << 0x100 << 0 << CodeValues{{"F3", 7}} << Sleeps{} << 1;
    // A failed write waits its retries and its delay; the others follow.
    QTest::newRow("failed write goes on")
        << CodeValues{{"D5", 0}, {"4D", 1}, {"7A", 2}} << 0x100 << 0x4D
        << CodeValues{{"D5", 0}, {"7A", 2}} << Sleeps{100, 100, 100, 100, 200, 100} << 3;
}

void TestMCCSMonitorModel::apply()
{
    QFETCH(CodeValues, values);
    QFETCH(int, controller);
    QFETCH(int, failing);
    QFETCH(CodeValues, written);
    QFETCH(Sleeps, sleeps);
    QFETCH(int, attempted);

    SimMonitor monitor = kx("KX271K");
    if (failing)
        monitor.fail(failing, -1, SimMonitor::Write);
    auto m = model(monitor);
    // Replaces the version read at construction. It decides how an F3 value is reduced.
    m->controllerVersion = controller;
    m->vcpValues = values;
    // Takes its input from vcpValues, just as if a setting file had been loaded into it.
    const MCCSMonitorModel::WriteResult result = m->applyImportedVcp();
    QCOMPARE(writes(bus().calls()), written);
    QCOMPARE(m_os.sleeper->sleeps(), sleeps);
    // Counts codes, not tries: a code whose write fails three times adds one here and nothing to
    // succeeded.
    QCOMPARE(result.attempted, attempted);
    QCOMPARE(result.succeeded, int(written.size()));
}

void TestMCCSMonitorModel::applySkips()
{
    auto m = model(kx("KX271K"));
    // Replaces the saved list with one entry per case: 4F is not supported, 12 has no value on
    // either side, 10 is absent from the given values, and 16 falls back to its default 7.
    m->saveCodes = {{"4F", 1}, {"12", NA}, {"10", 5}, {"16", 7}};
    LogCapture log;
    const MCCSMonitorModel::WriteResult result = m->setAllVcp({{"12", NA}, {"4F", 3}, {"16", NA}});
    QCOMPARE(writes(bus().calls()), (CodeValues{{"16", 7}}));
    // Of the four codes just 16 reaches the bus; a skipped code is not counted as an attempt.
    QCOMPARE(result.attempted, 1);
    QVERIFY(log.contains("[MCCSMonitorModel][setAllVcp] skip operation vcp code:  \"4F\""));
    QVERIFY(log.contains("[MCCSMonitorModel][setAllVcp] exported data & mode vcp data are NA, "
                         "skip!"));
    QVERIFY(log.contains("[MCCSMonitorModel][setAllVcp] vcp code not found:  \"10\""));
    QVERIFY(
        log.contains("[MCCSMonitorModel][setAllVcp] use default vcp code :  \"16\"  value:  7"));
}

void TestMCCSMonitorModel::applyChecksValues_data()
{
    QTest::addColumn<CodeValues>("values"); // as a setting file gave them
    QTest::addColumn<int>("maximum");       // what the monitor reports for the contrast (0x12)
    QTest::addColumn<bool>("read");         // the settings were read (exported) before
    QTest::addColumn<CodeValues>("written");
    QTest::addColumn<QString>("skip"); // the line logged for the skipped value

    const QString range = "[MCCSMonitorModel][setAllVcp] value out of range, skip vcp code: ";
    const QString above = "[MCCSMonitorModel][setAllVcp] value above the maximum, skip vcp code: ";
    QTest::newRow("negative") << CodeValues{{"10", -5}, {"12", 40}} << 100 << false
                              << CodeValues{{"12", 40}} << range + " \"10\"  value:  -5";
    // Values are limited to 16 bits, that is 65535 at most. The valid entry beside the bad one is
    // still written.
    QTest::newRow("above 16 bits") << CodeValues{{"12", 70000}, {"10", 40}} << 100 << false
                                   << CodeValues{{"10", 40}} << range + " \"12\"  value:  70000";
    // A maximum is known here as well, but the range check comes first and its message is the one
    // logged.
    QTest::newRow("largest int") << CodeValues{{"12", std::numeric_limits<int>::max()}} << 100
                                 << true << CodeValues{} << range + " \"12\"";
    // The intensity rule would have made 251 of it.
    QTest::newRow("negative intensity")
        << CodeValues{{"F3", -5}} << 100 << false << CodeValues{} << range + " \"F3\"  value:  -5";
    // The settings were not read before, so no maximum is known and the 16-bit limit alone
    // applies. The reported maximum of 100 plays no part.
    QTest::newRow("16 bits, no maximum known")
        << CodeValues{{"12", 65535}} << 100 << false << CodeValues{{"12", 65535}} << QString();
    // 101 is one above the maximum learned by reading and is skipped, whereas the next row shows
    // that 100 itself is still written.
    QTest::newRow("above the maximum read")
        << CodeValues{{"12", 101}, {"10", 40}} << 100 << true << CodeValues{{"10", 40}}
        << above + " \"12\"  value:  101  maximum:  100";
    QTest::newRow("at the maximum read")
        << CodeValues{{"12", 100}} << 100 << true << CodeValues{{"12", 100}} << QString();
    QTest::newRow("a maximum of 0 limits nothing")
        << CodeValues{{"12", 500}} << 0 << true << CodeValues{{"12", 500}} << QString();
    // Replacing the missing value comes before the checks; otherwise the negative marker would be
    // rejected as out of range.
    QTest::newRow("NA still takes the default")
        << CodeValues{{"10", NA}} << 100 << true << CodeValues{{"10", 90}} << QString();
}

void TestMCCSMonitorModel::applyChecksValues()
{
    QFETCH(CodeValues, values);
    QFETCH(int, maximum);
    QFETCH(bool, read);
    QFETCH(CodeValues, written);
    QFETCH(QString, skip);

    SimMonitor monitor = kx("KX271K");
    monitor.setFeature(0x12, 50, quint32(maximum));
    auto m = model(monitor);
    // getAllVcp() is what makes the maximum known to the model. Its reads are cleared afterwards,
    // because the loop below accepts nothing but writes.
    if (read) {
        QVERIFY(m->getAllVcp());
        bus().clearCalls();
    }
    // Replaces the values getAllVcp() has just stored. The maximum it learned still applies, so it
    // is not kept in this list.
    m->vcpValues = values;
    LogCapture log;
    const MCCSMonitorModel::WriteResult result = m->applyImportedVcp();
    QCOMPARE(writes(bus().calls()), written);
    // Skipped values are not attempted, so the count equals the successful writes.
    QCOMPARE(result.attempted, int(written.size()));
    // Only writes: the maximum comes from reads made before.
    for (const Bus::Call &c : bus().calls())
        QCOMPARE(c.request, Bus::SetVcp);
    if (!skip.isEmpty())
        QVERIFY2(log.contains(skip), qPrintable(log.texts().join('\n')));
    else
        QCOMPARE(log.count("skip vcp code"), 0);
}

// After cancel() the calls fail at once: nothing reaches the bus, and no retry pauses are spent,
// which would otherwise delay the end of a cancelled operation.
void TestMCCSMonitorModel::cancelEndsDdc()
{
    auto m = model(kx("KX271K"));
    m->cancel();
    QCOMPARE(m->getVCPMode(), -1);
    QVERIFY(!m->VCPBlank(true));
    QVERIFY(!m->getAllVcp());
    QVERIFY(bus().calls().isEmpty());
    QVERIFY(m_os.sleeper->sleeps().isEmpty());
}

// The test class is declared in this source file, so the moc file has to be included after it for
// its signals and slots to be defined.
QTEST_MAIN(TestMCCSMonitorModel)
#include "tst_mccsmonitormodel.moc"
