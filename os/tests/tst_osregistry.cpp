#include <childprocess.h>
#include <environmentoverride.h>
#include <logcapture.h>
#include <native/nativeautostartrunprovider.h>
#include <native/nativeregistry.h>
#include <native/nativesession.h>
#include <native/nativewineprefixes.h>
#include <native/nativewineregistry.h>
#include <os.h>
#include <oscommandline.h>
#include <osdesktopentry.h>
#include <osfixture.h>
#include <osregistry.h>
#include <osregistrynode.h>
#include <osregistryoverlayprovider.h>
#include <osregistrytreeprovider.h>
#include <sim/simfileops.h>
#include <sim/simsession.h>
#include <sim/simworld.h>
#include <testfiles.h>
#include <testpaths.h>
#include <wineprefixhome.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <random>
#include <tuple>

#include <sys/stat.h>
#include <utime.h>

namespace {

const char *const kRun = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

const QString kArcwellKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Velmar\\Arcwell");

// A native registry file in a folder of its own, on a simulated computer whose file steps a
// test can make fail.
struct RegistryFile
{
    OsFixture os = OsFixture::install();
    QTemporaryDir dir;
    QString file = dir.filePath("Velmar/registry.json");

    RegistryFile() { QDir().mkpath(dir.filePath("Velmar")); }
    std::unique_ptr<NativeRegistry> open() const
    {
        return std::make_unique<NativeRegistry>(file, dir.filePath("nodmi"),
                                                dir.filePath("autostart"));
    }
};

// The Exec line of a desktop file as read by an independent reader written from the
// desktop-entry rules: the value's escapes first, then quotes and their escapes.
QStringList pythonExecItems(const QString &desktopFile)
{
    const ChildProcess::Result python =
        ChildProcess::run("python3", {TestPaths::data() + "/desktop_exec.py", desktopFile});
    QStringList items;
    for (const QByteArray &line : python.out.split('\n')) {
        if (line.startsWith('='))
            items.append(QString::fromUtf8(QByteArray::fromHex(line.mid(1))));
    }
    return items;
}

enum WatchOp {
    SetValue,
    RemoveValue,
    SetValueInChild,
    AddChild,
    AddGrandchild,
    RemoveChild,
    RemoveWatched,
    RemoveParent,
    SiblingChange,
    CreateWatched,
};

} // namespace

class TestOsRegistry : public QObject
{
    Q_OBJECT

private slots:
    void registryPathsAndCase();
    void registryNameOrder_data();
    void registryNameOrder();
    void registryRootsAndConsoleUser_data();
    void registryRootsAndConsoleUser();
    void registryMountsAreReadOnlyOverlays();
    void registryJsonRoundTrip();
    void registryJsonNumbersInRange_data();
    void registryJsonNumbersInRange();
    void nativeRegistryPersistsAtomically();
    void nativeRegistryReportsFailedWrite();
    void registryWatches_data();
    void registryWatches();
    void registryWatchFoldsAndRearms();
    void registryFollowsConsoleUser();
    void autostartEntryRoundTrip_data();
    void autostartEntryRoundTrip();
    void autostartValuesAndForeignEntries();
    void autostartEntryLook_data();
    void autostartEntryLook();
    void autostartRefusesNamesAndTypes();
    void autostartFolderFollowsXdgConfigHome();
    void nativeRegistryMapsRunKey();
    // A registry file that cannot be read.
    void damagedFileKeptAside_data();
    void damagedFileKeptAside();
    void unreadableFileNeverWrittenOver_data();
    void unreadableFileNeverWrittenOver();
    void goodFileRead();
    // A Wine prefix's registry below the program's own.
    void wineRegistryFormat_data();
    void wineRegistryFormat();
    void wineRegistryKeysAndSubtree();
    // Every key and value of a file in any order, from memory and from a file read in pieces.
    void wineRegistryWholeTree_data();
    void wineRegistryWholeTree();
    void wineRegistryReadsInAnyOrder_data();
    void wineRegistryReadsInAnyOrder();
    void wineRegistryFileReplaced();
    void nativeRegistryRefreshesWinePrefix();
    void registryLayersBelowMainTree();
    void nativeRegistryReadsWinePrefix();
    void nativeRegistryWithoutWinePrefix();
    void winePrefixFromEnvironment();
    void unreadableWineRegistryFiles_data();
    void unreadableWineRegistryFiles();

    // The user's other Wine prefixes, each a Windows system of its own.
    void lutrisGameFile_data();
    void lutrisGameFile();
    void lutrisFilesAsPyYamlWritesThem_data();
    void lutrisFilesAsPyYamlWritesThem();
    void bottlesDataFile_data();
    void bottlesDataFile();
    void managersFilesWrittenByPyYaml();
    void heroicGameFile_data();
    void heroicGameFile();
    void steamLibraryList_data();
    void steamLibraryList();
    void prefixesOfTheGameManagers();
    void protonPrefixesOfAnOlderLibraryList();
    void nativeRegistryReadsEveryPrefix();
    void prefixOthersMayChangeSaidOnce();
    void prefixFilesOpenedWhenFirstRead();
};

void TestOsRegistry::registryPathsAndCase()
{
    OsRegistry reg;
    QVERIFY(reg.setValue("HKLM\\Software\\Velmar\\App", "Path", QStringLiteral("C:/x")));
    QVERIFY(reg.setValue("HKEY_LOCAL_MACHINE\\software\\velmar\\APP", "Count", 7));
    QCOMPARE(reg.value("hklm\\SOFTWARE\\Velmar\\App", "path").toString(), QStringLiteral("C:/x"));
    QCOMPARE(reg.value("HKLM\\Software\\Velmar\\App", "Count").typeId(), int(QMetaType::UInt));
    QCOMPARE(reg.value("HKLM\\Software\\Velmar\\App", "Count").toUInt(), 7u);
    QCOMPARE(reg.valueNames("HKLM\\Software\\Velmar\\App"), QStringList({"Count", "Path"}));
    QVERIFY(!reg.contains("HKLM\\Software\\Velmar\\App", "Missing"));
    QCOMPARE(reg.value("HKLM\\Software\\Velmar\\App", "Missing", 5).toInt(), 5);

    // Subkeys in ascending name order without regard to case, keeping their own case.
    for (const char *name : {"beta", "Alpha", "gamma", "Delta"})
        QVERIFY(reg.createKey(QStringLiteral("HKLM\\Software\\List\\") + name));
    QCOMPARE(reg.subKeys("HKLM\\Software\\List"), QStringList({"Alpha", "beta", "Delta", "gamma"}));

    QVERIFY(reg.removeValue("HKLM\\Software\\Velmar\\App", "COUNT"));
    QVERIFY(!reg.removeValue("HKLM\\Software\\Velmar\\App", "COUNT"));
    QVERIFY(reg.removeKey("HKLM\\Software\\Velmar"));
    QVERIFY(!reg.keyExists("HKLM\\Software\\Velmar\\App"));
    QVERIFY(reg.keyExists("HKLM\\Software"));
    QVERIFY(!reg.setValue("HKXX\\Software", "a", 1)); // unknown root
    QVERIFY(!reg.removeKey("HKLM"));                  // roots stay

    QVERIFY(reg.setValue("HKLM\\Bin", "Edid", QByteArray::fromHex("00ff")));
    QCOMPARE(reg.value("HKLM\\Bin", "Edid").toByteArray(), QByteArray::fromHex("00ff"));
}

void TestOsRegistry::registryNameOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    // Names that share their start over several units (the comparison takes four at a time
    // while they are the same ASCII), and differ in case, in a letter or in length after it.
    QTest::newRow("same") << "InstallLocation"
                          << "InstallLocation" << 0;
    QTest::newRow("case only") << "InstallLocation"
                               << "INSTALLlocation" << 0;
    QTest::newRow("case after four") << "Game Launcher"
                                     << "Game launcher" << 0;
    QTest::newRow("letter after four") << "Game 150"
                                       << "Game 45" << -1;
    QTest::newRow("letter after eight") << "Uninstall Game B"
                                        << "Uninstall Game a" << 1;
    QTest::newRow("upper case sorts lowered") << "GameZ"
                                              << "Gamea_" << 1;
    QTest::newRow("underscore against a capital") << "Game_"
                                                  << "GameA" << -1;
    QTest::newRow("shorter first") << "Display"
                                   << "DisplayName" << -1;
    QTest::newRow("longer last") << "DisplayNameX"
                                 << "DisplayName" << 1;
    QTest::newRow("empty") << ""
                           << "A" << -1;
    // Beyond ASCII the lower-case forms decide, wherever the first such unit lies.
    QTest::newRow("non-ASCII in the shared start") << "Ärger Spiel"
                                                   << "ärger spiel" << 0;
    QTest::newRow("non-ASCII after the shared start") << "Spiele Ä"
                                                      << "spiele ä" << 0;
    QTest::newRow("non-ASCII shared, ASCII differs") << "Äbc Spiel 2"
                                                     << "äbc spiel 10" << 1;
    QTest::newRow("non-ASCII against ASCII") << "Spiel Z"
                                             << "Spiel é" << -1;
}

void TestOsRegistry::registryNameOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const auto sign = [](int n) { return (n > 0) - (n < 0); };
    QCOMPARE(sign(OsRegistryNode::compareNames(a, b)), order);
    QCOMPARE(sign(OsRegistryNode::compareNames(b, a)), -order);
}

void TestOsRegistry::registryRootsAndConsoleUser_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("canonical");
    const QString sid = QStringLiteral("S-1-5-21-7-7-7-1001");
    QTest::newRow("short HKLM") << "HKLM\\A" << QStringList{"HKEY_LOCAL_MACHINE", "A"};
    QTest::newRow("long HKLM") << "HKEY_LOCAL_MACHINE\\A\\B"
                               << QStringList{"HKEY_LOCAL_MACHINE", "A", "B"};
    QTest::newRow("HKCR") << "HKCR\\x" << QStringList{"HKEY_CLASSES_ROOT", "x"};
    QTest::newRow("HKCC") << "HKCC\\x" << QStringList{"HKEY_CURRENT_CONFIG", "x"};
    QTest::newRow("HKU") << "HKU\\x" << QStringList{"HKEY_USERS", "x"};
    QTest::newRow("HKCU") << "HKCU\\Software" << QStringList{"HKEY_USERS", sid, "Software"};
    QTest::newRow("@HKCU") << "@HKCU\\Software" << QStringList{"HKEY_USERS", sid, "Software"};
    QTest::newRow("HKEY_CURRENT_USER")
        << "HKEY_CURRENT_USER\\Software" << QStringList{"HKEY_USERS", sid, "Software"};
    QTest::newRow("unknown root") << "HKZZ\\x" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestOsRegistry::registryRootsAndConsoleUser()
{
    QFETCH(QString, key);
    QFETCH(QStringList, canonical);
    OsRegistry reg;
    reg.setConsoleUserSid("S-1-5-21-7-7-7-1001");
    QCOMPARE(reg.canonicalPath(key), canonical);

    // The console user's hive is one tree, whichever name reaches it.
    QVERIFY(reg.setValue("@HKCU\\Software\\Velmar", "v", QStringLiteral("1")));
    QCOMPARE(reg.value("HKEY_USERS\\S-1-5-21-7-7-7-1001\\Software\\Velmar", "v").toString(),
             QStringLiteral("1"));
    QVERIFY(reg.keyExists("HKCU"));
}

void TestOsRegistry::registryMountsAreReadOnlyOverlays()
{
    OsRegistry reg;
    auto node = std::make_unique<OsRegistryNode>();
    node->setValue("SystemManufacturer", QStringLiteral("Velmar"));
    node->ensureChild("Sub")->setValue("x", QStringLiteral("y"));
    reg.mount("HKLM\\HARDWARE\\DESCRIPTION\\System\\BIOS",
              std::make_shared<OsRegistryTreeProvider>(std::move(node), true));

    QCOMPARE(
        reg.value("HKLM\\Hardware\\Description\\System\\BIOS", "SystemManufacturer").toString(),
        QStringLiteral("Velmar"));
    QCOMPARE(reg.value("HKLM\\Hardware\\Description\\System\\BIOS\\Sub", "x").toString(),
             QStringLiteral("y"));
    // The path down to the mount exists, and listings show it.
    QVERIFY(reg.keyExists("HKLM\\Hardware\\Description"));
    QCOMPARE(reg.subKeys("HKLM\\hardware\\description\\system"), QStringList({"bios"}));
    QVERIFY(reg.subKeys("HKLM").contains("hardware"));
    // Read-only: writes and removals are refused.
    QVERIFY(!reg.setValue("HKLM\\Hardware\\Description\\System\\BIOS", "SystemManufacturer",
                          QStringLiteral("other")));
    QVERIFY(!reg.removeValue("HKLM\\Hardware\\Description\\System\\BIOS", "SystemManufacturer"));
    QVERIFY(!reg.removeKey("HKLM\\Hardware\\Description\\System\\BIOS\\Sub"));
    reg.unmount("HKLM\\HARDWARE\\DESCRIPTION\\System\\BIOS");
    QVERIFY(!reg.keyExists("HKLM\\Hardware\\Description\\System\\BIOS"));
}

void TestOsRegistry::registryJsonRoundTrip()
{
    const QByteArray json = R"({
        "values": {"Name": "text", "Count": 4294967295, "Big": {"qword": "18446744073709551615"},
                   "Edid": {"binary": "00ffffffffffff00"}, "List": ["a", "b"]},
        "keys": {"Child": {"values": {"": "default"}}}
    })";
    auto node = OsRegistryNode::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(node->value("name")->toString(), QStringLiteral("text"));
    QCOMPARE(node->value("Count")->toUInt(), 4294967295u);
    QCOMPARE(node->value("Big")->toULongLong(), 18446744073709551615ull);
    QCOMPARE(node->value("Edid")->toByteArray(), QByteArray::fromHex("00ffffffffffff00"));
    QCOMPARE(node->value("List")->toStringList(), QStringList({"a", "b"}));
    QCOMPARE(node->child("child")->value("")->toString(), QStringLiteral("default"));

    auto again = OsRegistryNode::fromJson(node->toJson());
    QCOMPARE(again->toJson(), node->toJson());
}

