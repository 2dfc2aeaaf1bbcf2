/*
 * Runs the static XPlatform functions against a simulated machine, so that command output and
 * registry values are set by each test instead of coming from the host. A test first sets the
 * answers through machine() or the registry of m_os.world, then calls XPlatform and compares the
 * result, the recorded calls or the captured log. XPlatform keeps identity values between calls,
 * so init() must both install a new world and reset that cache before each test. Table-driven
 * tests pair a _data() function, which lists the inputs and expected results, with a test function
 * that runs once per row.
 */
#include <logcapture.h>
#include <osfixture.h>

#include <osregistry.h>
#include <sim/simmachine.h>
#include <sim/simnetworkinterfaces.h>
#include <xplatform.h>

#include <QStorageInfo>
#include <QTest>

namespace {
// Answers are registered for a program together with its argument list. These lists must therefore
// stay in step with what XPlatform passes, or the set output is not found and the value counts as
// unknown.
const QStringList kUuidWmic = {"csproduct", "get", "UUID"};
const QStringList kUuidPs = {"-Command",
                             "(Get-CimInstance -Class Win32_ComputerSystemProduct).UUID"};
const QStringList kBoardWmic = {"baseboard", "get", "SerialNumber"};
const QStringList kBoardPs = {"-Command", "(Get-WmiObject -Class Win32_BaseBoard).SerialNumber"};
const QStringList kCpuWmic = {"cpu", "get", "ProcessorID"};
const QStringList kCpuPs = {"-Command", "(Get-WmiObject -Class Win32_Processor).ProcessorId"};
const QStringList kDiskWmic = {"diskdrive", "get", "name,serialnumber"};
const char *const kBios = "HKLM\\Hardware\\Description\\System\\BIOS";
} // namespace

class TestXPlatform : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readOutputWord_data();
    void readOutputWord();
    void identifier_data();
    void identifier();
    void identityIsCachedOnceKnown();
    void commandLimitsAndWarnings();
    void manufacturerAndModel_data();
    void manufacturerAndModel();
    void isSupported();
    void queries();

private:
    // Looks up the world on each call, so it follows m_os when init() installs a new one.
    SimMachine &machine() { return m_os.world->machine(); }
    OsFixture m_os;
};

// Qt Test calls this before each test function, and before each row of a table-driven one, so no
// row sees the commands or cached values of the row before it.
void TestXPlatform::init()
{
    m_os = OsFixture::install();
    // The cache belongs to XPlatform, not to the world. Without this reset a value such as "CPU-7"
    // would still be returned in later tests, whatever their machine answers.
    XPlatform::resetIdentityCache();
}

// Lines are counted from 1, and the result is the first word of the chosen line. Output that has
// no such word gives an empty string.
void TestXPlatform::readOutputWord_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("word");
    QTest::newRow("wmic value") << QByteArray("UUID  \r\r\nABC-1  \r\r\n\r\r\n") << 2 << "ABC-1";
    QTest::newRow("powershell word") << QByteArray("WORD\r\n") << 1 << "WORD";
    QTest::newRow("three words") << QByteArray("Serial\r\nS1 S2 S3\r\n") << 2 << "S1";
    QTest::newRow("leading blanks") << QByteArray("h\n   x  y\n") << 2 << "x";
    // A line counts only once its newline has arrived, so "ABC" without one gives nothing rather
    // than a value that may be cut short.
    QTest::newRow("incomplete last line") << QByteArray("UUID\r\nABC") << 2 << "";
    QTest::newRow("missing line") << QByteArray("UUID\r\n") << 2 << "";
    QTest::newRow("blank line") << QByteArray("UUID\r\n   \r\n") << 2 << "";
    QTest::newRow("empty") << QByteArray() << 1 << "";
}

void TestXPlatform::readOutputWord()
{
    QFETCH(QByteArray, output);
    QFETCH(int, line);
    QFETCH(QString, word);
    QCOMPARE(XPlatform::readOutputWord(output, line), word);
}

