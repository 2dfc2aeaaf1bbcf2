#include <logcapture.h>
#include <native/nativedesktop.h>
#include <native/nativefolders.h>
#include <native/nativemachine.h>
#include <native/nativeregistry.h>
#include <native/nativesession.h>
#include <native/nativestorage.h>
#include <os.h>
#include <osclock.h>
#include <osdesktop.h>
#include <osfolders.h>
#include <osregistry.h>
#include <osregistrytreeprovider.h>
#include <ossession.h>
#include <ossleeper.h>
#include <sim/manualclock.h>
#include <sim/recordingsleeper.h>
#include <sim/simdesktop.h>
#include <sim/simfileops.h>
#include <sim/simfolders.h>
#include <sim/simmachine.h>
#include <sim/simsession.h>
#include <sim/simstorage.h>
#include <sim/simworld.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <pwd.h>
#include <unistd.h>

class TestOs : public QObject
{
    Q_OBJECT

private slots:
    void registryPathsAndCase();
    void registryRootsAndConsoleUser_data();
    void registryRootsAndConsoleUser();
    void registryMountsAreReadOnlyOverlays();
    void registryJsonRoundTrip();
    void registryJsonNumbersInRange_data();
    void registryJsonNumbersInRange();
    void nativeRegistryPersistsAtomically();
    void nativeRegistryReportsFailedWrite();
    void nativeMachineAnswersInToolShape();
    void nativeMachineNamesTheProcessor();
    void nativeMachineHidesUnreadableBoardSerial();
    void manualClockNotifiesListeners();
    void manualClockMovesWallTimeFirst();
    void storageAnswers();
    void recordingSleeperRecordsAndHooks();
    void simFileOpsFailOnSchedule();
    void simWorldFromJson();
    void registryWatches_data();
    void registryWatches();
    void registryWatchFoldsAndRearms();
    void registryFollowsConsoleUser();
    void sidForms_data();
    void sidForms();
    void simSession();
    void nativeSession();
    void simFolders_data();
    void simFolders();
    void nativeFolders();
    void pathHelpers_data();
    void pathHelpers();
    void simDesktop();
    void nativeDesktopWithoutX11();
};

void TestOs::registryPathsAndCase()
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

void TestOs::registryRootsAndConsoleUser_data()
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

void TestOs::registryRootsAndConsoleUser()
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

void TestOs::registryMountsAreReadOnlyOverlays()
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

void TestOs::registryJsonRoundTrip()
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

void TestOs::registryJsonNumbersInRange_data()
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

void TestOs::registryJsonNumbersInRange()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    QFETCH(bool, refused);
    LogCapture log;
    const auto node = OsRegistryNode::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(QJsonDocument(node->toJson()).toJson(QJsonDocument::Compact), expected);
    QCOMPARE(log.count("out of range, skipped"), refused ? 1 : 0);
}

void TestOs::nativeRegistryPersistsAtomically()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Velmar/registry.json");
    {
        NativeRegistry reg(file, PRISMLANE_TEST_DATA "/dmi");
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

    NativeRegistry reopened(file, PRISMLANE_TEST_DATA "/dmi");
    QCOMPARE(reopened.value("HKCU\\Software\\Velmar\\Arcwell", "lang").toString(),
             QStringLiteral("de"));
    QVERIFY(QFileInfo::exists(NativeRegistry::defaultFileName()) ||
            NativeRegistry::defaultFileName().endsWith("/Velmar/registry.json"));
}

void TestOs::nativeRegistryReportsFailedWrite()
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

