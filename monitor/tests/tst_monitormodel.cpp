/*
 * Tests MonitorModel on a simulated monitor: which schemas its name selects, how schema XML
 * becomes VCPNode objects, what it reads from the EDID, and how it reports and switches HDR and
 * ACM. Most tests add displays to the world, then call build(), which enumerates, clears the
 * recorded calls and sleeps and makes a model from the first record. What the bus recorded
 * afterwards therefore stems from the model alone. Tests of the parser use a model without monitor
 * information, which sends nothing to the bus. Tests that check log lines start their LogCapture
 * before or after build(), depending on whether the constructor's own lines matter.
 */
#include <logcapture.h>
#include <monitorworld.h>
#include <osfixture.h>
#include <testfiles.h>

#include <monitormanager.h>
#include <monitormodel.h>
#include <sim/edidbuilder.h>

#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QXmlStreamReader>

using namespace MonitorWorld;
using Bus = SimMonitorBus;

namespace {

// Opens the model's protected state to the test.
class ProbeModel : public MonitorModel
{
public:
    using MonitorModel::edid;
    using MonitorModel::lockStandardVersion;
    using MonitorModel::MonitorModel;
};

// Accepts only schema entries without Tag="first".
class PickyModel : public ProbeModel
{
public:
    using ProbeModel::ProbeModel;
    // Consulted by findSchemaValue() for an entry it might use. While the MonitorModel constructor
    // runs, virtual calls do not reach this override, so it takes effect only for calls made on
    // the finished object.
    bool acceptSchemaEntry(const QXmlStreamAttributes &attributes) override
    {
        // An entry without a Tag attribute yields an empty value, which differs from "first", and
        // is accepted.
        return attributes.value(QLatin1String("Tag")) != QLatin1String("first");
    }
};

class TaggedNode : public VCPNode
{
public:
    using VCPNode::VCPNode;
    // Runs when the parser hands a new node the attributes of its element; until then tag is
    // empty.
    void readAttributes(const QXmlStreamAttributes &attributes) override
    {
        tag = attributes.value(QLatin1String("Tag")).toString();
    }
    QString tag;
};

// Matches MonitorModel::NodeFactory. The parent is passed on to the node, which ties its lifetime
// to that object.
VCPNode *taggedNode(QObject *parent, int code, int SHCode, const QString &category,
                    const QString &type, const QString &displayName)
{
    return new TaggedNode(parent, code, SHCode, category, type, displayName);
}

// The codes in the order the extension schemas list them; the comparison in builtInSchemas() is of
// whole lists, so order matters. That test takes out 0x4F and 0x4E and may add 0xED before it
// compares.
const QList<int> kMode3Codes = {0xF3, 0xD5, 0x4D, 0x4F, 0x4E, 0x7A, 0x89, 0x19, 0x10, 0x12,
                                0x87, 0x72, 0x16, 0x18, 0x1A, 0x14, 0x59, 0x5A, 0x5B, 0x5C,
                                0x5D, 0x5E, 0xF0, 0xEA, 0xFE, 0xFF, 0xFD, 0x86, 0xFB};

} // namespace

class TestMonitorModel : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void withoutMonitorInfo();
    void unsupportedName();
    void builtInColourModes();
    void extensionSchemaOnly();
    void updateModelName();
    void builtInSchemas_data();
    void builtInSchemas();
    void malformedSchema();
    void schemaNumbers_data();
    void schemaNumbers();
    void nodeFactoryReadsAttributes();
    void lockStandardVersion();
    void edidIdentity();
    void serialDescriptor_data();
    void serialDescriptor();
    void realEdids_data();
    void realEdids();
    void missingEdid();
    void shortEdid();
    void displayState();
    void hdrAndAcmSwitches();
    void refusedSwitchStaysOff_data();
    void refusedSwitchStaysOff();

private:
    Bus &bus() { return m_os.world->monitorBus(); }
    // Enumerates and builds the model of the first monitor.
    std::unique_ptr<ProbeModel> build(MonitorModel::NodeFactory factory = nullptr);
    OsFixture m_os;
    // Not replaced by init(), so one manager serves all tests. That works because build()
    // enumerates anew before it takes a record.
    MonitorManager m_manager;
};

void TestMonitorModel::init()
{
    m_os = OsFixture::install();
}

std::unique_ptr<ProbeModel> TestMonitorModel::build(MonitorModel::NodeFactory factory)
{
    const auto infos = enumerate(m_manager);
    // Drops what the enumeration itself caused, so a test can count the calls made by the model's
    // constructor.
    bus().clearCalls();
    m_os.sleeper->clear();
    // With an empty list value(0) gives a default-constructed entry where at(0) would assert, so
    // the model is then built without monitor information.
    return std::make_unique<ProbeModel>(nullptr, infos.value(0), factory);
}

