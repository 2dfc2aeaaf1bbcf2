#include <logcapture.h>
#include <osfixture.h>
#include <osregistry.h>
#include <sim/simfolders.h>
#include <vmappsetting.h>
#include <vmgameappinfo.h>
#include <vmgameapputil.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

// The base's helpers, reachable from the tests.
class Base : public VmGameAppUtil
{
public:
    using VmGameAppUtil::getInstalledAppsFromUninstallRegistry;
    using VmGameAppUtil::getNextToken;
    using VmGameAppUtil::readLauncherFile;
};

const QString kUninstall = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall");

QStringList tokens(const QString &text, bool stopAtLineEnd)
{
    QString copy = text;
    QTextStream stream(&copy);
    QStringList out;
    // The end of the stream gives one empty token; a bound keeps a fault from hanging the test.
    for (int i = 0; i < 100; ++i) {
        const QString t = Base::getNextToken(stream, stopAtLineEnd);
        out.append(t);
        if (t.isEmpty() && stream.atEnd())
            break;
    }
    return out;
}

} // namespace

// The launcher scanners on one registry fixture and one launcher-file tree.
class TestVmScanners : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void tokenizer_data();
    void tokenizer();
    void uninstallReader_data();
    void uninstallReader();
    void baseFindsNothing();
    void launcherFileLimits();

private:
    OsFixture m_os;
};

void TestVmScanners::init()
{
    m_os = OsFixture::install();
    QString error;
    auto world = SimWorld::fromFile(QStringLiteral(PRISMLANE_TEST_DATA "/world.json"), &error);
    QVERIFY2(world, qPrintable(error));
    m_os.world = world;
    Os::installWorld(world);
}

void TestVmScanners::tokenizer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stopAtLineEnd");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("quoted tokens, CR LF ends a line")
        << "\"a b\"\t\"c\"\r\n\"d\"" << true << QStringList{"\"a b\"", "\"c\"", "\"d\"", ""};
    QTest::newRow("line end before any text gives an empty token")
        << "\t\r\n\"x\"" << true << QStringList{"", "\"x\"", ""};
    QTest::newRow("vdf pair") << "\t\"appid\"\t\t\"730\"\n"
                              << false << QStringList{"\"appid\"", "\"730\"", ""};
    QTest::newRow("bare LF is only a separator") << "a\n\nb" << true << QStringList{"a", "b", ""};
    QTest::newRow("CR LF without the flag") << "a\r\n\r\nb" << false << QStringList{"a", "b", ""};
    QTest::newRow("CR then other character: that one is lost")
        << "ab\rcd" << true << QStringList{"ab", "d", ""};
    QTest::newRow("unterminated quote")
        << "\"open value\tnext" << false << QStringList{"\"open value", "next", ""};
    QTest::newRow("CR at the very end") << "x\r" << true << QStringList{"x", ""};
    QTest::newRow("format and private-use characters separate")
        << QStringLiteral("a\u200Bb\uE000c") << false << QStringList{"a", "b", "c", ""};
    QTest::newRow("empty") << "" << true << QStringList{""};
}

void TestVmScanners::tokenizer()
{
    QFETCH(QString, text);
    QFETCH(bool, stopAtLineEnd);
    QFETCH(QStringList, expected);
    QCOMPARE(tokens(text, stopAtLineEnd), expected);
}