void TestOs::nativeMachineAnswersInToolShape()
{
    QTemporaryDir dir;
    QFile id(dir.filePath("machine-id"));
    QVERIFY(id.open(QIODevice::WriteOnly));
    id.write("0123456789abcdef0123456789abcdef\n");
    id.close();
    NativeMachine machine(id.fileName(), dir.filePath("dmi"));

    const auto uuid = machine.runCommand("wmic", {"csproduct", "get", "UUID"}, 3500);
    QVERIFY(uuid.finished);
    const QList<QByteArray> lines = uuid.output.split('\n');
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.at(0).trimmed(), QByteArray("UUID"));
    QCOMPARE(lines.at(1).trimmed(), QByteArray("01234567-89AB-CDEF-0123-456789ABCDEF"));

    const auto ps = machine.runCommand(
        "powershell", {"-Command", "(Get-CimInstance -Class Win32_ComputerSystemProduct).UUID"},
        5000);
    QVERIFY(ps.finished);
    QCOMPARE(ps.output.trimmed(), QByteArray("01234567-89AB-CDEF-0123-456789ABCDEF"));

    // The processor id is 16 upper-case hexadecimal digits on this machine's processor.
    const QString cpu = NativeMachine::processorId();
    QCOMPARE(cpu.size(), 16);
    QCOMPARE(cpu, cpu.toUpper());
    // Stable: the same answer on every call.
    QCOMPARE(machine.runCommand("wmic", {"cpu", "get", "ProcessorID"}, 3500).output,
             machine.runCommand("wmic", {"cpu", "get", "ProcessorID"}, 3500).output);
    QCOMPARE(machine.runCommand("wmic", {"csproduct", "get", "UUID"}, 3500).output, uuid.output);

    // There is no disk serial; unknown tools do not finish.
    const auto disk = machine.runCommand("wmic", {"diskdrive", "get", "name,serialnumber"}, 3500);
    QVERIFY(disk.finished);
    QCOMPARE(disk.output.split('\n').at(1).trimmed(), QByteArray());
    QVERIFY(!machine.runCommand("cmd", {"/c", "ver"}, 100).finished);
    QVERIFY(machine.connectedWirelessProfile().isEmpty());
}

void TestOs::nativeMachineNamesTheProcessor()
{
    QTemporaryDir dir;
    QFile info(dir.filePath("cpuinfo"));
    QVERIFY(info.open(QIODevice::WriteOnly));
    info.write("processor\t: 0\nvendor_id\t: FictionalCPU\n"
               "model name\t: Fictional  Core X9 @ 3.20GHz \nflags\t: fpu\n\n"
               "processor\t: 1\nmodel name\t: Second Core\n");
    info.close();
    NativeMachine machine(dir.filePath("none"), dir.filePath("dmi"), info.fileName());

    const auto name = machine.runCommand("wmic", {"cpu", "get", "name"}, 30000);
    QVERIFY(name.finished);
    const QList<QByteArray> lines = name.output.split('\n');
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.at(0).trimmed(), QByteArray("Name"));
    QCOMPARE(lines.at(1).trimmed(), QByteArray("Fictional Core X9 @ 3.20GHz"));
    // The processor id is still asked by its own property name.
    QCOMPARE(machine.runCommand("wmic", {"cpu", "get", "ProcessorID"}, 3500)
                 .output.split('\n')
                 .at(1)
                 .trimmed(),
             NativeMachine::processorId().toLatin1());

    // Without the file, or without a model name, the value line is missing.
    NativeMachine bare(dir.filePath("none"), dir.filePath("dmi"), dir.filePath("missing"));
    const auto none = bare.runCommand("wmic", {"cpu", "get", "name"}, 30000);
    QVERIFY(none.finished);
    QCOMPARE(none.output.split('\n').at(1).trimmed(), QByteArray());
}