void TestMonitorModel::withoutMonitorInfo()
{
    // There is a monitor to be found, so the absence of bus calls shows that the model does not
    // look for one by itself.
    addDisplay(*m_os.world, {kx("KX271K")});
    LogCapture log;
    ProbeModel m(nullptr, {});
    QCOMPARE(m.modelName(), QString());
    QCOMPARE(m.screen(), nullptr);
    QVERIFY(!m.isModelSupported() && !m.isMirrored() && !m.isHDR() && !m.isHDREnable() &&
            !m.isACM() && !m.isACMEnable());
    QVERIFY(m.colorModeList().isEmpty());
    QVERIFY(m.edid.isEmpty());
    QVERIFY(m.lockStandardVersion.isNull());
    QVERIFY(bus().calls().isEmpty());
    QVERIFY(log.texts().isEmpty());
    // Without monitor information both calls do nothing: the name stays empty even though a schema
    // exists for it, and no EDID is asked for.
    m.updateModelName(QStringLiteral("KX271K"));
    m.loadEDID();
    QCOMPARE(m.modelName(), QString());
    QVERIFY(bus().calls().isEmpty());
}

void TestMonitorModel::unsupportedName()
{
    addDisplay(*m_os.world, {kx("")});
    LogCapture log;
    auto m = build();
    // The empty friendly name became the numbered fallback, and no schema goes by that name.
    QCOMPARE(m->modelName(), QStringLiteral("Device 1"));
    QVERIFY(!m->isModelSupported());
    QVERIFY(log.contains("[Fail] model not supported, model:  \"Device 1\""));
    QVERIFY(bus().calls(Bus::GetVcp).isEmpty()); // no DDC/CI test
    QCOMPARE(m->edid, bus().monitor(0).edid);    // the EDID is still read
    QVERIFY(m->lockStandardVersion.isNull());
}

void TestMonitorModel::builtInColourModes()
{
    addDisplay(*m_os.world, {kx("KX271K")});
    LogCapture log;
    auto m = build();
    QVERIFY(m->isModelSupported());
    const QList<VCPNode *> nodes = m->colorModeList();
    // In schema order and parallel to the names below: 0x15 is FPS1, and so on to 0x00, Standard.
    // Zero is a valid code here, not a mark for a missing one.
    const QList<int> codes = {0x15, 0x16, 0x1B, 0x18, 0x19, 0x1A, 0x03, 0x00};
    const QStringList names = {"FPS1",   "FPS2",   "FPS3",  "Gamer1",
                               "Gamer2", "Gamer3", "Movie", "Standard"};
    QCOMPARE(nodes.size(), 8);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(nodes.at(i)->code(), codes.at(i));
        QCOMPARE(nodes.at(i)->SHCode(), 0);
        QCOMPARE(nodes.at(i)->category(), QStringLiteral("Picture Mode"));
        QCOMPARE(nodes.at(i)->displayName(), names.at(i));
        QCOMPARE(nodes.at(i)->type(), names.at(i));
        // The model is the parent of its nodes, so they are deleted with it and pointers from the
        // list must not outlive it.
        QCOMPARE(nodes.at(i)->parent(), m.get());
    }
    // The property hands out the same node pointers as the getter, not copies.
    QCOMPARE(m->property("colorModeList").value<QList<VCPNode *>>(), nodes);
    QVERIFY(log.contains("[MonitorModel] Test VCP success: \"KX271K\" DDC/CI version: \"2.2\""));
    // Its extension schema has no lock entry: the version is empty, not 1.0.
    QVERIFY(m->lockStandardVersion.isNull());
}

void TestMonitorModel::extensionSchemaOnly()
{
    addDisplay(*m_os.world, {kx("KX321X+", "5821")});
    LogCapture log;
    auto m = build();
    QVERIFY(m->isModelSupported());
    QVERIFY(m->colorModeList().isEmpty());
    // Supported does not imply colour modes. This model has an extension schema only, so the
    // failure to find colour modes is logged while the model still counts as supported and its
    // DDC/CI is tested once.
    QVERIFY(log.contains("[Fail] model not supported, model:  \"KX321X+\""));
    QCOMPARE(bus().calls(Bus::GetVcp).size(), 1); // the DDC/CI test ran
}

