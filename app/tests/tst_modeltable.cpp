/*
 * Checks the lookups from a monitor's manufacturer and product code to a model name, from model to
 * group, and between colour modes, their names and picture-mode codes, along with the list of
 * supported models. The tables are static and shared by the tests: initTestCase() fills them once,
 * and a later load adds to or replaces entries without clearing the rest. Test rows therefore use
 * names and product codes of their own, and the built-in entries stay valid for the tests that
 * follow.
 */
#include <logcapture.h>

#include <mccsmodeltable.h>
#include <mccsmonitormanager.h>
#include <vcpnode.h>
#include <xs.h>

#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

class TestModelTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void builtInTable_data();
    void builtInTable();
    void unknownProductsAndModels();
    void tableRows();
    void missingTable();
    void supportedModels();
    void colourModeNames_data();
    void colourModeNames();
    void unknownColourModes();
    void pictureModes_data();
    void pictureModes();
};

void TestModelTable::initTestCase()
{
    // The built-in table has the rows of builtInTable and no others.
    QXmlStreamReader xml(XS::readData(":/schema/ext/model_table.xml"));
    int rows = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        // The condition adds 1 for a Model start tag at any depth and 0 for everything else.
        rows += xml.isStartElement() && xml.name() == QLatin1String("Model");
    }
    QVERIFY(!xml.hasError());
    // Has to equal the number of rows in builtInTable_data(), so a model added to the resource
    // needs a row there too.
    QCOMPARE(rows, 14);

    // Later tests rely on both loads. Run alone, a single test still gets them, since
    // initTestCase() comes before it.
    MCCSMonitorManager::loadModelMappingTable();
    MCCSMonitorManager::loadSupportModelList();
}

void TestModelTable::builtInTable_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("dp");
    QTest::addColumn<QString>("hdmi");

    // Name, group, and the product codes for the two inputs. A model reports a different code on
    // each, and both lead to the same name.
    const char *rows[][4] = {
        {"KX241K", "K", "4b01", "4b02"},  {"KX271K", "K", "4b11", "4b12"},
        {"KX272KE", "K", "4b21", "4b22"}, {"KX321K", "K", "4b31", "4b32"},
        {"KX341KE", "K", "4b41", "4b42"}, {"KX242KE", "K", "4b51", "4b52"},
        {"KX251X+", "X", "5801", "5802"}, {"KX271X+", "X", "5811", "5812"},
        {"KX321X+", "X", "5821", "5822"}, {"KX341X", "X", "5831", "5832"},
        {"KX272X", "X", "5841", "5842"},  {"KX240Q", "Q", "5101", "5102"},
        {"KX270Q", "Q", "5111", "5112"},  {"KX320Q", "Q", "5121", "5122"},
    };
    for (const auto &r : rows)
        QTest::newRow(r[0]) << r[0] << r[1] << r[2] << r[3];
}

void TestModelTable::builtInTable()
{
    QFETCH(QString, model);
    QFETCH(QString, group);
    QFETCH(QString, dp);
    QFETCH(QString, hdmi);

    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("VLM", dp), model);
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("VLM", hdmi), model);
    QCOMPARE(MCCSMonitorManager::getModelGroup(model), group);
    // Other makers' monitors with these product codes are no model of the table.
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("SHP", dp), QString());
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("AOC", hdmi), QString());
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("", dp), QString());
}

void TestModelTable::unknownProductsAndModels()
{
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("VLM", "ffff"), QString());
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("VLM", ""), QString());
    // Product codes come in lower case and manufacturer ids in upper case; the lookup itself
    // is exact.
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("VLM", "4B11"), QString());
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("vlm", "4b11"), QString());
    QCOMPARE(MCCSMonitorManager::getModelGroup(""), QString());
    QCOMPARE(MCCSMonitorManager::getModelGroup("KX999Z"), QString());
    QCOMPARE(MCCSMonitorManager::getModelGroup("kx271k"), QString());
}