void TestVmScanners::uninstallReader_data()
{
    QTest::addColumn<QString>("publisher");
    QTest::addColumn<QString>("launcherExe");
    // name | clientIcon | executables | installDir, one per record
    QTest::addColumn<QStringList>("records");
    QTest::newRow("BSG: case-sensitive publisher, launcher skipped, quotes removed")
        << "Battlestate Games"
        << "BsgLauncher.exe"
        << QStringList{"Escape from Tarkov|D:/Games/Tarkov/EscapeFromTarkov.exe|"
                       "D:/Games/Tarkov/EscapeFromTarkov.exe|D:/Games/Tarkov/"};
    QTest::newRow("Battle.net: icon index kept, empty icon gives no executable")
        << "Blizzard Entertainment"
        << "Battle.net.exe"
        << QStringList{"Diablo IV|||",
                       "Overwatch|D:/Games/Overwatch/Overwatch Launcher.exe,0|"
                       "D:/Games/Overwatch/Overwatch Launcher.exe,0|D:/Games/Overwatch"};
    QTest::newRow("no launcher name: nothing skipped")
        << "Battlestate Games"
        << ""
        << QStringList{
               "BsgLauncher|C:/Battlestate Games/BsgLauncher/BsgLauncher.exe|"
               "C:/Battlestate Games/BsgLauncher/BsgLauncher.exe|C:/Battlestate Games/BsgLauncher",
               "Escape from Tarkov|D:/Games/Tarkov/EscapeFromTarkov.exe|"
               "D:/Games/Tarkov/EscapeFromTarkov.exe|D:/Games/Tarkov/"};
    QTest::newRow("unknown publisher") << "Nobody Ltd"
                                       << "" << QStringList{};
}

void TestVmScanners::uninstallReader()
{
    QFETCH(QString, publisher);
    QFETCH(QString, launcherExe);
    QFETCH(QStringList, records);
    QList<VmGameAppInfo *> out;
    out.append(new VmGameAppInfo(nullptr, "already there", {}, {}, {}, {}));
    Base::getInstalledAppsFromUninstallRegistry(out, publisher, launcherExe, kUninstall);
    QStringList got;
    for (VmGameAppInfo *info : out.mid(1))
        got.append(QStringList{info->name(), info->clientIcon(), info->executableList().join(';'),
                               info->installDir()}
                       .join('|'));
    QCOMPARE(out.first()->name(), QStringLiteral("already there")); // appended to
    QCOMPARE(got, records);
    qDeleteAll(out);

    // A key that is not there gives nothing.
    QList<VmGameAppInfo *> none;
    Base::getInstalledAppsFromUninstallRegistry(none, publisher, launcherExe,
                                                "HKLM\\Software\\Missing");
    QVERIFY(none.isEmpty());
}

void TestVmScanners::baseFindsNothing()
{
    VmGameAppUtil base;
    QVERIFY(base.appDataPath().isEmpty());
    base.setAppDataPath("C:/x/launcher.exe");
    QCOMPARE(base.appDataPath(), QStringLiteral("C:/x/launcher.exe"));
    QVERIFY(base.getInstalledApps(base.appDataPath(), {}).isEmpty());
    QVERIFY(!base.parent());
}

void TestVmScanners::launcherFileLimits()
{
    QTemporaryDir dir;
    m_os.world->folders().setDriveRoot(dir.path());
    QVERIFY(QDir(dir.path()).mkpath("C/Data"));
    QFile big(dir.filePath("C/Data/big.dat"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(VmGameAppUtil::kMaxLauncherFileSize + 1));
    big.close();
    QFile small(dir.filePath("C/Data/small.dat"));
    QVERIFY(small.open(QIODevice::WriteOnly));
    small.write("abc");
    small.close();

    LogCapture log;
    QVERIFY(Base::readLauncherFile("C:\\Data\\big.dat", "[Tag]").isEmpty());
    QVERIFY(log.contains("[Tag] file too large, not read: C:\\Data\\big.dat"));
    QCOMPARE(Base::readLauncherFile("c:/data/SMALL.dat", "[Tag]"), QByteArray("abc"));
    QVERIFY(Base::readLauncherFile("C:/Data/none.dat", "[Tag]").isEmpty());
    m_os.world->folders().setDriveRoot({});
    QVERIFY(Base::readLauncherFile("C:/Data/small.dat", "[Tag]").isEmpty());
}

QTEST_GUILESS_MAIN(TestVmScanners)
#include "tst_vmscanners.moc"