// The expected identifier is the UUID, then the board serial, then the processor id, with no
// separators. An unusable UUID is replaced by the disk serial, an unknown board by 9999 and an
// unknown processor by 0000.
void TestXPlatform::identifier_data()
{
    QTest::addColumn<QByteArray>("uuidOut");
    QTest::addColumn<QByteArray>("boardOut");
    QTest::addColumn<QByteArray>("cpuOut");
    QTest::addColumn<QByteArray>("diskOut");
    QTest::addColumn<QString>("identifier");
    // Drive 1 is listed before drive 0 on purpose: the expected serial is D0X, so the row is
    // chosen by drive name and not by its position.
    const QByteArray disk =
        "Name  SerialNumber\r\n\\\\.\\PHYSICALDRIVE1 D1\r\n\\\\.\\PHYSICALDRIVE0 D0X\r\n";
    // The UUID loses its braces and is put in upper case. Because it is usable, D0X does not
    // appear in the result.
    QTest::newRow("all known") << QByteArray("UUID\r\n{4c4c4544-0042-3510-8052-b4c04f4e3232}\r\n")
                               << QByteArray("SerialNumber\r\nB123\r\n")
                               << QByteArray("ProcessorId\r\nBFEBFBFF000906EA\r\n") << disk
                               << "4C4C4544-0042-3510-8052-B4C04F4E3232B123BFEBFBFF000906EA";
    QTest::newRow("all-F uuid uses disk")
        << QByteArray("UUID\r\nFFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF\r\n")
        << QByteArray("SerialNumber\r\nB1\r\n") << QByteArray("ProcessorId\r\nC1\r\n") << disk
        << "D0XB1C1";
    // "InVaLiD" counts as no board serial in any mix of case, and the blank processor line as no
    // id: D0X + 9999 + 0000.
    QTest::newRow("zero uuid uses disk")
        << QByteArray("UUID\r\n00000000-0000-0000-0000-000000000000\r\n")
        << QByteArray("SerialNumber\r\nInVaLiD\r\n") << QByteArray("ProcessorId\r\n\r\n") << disk
        << "D0X99990000";
    // With neither a UUID nor a disk serial the first part is empty, which leaves only the two
    // substitutes.
    QTest::newRow("nothing anywhere")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray() << "99990000";
    // "lonely" has no second word, and the search stops there. The drive 0 row below it is not
    // reached, so D0 is missing from the result.
    QTest::newRow("short disk line ends search")
        << QByteArray() << QByteArray() << QByteArray()
        << QByteArray("Name SerialNumber\r\nlonely\r\n\\\\.\\PHYSICALDRIVE0 D0\r\n") << "99990000";
}

void TestXPlatform::identifier()
{
    QFETCH(QByteArray, uuidOut);
    QFETCH(QByteArray, boardOut);
    QFETCH(QByteArray, cpuOut);
    QFETCH(QByteArray, diskOut);
    QFETCH(QString, identifier);
    // An empty column leaves the command unregistered, which tests a query without an answer
    // instead of one that succeeds and prints nothing.
    if (!uuidOut.isEmpty())
        machine().setCommand("wmic", kUuidWmic, true, uuidOut);
    if (!boardOut.isEmpty())
        machine().setCommand("wmic", kBoardWmic, true, boardOut);
    if (!cpuOut.isEmpty())
        machine().setCommand("wmic", kCpuWmic, true, cpuOut);
    if (!diskOut.isEmpty())
        machine().setCommand("wmic", kDiskWmic, true, diskOut);
    QCOMPARE(XPlatform::deviceIdentifier(), identifier);
}