void TestModelTable::tableRows()
{
    // Loaded on top of the built-in rows. The order matters: "7a0c", "7a32" and "TestAgain" each
    // occur twice, and the later row is expected to win.
    MCCSMonitorManager::loadModelMappingTable(R"(<?xml version="1.0"?>
<Table>
    <Note Name="Skipped" DP="7a01"/>
    <Model Name="TestUpper" GROUP="T" DP="7A0B" HDMI="7A0C" Manufacture="VLM"/>
    <Group><Model Name="TestNested" GROUP="T" DP="7a11" HDMI="7a12" Manufacture="VLM"/></Group>
    <Model Name="TestNoGroup" DP="7a21" HDMI="7a22" Manufacture="vlm"/>
    <Model Name="TestAgain" GROUP="T" DP="7a31" HDMI="7a32" Manufacture="VLM"/>
    <Model Name="TestAgain" GROUP="U" DP="7a33" HDMI="7a0c" Manufacture="VLM"/>
    <Model Name="TestOtherMaker" GROUP="T" DP="7a41" HDMI="7a32" Manufacture="SHP"/>
    <Model Name="TestNoMaker" GROUP="T" DP="7a51" HDMI="7a52"/>
</Table>)");
    // The file has "7A0B": product codes are lowered while loading, which is what lets the exact
    // lookup find them.
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("VLM", "7a0b"),
             QStringLiteral("TestUpper"));
    // Only Model elements are read, so the Note's code stays unknown.
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("VLM", "7a01"), QString());
    // A Model inside a Group element counts like one at the top level.
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("VLM", "7a12"),
             QStringLiteral("TestNested"));
    // Without a GROUP attribute the model has no group, though its codes still resolve.
    QCOMPARE(MCCSMonitorManager::getModelGroup("TestNoGroup"), QString());
    // The manufacturer id in any case.
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("VLM", "7a21"),
             QStringLiteral("TestNoGroup"));
    // A key that comes again replaces the earlier value, with its row's manufacturer.
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("VLM", "7a0c"),
             QStringLiteral("TestAgain"));
    // Entries are kept per code, not per model: the second TestAgain row has other codes and
    // leaves those of the first in place.
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("VLM", "7a31"),
             QStringLiteral("TestAgain"));
    // The group is kept per model name, so here the second row's "U" replaces "T".
    QCOMPARE(MCCSMonitorManager::getModelGroup("TestAgain"), QStringLiteral("U"));
    // The product code alone is the key. TestOtherMaker took "7a32" over for SHP, and the earlier
    // VLM entry is gone rather than kept beside it.
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("VLM", "7a32"), QString());
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("SHP", "7a32"),
             QStringLiteral("TestOtherMaker"));
    // A row without manufacturer names no monitor.
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("VLM", "7a51"), QString());
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("", "7a51"), QString());
    // The built-in rows stay.
    QCOMPARE(MCCSMonitorManager::getModelNameFromProduct("VLM", "4b11"), QStringLiteral("KX271K"));
}

// Empty data is reported in the log and leaves the tables loaded earlier as they were.
void TestModelTable::missingTable()
{
    LogCapture log;
    MCCSMonitorManager::loadModelMappingTable(QByteArray());
    QVERIFY(log.contains("[MCCSMonitorManager] load model_table error"));
    QCOMPARE(MCCSMonitorManager::getModelGroup("KX271K"), QStringLiteral("K"));
}

void TestModelTable::supportedModels()
{
    const QStringList expected{"KX241K",  "KX271K",  "KX272KE", "KX321K",
                               "KX251X+", "KX271X+", "KX321X+"};
    MCCSMonitorManager::loadSupportModelList(); // again: still each name once
    // In order, as the support page shows them.
    QStringList sorted = expected;
    // The list above is grouped by series. Sorted, the series mix: KX241K, KX251X+, KX271K,
    // KX271X+ and so on.
    sorted.sort();
    QCOMPARE(MCCSMonitorManager::supportModelList(), sorted);

    QVERIFY(MCCSMonitorManager::isSupportedModel("KX271K"));
    QVERIFY(MCCSMonitorManager::isSupportedModel("KX321X+")); // extension schema only
    QVERIFY(!MCCSMonitorManager::isSupportedModel("kx271k"));
    QVERIFY(!MCCSMonitorManager::isSupportedModel("KX341KE")); // in the table, no schema
    QVERIFY(!MCCSMonitorManager::isSupportedModel(""));
    // Every supported model has a group, so official files apply to it.
    for (const QString &model : expected)
        QVERIFY2(!MCCSMonitorManager::getModelGroup(model).isEmpty(), qPrintable(model));

    // Reads the list by property name, the way QML does, and expects the same content as the
    // static function gives.
    MCCSMonitorManager manager(nullptr);
    QCOMPARE(manager.property("supportModelList").toStringList(), sorted);
}