void TestMonitorModel::updateModelName()
{
    // Starts as the unsupported "Device 1", so that the new name changes support, name and list in
    // one step.
    addDisplay(*m_os.world, {kx("")});
    auto m = build();
    // The spies are attached after build(), so they count only what updateModelName() emits.
    QSignalSpy name(m.get(), &MonitorModel::modelNameChanged);
    QSignalSpy supported(m.get(), &MonitorModel::isModelSupportedChanged);
    QSignalSpy list(m.get(), &MonitorModel::colorModeListChanged);
    LogCapture log;
    m->updateModelName(QStringLiteral("KX241K"));
    QCOMPARE(m->modelName(), QStringLiteral("KX241K"));
    QVERIFY(m->isModelSupported());
    QCOMPARE(m->colorModeList().size(), 8);
    QCOMPARE(name.size(), 1);
    QCOMPARE(supported.size(), 1);
    QCOMPARE(list.size(), 1);
    QVERIFY(log.contains("[MonitorModel] Test VCP success: \"KX241K\""));

    // A name without colour-mode schema: unsupported again, the list stays.
    bus().clearCalls();
    m->updateModelName(QStringLiteral("KX341KE"));
    QVERIFY(!m->isModelSupported());
    // Two changes in all: to supported with KX241K and back with KX341KE. The list keeps its eight
    // nodes and therefore gets no second signal, so a filled list is no proof of support.
    QCOMPARE(supported.size(), 2);
    QCOMPARE(m->colorModeList().size(), 8);
    QCOMPARE(list.size(), 1);
    QVERIFY(bus().calls(Bus::GetVcp).isEmpty());
}

void TestMonitorModel::builtInSchemas_data()
{
    // For each model: whether its colour-mode file exists, whether its "_ext" file exists, and
    // whether that file ends with the additional code 0xED. Rows with false all through assert
    // that the files are absent.
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("colourModes");
    QTest::addColumn<bool>("extension");
    QTest::addColumn<bool>("orbdial");
    QTest::newRow("KX241K") << "KX241K" << true << true << true;
    QTest::newRow("KX271K") << "KX271K" << true << true << true;
    QTest::newRow("KX272KE") << "KX272KE" << true << true << false;
    QTest::newRow("KX321K") << "KX321K" << true << true << true;
    QTest::newRow("KX341KE") << "KX341KE" << false << false << false;
    QTest::newRow("KX242KE") << "KX242KE" << false << false << false;
    QTest::newRow("KX251X+") << "KX251X+" << true << true << false;
    QTest::newRow("KX271X+") << "KX271X+" << true << true << false;
    // The one row with an extension schema but no colour modes; extensionSchemaOnly() relies on
    // it.
    QTest::newRow("KX321X+") << "KX321X+" << false << true << false;
    QTest::newRow("KX341X") << "KX341X" << false << false << false;
    QTest::newRow("KX272X") << "KX272X" << false << false << false;
    QTest::newRow("KX240Q") << "KX240Q" << false << false << false;
    QTest::newRow("KX270Q") << "KX270Q" << false << false << false;
    QTest::newRow("KX320Q") << "KX320Q" << false << false << false;
}

void TestMonitorModel::builtInSchemas()
{
    QFETCH(QString, model);
    QFETCH(bool, colourModes);
    QFETCH(bool, extension);
    QFETCH(bool, orbdial);
    const QString base = ":/schema/model/" + model;
    QCOMPARE(QFile::exists(base + ".xml"), colourModes);
    QCOMPARE(QFile::exists(base + "_ext.xml"), extension);

    // Parsing needs no monitor, so a model without one serves as the parser.
    ProbeModel parser(nullptr, {});
    if (colourModes) {
        QFile file(base + ".xml");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<VCPNode *> nodes = parser.parseVCPNodes(file.readAll());
        QCOMPARE(nodes.size(), 8);
        QCOMPARE(nodes.first()->displayName(), QStringLiteral("FPS1"));
        QCOMPARE(nodes.last()->code(), 0);
    }
    if (extension) {
        QFile file(base + "_ext.xml");
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Read with a plain stream reader and not through the model, so the check of the file's
        // content does not depend on the code under test.
        QXmlStreamReader xml(file.readAll());
        QString mode;
        QList<int> codes;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("Mode"))
                mode = xml.attributes().value("Type").toString();
            // Base 16 accepts the value with or without a 0x prefix.
            if (xml.name() == QLatin1String("VCPcode"))
                codes.append(xml.attributes().value("Code").toString().toInt(nullptr, 16));
        }
        // atEnd() is also true after an error, so without this check a broken file would just look
        // like a short one.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(mode, QStringLiteral("mode_3"));
        QList<int> expected = kMode3Codes;
        expected.removeAll(0x4F);
        expected.removeAll(0x4E);
        // The 29 listed codes less two make 27, or 28 with 0xED, which has to come last.
        if (orbdial)
            expected.append(0xED);
        QCOMPARE(codes, expected);
    }
    // Done once, in the last row. The table has six colour-mode files and seven extension files,
    // which makes 13; a schema added without a row, or a row without its file, upsets the count or
    // the checks above.
    if (model == QLatin1String("KX320Q")) {
        // The folder holds exactly the schemas of the table (and this test's own).
        const QStringList files =
            QDir(":/schema/model").entryList(QDir::Files).filter(QRegularExpression("^KX"));
        QCOMPARE(files.size(), 13);
    }
}