void TestOs::nativeMachineHidesUnreadableBoardSerial()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("dmi"));
    QFile serial(dir.filePath("dmi/board_serial"));
    QVERIFY(serial.open(QIODevice::WriteOnly));
    serial.write("BRD-0001\n");
    serial.close();
    NativeMachine machine(dir.filePath("none"), dir.filePath("dmi"));

    QVERIFY(serial.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Root can read it, but a user could not: the identifier must be the same for both.
    QCOMPARE(machine.baseboardSerial(), QString());
    QVERIFY(serial.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QCOMPARE(machine.baseboardSerial(), QStringLiteral("BRD-0001"));
    const auto out = machine.runCommand("wmic", {"baseboard", "get", "SerialNumber"}, 3500);
    QCOMPARE(out.output.split('\n').at(1).trimmed(), QByteArray("BRD-0001"));
    // Without a machine id there is no UUID line.
    QCOMPARE(machine.productUuid(), QString());
}

void TestOs::manualClockNotifiesListeners()
{
    auto clock = std::make_shared<ManualClock>(1000, 1700000000000);
    std::atomic<int> calls{0};
    Os::addTimeListener(this, [&] { ++calls; });
    Os::setClock(clock);
    QCOMPARE(calls.load(), 1); // a new clock is a jump in time
    QCOMPARE(Os::clock().monotonicMs(), 1000);
    QVERIFY(Os::clock().isManual());

    clock->advance(250);
    QCOMPARE(Os::clock().monotonicMs(), 1250);
    QCOMPARE(Os::clock().wallMs(), 1700000000250);
    QCOMPARE(calls.load(), 2);
    clock->advance(0); // not a move
    QCOMPARE(calls.load(), 2);

    clock->setWallMs(1600000000000); // the system time changed; monotonic time did not
    QCOMPARE(Os::clock().monotonicMs(), 1250);
    QCOMPARE(Os::clock().wallTime(), QDateTime::fromMSecsSinceEpoch(1600000000000));
    QCOMPARE(calls.load(), 3);

    Os::removeTimeListener(this);
    clock->advance(1);
    QCOMPARE(calls.load(), 3);
}

void TestOs::manualClockMovesWallTimeFirst()
{
    // A reader that takes the monotonic time and then the wall time must never see the
    // monotonic step without the wall step (a wait for a time window would then be a whole
    // step late). Only a reader running between the two stores can tell, so look many times.
    ManualClock clock(0, 0);
    std::atomic<bool> done{false};
    std::atomic<bool> wallBehind{false};
    std::thread reader([&] {
        while (!done.load() && !wallBehind.load()) {
            const qint64 monotonic = clock.monotonicMs();
            const qint64 wall = clock.wallMs();
            if (wall < monotonic)
                wallBehind.store(true);
        }
    });
    for (int i = 0; i < 200000 && !wallBehind.load(); ++i)
        clock.advance(3600000);
    done.store(true);
    reader.join();
    QVERIFY(!wallBehind.load());
}

void TestOs::storageAnswers()
{
    // Natively the volume of an existing folder has some space; a missing one has none known.
    NativeStorage native;
    QVERIFY(native.bytesAvailable(QDir::tempPath()) > 0);

    SimStorage storage;
    QCOMPARE(storage.bytesAvailable("/any/where"), SimStorage::kPlenty);
    storage.setBytesAvailable(1000);
    int looks = 0;
    storage.setHook([&](const QString &) {
        if (++looks == 2)
            storage.setBytesAvailable(5000); // freed between the first and the second look
    });
    QCOMPARE(storage.bytesAvailable("/a"), qint64(1000));
    QCOMPARE(storage.bytesAvailable("/b"), qint64(5000));
    QCOMPARE(storage.queries(), QStringList({"/any/where", "/a", "/b"}));

    // The simulated world brings its volume, and installing the world installs it.
    auto world = std::make_shared<SimWorld>();
    Os::installWorld(world);
    world->storage().setBytesAvailable(42);
    QCOMPARE(Os::storage().bytesAvailable("/x"), qint64(42));
}

void TestOs::recordingSleeperRecordsAndHooks()
{
    auto clock = std::make_shared<ManualClock>(0, 0);
    Os::setClock(clock);
    auto sleeper = std::make_shared<RecordingSleeper>(true);
    Os::setSleeper(sleeper);
    std::atomic<bool> flag{false};
    sleeper->setHook([&](qint64 ms) {
        if (ms == 100)
            flag = true;
    });
    Os::sleeper().sleepMs(500);
    Os::sleeper().sleepMs(100);
    QCOMPARE(sleeper->sleeps(), QList<qint64>({500, 100}));
    QCOMPARE(sleeper->total(), 600);
    QVERIFY(flag.load());
    QCOMPARE(clock->monotonicMs(), 600); // the sleeps moved the manual clock
    sleeper->clear();
    QVERIFY(sleeper->sleeps().isEmpty());
}

void TestOs::simFileOpsFailOnSchedule()
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.txt");
    auto touch = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    };
    SimFileOps ops;
    ops.fail(SimFileOps::Remove, "*/a.txt", 2);
    QVERIFY(touch(a));
    QVERIFY(!ops.removeFile(a));
    QVERIFY(!ops.removeFile(a));
    QVERIFY(ops.removeFile(a)); // the schedule is spent
    QCOMPARE(ops.attempts(SimFileOps::Remove), 3);

    ops.fail(SimFileOps::Rename, dir.path() + "/*");
    QVERIFY(touch(a));
    QVERIFY(!ops.renameFile(a, dir.filePath("b.txt")));
    QVERIFY(!ops.renameFile(a, dir.filePath("b.txt")));
    ops.clear();
    QVERIFY(ops.renameFile(a, dir.filePath("b.txt")));

    ops.fail(SimFileOps::Open, "*.txt", 1);
    QFile f(dir.filePath("b.txt"));
    QVERIFY(!ops.openFile(f, QIODevice::ReadOnly));
    QVERIFY(ops.openFile(f, QIODevice::ReadOnly));
}