void TestOsRegistry::registryJsonNumbersInRange_data()
{
    QTest::addColumn<QByteArray>("json");
    // The tree as written back; a refused value is not in it.
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("refused");
    const QByteArray none = R"({"keys":{"k":{"values":{"ok":1}}}})";
    const auto row = [&](const char *name, const char *value, const char *kept) {
        const QByteArray json =
            QByteArray(R"({"keys":{"k":{"values":{"ok":1,"v":)") + value + "}}}}";
        const bool refused = !kept;
        QTest::newRow(name) << json
                            << (refused ? none
                                        : QByteArray(R"({"keys":{"k":{"values":{"ok":1,"v":)") +
                                              kept + "}}}}")
                            << refused;
    };
    row("dword beyond 64 bits", "26666666666666666666", nullptr);
    row("dword 2^32", "4294967296", nullptr);
    row("dword -1", "-1", nullptr);
    row("dword fraction", "0.5", nullptr);
    row("dword 3e10", "3e10", nullptr);
    row("dword largest", "4294967295", "4294967295");
    row("dword whole double", "2.0", "2");
    row("qword -1", R"({"qword":-1})", nullptr);
    row("qword text -1", R"({"qword":"-1"})", nullptr);
    row("qword text not a number", R"({"qword":"x"})", nullptr);
    row("qword fraction", R"({"qword":1.5})", nullptr);
    row("qword 2^64", R"({"qword":18446744073709551616})", nullptr);
    row("qword 2^63", R"({"qword":9223372036854775808})", R"({"qword":"9223372036854775808"})");
    row("qword number", R"({"qword":4294967296})", R"({"qword":"4294967296"})");
    row("qword text largest", R"({"qword":"18446744073709551615"})",
        R"({"qword":"18446744073709551615"})");
    QTest::newRow("nested, empty names")
        << QByteArray(R"({"keys":{"":{"values":{"":26666666666666666666}}}})")
        << QByteArray(R"({"keys":{"":{}}})") << true;
}

void TestOsRegistry::registryJsonNumbersInRange()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    QFETCH(bool, refused);
    LogCapture log;
    const auto node = OsRegistryNode::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(QJsonDocument(node->toJson()).toJson(QJsonDocument::Compact), expected);
    QCOMPARE(log.count("out of range, skipped"), refused ? 1 : 0);
}

void TestOsRegistry::nativeRegistryPersistsAtomically()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Velmar/registry.json");
    {
        NativeRegistry reg(file, TestPaths::data() + "/dmi");
        QVERIFY(reg.setValue("HKCU\\Software\\Velmar\\Arcwell", "lang", QStringLiteral("de")));
        QVERIFY(QFile::exists(file));
        // The firmware overlay comes from the DMI folder and is never written to the file.
        QCOMPARE(reg.value("HKLM\\Hardware\\Description\\System\\BIOS", "SystemSKU").toString(),
                 QStringLiteral("SKU-42"));
        QCOMPARE(
            reg.value("HKLM\\Hardware\\Description\\System\\BIOS", "SystemProductName").toString(),
            QStringLiteral("Bench Unit 7"));
    }
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray text = in.readAll();
    QVERIFY(text.contains("\"lang\""));
    QVERIFY(!text.contains("SKU-42"));

    NativeRegistry reopened(file, TestPaths::data() + "/dmi");
    QCOMPARE(reopened.value("HKCU\\Software\\Velmar\\Arcwell", "lang").toString(),
             QStringLiteral("de"));
    QVERIFY(QFileInfo::exists(NativeRegistry::defaultFileName()) ||
            NativeRegistry::defaultFileName().endsWith("/Velmar/registry.json"));
}

void TestOsRegistry::nativeRegistryReportsFailedWrite()
{
    QTemporaryDir dir;
    // A file where the folder should be: the registry file cannot be written.
    QFile blocker(dir.filePath("blocked"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    NativeRegistry reg(dir.filePath("blocked/registry.json"), dir.filePath("nodmi"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[FAIL\\] can't write registry file:"));
    QVERIFY(!reg.setValue("HKCU\\Software\\x", "v", 1));
    // No DMI folder: the firmware key exists but holds nothing.
    QVERIFY(reg.valueNames("HKLM\\Hardware\\Description\\System\\BIOS").isEmpty());
}

void TestOsRegistry::registryWatches_data()
{
    QTest::addColumn<QString>("watched");
    QTest::addColumn<bool>("subtree");
    QTest::addColumn<int>("op");
    QTest::addColumn<bool>("reported");
    const QString key = QStringLiteral("HKLM\\Software\\Watched");
    QTest::newRow("value set") << key << false << int(SetValue) << true;
    QTest::newRow("value removed") << key << false << int(RemoveValue) << true;
    QTest::newRow("value in a subkey") << key << false << int(SetValueInChild) << false;
    QTest::newRow("value in a subkey, subtree") << key << true << int(SetValueInChild) << true;
    QTest::newRow("direct subkey added") << key << false << int(AddChild) << true;
    QTest::newRow("deeper subkey added") << key << false << int(AddGrandchild) << false;
    QTest::newRow("deeper subkey added, subtree") << key << true << int(AddGrandchild) << true;
    QTest::newRow("direct subkey removed") << key << false << int(RemoveChild) << true;
    QTest::newRow("key itself removed") << key << false << int(RemoveWatched) << true;
    QTest::newRow("parent removed") << key << false << int(RemoveParent) << true;
    QTest::newRow("sibling changed") << key << true << int(SiblingChange) << false;
    QTest::newRow("other name of the same key")
        << QStringLiteral("hkey_local_machine\\SOFTWARE\\watched") << false << int(SetValue)
        << true;
    QTest::newRow("key not there yet, created")
        << QStringLiteral("HKLM\\Software\\Later") << false << int(CreateWatched) << true;
    QTest::newRow("console user's hive by any name")
        << QStringLiteral("HKEY_USERS\\S-1-5-21-1000-1000-1000-1001\\Software\\Watched") << false
        << int(SetValue) << true;
}

void TestOsRegistry::registryWatches()
{
    QFETCH(QString, watched);
    QFETCH(bool, subtree);
    QFETCH(int, op);
    QFETCH(bool, reported);

    OsRegistry reg;
    const bool hkcu = watched.startsWith(u"HKEY_USERS");
    const QString key = hkcu ? QStringLiteral("@HKCU\\Software\\Watched")
                             : QStringLiteral("HKLM\\Software\\Watched");
    const QString parent = QStringLiteral("HKLM\\Software");
    QVERIFY(reg.setValue(key, "v", 1));
    QVERIFY(reg.setValue(key + "\\Child", "c", 1));
    QVERIFY(reg.createKey(parent + "\\Sibling"));

    QObject context;
    int calls = 0;
    const quint64 id = reg.watch(watched, subtree, &context, [&] { ++calls; });
    QVERIFY(id != 0);
    switch (WatchOp(op)) {
    case SetValue:
        QVERIFY(reg.setValue(key, "v", 2));
        break;
    case RemoveValue:
        QVERIFY(reg.removeValue(key, "v"));
        break;
    case SetValueInChild:
        QVERIFY(reg.setValue(key + "\\Child", "c", 2));
        break;
    case AddChild:
        QVERIFY(reg.createKey(key + "\\New"));
        break;
    case AddGrandchild:
        QVERIFY(reg.createKey(key + "\\Child\\Deeper"));
        break;
    case RemoveChild:
        QVERIFY(reg.removeKey(key + "\\Child"));
        break;
    case RemoveWatched:
        QVERIFY(reg.removeKey(key));
        break;
    case RemoveParent:
        QVERIFY(reg.removeKey(parent));
        break;
    case SiblingChange:
        QVERIFY(reg.setValue(parent + "\\Sibling", "s", 1));
        break;
    case CreateWatched:
        QVERIFY(reg.setValue(watched + "\\Deep", "x", 1));
        break;
    }
    QCOMPARE(calls, 0); // queued, never in place
    QCoreApplication::processEvents();
    QCOMPARE(calls, reported ? 1 : 0);

    // Creating a key that is there already is no change.
    calls = 0;
    QVERIFY(reg.createKey(parent));
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
    reg.unwatch(id);
}

void TestOsRegistry::registryWatchFoldsAndRearms()
{
    OsRegistry reg;
    const QString key = QStringLiteral("HKLM\\Software\\W");
    QVERIFY(reg.createKey(key));
    auto context = std::make_unique<QObject>();
    int calls = 0;
    bool writeBack = true;
    const quint64 id = reg.watch(key, false, context.get(), [&] {
        ++calls;
        // A change made by the receiver is reported again.
        if (writeBack) {
            writeBack = false;
            reg.setValue(key, "fromCallback", 1);
        }
    });
    for (int i = 0; i < 5; ++i)
        QVERIFY(reg.setValue(key, "n", i));
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 2);

    // What is pending when the watch ends is not delivered.
    QVERIFY(reg.setValue(key, "n", 9));
    reg.unwatch(id);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 2);

    // Nor after the context ended.
    reg.watch(key, false, context.get(), [&] { ++calls; });
    QVERIFY(reg.setValue(key, "n", 10));
    context.reset();
    QCoreApplication::processEvents();
    QCOMPARE(calls, 2);

    QObject other;
    QCOMPARE(reg.watch("HKZZ\\x", false, &other, [] {}), quint64(0));
    QCOMPARE(reg.watch(key, false, nullptr, [] {}), quint64(0));
}

void TestOsRegistry::registryFollowsConsoleUser()
{
    OsRegistry reg;
    auto node = std::make_unique<OsRegistryNode>();
    node->setValue("m", QStringLiteral("mounted"));
    reg.mount("HKCU\\Software\\Mounted", std::make_shared<OsRegistryTreeProvider>(std::move(node)));
    QObject context;
    int calls = 0;
    reg.watch("@HKCU\\Software\\Velmar", false, &context, [&] { ++calls; });

    reg.setConsoleUserSid("S-1-5-21-2-2-2-1005");
    QCOMPARE(reg.value("HKEY_USERS\\S-1-5-21-2-2-2-1005\\Software\\Mounted", "m").toString(),
             QStringLiteral("mounted"));
    QVERIFY(reg.setValue("HKEY_USERS\\S-1-5-21-2-2-2-1005\\Software\\Velmar", "a", 1));
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);

    // The session installs its console user's sid in the registry of its world.
    auto world = std::make_shared<SimWorld>();
    world->session().setConsoleUser("anna", "S-1-5-21-3-3-3-1010");
    QCOMPARE(world->registry().consoleUserSid(), QStringLiteral("S-1-5-21-3-3-3-1010"));
    Os::installWorld(world);
    auto native = std::make_shared<NativeSession>();
    Os::setSession(native);
    QCOMPARE(Os::registry().consoleUserSid(), native->consoleUserSid());
    Os::installWorld(std::make_shared<SimWorld>());
}

void TestOsRegistry::autostartEntryRoundTrip_data()
{
    QTest::addColumn<QStringList>("items");
    // As the file holds it: the value's own escaping doubles the quoting's backslashes.
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << QStringList{"/opt/Arcwell/Prismlane", "--autostart"}
                           << "/opt/Arcwell/Prismlane --autostart";
    QTest::newRow("blank in path") << QStringList{"/opt/My Apps/Prismlane", "--autostart"}
                                   << R"("/opt/My Apps/Prismlane" --autostart)";
    QTest::newRow("reserved characters")
        << QStringList{"/opt/p", "a$b", "q\"uote", "back\\slash", "100%", "semi;colon"}
        << R"(/opt/p "a\\$b" "q\\"uote" "back\\\\slash" 100%% "semi;colon")";
    QTest::newRow("empty argument") << QStringList{"/opt/p", ""} << R"(/opt/p "")";
}

void TestOsRegistry::autostartEntryRoundTrip()
{
    QFETCH(QStringList, items);
    QFETCH(QString, exec);
    QTemporaryDir dir;
    NativeAutostartRunProvider provider(dir.filePath("autostart"));
    const QString commandLine = OsCommandLine::join(items);
    QVERIFY(provider.setValue({}, "Arcwell", commandLine));
    const QString file = dir.filePath("autostart/Arcwell.desktop");
    const QString text = QString::fromUtf8(TestFiles::read(file));
    QVERIFY2(text.contains("\nExec=" + exec + "\n"), qPrintable(text));
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    QVERIFY(text.contains("\nType=Application\n"));
    QCOMPARE(pythonExecItems(file), items);
    QCOMPARE(provider.value({}, "Arcwell"), std::optional<QVariant>(commandLine));
    QCOMPARE(OsDesktopEntry::execItems(OsDesktopEntry::unescapeValue(
                 OsDesktopEntry::escapeValue(OsDesktopEntry::execLine(items)))),
             items);
}

void TestOsRegistry::autostartValuesAndForeignEntries()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("autostart");
    NativeAutostartRunProvider provider(folder);
    QVERIFY(provider.keyExists({}));
    QVERIFY(!provider.keyExists({"Sub"}));
    QVERIFY(provider.valueNames({}).isEmpty());

    QVERIFY(TestFiles::write(folder + "/zeta.desktop",
                             "[Desktop Entry]\nType=Application\nName=Zeta\n"
                             "Exec=zeta --open %U\n"));
    QVERIFY(TestFiles::write(folder + "/Hidden.desktop",
                             "[Desktop Entry]\nExec=hidden\nHidden=true\n"));
    QVERIFY(TestFiles::write(folder + "/NoExec.desktop", "[Desktop Entry]\nName=x\n"));
    QVERIFY(TestFiles::write(folder + "/Link.desktop", "[Desktop Entry]\nType=Link\nExec=link\n"));
    QVERIFY(TestFiles::write(
        folder + "/Quoted.desktop",
        "# comment\n[Desktop Entry]\nExec='/opt/a b/c' \"x y\"\n[Other]\nExec=other\n"));
    QVERIFY(TestFiles::write(folder + "/readme.txt", "Exec=no"));
    QVERIFY(provider.setValue({}, "alpha", QStringLiteral("\"/opt/alpha\"")));

    QCOMPARE(provider.valueNames({}), (QStringList{"alpha", "Quoted", "zeta"}));
    // Field codes are not arguments.
    QCOMPARE(provider.value({}, "zeta")->toString(), QStringLiteral("\"zeta\" --open"));
    QCOMPARE(provider.value({}, "Quoted")->toString(), QStringLiteral("\"/opt/a b/c\" \"x y\""));
    QVERIFY(!provider.value({}, "Hidden"));
    QVERIFY(!provider.value({}, "missing"));
    // Names compare without regard to case, as registry value names do.
    QCOMPARE(provider.value({}, "ZETA")->toString(), QStringLiteral("\"zeta\" --open"));
    QVERIFY(provider.setValue({}, "Alpha", QStringLiteral("\"/opt/alpha2\"")));
    QVERIFY(!QFile::exists(folder + "/Alpha.desktop"));
    QCOMPARE(provider.value({}, "alpha")->toString(), QStringLiteral("\"/opt/alpha2\""));

    QVERIFY(provider.removeValue({}, "ALPHA"));
    QVERIFY(!QFile::exists(folder + "/alpha.desktop"));
    QVERIFY(!provider.removeValue({}, "alpha"));
    QVERIFY(!provider.createKey({"Sub"}));
    QVERIFY(!provider.removeKey({}));
}