void TestMonitorModel::malformedSchema()
{
    // The schema of this name turns malformed after two complete entries.
    SimMonitor m = kx("TestBroken");
    addDisplay(*m_os.world, {m});
    LogCapture log;
    auto model = build();
    // The nodes read before the XML error; nothing is reported.
    QVERIFY(model->isModelSupported());
    QCOMPARE(model->colorModeList().size(), 2);
    QCOMPARE(model->colorModeList().at(1)->SHCode(), 5);
    QVERIFY(!log.contains("[Fail]"));
}

void TestMonitorModel::schemaNumbers_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shCode");
    QTest::addColumn<int>("expectedCode");
    QTest::addColumn<int>("expectedSHCode");
    // Numbers follow the C prefix rules: 0x1B is 16 + 11 = 27.
    QTest::newRow("hexadecimal") << "0x1B"
                                 << "" << 27 << 0;
    QTest::newRow("upper-case prefix") << "0X1b"
                                       << "0x05" << 27 << 5;
    // A leading zero means octal: 017 is 8 + 7 = 15, and 010 is 8. Padding a decimal code with
    // zeros in a schema would change its value.
    QTest::newRow("octal") << "017"
                           << "010" << 15 << 8;
    QTest::newRow("decimal") << "12"
                             << "3" << 12 << 3;
    QTest::newRow("zero") << "0"
                          << "0x00" << 0 << 0;
    // Text that can't be converted becomes 0, the same value as a genuine zero, and the node is
    // still made.
    QTest::newRow("not a number") << "abc"
                                  << "x" << 0 << 0;
    // Both values exceed the range of an int. They give 0 and are neither cut off nor clamped.
    QTest::newRow("too big") << "0x1FFFFFFFF"
                             << "99999999999" << 0 << 0;
    // A negative number passes unchanged; the parser sets no lower limit.
    QTest::newRow("negative") << "-5"
                              << "" << -5 << 0;
    QTest::newRow("empty") << ""
                           << "" << 0 << 0;
}

void TestMonitorModel::schemaNumbers()
{
    QFETCH(QString, code);
    QFETCH(QString, shCode);
    QFETCH(int, expectedCode);
    QFETCH(int, expectedSHCode);
    ProbeModel parser(nullptr, {});
    // An empty shCode leaves the attribute out altogether, so those rows test a missing SHCode. An
    // empty code, in contrast, is written as Code="".
    const QString sh = shCode.isEmpty() ? QString() : " SHCode=\"" + shCode + "\"";
    const QByteArray xml = QStringLiteral("<VCPTree><VCPList><VCPcode Code=\"%1\" Name=\"n\"%2/>"
                                          "</VCPList></VCPTree>")
                               .arg(code, sh)
                               .toUtf8();
    const QList<VCPNode *> nodes = parser.parseVCPNodes(xml);
    // One node whatever the numbers look like: a bad value does not drop the entry.
    QCOMPARE(nodes.size(), 1);
    QCOMPARE(nodes.at(0)->code(), expectedCode);
    QCOMPARE(nodes.at(0)->SHCode(), expectedSHCode);
}

void TestMonitorModel::nodeFactoryReadsAttributes()
{
    addDisplay(*m_os.world, {kx("KX271K")});
    // The factory goes in through the constructor, because the constructor already parses the
    // colour modes and those nodes have to be of the custom type too.
    auto m = build(&taggedNode);
    QCOMPARE(m->colorModeList().size(), 8);
    auto *node = dynamic_cast<TaggedNode *>(m->colorModeList().first());
    QVERIFY(node);
    // The root element has no attributes and gives no node. The name of an element does not
    // matter: Other becomes a node just like VCPcode.
    const QByteArray xml = R"(<VCPTree><VCPcode Code="1" Tag="t1"/><Other Tag="t2"/></VCPTree>)";
    const QList<VCPNode *> nodes = m->parseVCPNodes(xml);
    QCOMPARE(nodes.size(), 2); // every element with attributes
    QCOMPARE(static_cast<TaggedNode *>(nodes.at(0))->tag, QStringLiteral("t1"));
    QCOMPARE(static_cast<TaggedNode *>(nodes.at(1))->tag, QStringLiteral("t2"));
}