void TestModelTable::colourModeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<VmAppSetting::ColorMode>("mode");

    QTest::newRow("Standard") << "Standard" << VmAppSetting::ModeStandard;
    QTest::newRow("FPS1") << "FPS1" << VmAppSetting::ModeFPS1;
    QTest::newRow("FPS2") << "FPS2" << VmAppSetting::ModeFPS2;
    QTest::newRow("FPS3") << "FPS3" << VmAppSetting::ModeFPS3;
    QTest::newRow("RTS") << "RTS" << VmAppSetting::ModeRTS;
    QTest::newRow("Gamer1") << "Gamer1" << VmAppSetting::ModeGamer1;
    QTest::newRow("Gamer2") << "Gamer2" << VmAppSetting::ModeGamer2;
    QTest::newRow("Gamer3") << "Gamer3" << VmAppSetting::ModeGamer3;
    QTest::newRow("Movie") << "Movie" << VmAppSetting::ModeMovie;
    QTest::newRow("OFF") << "OFF" << VmAppSetting::ModeOff;
}

void TestModelTable::colourModeNames()
{
    QFETCH(QString, name);
    QFETCH(VmAppSetting::ColorMode, mode);

    // Both directions are checked with each row, so a mode added to the enum needs an entry in
    // both mappings.
    QCOMPARE(MCCSMonitorManager::colorModeMapping(name), mode);
    QCOMPARE(MCCSMonitorManager::colorModeNameMapping(int(mode)), name);
}

void TestModelTable::unknownColourModes()
{
    // Names are matched exactly, including case and spaces: "Off" is not "OFF", and "RTS " is not
    // "RTS".
    for (const char *name : {"gamer2", "", "Off", "Gamer 2", "RTS "})
        QCOMPARE(MCCSMonitorManager::colorModeMapping(name), VmAppSetting::ModeStandard);
    // The two directions treat unknown input differently: a name falls back to ModeStandard, a
    // number gives an empty name. 24 is Gamer1's picture-mode code in the list further down, which
    // is not a ColorMode value.
    for (int value : {-1, 10, 24})
        QCOMPARE(MCCSMonitorManager::colorModeNameMapping(value), QString());
}

// The picture-mode value a colour mode has in a monitor's colour-mode list ("name=code", in
// the list's order), -1 for none.
void TestModelTable::pictureModes_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<VmAppSetting::ColorMode>("mode");
    QTest::addColumn<int>("code");

    // The picture-mode codes of the shipped KX271K colour-mode schema.
    const QStringList kx271k{"Standard=0", "FPS1=21",   "FPS2=22",   "FPS3=27",
                             "Gamer1=24",  "Gamer2=25", "Gamer3=26", "Movie=3"};
    // List entries are decimal: "FPS2=22" is 0x16.
    QTest::newRow("FPS2") << kx271k << VmAppSetting::ModeFPS2 << 0x16;
    QTest::newRow("Standard") << kx271k << VmAppSetting::ModeStandard << 0;
    // A known mode the monitor does not offer gives no code, not that of Standard.
    QTest::newRow("not in the list: RTS") << kx271k << VmAppSetting::ModeRTS << -1;
    QTest::newRow("OFF is never a picture mode") << kx271k << VmAppSetting::ModeOff << -1;
    QTest::newRow("empty list") << QStringList{} << VmAppSetting::ModeStandard << -1;
    // A name the table lacks counts as Standard: the first such entry wins.
    QTest::newRow("unknown name before Standard")
        << QStringList{"Vivid=48", "Standard=0"} << VmAppSetting::ModeStandard << 48;
    QTest::newRow("the first of two entries")
        << QStringList{"Movie=3", "Movie=7"} << VmAppSetting::ModeMovie << 3;
}

void TestModelTable::pictureModes()
{
    QFETCH(QStringList, list);
    QFETCH(VmAppSetting::ColorMode, mode);
    QFETCH(int, code);

    // Parent of the nodes made below, so they are freed with it even when QCOMPARE leaves the
    // function early.
    QObject owner;
    QList<VCPNode *> nodes;
    // "FPS2=22" becomes a node named "FPS2" with the code 22. The nodes keep the order of the
    // list, on which the first-match rows depend.
    for (const QString &entry : std::as_const(list))
        nodes.append(new VCPNode(&owner, entry.section('=', 1).toInt(), 0, "colorMode", "",
                                 entry.section('=', 0, 0)));
    // An absent result is turned into -1 for the table. It cannot be 0, because that is the code
    // of Standard.
    QCOMPARE(MCCSModelTable::pictureMode(nodes, mode).value_or(-1), code);
}

QTEST_MAIN(TestModelTable)
#include "tst_modeltable.moc"
