#include <native/nativefolders.h>
#include <osfolders.h>
#include <sim/simfolders.h>
#include <sim/simworld.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestOsFolders : public QObject
{
    Q_OBJECT

private slots:
    void simFolders_data();
    void simFolders();
    void nativeFolders();
    void pathHelpers_data();
    void pathHelpers();
};

void TestOsFolders::simFolders_data()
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

void TestOsFolders::simFolders()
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

void TestOsFolders::nativeFolders()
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

void TestOsFolders::pathHelpers_data()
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

void TestOsFolders::pathHelpers()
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

QTEST_GUILESS_MAIN(TestOsFolders)
#include "tst_osfolders.moc"