void TestMonitorModel::lockStandardVersion()
{
    addDisplay(*m_os.world, {kx("TestLock")});
    auto m = build();
    QVERIFY(m->isModelSupported());
    // The model itself accepts every entry and gets 1.5; below, the picky one passes over the
    // entry tagged "first" and goes on to a later one with 2.1.
    QCOMPARE(m->lockStandardVersion, QVersionNumber(1, 5));

    QFile file(":/schema/model/TestLock_ext.xml");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray schema = file.readAll();
    PickyModel picky(nullptr, {});
    // A known starting value makes it visible whether a search wrote to it.
    QString value = "unchanged";
    QVERIFY(picky.findSchemaValue(schema, "LockStandardVersion", value));
    QCOMPARE(value, QStringLiteral("2.1"));
    value = "unchanged";
    // Names are compared with regard to case. A failed search returns false and leaves the output
    // as it was, so a caller can preset a default.
    QVERIFY(!picky.findSchemaValue(schema, "lockstandardversion", value));
    QCOMPARE(value, QStringLiteral("unchanged"));
    // Malformed XML counts as not found.
    QVERIFY(!picky.findSchemaValue("<broken", "LockStandardVersion", value));
}

void TestMonitorModel::edidIdentity()
{
    addDisplay(*m_os.world, {kx("KX271K", "4b11", "VLM0000001")});
    auto m = build();
    LogCapture log;
    // The two product bytes in the order they are stored, low byte first, as hexadecimal digits.
    QCOMPARE(m->manufacturerProduct(), QStringLiteral("4b11"));
    QCOMPARE(m->serialNumber(), QStringLiteral("VLM0000001"));
    QCOMPARE(log.texts(), QStringList({"[MonitorModel] manufacturerProduct of KX271K: 4b11",
                                       "[MonitorModel] Serial number of KX271K: VLM0000001"}));
}

void TestMonitorModel::serialDescriptor_data()
{
    QTest::addColumn<QByteArray>("edid");
    QTest::addColumn<QString>("serial");
    // The serial has the descriptor tag 0xFF. setSerial() uses the second of the four descriptors,
    // index 1 in the rows that call setDescriptor().
    QTest::newRow("second descriptor") << EdidBuilder().setSerial("ABC123").build() << "ABC123";
    QTest::newRow("line feed and blanks")
        << EdidBuilder().setDescriptor(1, 0xFF, "ABC123\n      ").build() << "ABC123";
    // White space at the ends goes, and the run of blank, tab, carriage return, vertical tab and
    // form feed in the middle shrinks to one blank.
    QTest::newRow("inner white space")
        << EdidBuilder().setDescriptor(1, 0xFF, " AB \t\r\v\f C\n").build() << "AB C";
    // The line feed ends the text; what follows it is not part of the serial.
    QTest::newRow("text after the line feed")
        << EdidBuilder().setDescriptor(1, 0xFF, "AB12\n  C3").build() << "AB12";
    // Bytes that are not printable ASCII act as white space: NUL becomes one blank, and the run
    // 01, 7F, E9 another. The length 7 is given because the text contains a NUL, and the literal
    // is split because C would otherwise be read as a further hexadecimal digit of \xE9.
    QTest::newRow("control and high bytes") << EdidBuilder()
                                                   .setDescriptor(1, 0xFF,
                                                                  QByteArray("A\0B\x01\x7F\xE9"
                                                                             "C",
                                                                             7))
                                                   .build()
                                            << "A B C";
    // Without a serial descriptor the 32-bit number of the base block is used, written in decimal.
    QTest::newRow("32-bit serial number")
        << EdidBuilder().setSerialNumber(42424242).build() << "42424242";
    // This value is taken as a filler and not as a number, so the result is empty.
    QTest::newRow("32-bit filler") << EdidBuilder().setSerialNumber(0x01010101).build() << "";
    QTest::newRow("descriptor before the 32-bit serial number")
        << EdidBuilder().setSerialNumber(42424242).setSerial("ABC123").build() << "ABC123";
    // An extension block: its tag, where its descriptors begin, and a serial descriptor there.
    const auto extended = [](quint8 tag, quint8 start) {
        QByteArray block(128, '\0');
        block[0] = char(tag);
        block[1] = 3;
        block[2] = char(start);
        // Five header bytes and 13 bytes of text make up the 18 bytes of a descriptor, so the
        // replacement below keeps the block at 128 bytes.
        const QByteArray serial = QByteArray::fromHex("000000ff00") + "EXT42\n       ";
        // Offset 22, the second descriptor if they begin at 4.
        block.replace(4 + 18, 18, serial);
        // The base block carries a 32-bit number, so a row whose extension is not used shows
        // 42424242 and not an empty serial.
        return EdidBuilder().setSerialNumber(42424242).build() + block;
    };
    QTest::newRow("CTA-861 block") << extended(0x02, 4) << "EXT42";
    // Descriptors begin at 23 here, one byte past the start of the serial at 22. Steps of 18 from
    // there go to 41 and never meet it.
    QTest::newRow("CTA-861 block, serial not among its descriptors")
        << extended(0x02, 4 + 18 + 1) << "42424242";
    // A start of 0 says that the block has no descriptors; taken as an offset it would lead into
    // the block's own header.
    QTest::newRow("CTA-861 block without descriptors") << extended(0x02, 0) << "42424242";
    // The content would do, but the tag is not 0x02, so the block is not searched.
    QTest::newRow("another extension block") << extended(0x70, 4) << "42424242";
    // The search covers the base block up to its last descriptor.
    QTest::newRow("fourth descriptor")
        << EdidBuilder().setDescriptor(3, 0xFF, "LAST1").build() << "LAST1";
    QTest::newRow("first one wins")
        << EdidBuilder().setDescriptor(0, 0xFF, "FIRST").setSerial("SECOND").build() << "FIRST";
    // A descriptor holds 13 bytes of text, so the last three of these 16 letters are lost.
    QTest::newRow("thirteen bytes")
        << EdidBuilder().setSerial("ABCDEFGHIJKLMNOP").build() << "ABCDEFGHIJKLM";
    // A blank descriptor leaves nothing after trimming, and this EDID has no 32-bit number to use
    // in its place.
    QTest::newRow("only blanks") << EdidBuilder().setDescriptor(1, 0xFF, "  \n").build() << "";
    QTest::newRow("no serial descriptor") << EdidBuilder().setName("KX271K").build() << "";
}