void TestXPlatform::identityIsCachedOnceKnown()
{
    // Nothing is known: empty values are not cached and asked again.
    QCOMPARE(XPlatform::processorId(), QString());
    const qsizetype asked = machine().calls().size();
    QCOMPARE(XPlatform::processorId(), QString());
    // Each failed lookup runs the same commands again, so the second one doubles the count: wmic
    // and powershell make 2 calls, then 4.
    QCOMPARE(machine().calls().size(), asked * 2);

    // powershell answers after wmic failed; the value is then cached.
    machine().setCommand("wmic", kCpuWmic, false, {});
    machine().setCommand("powershell", kCpuPs, true, "CPU-7\r\n");
    QCOMPARE(XPlatform::processorId(), QStringLiteral("CPU-7"));
    const qsizetype before = machine().calls().size();
    // The machine now answers differently, so getting "CPU-7" again can only come from the cache.
    // The unchanged call count confirms that no command was run.
    machine().setCommand("powershell", kCpuPs, true, "CPU-8\r\n");
    QCOMPARE(XPlatform::processorId(), QStringLiteral("CPU-7"));
    QCOMPARE(machine().calls().size(), before);

    // The identifier is cached as a whole, even from fallbacks.
    const QString id = XPlatform::deviceIdentifier();
    // Neither UUID nor disk serial is known, so the identifier starts with the board substitute:
    // 9999 + CPU-7.
    QCOMPARE(id, QStringLiteral("9999CPU-7"));
    // The board serial could be read from now on, but the identifier was stored when first built
    // and keeps its 9999 until the cache is reset.
    machine().setCommand("wmic", kBoardWmic, true, "SerialNumber\r\nNEW\r\n");
    QCOMPARE(XPlatform::deviceIdentifier(), id);
}

void TestXPlatform::commandLimitsAndWarnings()
{
    LogCapture log;
    // Only powershell has an answer, so the lookup has to fail with wmic first and then fall back.
    machine().setCommand("powershell", kUuidPs, true, "{4c4c4544-0042-3510-8052-b4c04f4e3232}\r\n");
    QCOMPARE(XPlatform::productUuid(), QStringLiteral("4C4C4544-0042-3510-8052-B4C04F4E3232"));
    const QList<SimMachine::Call> calls = machine().calls();
    // The order matters as well as the limits: wmic gets 3500 ms, and only then powershell 5000
    // ms, so one unanswered value can take up to 8500 ms.
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(0).program, QStringLiteral("wmic"));
    QCOMPARE(calls.at(0).timeoutMs, 3500);
    QCOMPARE(calls.at(1).program, QStringLiteral("powershell"));
    QCOMPARE(calls.at(1).timeoutMs, 5000);
    // The wmic failure is logged even though the fallback then succeeds.
    QCOMPARE(log.count("[FAIL] fail to get product UUID using wmic"), 1);
    QCOMPARE(log.count("[FAIL] fail to get product UUID using power shell"), 0);

    // The same words for every value; the disk query has its own.
    log.clear();
    QCOMPARE(XPlatform::baseboardSerialNumber(), QString());
    QCOMPARE(log.count("[FAIL] fail to get product UUID using wmic"), 1);
    QCOMPARE(log.count("[FAIL] fail to get product UUID using power shell"), 1);
    QCOMPARE(XPlatform::diskdriveSerialNumber(), QString());
    QVERIFY(log.contains("[FAIL] fail to get disk serial number"));
    // The empty serial from the failed lookup above was not cached, so the new answer is picked up
    // without a reset.
    machine().setCommand("powershell", kBoardPs, true, "BRD\r\n");
    QCOMPARE(XPlatform::baseboardSerialNumber(), QStringLiteral("BRD"));
}

// The first four columns are registry values, the last two the expected results. Filler texts are
// recognised in any case and treated like missing values.
void TestXPlatform::manufacturerAndModel_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("sku");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("model");
    // A usable SKU is added to the product name in brackets.
    QTest::newRow("real values") << "Velmar"
                                 << "VB"
                                 << "Bench 7"
                                 << "SKU1"
                                 << "Velmar"
                                 << "Bench 7 (SKU1)";
    QTest::newRow("placeholders") << "to be filled by O.E.M."
                                  << "Default string"
                                  << "To Be Filled"
                                  << "x"
                                  << "Unknown"
                                  << "PC";
    // With a filler as system manufacturer, the board maker is used with "Custom " in front. The
    // SKU is a filler too, so the model is the bare product name.
    QTest::newRow("custom board") << "TO BE FILLED"
                                  << "Boardworks"
                                  << "Desk"
                                  << "Default SKU"
                                  << "Custom Boardworks"
                                  << "Desk";
    QTest::newRow("missing") << ""
                             << ""
                             << ""
                             << ""
                             << "Unknown"
                             << "PC";
}