void TestOs::simWorldFromJson()
{
    const QByteArray json = R"({
        "consoleUserSid": "S-1-5-21-9-9-9-1002",
        "registry": {"keys": {"HKEY_CURRENT_USER": {"keys": {"Software": {"values": {"a": "b"}}}},
                              "HKEY_LOCAL_MACHINE": {"keys": {"SYSTEM": {"values": {"n": 3}}}}}},
        "commands": [{"program": "wmic", "arguments": ["cpu", "get", "ProcessorID"],
                      "output": "ProcessorId\r\nABCD\r\n"},
                     {"program": "powershell", "arguments": ["-Command", "x"], "finished": false}],
        "wirelessProfile": "Office"
    })";
    QString error;
    auto world = SimWorld::fromJson(QJsonDocument::fromJson(json).object(), &error);
    QVERIFY2(world, qPrintable(error));
    Os::installWorld(world);
    QCOMPARE(Os::registry().value("HKCU\\Software", "a").toString(), QStringLiteral("b"));
    QCOMPARE(Os::registry().value("HKEY_USERS\\S-1-5-21-9-9-9-1002\\Software", "a").toString(),
             QStringLiteral("b"));
    QCOMPARE(Os::registry().value("HKLM\\SYSTEM", "n").toUInt(), 3u);
    const auto cpu = Os::machine().runCommand("wmic", {"cpu", "get", "ProcessorID"}, 3500);
    QVERIFY(cpu.finished);
    QCOMPARE(cpu.output, QByteArray("ProcessorId\r\nABCD\r\n"));
    QVERIFY(!Os::machine().runCommand("powershell", {"-Command", "x"}, 5000).finished);
    QVERIFY(!Os::machine().runCommand("wmic", {"other"}, 3500).finished);
    QCOMPARE(world->machine().calls().size(), 3);
    QCOMPARE(Os::machine().connectedWirelessProfile(), QStringLiteral("Office"));

    QVERIFY(!SimWorld::fromJson(QJsonDocument::fromJson(R"({"registry": 5})").object(), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!SimWorld::fromFile("/nonexistent/world.json", &error));
}

