#include <native/nativemachine.h>
#include <native/nativeregistry.h>
#include <os.h>
#include <osclock.h>
#include <osregistry.h>
#include <osregistrytreeprovider.h>
#include <ossleeper.h>
#include <sim/manualclock.h>
#include <sim/recordingsleeper.h>
#include <sim/simfileops.h>
#include <sim/simmachine.h>
#include <sim/simworld.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

class TestOs : public QObject
{
    Q_OBJECT

private slots:
    void registryPathsAndCase();
    void registryRootsAndConsoleUser_data();
    void registryRootsAndConsoleUser();
    void registryMountsAreReadOnlyOverlays();
    void registryJsonRoundTrip();
    void nativeRegistryPersistsAtomically();
    void nativeRegistryReportsFailedWrite();
    void nativeMachineAnswersInToolShape();
    void nativeMachineNamesTheProcessor();
    void nativeMachineHidesUnreadableBoardSerial();
    void manualClockNotifiesListeners();
    void recordingSleeperRecordsAndHooks();
    void simFileOpsFailOnSchedule();
    void simWorldFromJson();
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

QTEST_GUILESS_MAIN(TestOs)
#include "tst_os.moc"