void TestOsRegistry::autostartEntryLook_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("file"); // the entry written, in the autostart folder
    QTest::addColumn<QString>("name"); // its Name
    QTest::addColumn<QString>("icon"); // its Icon line's value, none where empty
    QTest::newRow("the program's") << "Arcwell"
                                   << "Arcwell.desktop"
                                   << "Prismlane"
                                   << "prismlane";
    QTest::newRow("the program's in other letter case") << "ARCWELL"
                                                        << "ARCWELL.desktop"
                                                        << "Prismlane"
                                                        << "prismlane";
    QTest::newRow("another value") << "Other Tool"
                                   << "Other Tool.desktop"
                                   << "Other Tool"
                                   << "";
}

// The native registry as the program has it: the log-on entry keeps the Run value's file name
// and shows the product's name and icon; other values show as they are named. Each entry is
// valid for desktop-file-validate, which a session's start-up list relies on.
void TestOsRegistry::autostartEntryLook()
{
    QFETCH(QString, value);
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(QString, icon);
    RegistryFile registry;
    std::unique_ptr<NativeRegistry> native = registry.open();
    Os::describeAutostartEntry(*native);
    QVERIFY(
        native->setValue(kRun, value, QStringLiteral("\"/opt/prismlane/Prismlane\" --autostart")));
    const QString path = registry.dir.filePath("autostart/" + file);
    const std::optional<OsDesktopEntry> entry = OsDesktopEntry::read(path);
    QVERIFY(entry);
    QCOMPARE(entry->name, name);
    QCOMPARE(entry->icon, icon);
    QCOMPARE(native->value(kRun, value).toString(),
             QStringLiteral("\"/opt/prismlane/Prismlane\" --autostart"));
    const ChildProcess::Result validated = ChildProcess::run("desktop-file-validate", {path});
    QVERIFY2(validated.ok(), validated.out + validated.err);
    QVERIFY2(validated.out.isEmpty(), validated.out);
}

void TestOsRegistry::autostartRefusesNamesAndTypes()
{
    QTemporaryDir dir;
    NativeAutostartRunProvider provider(dir.filePath("autostart"));
    for (const char *name : {"../escape", "a/b", ".hidden", "", "tab\tname"}) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[FAIL\\] not an autostart"));
        QVERIFY2(!provider.setValue({}, QString::fromUtf8(name), QStringLiteral("\"/opt/p\"")),
                 name);
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[FAIL\\] not an autostart"));
    QVERIFY(!provider.setValue({}, "number", 1u));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[FAIL\\] not an autostart"));
    QVERIFY(!provider.setValue({"Sub"}, "x", QStringLiteral("\"/opt/p\"")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[FAIL\\] autostart entry without"));
    QVERIFY(!provider.setValue({}, "blank", QStringLiteral("   ")));
    QVERIFY(!QFile::exists(dir.filePath("escape.desktop")));
    QVERIFY(QDir(dir.filePath("autostart")).entryList(QDir::Files).isEmpty());

    // A folder that cannot be made: the write fails.
    QVERIFY(TestFiles::write(dir.filePath("blocker"), "file"));
    NativeAutostartRunProvider blocked(dir.filePath("blocker/autostart"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[FAIL\\] can't write autostart entry:"));
    QVERIFY(!blocked.setValue({}, "Arcwell", QStringLiteral("\"/opt/p\"")));
}

void TestOsRegistry::autostartFolderFollowsXdgConfigHome()
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/private-config");
    QCOMPARE(NativeAutostartRunProvider::defaultFolder(),
             QStringLiteral("/tmp/private-config/autostart"));
    qputenv("XDG_CONFIG_HOME", "relative/config");
    QCOMPARE(NativeAutostartRunProvider::defaultFolder(), QDir::homePath() + "/.config/autostart");
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(NativeAutostartRunProvider::defaultFolder(), QDir::homePath() + "/.config/autostart");
    qputenv("XDG_CONFIG_HOME", saved);
    QCOMPARE(NativeAutostartRunProvider().folder(), QString::fromLocal8Bit(saved) + "/autostart");
}

void TestOsRegistry::nativeRegistryMapsRunKey()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("autostart");
    NativeRegistry reg(dir.filePath("registry.json"), dir.filePath("nodmi"), folder);
    const QString line = QStringLiteral("\"/opt/Arcwell/Prismlane\" --autostart");
    QVERIFY(reg.setValue(kRun, "Arcwell", line));
    QVERIFY(QFile::exists(folder + "/Arcwell.desktop"));
    // Through every spelling of the current user's hive.
    QCOMPARE(
        reg.value("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Arcwell")
            .toString(),
        line);
    QCOMPARE(
        reg.value("@HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "arcwell").toString(),
        line);
    QVERIFY(reg.valueNames(kRun).contains("Arcwell"));
    // The entry is the one place it is kept: not in the registry file.
    QVERIFY(!TestFiles::read(dir.filePath("registry.json")).contains("Prismlane"));
    QVERIFY(reg.removeValue(kRun, "Arcwell"));
    QVERIFY(!QFile::exists(folder + "/Arcwell.desktop"));
    QVERIFY(!reg.contains(kRun, "Arcwell"));
}

void TestOsRegistry::damagedFileKeptAside_data()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::addColumn<bool>("olderAside"); // an older damaged file is there already
    QTest::newRow("cut short") << QByteArray(R"({"keys":{"HKEY_CURRENT_USER":)") << false;
    QTest::newRow("cut short, older one aside")
        << QByteArray(R"({"keys":{"HKEY_CURRENT_USER":)") << true;
    QTest::newRow("not an object") << QByteArray("[1, 2]") << false;
    QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe", 4) << false;
    QTest::newRow("too large") << QByteArray(NativeRegistry::kMaxFileSize + 1, ' ') << false;
}

// The damaged file goes aside as "registry.json.bad" (the newest such) before the first
// write, which then starts a new file.
void TestOsRegistry::damagedFileKeptAside()
{
    RegistryFile f;
    QFETCH(QByteArray, damaged);
    QFETCH(bool, olderAside);
    QVERIFY(TestFiles::write(f.file, damaged));
    if (olderAside)
        QVERIFY(TestFiles::write(f.file + ".bad", "older"));
    LogCapture log;
    auto registry = f.open();
    QVERIFY(log.contains("[FAIL] damaged registry file kept aside: \"" + f.file + ".bad\""));
    QCOMPARE(TestFiles::read(f.file + ".bad"), damaged);
    QVERIFY(registry->setValue(kArcwellKey, "analytics", "id-1"));
    QCOMPARE(TestFiles::read(f.file + ".bad"), damaged);
    QCOMPARE(f.open()->value(kArcwellKey, "analytics").toString(), "id-1");
}

void TestOsRegistry::unreadableFileNeverWrittenOver_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("permission denied") << "denied";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("damaged, cannot be moved aside") << "stuck";
}

// A file that cannot be read now may hold the user's values: it stays as it is, writes fail
// and the program goes on with what it has in memory.
void TestOsRegistry::unreadableFileNeverWrittenOver()
{
    RegistryFile f;
    QFETCH(QString, kind);
    const QByteArray kept =
        kind == "stuck" ? QByteArray("{damaged") : QByteArray(R"({"keys":{},"values":{}})");
    if (kind == "fifo")
        QVERIFY(mkfifo(QFile::encodeName(f.file).constData(), 0600) == 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(f.file));
    else
        QVERIFY(TestFiles::write(f.file, kept));
    // Tests run as root: the seam denies the permission or the rename.
    if (kind == "denied")
        f.os.world->fileOps().fail(SimFileOps::Open, "*/registry.json");
    if (kind == "stuck")
        f.os.world->fileOps().fail(SimFileOps::Rename, "*/registry.json");

    LogCapture log;
    auto registry = f.open();
    QVERIFY(log.contains("changes are not saved"));
    QVERIFY(!registry->setValue(kArcwellKey, "analytics", "id-1"));
    QVERIFY(!QFileInfo::exists(f.file + ".bad"));
    const QFileInfo info(f.file);
    if (kind == "fifo")
        QVERIFY(info.exists() && !info.isFile() && !info.isDir());
    else if (kind == "folder")
        QVERIFY(info.isDir() && QDir(f.file).isEmpty());
    else
        QCOMPARE(TestFiles::read(f.file), kept);
    QCOMPARE(QDir(f.dir.filePath("Velmar")).entryList(QDir::Files).size(),
             kind == "fifo" || kind == "folder" ? 0 : 1);
}

void TestOsRegistry::goodFileRead()
{
    RegistryFile f;
    QVERIFY(f.open()->setValue(kArcwellKey, "analytics", "id-2"));
    LogCapture log;
    auto registry = f.open();
    QCOMPARE(registry->value(kArcwellKey, "analytics").toString(), "id-2");
    QVERIFY(!log.contains("[FAIL]"));
    QVERIFY(!QFileInfo::exists(f.file + ".bad"));
}

namespace {

// What Wine writes before the first section: four lines.
const QByteArray kWinePrelude = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
                                "#arch=win64\n";

const QByteArray kSystemReg = kWinePrelude + R"reg(
[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Wine Tool] 1700000000
#time=1d9a0b0c0d0e0f0
"DisplayName"="Wine Tool Example"
"Publisher"="Example Tools"

[Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Starfall Example] 1700000000
#time=1d9a0b0c0d0e0f1
"DisplayIcon"="C:\\Program Files (x86)\\Starfall\\Starfall.exe"
"DisplayName"="Starfall Example"
"EstimatedSize"=dword:00100000
"Publisher"="Arcwell Games"

[Software\\Vendor] 1700000000
"Shared"="from the prefix"

[System\\CurrentControlSet\\Control] 1700000000
"Hidden"="not below Software"
)reg";

const QByteArray kUserReg = "WINE REGISTRY Version 2\n"
                            ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
                            "#arch=win64\n"
                            R"reg(
[Environment] 1700000000
"PATH"="not below Software"

[Software\\Microsoft\\Windows\\CurrentVersion\\Run] 1700000000
"FromUserReg"="C:\\windows\\x.exe"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Riot Example] 1700000000
"Publisher"="Riot Games"
)reg";

const QString kUninstall32Key = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall");

const QString kStarfall = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    "Starfall Example");

// A Wine prefix with the two registry files.
struct WinePrefix
{
    QTemporaryDir dir;
    QString path = dir.filePath("prefix");
    bool made = false; // both files written

    WinePrefix(const QByteArray &system = kSystemReg, const QByteArray &user = kUserReg)
        : made(TestFiles::write(path + "/system.reg", system) &&
               TestFiles::write(path + "/user.reg", user))
    {}
};

} // namespace