namespace {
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

void TestOs::registryWatches_data()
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

void TestOs::registryWatches()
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

void TestOs::registryWatchFoldsAndRearms()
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

void TestOs::registryFollowsConsoleUser()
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

void TestOs::sidForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("binary");
    QTest::newRow("user") << "S-1-5-21-1-2-3-1001"
                          << QByteArray::fromHex(
                                 "010500000000000515000000010000000200000003000000e9030000");
    QTest::newRow("well-known") << "S-1-5-18" << QByteArray::fromHex("010100000000000512000000");
    QTest::newRow("lower-case s") << "s-1-5-18" << QByteArray::fromHex("010100000000000512000000");
    QTest::newRow("no sub-authority") << "S-1-5" << QByteArray();
    QTest::newRow("revision 2") << "S-2-5-18" << QByteArray();
    QTest::newRow("not a number") << "S-1-5-x" << QByteArray();
    QTest::newRow("sub-authority too large") << "S-1-5-4294967296" << QByteArray();
    QTest::newRow("16 sub-authorities") << "S-1-5-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
}

void TestOs::sidForms()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, binary);
    QCOMPARE(OsSession::sidFromText(text), binary);
    if (!binary.isEmpty()) {
        QCOMPARE(OsSession::sidToText(binary), text.toUpper());
        QVERIFY(binary.size() <= OsSession::kMaxSidSize);
        // A truncated binary sid is none.
        QCOMPARE(OsSession::sidToText(binary.left(binary.size() - 1)), QString());
    }
}

void TestOs::simSession()
{
    auto world = std::make_shared<SimWorld>();
    SimSession &s = world->session();
    QCOMPARE(s.consoleUserName(), std::optional<QString>(QStringLiteral("player")));
    QCOMPARE(s.lookupAccount("player")->sidText, QStringLiteral("S-1-5-21-1000-1000-1000-1001"));
    QCOMPARE(s.lookupAccount("player")->sid,
             OsSession::sidFromText("S-1-5-21-1000-1000-1000-1001"));
    QVERIFY(!s.lookupAccount("someone else"));
    QCOMPARE(s.isElevated(), std::optional<bool>(false));
    s.setElevated(true);
    QCOMPARE(s.isElevated(), std::optional<bool>(true));
    s.setElevationFails(true);
    QVERIFY(!s.isElevated());
    s.setLookupFails(true);
    QVERIFY(!s.lookupAccount("player"));
    QCOMPARE(s.consoleUserSid(), QString());
    s.setSessionFails(true);
    QVERIFY(!s.consoleUserName());

    const QByteArray json = R"({"consoleUserName": "anna", "consoleUserSid": "S-1-5-21-4-4-4-1004",
                                "elevated": true})";
    auto loaded = SimWorld::fromJson(QJsonDocument::fromJson(json).object());
    QVERIFY(loaded);
    QCOMPARE(loaded->session().consoleUserSid(), QStringLiteral("S-1-5-21-4-4-4-1004"));
    QCOMPARE(loaded->session().isElevated(), std::optional<bool>(true));
    QCOMPARE(loaded->registry().consoleUserSid(), QStringLiteral("S-1-5-21-4-4-4-1004"));
}

void TestOs::nativeSession()
{
    NativeSession s;
    const passwd *pw = getpwuid(getuid());
    QVERIFY(pw);
    QCOMPARE(s.consoleUserName(), std::optional<QString>(QString::fromLocal8Bit(pw->pw_name)));
    const auto account = s.lookupAccount(QString::fromLocal8Bit(pw->pw_name));
    QVERIFY(account);
    QVERIFY(account->sidText.startsWith(u"S-1-5-21-"));
    QVERIFY(account->sidText.endsWith(QLatin1Char('-') + QString::number(getuid())));
    QCOMPARE(account->sidText, NativeSession().consoleUserSid()); // stable
    QCOMPARE(OsSession::sidToText(account->sid), account->sidText);
    QVERIFY(!s.lookupAccount("no-such-user-here"));
    QCOMPARE(s.isElevated(), std::optional<bool>(geteuid() == 0));
}

