/*
 * Checks that a scripted world, once installed, is what callers reach through the static Os
 * accessors. One test builds a SimWorld from JSON and reads its registry, commands and wireless
 * profile back through Os. The other installs a default world, compares the addresses of its parts
 * and then steers process starts. What is installed is shared by the whole process, so each test
 * installs its own world before it asks Os anything.
 */
#include <os.h>
#include <osclockwatch.h>
#include <osconnectivity.h>
#include <osdevicewatch.h>
#include <osdisplaysettings.h>
#include <osmachine.h>
#include <osnetworkinterfaces.h>
#include <osprocesscontrol.h>
#include <osregistry.h>
#include <sim/simclockwatch.h>
#include <sim/simconnectivity.h>
#include <sim/simdevicewatch.h>
#include <sim/simdisplaysettings.h>
#include <sim/simmachine.h>
#include <sim/simnetworkinterfaces.h>
#include <sim/simprocesscontrol.h>
#include <sim/simworld.h>

#include <QJsonDocument>
#include <QTest>

class TestOs : public QObject
{
    Q_OBJECT

private slots:
    void simWorldFromJson();
    void installWorldInstallsItsParts();
};

void TestOs::simWorldFromJson()
{
    // In a raw string \r\n stays as backslash escapes, and the JSON parser turns them into the
    // real CR LF that the output is compared with below.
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
    // HKCU and HKEY_USERS with the consoleUserSid of the JSON lead to the same keys, so one
    // scripted value answers both paths.
    QCOMPARE(Os::registry().value("HKEY_USERS\\S-1-5-21-9-9-9-1002\\Software", "a").toString(),
             QStringLiteral("b"));
    QCOMPARE(Os::registry().value("HKLM\\SYSTEM", "n").toUInt(), 3u);
    const auto cpu = Os::machine().runCommand("wmic", {"cpu", "get", "ProcessorID"}, 3500);
    QVERIFY(cpu.finished);
    QCOMPARE(cpu.output, QByteArray("ProcessorId\r\nABCD\r\n"));
    // This command is scripted with "finished": false, which stands for a run that did not end in
    // time.
    QVERIFY(!Os::machine().runCommand("powershell", {"-Command", "x"}, 5000).finished);
    // Here the program is scripted but the arguments differ: both must match, or the command
    // counts as not finished.
    QVERIFY(!Os::machine().runCommand("wmic", {"other"}, 3500).finished);
    // The call that matched nothing is recorded as well: wmic, powershell and wmic again make
    // three.
    QCOMPARE(world->machine().calls().size(), 3);
    QCOMPARE(Os::machine().connectedWirelessProfile(), QStringLiteral("Office"));

    // A registry that is a number instead of an object gives no world and fills in the error.
    QVERIFY(!SimWorld::fromJson(QJsonDocument::fromJson(R"({"registry": 5})").object(), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!SimWorld::fromFile("/nonexistent/world.json", &error));
}

void TestOs::installWorldInstallsItsParts()
{
    auto world = std::make_shared<SimWorld>();
    Os::installWorld(world);
    // Addresses are compared, since only the same object proves the install. The cast brings both
    // sides to the interface's pointer type, which QCOMPARE needs.
    QCOMPARE(&Os::clockWatch(), static_cast<OsClockWatch *>(&world->clockWatch()));
    QCOMPARE(&Os::connectivity(), static_cast<OsConnectivity *>(&world->connectivity()));
    QCOMPARE(&Os::deviceWatch(), static_cast<OsDeviceWatch *>(&world->deviceWatch()));
    QCOMPARE(&Os::networkInterfaces(),
             static_cast<OsNetworkInterfaces *>(&world->networkInterfaces()));
    QCOMPARE(&Os::displaySettings(), static_cast<OsDisplaySettings *>(&world->displaySettings()));
    QCOMPARE(&Os::processControl(), static_cast<OsProcessControl *>(&world->processControl()));
    QVERIFY(Os::processControl().startDetached("/opt/p", {"a"}, "/opt"));
    world->processControl().setStartSucceeds(false);
    QVERIFY(!Os::processControl().startDetached("/opt/p", {}, {}));
    // The refused start is recorded too, after the one that succeeded.
    QCOMPARE(world->processControl().starts().size(), 2);
    QCOMPARE(world->processControl().starts().at(0).arguments, QStringList{"a"});
}

QTEST_GUILESS_MAIN(TestOs)
#include "tst_os.moc"