void TestOsRegistry::wineRegistryFormat_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("key"); // below Software
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected"); // invalid: no such value
    QTest::addColumn<QString>("absent");    // a value of the key that must not be read
    QTest::addColumn<int>("damagedLine");   // -1: no Wine registry at all
    // body: the lines after the prelude, so its line n is line 4 + n of the file.
    const auto row = [](const char *tag, const QByteArray &body, const char *key, const char *name,
                        const QVariant &expected, int damagedBodyLine = 0,
                        const char *absent = "") {
        QTest::newRow(tag) << kWinePrelude + body << key << name << expected << absent
                           << (damagedBodyLine ? 4 + damagedBodyLine : 0);
    };
    const auto bytes = [](const char *hex) { return QVariant(QByteArray::fromHex(hex)); };
    row("string, #time line", R"reg([Software\\Vendor\\Key] 1700000000
#time=1d9a0b0c0d0e0f0
"Name"="Value"
)reg",
        "Vendor\\Key", "Name", QStringLiteral("Value"));
    row("escapes", R"reg([Software\\K] 1700000000
"Path"="C:\\Games\\A \"B\"\n\r\t"
)reg",
        "K", "Path", QStringLiteral("C:\\Games\\A \"B\"\n\r\t"));
    // As "wine reg add" writes control characters.
    row("control characters", R"reg([Software\\K] 1700000000
"Ctl"="a\ab\bc\ed\fe\vf"
)reg",
        "K", "Ctl", QStringLiteral(u"a\u0007b\u0008c\u001bd\u000ce\u000bf"));
    row("hex escapes: one UTF-16 unit of at most four digits",
        R"reg([Software\\K] 1700000000
"Text"="caf\xe9 \x263a \x0041B \xq"
)reg",
        "K", "Text", QStringLiteral(u"caf\u00e9 \u263a AB xq"));
    row("octal escapes, a text ends at its NUL", R"reg([Software\\K] 1700000000
"Text"="\101\1011\0after"
)reg",
        "K", "Text", QStringLiteral("AA1"));
    row("UTF-8 text, a backslash before a non-ASCII character", R"reg([Software\\K] 1700000000
"Text"="Jörð \ö"
)reg",
        "K", "Text", QStringLiteral(u"J\u00f6r\u00f0 \u00f6"));
    // Texts without an escape take a shorter way: ASCII, other UTF-8, empty, and a quote
    // after the text that belongs to no name.
    row("UTF-8 text without escapes", R"reg([Software\\K] 1700000000
"Text"="Jörð"
"Plain"="Launcher 2"
"Empty"=""
)reg",
        "K", "Text", QStringLiteral(u"J\u00f6r\u00f0"));
    row("ASCII text without escapes", R"reg([Software\\K] 1700000000
"Plain"="Launcher 2"
)reg",
        "K", "Plain", QStringLiteral("Launcher 2"));
    row("a quote after the closing one", R"reg([Software\\K] 1700000000
"Name"="a"b"
)reg",
        "K", "Name", QVariant(), 2);
    row("default value", R"reg([Software\\K] 1700000000
@="Launcher"
)reg",
        "K", "", QStringLiteral("Launcher"));
    row("escaped value name", R"reg([Software\\K] 1700000000
"A \"quoted\" \\ name"="x"
)reg",
        "K", "A \"quoted\" \\ name", QStringLiteral("x"));
    row("dword", R"reg([Software\\K] 1700000000
"Count"=dword:0000001f
)reg",
        "K", "Count", 31u);
    row("dword, largest", R"reg([Software\\K] 1700000000
"Count"=dword:ffffffff
)reg",
        "K", "Count", 4294967295u);
    row("expandable string", R"reg([Software\\K] 1700000000
"Dir"=str(2):"%ProgramFiles%\\Game"
)reg",
        "K", "Dir", QStringLiteral("%ProgramFiles%\\Game"));
    row("multi-string", R"reg([Software\\K] 1700000000
"List"=str(7):"multi\0second\0"
)reg",
        "K", "List", QStringList{"multi", "second"});
    row("binary", R"reg([Software\\K] 1700000000
"Blob"=hex:01,02,ff
)reg",
        "K", "Blob", bytes("0102ff"));
    row("binary across lines", R"reg([Software\\K] 1700000000
"Blob"=hex:01,02,\
  03,04,\
  05
"After"="read"
)reg",
        "K", "Blob", bytes("0102030405"));
    row("the first line ends at the type", R"reg([Software\\K] 1700000000
"A value name long enough to go on"=hex(3):\
  0a,0b
)reg",
        "K", "A value name long enough to go on", bytes("0a0b"));
    row("expandable string as bytes", R"reg([Software\\K] 1700000000
"Dir"=hex(2):25,00,41,00,25,00,00,00
)reg",
        "K", "Dir", QStringLiteral("%A%"));
    row("multi-string as bytes, across lines", R"reg([Software\\K] 1700000000
"List"=hex(7):61,00,00,00,62,00,\
  63,00,00,00,00,00,64,00,00,00
)reg",
        "K", "List", QStringList{"a", "bc"});
    row("qword", R"reg([Software\\K] 1700000000
"Big"=hex(b):01,00,00,00,00,00,00,80
)reg",
        "K", "Big", qulonglong(0x8000000000000001ull));
    row("dword as bytes", R"reg([Software\\K] 1700000000
"N"=hex(4):10,01,00,00
)reg",
        "K", "N", 0x110u);
    row("none", R"reg([Software\\K] 1700000000
"Nothing"=hex(0):
)reg",
        "K", "Nothing", QVariant(QByteArray()));
    row("qword of another size stays bytes", R"reg([Software\\K] 1700000000
"Big"=hex(b):01,02
)reg",
        "K", "Big", bytes("0102"));
    row("string bytes of odd length", R"reg([Software\\K] 1700000000
"S"=hex(1):41,00,42
)reg",
        "K", "S", QStringLiteral("A"));
    row("a type of Wine's own", R"reg([Software\\K] 1700000000
"P"=hex(ffff0012):01
)reg",
        "K", "P", bytes("01"));
    row("#link, #class, comments and blank lines", R"reg([Software\\Classes\\Link] 1700000000
#time=1d9a0b0c0d0e0f0
#link
#class="Example"
;; a comment

"SymbolicLinkValue"=hex(6):5c,00
)reg",
        "Classes\\Link", "SymbolicLinkValue", bytes("5c00"));
    row("time with a fraction", R"reg([Software\\K] 1700000000.123
"V"="x"
)reg",
        "K", "V", QStringLiteral("x"));
    row("no time", R"reg([Software\\K]
"V"="x"
)reg",
        "K", "V", QStringLiteral("x"));
    row("other text after the name", R"reg([Software\\K] later, perhaps
"V"="x"
)reg",
        "K", "V", QStringLiteral("x"));
    row("names without regard to case", R"reg([Software\\Vendor] 1700000000
"A"="1"
[SOFTWARE\\vendor\\Key] 1700000000
"B"="2"
)reg",
        "VENDOR\\KEY", "b", QStringLiteral("2"));
    row("escapes and a bracket in a key name", R"reg([Software\\Caf\xe9\\A]B] 1700000000
"V"="x"
)reg",
        "Caf\u00e9\\A]B", "V", QStringLiteral("x"));
    row("CR LF line ends", "[Software\\\\K] 1700000000\r\n\"B\"=hex:01,\\\r\n  02\r\n", "K", "B",
        bytes("0102"));
    row("a value twice: the last", R"reg([Software\\K] 1700000000
"V"="1"
"V"="2"
)reg",
        "K", "V", QStringLiteral("2"));
    // Names are told apart without decoding them where they can be: by their length and start
    // first, then in full.
    row("names of one length and start", R"reg([Software\\K] 1700000000
"DisplayName"="name"
"DisplayIcon"="icon"
)reg",
        "K", "displayNAME", QStringLiteral("name"));
    row("a value twice in other cases: the last", R"reg([Software\\K] 1700000000
"Name"="1"
"NAME"="2"
)reg",
        "K", "name", QStringLiteral("2"));
    row("a name shorter than another's start", R"reg([Software\\K] 1700000000
"AB"="2"
"A"="1"
)reg",
        "K", "ab", QStringLiteral("2"));
    row("the default value named by an empty name", R"reg([Software\\K] 1700000000
@="a"
""="b"
)reg",
        "K", "", QStringLiteral("b"));
    row("an escaped name in other case", R"reg([Software\\K] 1700000000
"Ab\\c"="x"
)reg",
        "K", "aB\\C", QStringLiteral("x"));
    row("a name whose lower case is ASCII", R"reg([Software\\K] 1700000000
"k"="x"
)reg",
        "K", "\u212a", QStringLiteral("x"));
    // Damaged: what came before the damaged line is kept, nothing after it.
    const auto damaged = [&row](const char *tag, const char *badLine) {
        row(tag,
            QByteArray("[Software\\\\K] 1700000000\n\"Good\"=\"kept\"\n") + badLine +
                "\n\"After\"=\"lost\"\n",
            "K", "Good", QStringLiteral("kept"), 3, "After");
    };
    damaged("unterminated text", "\"Bad\"=\"open");
    damaged("unterminated name", "\"Bad=\"x\"");
    damaged("dword of nine digits", "\"Bad\"=dword:123456789");
    damaged("dword without digits", "\"Bad\"=dword:");
    damaged("dword not hex", "\"Bad\"=dword:12x4");
    damaged("hex byte not hex", "\"Bad\"=hex:0g");
    damaged("hex bytes not separated by commas", "\"Bad\"=hex:01;02");
    damaged("hex type not closed", "\"Bad\"=hex(2:01");
    damaged("hex type not hex", "\"Bad\"=hex(zz):01");
    damaged("string type not closed", "\"Bad\"=str(7:\"x\"");
    damaged("unknown data", "\"Bad\"=foo:1");
    damaged("no data", "\"Bad\"");
    damaged("no equals sign", "\"Bad\" \"x\"");
    damaged("text after the data", "\"Bad\"=\"x\" more");
    damaged("a line of something else", "garbage");
    damaged("an indented line", "  \"Bad\"=\"x\"");
    damaged("a section without its bracket", "[Software\\\\Other");
    row("cut in a continued value", R"reg([Software\\K] 1700000000
"Good"="kept"
"Bad"=hex:01,\
)reg",
        "K", "Good", QStringLiteral("kept"), 3, "Bad");
    row("continued into a line that is no data", R"reg([Software\\K] 1700000000
"Good"="kept"
"Bad"=hex:01,\
[Software\\Next] 1700000000
)reg",
        "K", "Good", QStringLiteral("kept"), 4, "Bad");
    // Damage does not reach past its section, as Wine reads it.
    row("a value before any section", R"reg("V"="x"
[Software\\K] 1700000000
"Good"="read"
)reg",
        "K", "Good", QStringLiteral("read"), 1);
    row("a section after a damaged one", R"reg([Software\\A] 1700000000
"Bad"=dword:zz
[Software\\K] 1700000000
"Good"="read"
)reg",
        "K", "Good", QStringLiteral("read"), 2);

    // No Wine registry at all.
    QTest::newRow("another header")
        << QByteArray("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\n") << ""
        << "" << QVariant() << "" << -1;
    QTest::newRow("another version") << QByteArray("WINE REGISTRY Version 1\n") << ""
                                     << "" << QVariant() << "" << -1;
    QTest::newRow("empty") << QByteArray() << ""
                           << "" << QVariant() << "" << -1;
}

void TestOsRegistry::wineRegistryFormat()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QVariant, expected);
    QFETCH(QString, absent);
    QFETCH(int, damagedLine);
    const auto registry = NativeWineRegistry::fromText(text, QStringLiteral("Software"));
    if (damagedLine < 0) {
        QVERIFY(!registry->isWineRegistry());
        QCOMPARE(registry->damagedLine(), 1);
        QVERIFY(!registry->keyExists({}));
        return;
    }
    QVERIFY(registry->isWineRegistry());
    QCOMPARE(registry->damagedLine(), damagedLine);
    const QStringList path = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    const std::optional<QVariant> value = registry->value(path, name);
    if (!expected.isValid()) {
        QVERIFY(!value);
        return;
    }
    QVERIFY(value);
    QCOMPARE(value->typeId(), expected.typeId());
    QCOMPARE(*value, expected);
    QVERIFY(registry->valueNames(path).contains(name, Qt::CaseInsensitive));
    if (!absent.isEmpty())
        QVERIFY(!registry->value(path, absent));
}

void TestOsRegistry::wineRegistryKeysAndSubtree()
{
    const QByteArray text = kWinePrelude + R"reg(
[Software\\Zeta] 1700000000
[Software\\alpha\\Inner] 1700000000
"V"="1"
[System\\Skipped] 1700000000
  what is not kept is not read
[Software\\Mid] 1700000000
"M"="after"
)reg";
    const auto software = NativeWineRegistry::fromText(text, QStringLiteral("software"));
    QCOMPARE(software->damagedLine(), 0);
    // Subkeys in ascending order whatever the file's order; the keys on the way exist.
    QCOMPARE(software->subKeys({}), QStringList({"alpha", "Mid", "Zeta"}));
    QCOMPARE(software->subKeys({"ALPHA"}), QStringList({"Inner"}));
    QVERIFY(software->keyExists({"alpha"}));
    QVERIFY(software->valueNames({"alpha"}).isEmpty());
    QCOMPARE(software->valueNames({"alpha", "inner"}), QStringList({"V"}));
    QVERIFY(!software->keyExists({"Skipped"}));

    // The whole file reads the other keys too, and reads on past what it cannot read.
    const auto whole = NativeWineRegistry::fromText(text);
    QCOMPARE(whole->subKeys({}), QStringList({"Software", "System"}));
    QCOMPARE(whole->damagedLine(), 10);
    QCOMPARE(whole->value({"Software", "Mid"}, "M"),
             std::optional<QVariant>(QStringLiteral("after")));
    QCOMPARE(software->value({"Mid"}, "M"), std::optional<QVariant>(QStringLiteral("after")));
    QVERIFY(whole->keyExists({"System", "Skipped"}));

    // Sections that share the start of their names, or only look as if they do.
    const QByteArray shared = kWinePrelude + R"reg(
[Software\\A\\B] 1700000000
"V"="1"
[Software\\A\\Bc] 1700000000
"V"="2"
[Software\\A] 1700000000
"W"="3"
[Software\\Ab\\X] 1700000000
[System\\A\\B] 1700000000
"V"="not kept"
[Software\\a\\b] 1700000000
"V2"="4"
[Software\\One\x5cTwo] 1700000000
[Soft\x0077are\\Escaped] 1700000000
[Softwarex\\No] 1700000000
)reg";
    const auto keys = NativeWineRegistry::fromText(shared, QStringLiteral("Software"));
    QCOMPARE(keys->damagedLine(), 0);
    QCOMPARE(keys->subKeys({}), QStringList({"A", "Ab", "Escaped", "One"}));
    QCOMPARE(keys->subKeys({"A"}), QStringList({"B", "Bc"}));
    QCOMPARE(keys->value({"A", "B"}, "V"), std::optional<QVariant>(QStringLiteral("1")));
    QCOMPARE(keys->value({"A", "B"}, "V2"), std::optional<QVariant>(QStringLiteral("4")));
    QCOMPARE(keys->value({"A", "Bc"}, "V"), std::optional<QVariant>(QStringLiteral("2")));
    QCOMPARE(keys->valueNames({"A"}), QStringList({"W"}));
    QCOMPARE(keys->subKeys({"Ab"}), QStringList({"X"}));
    QCOMPARE(keys->subKeys({"One"}), QStringList({"Two"}));

    // A name ends at its line's last ']': a line that starts as the one before does may still
    // name another key.
    const auto brackets = NativeWineRegistry::fromText(kWinePrelude + R"reg(
[Software\\A] 1700000000 x\\B] 1700000000
[Software\\A] 1700000000 x\\C
"V"="in A"
)reg");
    QCOMPARE(brackets->subKeys({"Software"}), QStringList({"A", "A] 1700000000 x"}));
    QCOMPARE(brackets->value({"Software", "A"}, "V"),
             std::optional<QVariant>(QStringLiteral("in A")));
}