void TestOs::simFolders_data()
{
    QTest::addColumn<QString>("windowsPath");
    QTest::addColumn<QString>("local"); // below the drive root; "-" for nothing
    QTest::newRow("forward slashes") << "C:/ProgramData/Epic/a.dat"
                                     << "C/ProgramData/Epic/a.dat";
    QTest::newRow("backslashes") << "C:\\ProgramData\\Epic\\a.dat"
                                 << "C/ProgramData/Epic/a.dat";
    QTest::newRow("long-path prefix") << "\\\\?\\C:\\ProgramData\\Epic\\a.dat"
                                      << "C/ProgramData/Epic/a.dat";
    QTest::newRow("letter case as on Windows") << "c:/PROGRAMDATA/epic/A.DAT"
                                               << "C/ProgramData/Epic/a.dat";
    QTest::newRow("other drive") << "D:/Games"
                                 << "D/Games";
    QTest::newRow("missing file keeps its name") << "C:/ProgramData/none.txt"
                                                 << "C/ProgramData/none.txt";
    QTest::newRow("never above the drive") << "C:/../../etc/passwd"
                                           << "C/etc/passwd";
    QTest::newRow("drive alone") << "C:"
                                 << "C";
    QTest::newRow("never into another drive") << "D:/../C/ProgramData"
                                              << "D/C/ProgramData";
    QTest::newRow("drive folder in another case") << "E:/Saves/s1"
                                                  << "e/saves/s1";
}