void TestMonitorModel::serialDescriptor()
{
    QFETCH(QByteArray, edid);
    QFETCH(QString, serial);
    SimMonitor m = kx("KX271K");
    // Replaces the EDID that kx() supplied, while the name and its schema stay.
    m.edid = edid;
    addDisplay(*m_os.world, {m});
    auto model = build();
    LogCapture log;
    QCOMPARE(model->serialNumber(), serial);
    // An empty result is reported once; a serial that was found leaves no failure line.
    QCOMPARE(log.count("[MonitorModel] Fail to get serial number of KX271K."),
             serial.isEmpty() ? 1 : 0);
}

void TestMonitorModel::realEdids_data()
{
    QTest::addColumn<QByteArray>("edid");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("serial");
    // What earlier versions read as the serial.
    QTest::addColumn<QString>("former");

    // The models are fictional: no real EDID has one.
    QTest::newRow("KX271K")
        << EdidBuilder().setName("KX271K").setProductCode("4b11").setSerial("VLM0000042").build()
        << "VLM"
        << "4b11"
        << "VLM0000042"
        << "VLM0000042";
    const QByteArray aoc = TestFiles::realEdid("AOC_AOC2251_114375F08812");
    // The product code 2251 is stored low byte first, as 51 22, and so reads "5122".
    QTest::newRow("another maker, a product code of the table") << aoc << "AOC"
                                                                << "5122"
                                                                << "1322131231233"
                                                                << "1322131231233";
    // The former reading knew only descriptors and found nothing here.
    QTest::newRow("only the 32-bit serial number")
        << TestFiles::realEdid("ACD_ACD2750_D38E5F5D4B8C") << "ACD"
        << "5027"
        << "808472915"
        << "";
    // The serial has 12 characters followed by a NUL. The former reading kept that byte, so the
    // expected string is built with an explicit length of 13.
    QTest::newRow("NUL byte, 32-bit filler")
        << TestFiles::realEdid("AOpen_AOP06A5_719E48D54735") << "AOP"
        << "a506"
        << "04200CC73LAJ" << QString::fromLatin1("04200CC73LAJ\0", 13);
    // The former reading did not look into extension blocks.
    QTest::newRow("serial only in the CTA-861 block")
        << TestFiles::realEdid("AOpen_AOP06A5_719E48D54735-cta-serial") << "AOP"
        << "a506"
        << "04200CC73LAJ"
        << "";
    // At the end of the text the control byte turns into a blank and is trimmed; the former
    // reading passed it on.
    QTest::newRow("control byte") << TestFiles::realEdid("AOC_AOC2251_114375F08812-control-byte")
                                  << "AOC"
                                  << "5122"
                                  << "7373185V6M9M"
                                  << "7373185V6M9M\x01";
    // The former reading continued past the line feed and joined the "4" to the serial.
    QTest::newRow("text after the line feed")
        << TestFiles::realEdid("AOC_AOC2251_114375F08812-after-line-feed") << "AOC"
        << "5122"
        << "5RMTS63"
        << "5RMTS63 4";
    // One byte short of the 128 of a base block. The present readers refuse it as a whole, while
    // the former one still found its descriptor.
    QTest::newRow("truncated") << aoc.left(127) << ""
                               << ""
                               << ""
                               << "1322131231233";
    QByteArray noHeader = aoc;
    // Changes the last of the eight header bytes, which has to be 00. noHeader is a copy, so aoc
    // stays intact for the other rows.
    noHeader[7] = 0x01;
    QTest::newRow("no EDID header") << noHeader << ""
                                    << ""
                                    << ""
                                    << "1322131231233";
}