namespace {

// One section of a generated registry file: its name as written, the key it stands for and
// its values (the line as written, the name and the value read).
struct Section
{
    QByteArray raw;
    QStringList path;
    QList<std::tuple<QByteArray, QString, QVariant>> values;
};

// Sections of every kind a reader must take apart, in no order: keys many levels deep, a key
// split over sections apart (a value in both: the later counts), names that differ in case
// only, escaped names and separators, names whose order differs in upper and lower case, a
// value line of megabytes, and keys outside Software.
QList<Section> generatedSections()
{
    QList<Section> sections;
    const auto text = [](const char *name, const QString &v) {
        return std::tuple<QByteArray, QString, QVariant>(
            "\"" + QByteArray(name) + "\"=\"" + v.toUtf8() + "\"", name, v);
    };
    for (int v = 0; v < 30; ++v) {
        for (int p = 0; p < 5; ++p) {
            const QString vendor = QString("Vendor %1").arg(v);
            const QString product = QString("Product %1").arg(p);
            Section s{("Software\\\\" + vendor + "\\\\" + product).toUtf8(),
                      {"Software", vendor, product},
                      {text("Name", product + " of " + vendor)}};
            const uint count = uint(v * 10 + p);
            s.values.append(
                {"\"Count\"=dword:" + QByteArray::number(count, 16).rightJustified(8, '0'), "Count",
                 count});
            sections.append(s);
        }
    }
    Section deep{"Software\\\\Deep", {"Software", "Deep"}, {}};
    for (int level = 0; level < 40; ++level) {
        deep.raw += "\\\\L" + QByteArray::number(level);
        deep.path.append(QString("L%1").arg(level));
    }
    deep.values.append(text("Bottom", "yes"));
    sections.append(deep);
    sections.append({"Software\\\\Case\\\\Mixed", {"Software", "Case", "Mixed"}, {text("A", "1")}});
    sections.append({"SOFTWARE\\\\case\\\\MIXED\\\\Child",
                     {"Software", "Case", "Mixed", "Child"},
                     {text("B", "2")}});
    sections.append(
        {"Software\\\\Split", {"Software", "Split"}, {text("A", "a"), text("V", "one")}});
    sections.append(
        {"Software\\\\Split", {"Software", "Split"}, {text("B", "b"), text("V", "two")}});
    sections.append({"Software\\\\One\\x5cTwo", {"Software", "One", "Two"}, {text("E", "x")}});
    sections.append({"Software\\\\Caf\\xe9\\\\\\xc4rger",
                     {"Software", QStringLiteral(u"Caf\u00e9"), QStringLiteral(u"\u00c4rger")},
                     {text("U", "umlaut")}});
    for (const char *name : {"a_b", "aB", "A", "_x", "a"})
        sections.append({"Software\\\\Sort\\\\" + QByteArray(name),
                         {"Software", "Sort", name},
                         {text("N", name)}});
    QByteArray blob;
    QByteArray blobLine = "\"Blob\"=hex:";
    for (int i = 0; i < 1200 * 1024; ++i) {
        blob.append(char(i % 251));
        blobLine += QByteArray::number(i % 251, 16).rightJustified(2, '0') + ',';
    }
    blobLine.chop(1);
    sections.append({"Software\\\\Big", {"Software", "Big"}, {{blobLine, "Blob", blob}}});
    for (int i = 0; i < 1000; ++i)
        sections.append({"System\\\\Filler\\\\Key " + QByteArray::number(i),
                         {"System", "Filler", QString("Key %1").arg(i)},
                         {text("F", QString::number(i))}});
    std::mt19937 random(4711);
    std::shuffle(sections.begin(), sections.end(), random);
    return sections;
}

QByteArray sectionsText(const QList<Section> &sections)
{
    QByteArray out = kWinePrelude;
    for (const Section &s : sections) {
        out += "\n[" + s.raw + "] 1700000000\n#time=1d9a0b0c0d0e0f0\n";
        for (const auto &[line, name, value] : s.values)
            out += line + '\n';
    }
    return out;
}

// The keys and values of the sections, later ones over earlier ones as in the file.
void addSections(OsRegistryNode &root, const QList<Section> &sections)
{
    for (const Section &s : sections) {
        OsRegistryNode *node = root.ensure(s.path);
        for (const auto &[line, name, value] : s.values)
            node->setValue(name, value);
    }
}

QStringList lowered(QStringList names)
{
    for (QString &n : names)
        n = n.toLower();
    return names;
}

// Every key below node is in the provider at path, with the same subkeys and values.
void compareTree(const OsRegistryProvider &provider, const OsRegistryNode &node,
                 const QStringList &path)
{
    QVERIFY2(provider.keyExists(path), qPrintable(path.join('\\')));
    QCOMPARE(lowered(provider.subKeys(path)), lowered(node.childNames()));
    QCOMPARE(lowered(provider.valueNames(path)), lowered(node.valueNames()));
    for (const QString &name : node.valueNames())
        QCOMPARE(provider.value(path, name), node.value(name));
    for (const QString &child : node.childNames()) {
        compareTree(provider, *node.child(child), path + QStringList{child});
        if (QTest::currentTestFailed())
            return;
    }
}

} // namespace

void TestOsRegistry::wineRegistryWholeTree_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<QString>("subtree");
    QTest::newRow("text, whole") << false << "";
    QTest::newRow("text, Software") << false << "Software";
    QTest::newRow("file, whole") << true << "";
    QTest::newRow("file, Software") << true << "SOFTWARE";
}

void TestOsRegistry::wineRegistryWholeTree()
{
    QFETCH(bool, fromFile);
    QFETCH(QString, subtree);
    const QList<Section> sections = generatedSections();
    const QByteArray text = sectionsText(sections);
    // The tree as the file's order makes it.
    OsRegistryNode root;
    addSections(root, sections);
    QTemporaryDir dir;
    QVERIFY(TestFiles::write(dir.filePath("system.reg"), text));
    const auto open = [&]() -> std::unique_ptr<NativeWineRegistry> {
        if (fromFile)
            return std::make_unique<NativeWineRegistry>(dir.filePath("system.reg"), subtree);
        return NativeWineRegistry::fromText(text, subtree);
    };
    const OsRegistryNode *expected = subtree.isEmpty() ? &root : root.find({subtree});
    QVERIFY(expected);
    // Key by key from the top, and after a first look far down: what is made when must not
    // change what is found.
    const std::unique_ptr<NativeWineRegistry> registry = open();
    compareTree(*registry, *expected, {});
    const std::unique_ptr<NativeWineRegistry> deepFirst = open();
    QStringList deep;
    for (const Section &s : sections) {
        if (s.path.value(1) == "Deep")
            deep = s.path.mid(subtree.isEmpty() ? 0 : 1);
    }
    QCOMPARE(deepFirst->value(deep, "Bottom"), std::optional<QVariant>(QStringLiteral("yes")));
    compareTree(*deepFirst, *expected, {});
    QCOMPARE(registry->damagedLine(), 0);
    // Names in the registry's order, whatever the file's.
    QCOMPARE(lowered(registry->subKeys(subtree.isEmpty() ? QStringList{"Software", "Sort"}
                                                         : QStringList{"Sort"})),
             QStringList({"_x", "a", "a_b", "ab"}));
}

void TestOsRegistry::wineRegistryReadsInAnyOrder_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("text") << false;
    QTest::newRow("file") << true;
}

// Readers ask for the values of one key after another, of its siblings in order, or of keys
// anywhere: each answer is the one a registry just opened gives.
void TestOsRegistry::wineRegistryReadsInAnyOrder()
{
    QFETCH(bool, fromFile);
    const QList<Section> sections = generatedSections();
    const QByteArray text = sectionsText(sections);
    OsRegistryNode root;
    addSections(root, sections);
    QTemporaryDir dir;
    QVERIFY(TestFiles::write(dir.filePath("system.reg"), text));
    const auto registry =
        fromFile ? std::make_unique<NativeWineRegistry>(dir.filePath("system.reg"), "Software")
                 : NativeWineRegistry::fromText(text, QStringLiteral("Software"));
    const OsRegistryNode *software = root.find({"Software"});
    QVERIFY(software);

    // Each key's values, in the file's order, sorted, and shuffled; with names in other case,
    // keys and values that are not there, and paths that end above or below the one before.
    QList<std::pair<QStringList, QString>> reads;
    QList<QStringList> paths;
    for (const Section &s : sections) {
        if (s.path.first() == "Software")
            paths.append(s.path.mid(1));
    }
    const auto readAll = [&] {
        for (const QStringList &path : paths) {
            const OsRegistryNode *node = software->find(path);
            for (const QString &name : node->valueNames())
                reads.append({path, name});
            reads.append({path, "Missing"});
            reads.append({lowered(path), node->valueNames().value(0).toUpper()});
            reads.append({path + QStringList{"No Such Key"}, "Name"});
            reads.append({path.mid(0, path.size() - 1), "Name"});
        }
    };
    readAll();
    std::sort(paths.begin(), paths.end(), [](const QStringList &a, const QStringList &b) {
        return lowered(a).join('\\') < lowered(b).join('\\');
    });
    readAll();
    std::reverse(paths.begin(), paths.end());
    readAll();
    std::mt19937 random(815);
    QList<std::pair<QStringList, QString>> shuffled = reads;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    reads += shuffled;
    for (const auto &[path, name] : reads) {
        const OsRegistryNode *node = software->find(path);
        QCOMPARE(registry->keyExists(path), node != nullptr);
        QCOMPARE(registry->value(path, name), node ? node->value(name) : std::nullopt);
        if (QTest::currentTestFailed()) {
            qWarning() << "reading" << path << name;
            return;
        }
    }
}

// Wine saves a hive by renaming a new file over the old: the file read stays what it was until
// a refresh sees another one.
void TestOsRegistry::wineRegistryFileReplaced()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("system.reg");
    const auto version = [](const char *game) {
        return kWinePrelude + "[Software\\\\Uninstall\\\\" + game +
               "] 1700000000\n\"DisplayName\"=\"" + game + "\"\n";
    };
    NativeWineRegistry registry(file, "Software");
    QVERIFY(!registry.keyExists({}));
    registry.refresh();
    QVERIFY(!registry.keyExists({}));

    // It appears.
    QVERIFY(TestFiles::write(file, version("First")));
    QVERIFY(!registry.keyExists({}));
    registry.refresh();
    QCOMPARE(registry.subKeys({"Uninstall"}), QStringList{"First"});

    // Renamed over.
    QVERIFY(TestFiles::write(dir.filePath("new.reg"), version("Second")));
    QCOMPARE(::rename(QFile::encodeName(dir.filePath("new.reg")).constData(),
                      QFile::encodeName(file).constData()),
             0);
    QCOMPARE(registry.value({"Uninstall", "First"}, "DisplayName"),
             std::optional<QVariant>(QStringLiteral("First")));
    registry.refresh();
    QCOMPARE(registry.subKeys({"Uninstall"}), QStringList{"Second"});
    QVERIFY(!registry.keyExists({"Uninstall", "First"}));
    registry.refresh(); // unchanged: what was read stays
    QCOMPARE(registry.subKeys({"Uninstall"}), QStringList{"Second"});

    // Written over in place, the same size: its modification time tells.
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray data = version("Thirds");
        QVERIFY(f.resize(0) && f.write(data) == data.size());
    }
    utimbuf times{1700000000, 1700000000};
    QCOMPARE(utime(QFile::encodeName(file).constData(), &times), 0);
    registry.refresh();
    QCOMPARE(registry.subKeys({"Uninstall"}), QStringList{"Thirds"});

    // Gone.
    QVERIFY(QFile::remove(file));
    registry.refresh();
    QVERIFY(!registry.keyExists({}));
}

// A prefix Wine makes while the program runs is mounted at the next refresh, and its files
// are the registry's sources.
void TestOsRegistry::nativeRegistryRefreshesWinePrefix()
{
    RegistryFile f;
    QTemporaryDir home;
    EnvironmentOverride environment;
    environment.set("HOME", home.path());
    environment.set("WINEPREFIX", "");
    NativeRegistry reg(f.file, f.dir.filePath("nodmi"), f.dir.filePath("autostart"));
    QVERIFY(reg.sourceFolders().isEmpty());
    reg.refresh();
    QVERIFY(!reg.keyExists(kStarfall));

    const QString prefix = QDir(home.path()).filePath(".wine");
    QVERIFY(TestFiles::write(prefix + "/system.reg", kSystemReg));
    QVERIFY(TestFiles::write(prefix + "/user.reg", kUserReg));
    QVERIFY(!reg.keyExists(kStarfall));
    reg.refresh();
    QCOMPARE(reg.value(kStarfall, "DisplayName").toString(), QStringLiteral("Starfall Example"));
    QCOMPARE(reg.sourceFolders(), QStringList{prefix});

    // Wine saves: a new file renamed over the old.
    QVERIFY(WinePrefixHome::saveAsWine(prefix + "/system.reg",
                                       QByteArray(kSystemReg)
                                           .replace("\"DisplayName\"=\"Starfall Example\"",
                                                    "\"DisplayName\"=\"Starfall Renamed\"")));
    QCOMPARE(reg.value(kStarfall, "DisplayName").toString(), QStringLiteral("Starfall Example"));
    reg.refresh();
    QCOMPARE(reg.value(kStarfall, "DisplayName").toString(), QStringLiteral("Starfall Renamed"));
    QCOMPARE(
        reg.value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Riot Example",
                  "Publisher")
            .toString(),
        QStringLiteral("Riot Games"));
}