void TestOs::simFolders()
{
    QFETCH(QString, windowsPath);
    QFETCH(QString, local);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("C/ProgramData/Epic"));
    QVERIFY(QDir(dir.path()).mkpath("D/Games"));
    QVERIFY(QDir(dir.path()).mkpath("e/saves/s1"));
    QFile f(dir.filePath("C/ProgramData/Epic/a.dat"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    SimFolders folders;
    QCOMPARE(folders.localPath(windowsPath), QString()); // no drive root, nothing there
    folders.setDriveRoot(dir.path());
    QCOMPARE(folders.localPath(windowsPath), dir.path() + QLatin1Char('/') + local);
    QCOMPARE(folders.localPath("/usr/share"), QStringLiteral("/usr/share")); // local already
    QVERIFY(folders.isFile("c:\\programdata\\epic\\a.dat"));
    QVERIFY(folders.isDir("C:/ProgramData"));
    QVERIFY(!folders.exists("C:/ProgramData/none.txt"));

    QCOMPARE(folders.knownFolder(OsFolders::ProgramData), QStringLiteral("C:/ProgramData"));
    QCOMPARE(
        folders.knownFolder(OsFolders::UserPrograms),
        QStringLiteral("C:/Users/player/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"));

    // From a world file: the drive root relative to the file, known folders by name.
    QFile world(dir.filePath("world.json"));
    QVERIFY(world.open(QIODevice::WriteOnly));
    world.write(R"({"folders": {"driveRoot": ".", "known": {"ProgramData": "E:\\Data\\"}}})");
    world.close();
    QString error;
    auto loaded = SimWorld::fromFile(world.fileName(), &error);
    QVERIFY2(loaded, qPrintable(error));
    QCOMPARE(loaded->folders().knownFolder(OsFolders::ProgramData), QStringLiteral("E:/Data"));
    QVERIFY(loaded->folders().isFile("C:/ProgramData/Epic/a.dat"));
    QVERIFY(!SimWorld::fromJson(
        QJsonDocument::fromJson(R"({"folders": {"known": {"Nowhere": "C:/"}}})").object(), &error));
}

void TestOs::nativeFolders()
{
    NativeFolders folders;
    const QString profile = folders.knownFolder(OsFolders::UserProfile);
    QVERIFY(profile.startsWith(u"C:/Users/"));
    QCOMPARE(folders.localPath(profile), QDir::homePath());
    QCOMPARE(folders.localPath(folders.knownFolder(OsFolders::RoamingAppData) + "/Velmar"),
             QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Velmar");
    QCOMPARE(folders.localPath(folders.knownFolder(OsFolders::UserPrograms)),
             QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
    // Windows folders without a Linux equivalent have nothing behind them.
    QCOMPARE(folders.localPath("C:/ProgramData/Epic/UnrealEngineLauncher/LauncherInstalled.dat"),
             QString());
    QCOMPARE(folders.localPath("D:\\Games\\x.exe"), QString());
    QVERIFY(!folders.exists("C:/Program Files (x86)/Steam"));
    QCOMPARE(folders.localPath("/tmp"), QStringLiteral("/tmp"));
}

void TestOs::pathHelpers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("slashes");
    QTest::addColumn<QString>("clean");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<bool>("drive");
    QTest::newRow("backslashes, trailing kept") << "D:\\Games\\Tarkov\\"
                                                << "D:/Games/Tarkov/"
                                                << "D:/Games/Tarkov"
                                                << "D:\\Games\\Tarkov" << true;
    QTest::newRow("long-path prefix") << "\\\\?\\C:\\a\\b.exe"
                                      << "C:/a/b.exe"
                                      << "C:/a/b.exe"
                                      << "\\\\?\\C:\\a" << true;
    QTest::newRow("UNC long-path prefix") << "\\\\?\\UNC\\host\\share\\x"
                                          << "//host/share/x"
                                          << "//host/share/x"
                                          << "\\\\?\\UNC\\host\\share" << false;
    QTest::newRow("dots") << "C:/a/./b/../c.exe"
                          << "C:/a/./b/../c.exe"
                          << "C:/a/c.exe"
                          << "C:/a/./b/.." << true;
    QTest::newRow("relative") << "Game/x.exe"
                              << "Game/x.exe"
                              << "Game/x.exe"
                              << "Game" << false;
    QTest::newRow("drive without separator") << "C:x"
                                             << "C:x"
                                             << "C:x"
                                             << "" << false;
}

void TestOs::pathHelpers()
{
    QFETCH(QString, path);
    QFETCH(QString, slashes);
    QFETCH(QString, clean);
    QFETCH(QString, parent);
    QFETCH(bool, drive);
    QCOMPARE(OsFolders::fromWindowsSeparators(path), slashes);
    QCOMPARE(OsFolders::cleanPath(path), clean);
    QCOMPARE(OsFolders::parentPath(path), parent);
    QCOMPARE(OsFolders::isDrivePath(path), drive);
}

// The scripted desktop: windows, the one in front, activations to the listeners, and a hook
// that sees every query.
void TestOs::simDesktop()
{
    auto world = std::make_shared<SimWorld>();
    Os::installWorld(world);
    SimDesktop &desktop = world->desktop();
    QCOMPARE(&Os::desktop(), static_cast<OsDesktop *>(&desktop));

    const OsDesktop::WindowId game = desktop.addWindow(1200, "Shooter", "ShooterClass");
    const OsDesktop::WindowId hidden = desktop.addWindow(1300, "WeGame", {}, false);
    QVERIFY(game && hidden && game != hidden);
    QCOMPARE(desktop.windowProcessId(game), 1200);
    QCOMPARE(desktop.windowTitle(game), QStringLiteral("Shooter"));
    QCOMPARE(desktop.windowClass(game), QStringLiteral("ShooterClass"));
    QCOMPARE(desktop.windowProcessId(0), 0);
    QCOMPARE(desktop.windowTitle(0xdead), QString());
    const QList<OsDesktop::TopLevelWindow> all = desktop.topLevelWindows();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.at(0).id, game);
    QVERIFY(all.at(0).visible);
    QCOMPARE(all.at(1).id, hidden);
    QVERIFY(!all.at(1).visible);
    QCOMPARE(desktop.foregroundWindow(), 0u);

    QList<QPair<int, OsDesktop::WindowId>> seen;
    QList<OsDesktop::WindowId> second;
    // Listeners are called in the order of their keys.
    const int keys[2] = {};
    desktop.addActivationListener(&keys[0], [&](int code, OsDesktop::WindowId w) {
        seen.append({code, w});
        // A listener may remove another one while the activation is being reported.
        desktop.removeActivationListener(&keys[1]);
    });
    desktop.addActivationListener(&keys[1], [&](int, OsDesktop::WindowId w) { second.append(w); });
    QVERIFY(desktop.seesActivations());
    desktop.activate(game);
    QCOMPARE(desktop.foregroundWindow(), game);
    desktop.activate(hidden, OsDesktop::RudeAppActivated);
    QCOMPARE(seen, (QList<QPair<int, OsDesktop::WindowId>>{{OsDesktop::WindowActivated, game},
                                                           {OsDesktop::RudeAppActivated, hidden}}));
    QVERIFY(second.isEmpty());
    desktop.setForeground(game); // no activation
    QCOMPARE(seen.size(), 2);

    desktop.setSeesActivations(false);
    desktop.activate(hidden);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(desktop.foregroundWindow(), hidden);
    desktop.setSeesActivations(true);
    desktop.removeActivationListener(&keys[0]);
    desktop.activate(game);
    QCOMPARE(seen.size(), 2);

    QList<SimDesktop::Query> queries;
    desktop.setQueryHook([&](SimDesktop::Query q, OsDesktop::WindowId w) {
        queries.append(q);
        QVERIFY(w == 0 || w == game);
        // Outside the desktop's lock: a hook may ask again.
        if (q == SimDesktop::Class)
            QCOMPARE(desktop.windowProcessId(0), 0);
    });
    desktop.windowClass(game);
    desktop.foregroundWindow();
    desktop.topLevelWindows();
    QCOMPARE(queries,
             (QList<SimDesktop::Query>{SimDesktop::Class, SimDesktop::ProcessId,
                                       SimDesktop::Foreground, SimDesktop::TopLevelWindows}));
    desktop.setQueryHook({});

    desktop.setTitle(game, "Shooter - level 2");
    desktop.setVisible(hidden, true);
    QCOMPARE(desktop.windowTitle(game), QStringLiteral("Shooter - level 2"));
    QVERIFY(desktop.topLevelWindows().at(1).visible);
    desktop.removeWindow(game);
    QCOMPARE(desktop.foregroundWindow(), 0u);
    QCOMPARE(desktop.topLevelWindows().size(), 1);
}

// Without an X11 connection (here: no GUI application at all) the desktop sees nothing,
// answers nothing and says so once.
void TestOs::nativeDesktopWithoutX11()
{
    LogCapture log;
    NativeDesktop desktop;
    QVERIFY(!desktop.seesActivations());
    QCOMPARE(desktop.foregroundWindow(), 0u);
    QCOMPARE(desktop.windowProcessId(0x400001), 0);
    QCOMPARE(desktop.windowTitle(0x400001), QString());
    QCOMPARE(desktop.windowClass(0x400001), QString());
    QVERIFY(desktop.topLevelWindows().isEmpty());
    int calls = 0;
    desktop.addActivationListener(this, [&](int, OsDesktop::WindowId) { ++calls; });
    desktop.addActivationListener(&calls, [&](int, OsDesktop::WindowId) { ++calls; });
    const QString line = "automatic colour modes cannot see the window in front";
    QCOMPARE(log.count(line), 1);
    desktop.removeActivationListener(this);
    desktop.removeActivationListener(&calls);
    QCOMPARE(calls, 0);
}

QTEST_GUILESS_MAIN(TestOs)
#include "tst_os.moc"