// Real monitors' EDIDs, read as the program reads them: from the display enumeration key.
void TestMonitorModel::realEdids()
{
    QFETCH(QByteArray, edid);
    QFETCH(QString, manufacturer);
    QFETCH(QString, product);
    QFETCH(QString, serial);
    QFETCH(QString, former);
    // Catches a sample that did not load; 127 is the size of the truncated row, the shortest of
    // them.
    QVERIFY(edid.size() >= 127);
    SimMonitor m = kx("Generic");
    m.edid = edid;
    addDisplay(*m_os.world, {m});
    auto model = build();
    // The model keeps the bytes as they are, even if the readers then refuse them.
    QCOMPARE(model->edid, edid);
    QCOMPARE(model->manufacturerId(), manufacturer);
    QCOMPARE(model->manufacturerProduct(), product);
    // Whatever the EDID holds, the serial the model gives is printable: checked on what it
    // gives, before its value, so a control byte that gets through is named as such.
    const QString read = model->serialNumber();
    for (QChar c : read)
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() <= 0x7E,
                 qPrintable("unprintable serial: " + read.toUtf8().toHex(' ')));
    QCOMPARE(read, serial);
    QCOMPARE(model->formerSerialNumber(), former);
}

void TestMonitorModel::missingEdid()
{
    SimMonitor m = kx("KX271K");
    m.edidInRegistry = false;
    addDisplay(*m_os.world, {m});
    LogCapture log;
    auto model = build();
    // The constructor tries once and reports the failure, but the model stays usable.
    QCOMPARE(log.count("[MonitorModel] Fail to get EDID of KX271K."), 1);
    QVERIFY(model->edid.isEmpty());
    log.clear();
    QCOMPARE(model->manufacturerProduct(), QString());
    // manufacturerProduct() tries again to load a missing EDID, which accounts for the first line;
    // the second is its own failure. serialNumber() makes no such attempt and returns empty in
    // silence.
    QCOMPARE(log.texts(),
             QStringList({"[MonitorModel] Fail to get EDID of KX271K.",
                          "[MonitorModel] Fail to get manufacturerProduct of KX271K."}));
    log.clear();
    QCOMPARE(model->serialNumber(), QString());
    QVERIFY(log.texts().isEmpty()); // without EDID, no log

    // Once the registry has it, the product code loads it.
    bus().updateMonitor(0, [](SimMonitor &m) { m.edidInRegistry = true; });
    // The model keeps what it has loaded here, so the EDID is in place afterwards without a new
    // model.
    QCOMPARE(model->manufacturerProduct(), QStringLiteral("4b11"));
    QCOMPARE(model->edid, bus().monitor(0).edid);
}

void TestMonitorModel::shortEdid()
{
    SimMonitor m = kx("KX271K");
    // Six bytes, not even a full header. As the EDID is not empty, no reload is tried, and unlike
    // with a missing one serialNumber() does log its failure.
    m.edid = QByteArray::fromHex("00ffffffffff");
    addDisplay(*m_os.world, {m});
    auto model = build();
    LogCapture log;
    QCOMPARE(model->manufacturerProduct(), QString());
    QCOMPARE(model->serialNumber(), QString());
    QCOMPARE(log.texts(), QStringList({"[MonitorModel] Fail to get manufacturerProduct of KX271K.",
                                       "[MonitorModel] Fail to get serial number of KX271K."}));
}