void TestOsRegistry::registryLayersBelowMainTree()
{
    OsRegistry reg;
    const QString uninstall =
        QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    const QString game = uninstall + "\\Prefix Game";
    QVERIFY(reg.setValue("HKLM\\SOFTWARE\\Vendor", "Shared", QStringLiteral("own")));
    QVERIFY(reg.setValue("HKLM\\Software\\Own", "x", 1));
    auto node = std::make_unique<OsRegistryNode>();
    OsRegistryNode *gameNode =
        node->ensure({"Microsoft", "Windows", "CurrentVersion", "Uninstall", "Prefix Game"});
    gameNode->setValue("DisplayName", QStringLiteral("Prefix Game"));
    gameNode->setValue("Publisher", QStringLiteral("Prefix Ltd"));
    node->ensure({"Microsoft", "Windows", "CurrentVersion", "Uninstall", "Other"});
    node->ensureChild("vendor")->setValue("Shared", QStringLiteral("from the layer"));
    node->ensureChild("vendor")->setValue("OnlyLayer", QStringLiteral("layer"));
    auto layer = std::make_shared<OsRegistryTreeProvider>(std::move(node), true);
    reg.mountBelow("HKEY_LOCAL_MACHINE\\Software", layer);

    // The main tree's values first, then the layer's; listings hold both, once each.
    QCOMPARE(reg.value("HKLM\\Software\\Vendor", "shared").toString(), QStringLiteral("own"));
    QCOMPARE(reg.value("hklm\\SOFTWARE\\vendor", "OnlyLayer").toString(), QStringLiteral("layer"));
    QCOMPARE(reg.value(game, "DisplayName").toString(), QStringLiteral("Prefix Game"));
    QVERIFY(reg.contains(game, "publisher"));
    QVERIFY(reg.keyExists(uninstall));
    QCOMPARE(reg.subKeys(uninstall), QStringList({"Other", "Prefix Game"}));
    QCOMPARE(reg.subKeys("HKLM\\Software"), QStringList({"Microsoft", "Own", "Vendor"}));
    QCOMPARE(reg.subKeys("HKLM"), QStringList({"SOFTWARE"}));
    QCOMPARE(reg.valueNames("HKLM\\Software\\Vendor"), QStringList({"OnlyLayer", "Shared"}));

    QObject context;
    int calls = 0;
    reg.watch(game, false, &context, [&] { ++calls; });
    // Creating a key the layer has is no change.
    QVERIFY(reg.createKey(game));
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
    // A write to a key only the layer has goes to the main tree; the layer is left as it is.
    QVERIFY(reg.setValue(game, "DisplayName", QStringLiteral("renamed")));
    QVERIFY(reg.setValue(game, "Selected", 1));
    QCOMPARE(reg.value(game, "DisplayName").toString(), QStringLiteral("renamed"));
    QCOMPARE(layer->value({"Microsoft", "Windows", "CurrentVersion", "Uninstall", "Prefix Game"},
                          "DisplayName"),
             std::optional<QVariant>(QStringLiteral("Prefix Game")));
    QVERIFY(!layer->value({"Microsoft", "Windows", "CurrentVersion", "Uninstall", "Prefix Game"},
                          "Selected"));
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1); // the program's own changes are seen

    // What the layer holds cannot be removed; the program's own can.
    QVERIFY(!reg.removeKey(game));
    QVERIFY(!reg.removeKey("HKLM\\Software\\Microsoft"));
    QVERIFY(!reg.removeKey("HKLM\\Software"));
    QVERIFY(!reg.removeValue("HKLM\\Software\\Vendor", "OnlyLayer"));
    QVERIFY(!reg.removeValue(game, "DisplayName"));
    QCOMPARE(reg.value(game, "DisplayName").toString(), QStringLiteral("renamed"));
    QVERIFY(reg.removeValue(game, "Selected"));
    QVERIFY(!reg.contains(game, "Selected"));
    QVERIFY(reg.removeKey("HKLM\\Software\\Own"));
    QVERIFY(!reg.keyExists("HKLM\\Software\\Own"));
    QVERIFY(reg.keyExists(uninstall + "\\Other"));

    // A mount still takes its subtree whole.
    auto mounted = std::make_unique<OsRegistryNode>();
    mounted->setValue("m", QStringLiteral("mounted"));
    reg.mount("HKLM\\Software\\Vendor",
              std::make_shared<OsRegistryTreeProvider>(std::move(mounted)));
    QVERIFY(!reg.contains("HKLM\\Software\\Vendor", "OnlyLayer"));
    reg.unmount("HKLM\\Software\\Vendor");

    // Below HKCU, the layer follows the console user.
    auto user = std::make_unique<OsRegistryNode>();
    user->ensureChild("Tencent")->setValue("v", QStringLiteral("user"));
    reg.mountBelow("HKCU\\Software",
                   std::make_shared<OsRegistryTreeProvider>(std::move(user), true));
    QCOMPARE(reg.value("@HKCU\\Software\\Tencent", "v").toString(), QStringLiteral("user"));
    reg.setConsoleUserSid("S-1-5-21-4-4-4-1004");
    QCOMPARE(reg.value("HKEY_USERS\\S-1-5-21-4-4-4-1004\\Software\\Tencent", "v").toString(),
             QStringLiteral("user"));
    QVERIFY(!reg.keyExists("HKEY_USERS\\S-1-5-21-1000-1000-1000-1001\\Software\\Tencent"));

    // Without the layers, only the main tree is left.
    reg.unmountBelow("HKLM\\SOFTWARE");
    reg.unmountBelow("HKEY_CURRENT_USER\\Software");
    QVERIFY(!reg.keyExists(uninstall + "\\Other"));
    QVERIFY(!reg.keyExists("HKCU\\Software\\Tencent"));
    QCOMPARE(reg.value(game, "DisplayName").toString(), QStringLiteral("renamed"));
    QCOMPARE(OsRegistryOverlayProvider::mergeNames({"a", "C"}, {"A", "b", "d"}),
             QStringList({"a", "b", "C", "d"}));
}

void TestOsRegistry::nativeRegistryReadsWinePrefix()
{
    RegistryFile f;
    WinePrefix prefix;
    QVERIFY(prefix.made);
    LogCapture log;
    {
        NativeRegistry reg(f.file, f.dir.filePath("nodmi"), f.dir.filePath("autostart"),
                           prefix.path);
        // The machine's keys from system.reg, as the scanners spell them.
        QCOMPARE(reg.value(kStarfall, "DisplayName").toString(),
                 QStringLiteral("Starfall Example"));
        QCOMPARE(reg.value(kStarfall, "DisplayIcon").toString(),
                 QStringLiteral("C:\\Program Files (x86)\\Starfall\\Starfall.exe"));
        QCOMPARE(reg.value(kStarfall, "EstimatedSize"), QVariant(0x100000u));
        QCOMPARE(reg.subKeys("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
                 QStringList{"Wine Tool"});
        QVERIFY(!reg.keyExists("HKLM\\System\\CurrentControlSet\\Control"));
        // The user's from user.reg; the Run key stays the autostart entries.
        QCOMPARE(reg.value("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
                           "Uninstall\\Riot Example",
                           "Publisher")
                     .toString(),
                 QStringLiteral("Riot Games"));
        QVERIFY(reg.keyExists("@HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
        QVERIFY(!reg.keyExists("HKCU\\Environment"));
        QVERIFY(!reg.contains(kRun, "FromUserReg"));
        QVERIFY(!reg.keyExists("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                               "Riot Example"));

        // The program's own values first; its writes go to its own file.
        QVERIFY(reg.setValue("HKLM\\Software\\Vendor", "Shared", QStringLiteral("own")));
        QCOMPARE(reg.value("HKLM\\Software\\Vendor", "Shared").toString(), QStringLiteral("own"));
        QVERIFY(reg.setValue(kStarfall, "Selected", 1u));
        QVERIFY(!reg.removeKey(kStarfall));
        QVERIFY(!reg.removeValue(kStarfall, "DisplayName"));
        QVERIFY(reg.setValue(kArcwellKey, "lang", QStringLiteral("de")));
    }
    QCOMPARE(TestFiles::read(prefix.path + "/system.reg"), kSystemReg);
    QCOMPARE(TestFiles::read(prefix.path + "/user.reg"), kUserReg);
    const QByteArray own = TestFiles::read(f.file);
    QVERIFY(own.contains("\"Selected\"") && own.contains("\"own\"") && own.contains("\"lang\""));
    QVERIFY(!own.contains("Starfall.exe") && !own.contains("Riot"));
    QVERIFY2(!log.contains("[FAIL]"), qPrintable(log.texts().join('\n')));

    NativeRegistry reopened(f.file, f.dir.filePath("nodmi"), f.dir.filePath("autostart"),
                            prefix.path);
    QCOMPARE(reopened.value("HKLM\\Software\\Vendor", "Shared").toString(), QStringLiteral("own"));
    QCOMPARE(reopened.value(kStarfall, "Selected").toUInt(), 1u);
    QCOMPARE(reopened.value(kStarfall, "Publisher").toString(), QStringLiteral("Arcwell Games"));
}

void TestOsRegistry::nativeRegistryWithoutWinePrefix()
{
    // The test's home has no ".wine": the registry is the program's file alone, as before.
    RegistryFile f;
    QVERIFY(!QFileInfo::exists(QDir::homePath() + "/.wine"));
    LogCapture log;
    for (const QString &prefix : {QString(), f.dir.filePath("no prefix")}) {
        NativeRegistry reg(f.file, f.dir.filePath("nodmi"), f.dir.filePath("autostart"), prefix);
        // Only the firmware key's mount.
        QCOMPARE(reg.subKeys("HKLM"), QStringList{"hardware"});
        QVERIFY(!reg.keyExists("HKLM\\Software"));
        QVERIFY(reg.setValue("HKLM\\Software\\Velmar", "v", 1));
        QCOMPARE(reg.subKeys("HKLM\\Software"), QStringList{"Velmar"});
        QVERIFY(reg.removeKey("HKLM\\Software"));
        QCOMPARE(reg.subKeys("HKLM"), QStringList{"hardware"});
    }
    QVERIFY(log.texts().isEmpty());
}

void TestOsRegistry::winePrefixFromEnvironment()
{
    // ~/.wine, unless WINEPREFIX names another prefix.
    RegistryFile f;
    QTemporaryDir home;
    WinePrefix other(kWinePrelude + "[Software\\\\Which] 1\n@=\"WINEPREFIX\"\n");
    QVERIFY(other.made);
    QVERIFY(TestFiles::write(home.filePath(".wine/system.reg"),
                             kWinePrelude + "[Software\\\\Which] 1\n@=\"home\"\n"));
    const auto which = [&] {
        return NativeRegistry(f.file, f.dir.filePath("nodmi"), f.dir.filePath("autostart"))
            .value("HKLM\\Software\\Which", "")
            .toString();
    };
    {
        EnvironmentOverride environment;
        environment.set("HOME", home.path());
        QCOMPARE(which(), QStringLiteral("home"));
        environment.set("WINEPREFIX", other.path);
        QCOMPARE(which(), QStringLiteral("WINEPREFIX"));
        environment.set("WINEPREFIX", other.path + "/missing");
        QCOMPARE(which(), QString());
        environment.set("WINEPREFIX", "relative/prefix");
        QCOMPARE(which(), QString());
        environment.set("WINEPREFIX", "");
        QCOMPARE(which(), QStringLiteral("home"));
    }
    QCOMPARE(which(), QString());
}

void TestOsRegistry::unreadableWineRegistryFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("kept"); // the value of "Good" read from system.reg, if any
    QTest::addColumn<QString>("logLine");
    QTest::newRow("FIFO") << "fifo"
                          << ""
                          << "[FAIL] file not read:";
    QTest::newRow("folder") << "folder"
                            << ""
                            << "[FAIL] file not read:";
    QTest::newRow("too large") << "large"
                               << ""
                               << "[FAIL] file not read:";
    QTest::newRow("not a Wine registry") << "other"
                                         << ""
                                         << "[FAIL] not a Wine registry file, not read:";
    QTest::newRow("cut short") << "cut"
                               << "kept"
                               << "[FAIL] Wine registry file damaged, read up to line 7 of";
}

void TestOsRegistry::unreadableWineRegistryFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, kept);
    QFETCH(QString, logLine);
    RegistryFile f;
    WinePrefix prefix;
    QVERIFY(prefix.made);
    const QString system = prefix.path + "/system.reg";
    QVERIFY(QFile::remove(system));
    if (kind == "fifo") {
        QVERIFY(mkfifo(QFile::encodeName(system).constData(), 0600) == 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(system));
    } else if (kind == "large") {
        QFile large(system);
        QVERIFY(large.open(QIODevice::WriteOnly));
        large.write(kSystemReg);
        QVERIFY(large.resize(NativeWineRegistry::kMaxFileSize + 1));
    } else if (kind == "other") {
        QVERIFY(TestFiles::write(system, "REGEDIT4\n"));
    } else {
        QVERIFY(TestFiles::write(
            system, kWinePrelude + "[Software\\\\K] 1\n\"Good\"=\"kept\"\n\"Cut\"=hex:00,\\"));
    }
    LogCapture log;
    NativeRegistry reg(f.file, f.dir.filePath("nodmi"), f.dir.filePath("autostart"), prefix.path);
    QCOMPARE(reg.value("HKLM\\Software\\K", "Good").toString(), kept);
    QVERIFY(!reg.contains("HKLM\\Software\\K", "Cut"));
    QVERIFY(!reg.keyExists(kStarfall));
    // Once, however often the keys are read; user.reg is read all the same.
    QCOMPARE(reg.subKeys("HKLM\\Software").size(), kept.isEmpty() ? 0 : 1);
    QCOMPARE(
        reg.value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Riot Example",
                  "Publisher")
            .toString(),
        QStringLiteral("Riot Games"));
    QCOMPARE(log.texts().size(), 1);
    QVERIFY2(log.contains(logLine), qPrintable(log.texts().join('\n')));
}

void TestOsRegistry::lutrisGameFile_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QString>("prefix"); // "~" the home folder
    const QByteArray written = "game:\n  arch: win64\n  exe: /home/u/Games/ea/drive_c/EA/x.exe\n"
                               "  prefix: /home/u/Games/ea\nsystem:\n  prefix: /nope\nwine:\n"
                               "  version: lutris-7.2-2-x86_64\n";
    QTest::newRow("as Lutris writes it") << written << "/home/u/Games/ea";
    QTest::newRow("line ends CR LF")
        << QByteArray(written).replace("\n", "\r\n") << "/home/u/Games/ea";
    QTest::newRow("home as ~") << QByteArray("game:\n  prefix: ~/Games/ea\n") << "~/Games/ea";
    QTest::newRow("single quotes")
        << QByteArray("game:\n  prefix: '/home/u/Games/it''s here'\n") << "/home/u/Games/it's here";
    QTest::newRow("double quotes")
        << QByteArray("game:\n  prefix: \"/home/u/Games/\\\"q\\\" x\" # the prefix\n")
        << "/home/u/Games/\"q\" x";
    QTest::newRow("a comment after a plain value")
        << QByteArray("game: # the game\n  # prefix: /old\n  prefix: /home/u/p#1 # was /old\n")
        << "/home/u/p#1";
    QTest::newRow("only the system's") << QByteArray("system:\n  prefix: /home/u/p\n") << "";
    QTest::newRow("deeper in the game's block")
        << QByteArray("game:\n  launch:\n    prefix: /home/u/deeper\n  exe: x.exe\n") << "";
    QTest::newRow("at the top") << QByteArray("prefix: /home/u/p\ngame:\n  exe: x\n") << "";
    QTest::newRow("relative") << QByteArray("game:\n  prefix: Games/ea\n") << "";
    QTest::newRow("empty value") << QByteArray("game:\n  prefix:\n") << "";
    QTest::newRow("quote not closed") << QByteArray("game:\n  prefix: '/home/u/p\n") << "";
    QTest::newRow("game given inline") << QByteArray("game: {prefix: /home/u/p}\n") << "/home/u/p";
    QTest::newRow("not YAML") << QByteArray("\x00\xff\x01prefix", 9) << "";
    // As a YAML reader reads it, without following an alias.
    QTest::newRow("folded by hand")
        << QByteArray("game:\n  prefix: /home/u/Games/a\n    b\n\n    c\nwine: {}\n")
        << "/home/u/Games/a b\nc";
    QTest::newRow("a block scalar")
        << QByteArray("game:\n  prefix: |-\n    /home/u/p\n") << "/home/u/p";
    QTest::newRow("an anchor") << QByteArray("game: &g\n  prefix: &p /home/u/p\nother: *g\n")
                               << "/home/u/p";
    QTest::newRow("an alias of the game")
        << QByteArray("base: &b\n  prefix: /home/u/p\ngame: *b\n") << "";
    QTest::newRow("an alias of the prefix")
        << QByteArray("base: &b /home/u/p\ngame:\n  prefix: *b\n") << "";
    QTest::newRow("merged from an alias")
        << QByteArray("base: &b\n  prefix: /home/u/p\ngame:\n  <<: *b\n") << "";
    QTest::newRow("the last game counts")
        << QByteArray("game:\n  prefix: /home/u/a\ngame:\n  prefix: /home/u/b\n") << "/home/u/b";
    QTest::newRow("the last prefix counts")
        << QByteArray("game:\n  prefix: /home/u/a\n  prefix: /home/u/b\n") << "/home/u/b";
    QTest::newRow("a later game without one")
        << QByteArray("game:\n  prefix: /home/u/a\ngame:\n  exe: x\n") << "";
    QTest::newRow("null") << QByteArray("game:\n  prefix: ~\n") << "";
    QTest::newRow("quoted ~ is the home") << QByteArray("game:\n  prefix: '~'\n") << "~";
    QTest::newRow("tagged text") << QByteArray("game:\n  prefix: !!str /home/u/p\n") << "/home/u/p";
    QTest::newRow("tagged otherwise") << QByteArray("game:\n  prefix: !!binary /home/u/p\n") << "";
    QTest::newRow("a list") << QByteArray("game:\n  prefix: [/home/u/p]\n") << "";
    QTest::newRow("a mapping as key")
        << QByteArray("? {game: 1}\n: x\ngame:\n  ? [prefix]\n  : /no\n  prefix: /home/u/p\n")
        << "/home/u/p";
    QTest::newRow("two documents")
        << QByteArray("game:\n  prefix: /home/u/p\n---\ngame:\n  prefix: /home/u/q\n") << "";
    QTest::newRow("a fault after it") << QByteArray("game:\n  prefix: /home/u/p\nwine: [\n") << "";
    QTest::newRow("UTF-16 with its mark")
        << QByteArray("\xff\xfe") +
               QByteArray(reinterpret_cast<const char *>(u"game:\n  prefix: /home/u/p\n"), 2 * 25)
        << "/home/u/p";
    const auto nested = [](int levels) {
        return "game:\n  prefix: /home/u/p\nsystem: " + QByteArray(levels, '[') +
               QByteArray(levels, ']') + "\n";
    };
    QTest::newRow("nested as deep as allowed") << nested(63) << "/home/u/p";
    QTest::newRow("nested deeper") << nested(64) << "";
    QTest::newRow("nested past the bound, cut short")
        << "game:\n  prefix: /home/u/p\nsystem: " + QByteArray((4 << 20) - 64, '[') << "";
}