void TestXPlatform::manufacturerAndModel()
{
    QFETCH(QString, system);
    QFETCH(QString, board);
    QFETCH(QString, product);
    QFETCH(QString, sku);
    QFETCH(QString, manufacturer);
    QFETCH(QString, model);
    OsRegistry &reg = m_os.world->registry();
    const std::pair<const char *, QString> values[] = {{"SystemManufacturer", system},
                                                       {"BaseBoardManufacturer", board},
                                                       {"SystemProductName", product},
                                                       {"SystemSKU", sku}};
    for (const auto &[name, value] : values) {
        // An empty column leaves the value out of the registry, so the "missing" row tests absent
        // values and not empty strings.
        if (!value.isEmpty())
            QVERIFY(reg.setValue(kBios, name, value));
    }
    QCOMPARE(XPlatform::deviceManufacturer(), manufacturer);
    QCOMPARE(XPlatform::deviceModel(), model);
}

void TestXPlatform::isSupported()
{
    // Touch (17, 18) depends on the input devices: there are none here.
    const QList<int> unsupported = {6, 9, 16, 17, 18, 19, 22, 23, 24};
    // The range runs past both ends of the valid values 0 to 24. Nine of these 25 are unsupported,
    // which leaves 16. The number is passed as the failure message, since the loop would otherwise
    // not show which value failed.
    for (int f = -5; f <= 30; ++f) {
        const bool expected = f >= 0 && f <= 24 && !unsupported.contains(f);
        QVERIFY2(XPlatform::isSupported(f) == expected, qPrintable(QString::number(f)));
    }
    QVERIFY(!XPlatform::isSupported(1000));
}

void TestXPlatform::queries()
{
    QCOMPARE(XPlatform::platformName(), QStringLiteral("windows"));
    QCOMPARE(XPlatform::applicationPath(), QCoreApplication::applicationDirPath());
    QCOMPARE(XPlatform::applicationResourcePath(), QCoreApplication::applicationDirPath());
    // The relative path is cleaned after joining: "a/.." cancels out and the double slash becomes
    // one.
    QCOMPARE(XPlatform::applicationResourcePath("a/../b//c"),
             QCoreApplication::applicationDirPath() + "/b/c");
    // Tests point the application folder elsewhere; an empty path restores it.
    XPlatform::setApplicationPath("/tmp/app//folder/");
    QCOMPARE(XPlatform::applicationPath(), QStringLiteral("/tmp/app/folder"));
    QCOMPARE(XPlatform::applicationResourcePath("x"), QStringLiteral("/tmp/app/folder/x"));
    XPlatform::setApplicationPath(QString());
    QCOMPARE(XPlatform::applicationPath(), QCoreApplication::applicationDirPath());
    QVERIFY(XPlatform::setFileHidden("/tmp/.x", true));
    LogCapture log;
    QVERIFY(XPlatform::externalFilesDirs().isEmpty());
    QVERIFY(log.contains("[FAIL] list external devices is not supported"));
    QVERIFY(XPlatform::isWritableVolume(QStorageInfo(QDir::tempPath())));

    // Only a Wi-Fi interface has a network name.
    machine().setWirelessProfile("Office");
    // The profile stays "Office" for all three checks, so the empty names below come from the
    // interface passed in and not from a missing profile.
    QCOMPARE(XPlatform::localeNetworkName(
                 SimNetworkInterfaces::up("wlan0", {"192.0.2.7"}, QNetworkInterface::Wifi)),
             QStringLiteral("Office"));
    QCOMPARE(XPlatform::localeNetworkName(SimNetworkInterfaces::up("eth0", {"192.0.2.8"})),
             QString());
    QCOMPARE(XPlatform::localeNetworkName(OsNetworkInterfaces::Interface()), QString());
}

// The Q_OBJECT class is defined in this source file and not in a header, so the moc output has to
// be included after it.
QTEST_MAIN(TestXPlatform)
#include "tst_xplatform.moc"