void TestMonitorModel::displayState()
{
    // A duplicated desktop at 0, 0. Its first path answers for the display: B's.
    SimMonitor a = kx("KX271K"), b = kx("KX241K", "4b01");
    // Only B has the flags. The model built below belongs to A, the first record, yet it reports
    // them, because both share one display and B's path comes first.
    b.hdrSupported = b.hdrEnabled = b.wcgSupported = true;
    addDisplay(*m_os.world, {a, b});
    SimDisplay offScreen;
    // Lies away from the desktop of the first display, where no QScreen of the test's application
    // is found.
    offScreen.geometry = QRect(4000, 0, 1920, 1080);
    offScreen.monitors.append(kx("KX321K", "4b31"));
    bus().addDisplay(offScreen);

    LogCapture log;
    auto m = build();
    QCOMPARE(m->screen(), QGuiApplication::primaryScreen());
    QVERIFY(m->isMirrored());
    QVERIFY(m->isHDREnable());
    QVERIFY(m->isHDR());
    QVERIFY(m->isACMEnable());
    // The two properties are separate: isACMEnable says that the display supports it, isACM that
    // it is on. B has wcgSupported set but not wcgEnabled.
    QVERIFY(!m->isACM());
    QVERIFY(log.contains("[MonitorModel] mirror state changed: true"));
    QVERIFY(log.contains("[MonitorModel] HDR status changed: true"));
    // ACM was off to begin with, so reading "off" is no change and logs nothing.
    QVERIFY(!log.contains("[MonitorModel] ACM status changed:"));

    const auto infos = m_manager.monitorInfoList();
    // Index 2, because the duplicated display gives the first two records.
    ProbeModel third(nullptr, infos.at(2));
    QCOMPARE(third.screen(), nullptr);
    // The state is read for each display on its own: nothing of the mirrored pair shows up here.
    QVERIFY(!third.isMirrored());
    QVERIFY(!third.isHDREnable() && !third.isHDR());
}

void TestMonitorModel::hdrAndAcmSwitches()
{
    SimMonitor a = kx("KX271K");
    // Both supported but switched off, so the first request for either is a real change.
    a.hdrSupported = a.wcgSupported = true;
    addDisplay(*m_os.world, {a});
    auto m = build();
    QSignalSpy hdr(m.get(), &MonitorModel::isHDRChanged);
    QSignalSpy acm(m.get(), &MonitorModel::isACMChanged);
    LogCapture log;
    // Goes through the Qt property system, as a view would; setProperty() returns true only for a
    // declared property that accepted the value.
    QVERIFY(m->setProperty("isHDR", true));
    QVERIFY(m->isHDR());
    // Read from the bus as well, since the property alone could change without the display having
    // been switched.
    QVERIFY(bus().monitor(0).hdrEnabled);
    QCOMPARE(hdr.size(), 1);
    QCOMPARE(log.texts(), QStringList({"[MonitorModel] set HDR: true"}));
    // The same value again does nothing.
    m->setIsHDR(true);
    QCOMPARE(hdr.size(), 1);
    QCOMPARE(log.texts().size(), 1);
    m->setIsHDR(false);
    QVERIFY(!m->isHDR());
    QVERIFY(!bus().monitor(0).hdrEnabled);

    m->setIsACM(true);
    QVERIFY(m->isACM());
    QVERIFY(bus().monitor(0).wcgEnabled);
    QCOMPARE(acm.size(), 1);
    QVERIFY(log.contains("[MonitorModel] set ACM: true"));
    // As with HDR, repeating the current value sends no second signal.
    m->setIsACM(true);
    QCOMPARE(acm.size(), 1);
}

void TestMonitorModel::refusedSwitchStaysOff_data()
{
    QTest::addColumn<bool>("hdr");
    QTest::addColumn<QString>("failLine");
    // The two rows run the same steps on one switch each and differ in the log line they expect.
    QTest::newRow("HDR") << true << "[FAIL] set HDR fail";
    QTest::newRow("ACM") << false << "[FAIL] set ACM fail";
}

void TestMonitorModel::refusedSwitchStaysOff()
{
    QFETCH(bool, hdr);
    QFETCH(QString, failLine);
    SimMonitor a = kx("KX271K");
    a.hdrSupported = a.wcgSupported = true;
    // The display claims to support both switches but turns requests down, so the failure comes
    // from the request and not from a check beforehand.
    a.refuseColorSwitches = true;
    addDisplay(*m_os.world, {a});
    auto m = build();
    // Both signals have the same pointer type, so one spy can watch whichever the row is about.
    QSignalSpy changed(m.get(), hdr ? &MonitorModel::isHDRChanged : &MonitorModel::isACMChanged);
    LogCapture log;
    if (hdr)
        m->setIsHDR(true);
    else
        m->setIsACM(true);
    // The display still reports off, and so does the property; the signal lets a view that
    // showed the request read it back.
    QVERIFY(!(hdr ? m->isHDR() : m->isACM()));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(log.count(failLine), 1);

    // Once the display accepts, a second request goes through.
    bus().updateMonitor(0, [](SimMonitor &m) { m.refuseColorSwitches = false; });
    if (hdr)
        m->setIsHDR(true);
    else
        m->setIsACM(true);
    // A refusal is not remembered: because the property stayed off, asking again counts as a
    // change and is sent to the display.
    QVERIFY(hdr ? m->isHDR() : m->isACM());
}

// Makes the application object before the tests run; displayState() needs it to have a primary
// screen.
QTEST_MAIN(TestMonitorModel)
#include "tst_monitormodel.moc"