void TestOsRegistry::lutrisGameFile()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QString, prefix);
    QCOMPARE(NativeWinePrefixes::lutrisPrefix(yaml, "/home/player"),
             prefix.replace("~", "/home/player"));
}

void TestOsRegistry::lutrisFilesAsPyYamlWritesThem_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("prefix");
    const QString games = "/home/player/Games/";
    QTest::newRow("folded") << "lutris-folded.yml"
                            << games + "Harbor Lights Deluxe Edition - Game of the Decade "
                                       "Collection/wine prefix";
    QTest::newRow("quoted") << "lutris-quoted.yml" << games + "it's: here #1";
    QTest::newRow("folded and quoted")
        << "lutris-folded-quoted.yml"
        << games + "Harbor Lights: Deluxe Edition - Game of the Decade Collection's/wine prefix";
    QTest::newRow("blanks at the end") << "lutris-blanks.yml" << games + "two  blanks ";
    QTest::newRow("~") << "lutris-tilde.yml" << games + "harbor-lights";
    QTest::newRow("escaped") << "lutris-escaped.yml" << games + "Ünïcode préfixe";
    QTest::newRow("folded and escaped")
        << "lutris-folded-escaped.yml"
        << games + "Harbor Lights Édition Deluxe - Collection du Jeu de la Décennie/préfixe wine";
    QTest::newRow("UTF-8") << "lutris-utf8.yml" << games + "Ünïcode préfixe 日本";
    QTest::newRow("a native game") << "lutris-native.yml" << QString();
}

void TestOsRegistry::lutrisFilesAsPyYamlWritesThem()
{
    QFETCH(QString, file);
    QFETCH(QString, prefix);
    const QByteArray yaml = TestFiles::read(TestPaths::data() + "/managers/" + file);
    QVERIFY(!yaml.isEmpty());
    QCOMPARE(NativeWinePrefixes::lutrisPrefix(yaml, "/home/player"), prefix);
}

void TestOsRegistry::bottlesDataFile_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QString>("folder");
    const auto file = [](const char *name) {
        return TestFiles::read(TestPaths::data() + "/managers/" + name);
    };
    QTest::newRow("chosen") << file("bottles-data.yml") << "/mnt/games/Bottles Library";
    QTest::newRow("folded") << file("bottles-data-folded.yml")
                            << "/mnt/games/A Very Long Folder Name For Every Bottle Of The "
                               "Harbor Lights Collection";
    QTest::newRow("none chosen") << file("bottles-data-default.yml") << "";
    QTest::newRow("the portal's") << file("bottles-data-portal.yml") << "";
    QTest::newRow("the portal's itself")
        << QByteArray("custom_bottles_path: /run/user/1000/doc\n") << "";
    QTest::newRow("the portal's of another user")
        << QByteArray("custom_bottles_path: /run/user/0/doc/x/Bottles\n") << "";
    QTest::newRow("beside the portal")
        << QByteArray("custom_bottles_path: /run/user/1000/docs/Bottles\n")
        << "/run/user/1000/docs/Bottles";
    QTest::newRow("~") << QByteArray("custom_bottles_path: ~/Bottles\n") << "~/Bottles";
    QTest::newRow("relative") << QByteArray("custom_bottles_path: Bottles\n") << "";
    QTest::newRow("below another key")
        << QByteArray("library:\n  custom_bottles_path: /mnt/b\n") << "";
}

void TestOsRegistry::bottlesDataFile()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QString, folder);
    QCOMPARE(NativeWinePrefixes::bottlesFolder(yaml, "/home/player"),
             folder.replace("~", "/home/player"));
}

// Texts whose YAML form takes every turn of PyYAML's writer (folds at various columns, both
// quotes, escapes, indicators, words YAML reads as other types), written by PyYAML itself as
// Lutris and Bottles write their files, read back as they were.
void TestOsRegistry::managersFilesWrittenByPyYaml()
{
    const QStringList pieces = {"Harbor Lights",
                                "Deluxe Edition",
                                "-",
                                "a: b",
                                "x #y",
                                "it's",
                                "\"q\"",
                                "back\\slash",
                                "  ",
                                "tab\there",
                                "Ünïcode",
                                "日本語",
                                "😀",
                                "[brackets]",
                                "{braces}",
                                "&anchor",
                                "*star",
                                "!bang",
                                "%percent",
                                "@at",
                                "`tick",
                                "|pipe",
                                ">gt",
                                "yes",
                                "null",
                                "~",
                                "123",
                                "0x1F",
                                "1e3",
                                ",comma",
                                "?q",
                                "- dash",
                                "wine prefix"};
    std::mt19937 random(61);
    QStringList texts;
    for (int i = 0; i < 240; ++i) {
        QString text = i % 5 == 0 ? QStringLiteral("~/") : QStringLiteral("/home/player/");
        const int count = 1 + int(random() % 12);
        for (int j = 0; j < count; ++j) {
            text += pieces.at(int(random() % pieces.size()));
            text += random() % 3 == 0 ? QStringLiteral("/") : QStringLiteral(" ");
        }
        texts.append(text);
    }
    QTemporaryDir dir;
    const QString list = dir.filePath("texts.json");
    QVERIFY(TestFiles::write(list, QJsonDocument(QJsonArray::fromStringList(texts)).toJson()));
    for (const QString kind : {"lutris", "bottles"}) {
        const QString out = dir.filePath(kind);
        QVERIFY(QDir().mkpath(out));
        const ChildProcess::Result python = ChildProcess::run(
            "python3", {TestPaths::data() + "/managers/pyyaml_files.py", kind, list, out});
        QVERIFY2(python.ok(), python.err.constData());
        int folded = 0;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QByteArray yaml = TestFiles::read(out + QString("/%1.yml").arg(i));
            folded += yaml.count('\n') > (kind == "lutris" ? 10 : 1);
            const QString expected = QDir::cleanPath(
                QString(texts.at(i)).replace(QRegularExpression("^~"), "/home/player"));
            const QString read = kind == "lutris"
                                     ? NativeWinePrefixes::lutrisPrefix(yaml, "/home/player")
                                     : NativeWinePrefixes::bottlesFolder(yaml, "/home/player");
            QVERIFY2(read == expected, qPrintable(QString::fromUtf8(yaml)));
        }
        QVERIFY2(folded > 20, qPrintable(QString::number(folded))); // the folds were taken
    }
}

void TestOsRegistry::heroicGameFile_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("prefixes");
    QTest::newRow("as Heroic writes it")
        << QByteArray("{\"Starfall\": {\"autoInstallDxvk\": true, \"winePrefix\": "
                      "\"/home/player/Games/Heroic/Prefixes/default/Starfall\", \"wineVersion\": "
                      "{\"bin\": \"/usr/bin/wine\"}}, \"version\": \"v0\", \"explicit\": true}")
        << QStringList{"/home/player/Games/Heroic/Prefixes/default/Starfall"};
    QTest::newRow("home as ~, two games")
        << QByteArray("{\"a\": {\"winePrefix\": \"~/Wine/a/\"}, \"b\": {\"winePrefix\": "
                      "\"/w/b\"}}")
        << QStringList{"/home/player/Wine/a", "/w/b"};
    QTest::newRow("wrong types") << QByteArray("{\"a\": {\"winePrefix\": 5}, \"b\": [1], "
                                               "\"winePrefix\": \"/top\"}")
                                 << QStringList{};
    QTest::newRow("relative") << QByteArray("{\"a\": {\"winePrefix\": \"Wine/a\"}}")
                              << QStringList{};
    QTest::newRow("an array") << QByteArray("[{\"winePrefix\": \"/w\"}]") << QStringList{};
    QTest::newRow("cut short") << QByteArray("{\"a\": {\"winePrefix\": \"/w") << QStringList{};
}

void TestOsRegistry::heroicGameFile()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, prefixes);
    QCOMPARE(NativeWinePrefixes::heroicPrefixes(json, "/home/player"), prefixes);
}

void TestOsRegistry::steamLibraryList_data()
{
    QTest::addColumn<QByteArray>("vdf");
    QTest::addColumn<QStringList>("libraries");
    // A real list names Windows folders; the same with Linux ones, as Steam writes it there.
    const QByteArray real = TestFiles::read(TestPaths::data() + "/steam/libraryfolders.vdf");
    QTest::newRow("the real list: Windows folders") << real << QStringList{};
    QTest::newRow("the real list on Linux")
        << QByteArray(real)
               .replace("C:\\\\Program Files (x86)\\\\Steam", "/home/player/.local/share/Steam")
               .replace("D:\\\\SteamLibrary", "/mnt/games/SteamLibrary")
        << QStringList{"/home/player/.local/share/Steam", "/mnt/games/SteamLibrary"};
    // The older form names the libraries added to the install, whose own goes first.
    QTest::newRow("the older form: numbered keys")
        << QByteArray("\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
                      "\t\"ContentStatsID\"\t\t\"-1\"\n\t\"1\"\t\t\"/mnt/games/SteamLibrary\"\n}\n")
        << QStringList{"/home/player/.local/share/Steam", "/mnt/games/SteamLibrary"};
    QTest::newRow("the older form: Windows folders")
        << QByteArray("\"LibraryFolders\"\n{\n\t\"1\"\t\t\"D:\\\\SteamLibrary\"\n}\n")
        << QStringList{"/home/player/.local/share/Steam"};
    // Keys and values by their place: a label "path" or a path of an app is no library.
    QTest::newRow("values that look like keys")
        << QByteArray(
               "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"label\"\t\t\"path\"\n"
               "\t\t\"path\"\t\t\"/lib/a\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"path\"\t\t\"/lib/no\"\n"
               "\t\t}\n\t}\n\t\"path\"\t\t\"/lib/top\"\n}\n")
        << QStringList{"/lib/a"};
    QTest::newRow("escapes, comments, bare words and conditions")
        << QByteArray("// written by hand\nlibraryfolders\n{\n  0 { path \"/lib/\\\"q\\\"\" "
                      "[$LINUX] label x }\n  \"1\" { \"path\" \"/lib/b\" // the second\n  }\n}\n")
        << QStringList{"/lib/\"q\"", "/lib/b"};
    QTest::newRow("cut short") << QByteArray("\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"")
                               << QStringList{};
    QTest::newRow("braces out of place")
        << QByteArray("\"libraryfolders\"{\"0\"{\"path\"\"/lib/a\"}}}{\"1\"{\"path\"\"/lib/b\"}")
        << QStringList{"/lib/a"};
}

void TestOsRegistry::steamLibraryList()
{
    QFETCH(QByteArray, vdf);
    QFETCH(QStringList, libraries);
    QCOMPARE(NativeWinePrefixes::steamLibraries(vdf, "/home/player/.local/share/Steam"), libraries);
}

// Steam's folder as an older client left it: its list names only the library added to it, and
// Proton's prefixes lie in both.
void TestOsRegistry::protonPrefixesOfAnOlderLibraryList()
{
    OsFixture os = OsFixture::install();
    QTemporaryDir dir;
    WinePrefixHome h(dir.path());
    const QString library = dir.path() + "/mnt/games/Steam Library";
    QVERIFY(TestFiles::write(h.steam() + "/config/libraryfolders.vdf",
                             "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
                             "\t\"ContentStatsID\"\t\t\"-1\"\n\t\"1\"\t\t\"" +
                                 library.toUtf8() + "\"\n}\n"));
    QVERIFY(h.makePrefix(h.proton(h.steam(), "2000000001")));
    QVERIFY(h.makePrefix(h.proton(library, "2000000002")));
    QCOMPARE(NativeWinePrefixes::others(h.defaultPrefix()),
             (QStringList{h.proton(QFileInfo(h.steam()).canonicalFilePath(), "2000000001"),
                          h.proton(library, "2000000002")}));

    // Without its list the folder is no Steam install.
    QVERIFY(QFile::remove(h.steam() + "/config/libraryfolders.vdf"));
    QCOMPARE(NativeWinePrefixes::others(h.defaultPrefix()), QStringList());
}

// A home with a prefix at every place a game manager makes one, and some that are none.
void TestOsRegistry::prefixesOfTheGameManagers()
{
    OsFixture os = OsFixture::install();
    QTemporaryDir dir;
    WinePrefixHome h(dir.path());
    QVERIFY(h.makePrefix(h.defaultPrefix()));
    QVERIFY(h.makePrefix(h.lutris("battlenet-example")));
    QVERIFY(QDir().mkpath(h.lutris("not-a-prefix") + "/drive_c")); // no registry yet
    QVERIFY(QFile::link(h.lutris("battlenet-example"), h.lutris("linked")));
    QVERIFY(h.makePrefix(h.heroicDefault()));
    QVERIFY(h.makePrefix(h.heroic("Starfall")));
    QVERIFY(h.makePrefix(h.heroicOlder("Oldtimer")));
    QVERIFY(h.makePrefix(h.bottles("Gaming")));
    QVERIFY(h.makePrefix(h.bottlesFlatpak("Office")));
    // The bottles folder chosen in Bottles' preferences; the Flatpak's names one of the
    // document portal, which is no folder here.
    const QString chosen = dir.path() + "/mnt/games/Bottles Library";
    QVERIFY(h.makePrefix(chosen + "/Chosen"));
    QVERIFY(h.chooseBottlesFolder(chosen));
    QVERIFY(h.chooseBottlesFolder("/run/user/1000/doc/5b1c8e2f/Bottles", true));
    const QString library = dir.path() + "/mnt/games/SteamLibrary";
    QVERIFY(h.addSteamLibraries({h.steam(), library}));
    QVERIFY(h.makePrefix(h.proton(h.steam(), "2000000001")));
    QVERIFY(h.makePrefix(h.proton(library, "2000000002")));
    QVERIFY(QDir().mkpath(library + "/steamapps/compatdata/30")); // a game without its prefix
    // ~/.steam/steam is the same data folder.
    QVERIFY(QDir().mkpath(h.home + "/.steam"));
    QVERIFY(QFile::link(h.steam(), h.home + "/.steam/steam"));
    // The managers' game files name prefixes elsewhere, one twice, one the default, one none.
    const QString elsewhere = dir.path() + "/elsewhere";
    QVERIFY(h.makePrefix(elsewhere + "/ea-app"));
    QVERIFY(h.makePrefix(elsewhere + "/flatpak-lutris"));
    QVERIFY(h.makePrefix(elsewhere + "/heroic-game"));
    QVERIFY(h.makePrefix(elsewhere + "/heroic-flatpak"));
    QVERIFY(h.makePrefix(elsewhere + "/config-lutris"));
    QVERIFY(h.makePrefix(elsewhere + "/flatpak-config-lutris"));
    QVERIFY(h.makePrefix(h.home + "/Wine/tilde"));
    QVERIFY(h.addLutrisGame("ea-app-1700000000", elsewhere + "/ea-app"));
    QVERIFY(h.addLutrisGame("ea-app-again", elsewhere + "/ea-app/"));
    QVERIFY(h.addLutrisGame("default", h.defaultPrefix()));
    QVERIFY(h.addLutrisGame("missing", elsewhere + "/missing"));
    QVERIFY(h.addLutrisGame("flatpak", elsewhere + "/flatpak-lutris", h.LutrisFlatpakData));
    QVERIFY(h.addLutrisGame("config", elsewhere + "/config-lutris", h.LutrisConfig));
    QVERIFY(h.addLutrisGame("flatpak-config", elsewhere + "/flatpak-config-lutris",
                            h.LutrisFlatpakConfig));
    QVERIFY(h.addHeroicGame("Driftwood", elsewhere + "/heroic-game"));
    QVERIFY(h.addHeroicGame("Tilde", "~/Wine/tilde"));
    QVERIFY(h.addHeroicGame("Flatpak", elsewhere + "/heroic-flatpak", true));
    LogCapture log;
    QCOMPARE(
        NativeWinePrefixes::others(h.defaultPrefix()),
        (QStringList{h.lutris("battlenet-example"), h.heroicDefault(), h.heroic("Starfall"),
                     h.heroicOlder("Oldtimer"), h.bottles("Gaming"), h.bottlesFlatpak("Office"),
                     chosen + "/Chosen", h.proton(h.steam(), "2000000001"),
                     h.proton(library, "2000000002"), elsewhere + "/config-lutris",
                     elsewhere + "/ea-app", elsewhere + "/flatpak-config-lutris",
                     elsewhere + "/flatpak-lutris", elsewhere + "/heroic-game",
                     h.home + "/Wine/tilde", elsewhere + "/heroic-flatpak"}));
    QVERIFY2(!log.contains("[FAIL]"), qPrintable(log.texts().join('\n')));
    // Where they are looked for, there or not: the folders to watch for prefixes to come.
    const NativeWinePrefixes::Places places = NativeWinePrefixes::places();
    QCOMPARE(places.folders,
             (QStringList{h.home + "/Games", h.heroicDefault(), h.home + "/Games/Heroic/Prefixes",
                          h.dataHome + "/bottles/bottles",
                          h.home + "/.var/app/com.usebottles.bottles/data/bottles/bottles",
                          h.dataHome + "/bottles", chosen,
                          h.home + "/.var/app/com.usebottles.bottles/data/bottles",
                          h.steam() + "/steamapps/compatdata", library + "/steamapps/compatdata",
                          h.lutrisGames(h.LutrisConfig), h.lutrisGames(h.LutrisData),
                          h.lutrisGames(h.LutrisFlatpakConfig), h.lutrisGames(h.LutrisFlatpakData),
                          h.heroicGames(), h.heroicGames(true)}));
    // Those that are no prefix (yet) among the others.
    for (const QString &folder : {h.lutris("not-a-prefix"), h.home + "/Games/Heroic",
                                  library + "/steamapps/compatdata/30/pfx", elsewhere + "/missing"})
        QVERIFY2(places.candidates.contains(folder), qPrintable(folder));
    // Without the default prefix, a game file that names it names a prefix like any other.
    QVERIFY(NativeWinePrefixes::others({}).contains(h.defaultPrefix()));

    QCOMPARE(NativeWinePrefixes::prefixOf(h.lutris("battlenet-example") +
                                          "/drive_c/Program Files/x/game.exe"),
             h.lutris("battlenet-example"));
    QCOMPARE(NativeWinePrefixes::prefixOf(h.lutris("not-a-prefix") + "/drive_c/game.exe"),
             QString());
    QCOMPARE(NativeWinePrefixes::prefixOf(h.home + "/game.exe"), QString());
    QCOMPARE(NativeWinePrefixes::prefixOf("C:/drive_c/game.exe"), QString());
}

// Each prefix is a system of its own: its keys, not the default prefix's nor the program's.
void TestOsRegistry::nativeRegistryReadsEveryPrefix()
{
    RegistryFile f;
    QTemporaryDir dir;
    WinePrefixHome h(dir.path());
    const QString game = "Harbor Lights";
    QVERIFY(h.makePrefix(h.defaultPrefix(),
                         h.uninstall32(game, "Blizzard Entertainment", "Harbor Lights Example",
                                       "C:\\Games\\Harbor Lights\\Harbor Lights.exe")));
    QVERIFY(h.makePrefix(h.lutris("battlenet"),
                         h.uninstall32(game, "Blizzard Entertainment", "Harbor Lights Example",
                                       "C:\\Program Files (x86)\\Harbor Lights\\Harbor Lights.exe"),
                         h.uninstallSection("", "Riot Game ember.live", "Riot Games",
                                            "Ember Trail Example", "C:\\Riot Games\\ember.ico")));
    auto reg = f.open();
    QVERIFY(reg->setValue("HKLM\\Software\\Velmar\\Own", "x", 1u));
    reg->setConsoleUserSid("S-1-5-21-7-7-7-1001");
    QVERIFY(reg->otherSystems().empty()); // found by a refresh
    reg->refresh();
    const std::vector<OsRegistry::OtherSystem> others = reg->otherSystems();
    QCOMPARE(others.size(), size_t(1));
    QCOMPARE(others.at(0).folder, h.lutris("battlenet"));
    QCOMPARE(reg->sourceFolders(), (QStringList{h.defaultPrefix(), h.lutris("battlenet")}));
    OsRegistry &other = *others.at(0).registry;
    const QString record = kUninstall32Key + "\\" + game;
    QCOMPARE(reg->value(record, "DisplayIcon").toString(),
             QStringLiteral("C:\\Games\\Harbor Lights\\Harbor Lights.exe"));
    QCOMPARE(other.value(record, "DisplayIcon").toString(),
             QStringLiteral("C:\\Program Files (x86)\\Harbor Lights\\Harbor Lights.exe"));
    QCOMPARE(other
                 .value("@HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                        "Riot Game ember.live",
                        "DisplayName")
                 .toString(),
             QStringLiteral("Ember Trail Example"));
    QVERIFY(!other.keyExists("HKLM\\Software\\Velmar\\Own"));
    QVERIFY(!reg->keyExists("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                            "Riot Game ember.live"));

    // Wine saves the other prefix: the next refresh takes it in, keeping the same registry.
    QVERIFY(h.saveAsWine(h.lutris("battlenet") + "/system.reg",
                         h.systemReg(h.uninstall32(game, "Blizzard Entertainment",
                                                   "Harbor Lights Renamed", "C:\\x.exe"))));
    reg->refresh();
    QCOMPARE(reg->otherSystems().at(0).registry, others.at(0).registry);
    QCOMPARE(other.value(record, "DisplayName").toString(),
             QStringLiteral("Harbor Lights Renamed"));

    // A prefix made later is found by the next refresh; one that is gone is let go.
    QVERIFY(h.makePrefix(h.bottles("Later")));
    QVERIFY(QDir(h.lutris("battlenet")).removeRecursively());
    reg->refresh();
    QCOMPARE(reg->otherSystems().size(), size_t(1));
    QCOMPARE(reg->otherSystems().at(0).folder, h.bottles("Later"));
    QCOMPARE(reg->sourceFolders(), (QStringList{h.defaultPrefix(), h.bottles("Later")}));
}

// A prefix another user may change is still read, and said once in the log.
void TestOsRegistry::prefixOthersMayChangeSaidOnce()
{
    RegistryFile f;
    QTemporaryDir dir;
    WinePrefixHome h(dir.path());
    QVERIFY(h.makePrefix(h.defaultPrefix()));
    QVERIFY(h.makePrefix(h.lutris("shared")));
    QVERIFY(h.makePrefix(h.lutris("foreign")));
    QVERIFY(h.makePrefix(h.lutris("own")));
    QVERIFY(::chmod(QFile::encodeName(h.defaultPrefix()).constData(), 0775) == 0);
    QVERIFY(::chmod(QFile::encodeName(h.lutris("shared")).constData(), 0777) == 0);
    QVERIFY(::chown(QFile::encodeName(h.lutris("foreign")).constData(), 4321, 4321) == 0);
    LogCapture log;
    auto reg = f.open();
    reg->refresh();
    reg->refresh();
    QCOMPARE(reg->sourceFolders(), (QStringList{h.defaultPrefix(), h.lutris("foreign"),
                                                h.lutris("own"), h.lutris("shared")}));
    const QString said = "[FAIL] Wine prefix others may change, read all the same: ";
    QCOMPARE(log.count(said), 3);
    QCOMPARE(log.count(said + h.defaultPrefix() + " (mode 0775: its group may write it)"), 1);
    QCOMPARE(log.count(said + h.lutris("shared") + " (mode 0777: others may write it)"), 1);
    QCOMPARE(log.count(said + h.lutris("foreign") + " (owned by uid 4321)"), 1);
}

namespace {

// Whether this process has a file open at path.
bool isOpen(const QString &path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    const QDir fds("/proc/self/fd");
    for (const QString &fd :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == wanted)
            return true;
    }
    return false;
}

} // namespace

void TestOsRegistry::prefixFilesOpenedWhenFirstRead()
{
    RegistryFile f;
    QTemporaryDir dir;
    WinePrefixHome h(dir.path());
    for (const QString &prefix : {h.lutris("a"), h.heroic("b")})
        QVERIFY(h.makePrefix(prefix, h.uninstall32("Game", "Example Games", "Game", "C:\\g.exe")));
    auto reg = f.open();
    reg->refresh();
    QCOMPARE(reg->otherSystems().size(), size_t(2));
    for (const QString &prefix : {h.lutris("a"), h.heroic("b")})
        QVERIFY(!isOpen(prefix + "/system.reg") && !isOpen(prefix + "/user.reg"));
    OsRegistry &first = *reg->otherSystems().at(0).registry;
    QVERIFY(first.keyExists(kUninstall32Key + "\\Game"));
    QVERIFY(isOpen(h.lutris("a") + "/system.reg"));
    QVERIFY(!isOpen(h.lutris("a") + "/user.reg") && !isOpen(h.heroic("b") + "/system.reg"));
}

QTEST_GUILESS_MAIN(TestOsRegistry)
#include "tst_osregistry.moc"
