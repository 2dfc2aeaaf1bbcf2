#include <appinfocachewriter.h>
#include <childprocess.h>
#include <environmentoverride.h>
#include <logcapture.h>
#include <native/nativefolders.h>
#include <osfixture.h>
#include <sim/simfileops.h>
#include <steamfixture.h>
#include <testfiles.h>
#include <testpaths.h>
#include <vmappsetting.h>
#include <vmgameappinfo.h>
#include <vmsteamapputil.h>
#include <xenvironment.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The app ids of the fixture's manifests, in the order the scan reads them.
const QByteArray kFixtureIds = " 10 11 12 13 20 21 22 23 24 25";

// Copies the Steam fixture into root, with the library list naming root's folders. Whether
// all of it was copied.
bool copyFixture(const QString &root)
{
    // Folders git does not keep.
    return SteamFixture::copy(root) &&
           QDir().mkpath(root + "/Lib2/steamapps/common/DeepCaves/EasyAntiCheat/Launcher");
}

struct Entry
{
    QString name;
    QStringList executables;
    QString icon;
    bool ignoreExeFullPath;
};

QList<Entry> scan(VmSteamAppUtil &util, const QString &launcher,
                  const QList<VmGameAppInfo *> &known = {})
{
    const QList<VmAppSetting *> apps = util.getInstalledApps(launcher, known);
    QList<Entry> entries;
    for (VmAppSetting *a : apps) {
        entries.append({a->displayName(), a->executableList(), a->icon(), a->ignoreExeFullPath()});
        if (a->parent() || a->platform() != VmAppSetting::None)
            entries.last().name += " (wrong parent or platform)";
        delete a;
    }
    return entries;
}

// A home below root as Linux lays it out, whose login name holds "name", with a second disk
// beside it; Debian's Steam keeps its data in ~/.steam/debian-installation, to which
// ~/.steam/steam links.
struct SteamHome
{
    explicit SteamHome(const QString &root)
        : top(QDir(root).canonicalPath()), home(top + "/home/username"),
          debian(home + "/.steam/debian-installation"), disk(top + "/SteamLibrary")
    {}

    // Copies the file name of data/steamhome to target, the home and the disk's folder in
    // place of "@HOME@" and "@ROOT@".
    bool copy(const QString &name, const QString &target) const
    {
        QByteArray text = TestFiles::read(TestPaths::data() + "/steamhome/" + name);
        text.replace("@HOME@", home.toUtf8()).replace("@ROOT@", top.toUtf8());
        return !text.isEmpty() && TestFiles::write(target, text);
    }
    static bool writeCache(const QString &steamFolder, AppInfoCacheWriter &cache)
    {
        return TestFiles::write(steamFolder + "/appcache/appinfo.vdf",
                                QByteArray::fromStdString(cache.finish()));
    }
    // The entries of a scan for the client on the search path, natively, in this home.
    QList<Entry> scan(VmSteamAppUtil &util) const
    {
        EnvironmentOverride environment;
        environment.set("HOME", home);
        environment.set("XDG_DATA_HOME", home + "/.local/share");
        Os::setFolders(std::make_shared<NativeFolders>());
        return ::scan(util, "/usr/games/steam");
    }

    const QString top;
    const QString home;
    const QString debian;
    const QString disk;
};

} // namespace

class TestVmSteamAppUtil : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void steamFolderToEntries();
    void builtInReaderOnARealCache();
    void readerOutputs_data();
    void readerOutputs();
    void readerThatHangs();
    void readerInheritsNoHandles();
    void migration();
    void plantedParserCopy_data();
    void plantedParserCopy();
    void libraryNamedOverAndOver();
    void failedReplacementIsNotRun();
    void parserFolderCannotBeMade();
    void missingLibraryList();
    void steamCenterApp();
    void linuxSteamClient_data();
    void linuxSteamClient();
    void noSteamFolder();
    // Steam's keys and values told apart by their place.
    void keyValues_data();
    void keyValues();
    // Every Steam install of a home, each with its own list and its own reader.
    void steamInstallsOfAHome();
    // Manifests joined to the app-info cache by their app ids.
    void appsByTheirIds_data();
    void appsByTheirIds();
    // The library list of either form in a home laid out as Linux lays it out.
    void libraryListsOfAHome_data();
    void libraryListsOfAHome();

private:
    // A reader that prints file and records its arguments in args.txt beside it.
    QString fakeReader(const QByteArray &script);

    OsFixture m_os;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    QString m_parser;
};

void TestVmSteamAppUtil::initTestCase()
{
    QCoreApplication::setApplicationName("tst_vmsteamapputil");
    // The parser is copied below the program's home: without an environment that is "/parser"
    // of the whole machine, shared with every other run of this test.
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
    m_parser = XEnvironment::homePath() + "/parser/SteamAppInfoParser.exe";
}

void TestVmSteamAppUtil::init()
{
    m_os = OsFixture::install();
    m_dir = std::make_unique<QTemporaryDir>();
    m_root = m_dir->path();
    QVERIFY(copyFixture(m_root));
    QFile::remove(m_parser);
    VmSteamAppUtil::setParserSource({});
    VmSteamAppUtil::setParserLimits(0, 0);
}

void TestVmSteamAppUtil::cleanup()
{
    VmSteamAppUtil::setParserSource({});
    VmSteamAppUtil::setParserLimits(0, 0);
    QFile::setPermissions(QFileInfo(m_parser).absolutePath(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::remove(m_parser);
    QFile::remove(QFileInfo(m_parser).absolutePath()); // a file planted in the folder's place
}

QString TestVmSteamAppUtil::fakeReader(const QByteArray &script)
{
    const QString path = m_root + "/fake-reader.sh";
    if (!TestFiles::write(
            path, "#!/bin/sh\nprintf '%s' \"$*\" > '" + m_root.toUtf8() + "/args.txt'\n" + script,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    VmSteamAppUtil::setParserSource(path);
    return path;
}

void TestVmSteamAppUtil::steamFolderToEntries()
{
    SKIP_CHILD_UNDER_TSAN();
    QVERIFY(!fakeReader("cat '" + m_root.toUtf8() + "/reader.json'\n").isEmpty());
    VmGameAppInfo twin(nullptr, "Twin Peaks Rally", {}, "tp\\rally.exe,tp/rally_vk.exe", {}, {});
    twin.setPlatform(VmGameAppInfo::Steam);
    twin.setIgnoreExeFullPath(true);
    VmGameAppInfo harbor(nullptr, "Silent Harbor", {}, {}, {}, {});
    harbor.setPlatform(VmGameAppInfo::Steam);
    harbor.setIgnoreExeFullPath(true);
    // Known, but for another launcher: not used for Steam.
    VmGameAppInfo racer(nullptr, "Orbit Racer", {}, "epic.exe", {}, {});
    racer.setPlatform(VmGameAppInfo::Epic);
    racer.setIgnoreExeFullPath(true);
    // Known for Steam under the same name, but with the anti-cheat files deciding the path.
    VmGameAppInfo clash(nullptr, "Fort Clash", {}, "other.exe", {}, {});
    clash.setPlatform(VmGameAppInfo::Steam);
    clash.setIgnoreExeFullPath(true);

    LogCapture log;
    VmSteamAppUtil util;
    const QList<Entry> entries =
        scan(util, m_root + "/Steam/steam.exe", {&racer, &twin, &harbor, &clash});
    // The Steam folder, then the ids the manifests name, once each, in the libraries' order.
    QCOMPARE(TestFiles::read(m_root + "/args.txt"), m_root.toUtf8() + "/Steam" + kFixtureIds);

    const QString lib1 = m_root + "/Steam/steamapps/common/";
    const QString lib2 = m_root + "/Lib2/steamapps/common/";
    const QString racerIcon = "image://app/" + m_root + "/Steam/steam/games/icon_racer.ico";
    const QList<Entry> expected{
        {"Orbit Racer", {lib1 + "Orbit Racer/bin/racer.exe"}, racerIcon, false},
        // A backup copy of a manifest counts; the later reader record of a name wins; without
        // an icon file the icon is the first executable.
        {"Quiet Fields",
         {lib1 + "QuietFields/fields.exe"},
         "image://app/" + lib1 + "QuietFields/fields.exe",
         false},
        // A second manifest of the same game.
        {"Orbit Racer", {lib1 + "Orbit Racer Beta/bin/racer.exe"}, racerIcon, false},
        // The launcher settings decide (their path unchanged); the known game's flag counts.
        {"Fort Clash",
         {lib2 + "FortClash/bin\\FortClash.exe"},
         "image://app/" + lib2 + "FortClash/bin/FortClash.exe",
         true},
        // Only "EasyAntiCheat/" has settings; the empty "Launcher/" does not stop the search.
        {"Deep Caves",
         {lib2 + "DeepCaves/Caves.exe"},
         "image://app/" + lib2 + "DeepCaves/Caves.exe",
         false},
        // The known game's two paths replace the reader's two executables, once each.
        {"Twin Peaks Rally",
         {lib2 + "TwinPeaks/tp/rally.exe", lib2 + "TwinPeaks/tp/rally_vk.exe"},
         "image://app/" + lib2 + "TwinPeaks/tp/rally.exe",
         true},
        // A known game without executable keeps the reader's; a non-text one is empty.
        {"Silent Harbor",
         {lib2 + "SilentHarbor/harbor.exe", lib2 + "SilentHarbor/"},
         "image://app/" + lib2 + "SilentHarbor/harbor.exe",
         true},
        {"No Exe", {}, {}, false},
        // Settings files without an executable still stop the fall-back.
        {"Broken Cheat", {}, {}, false},
    };
    QCOMPARE(entries.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(entries[i].name, expected[i].name);
        QCOMPARE(entries[i].executables, expected[i].executables);
        QCOMPARE(entries[i].icon, expected[i].icon);
        QCOMPARE(entries[i].ignoreExeFullPath, expected[i].ignoreExeFullPath);
    }
    QVERIFY(log.contains("[VmSteamAppUtil] Document is not an object: " + m_root +
                         "/Lib2/steamapps/common/Broken/EasyAntiCheat/Launcher/Settings.json"));
    QVERIFY(log.contains("[VmSteamAppUtil] folder path: " + m_root + "//Lib2"));
    QVERIFY(log.contains("[VmSteamAppUtil] name: Twin Peaks Rally"));
    QVERIFY(log.contains("[VmSteamAppUtil] ignoreExeFullPath: true"));
}

void TestVmSteamAppUtil::builtInReaderOnARealCache()
{
    SKIP_CHILD_UNDER_TSAN();
    AppInfoCacheWriter w(29);
    w.app(10, "Orbit Racer", "icon_racer", {"bin\\racer.exe"});
    w.app(13, "Orbit Racer", "icon_racer", {"bin\\racer.exe"});
    // An app no manifest names, under the name of an installed one: not reported.
    w.app(30, "Fort Clash", "clash", {"not-installed.exe"});
    // Many apps that are not installed.
    for (std::uint32_t id = 1000; id < 6000; ++id)
        w.app(id, "Not Installed " + std::to_string(id), "icon", {"game.exe"});
    w.app(21, "Deep Caves", "caves", {"ignored.exe"});
    const std::string cache = w.finish();
    QVERIFY(
        TestFiles::write(m_root + "/Steam/appcache/appinfo.vdf", QByteArray::fromStdString(cache)));
    VmSteamAppUtil util;
    QCOMPARE(TestFiles::read(m_parser), TestFiles::read(":/VmProgram/bin/SteamAppInfoParser.exe"));
    QVERIFY(QFileInfo(m_parser).permissions().testFlag(QFile::ExeOwner));
    const QList<Entry> entries = scan(util, m_root + "/Steam/steam.exe");
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].executables,
             QStringList{m_root + "/Steam/steamapps/common/Orbit Racer/bin/racer.exe"});
    QCOMPARE(entries[1].executables,
             QStringList{m_root + "/Steam/steamapps/common/Orbit Racer Beta/bin/racer.exe"});
    QCOMPARE(entries[2].name, QStringLiteral("Deep Caves"));
    QCOMPARE(entries[2].executables,
             QStringList{m_root + "/Lib2/steamapps/common/DeepCaves/Caves.exe"});
}

void TestVmSteamAppUtil::readerOutputs_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("warning");
    QTest::newRow("garbage")
        << QByteArray("echo 'this is {not json'\n")
        << "[VmSteamAppUtil] Failed to parse JSON, output: 18 bytes: this is {not json\n";
    // Logged as its length and its start.
    QTest::newRow("a great deal")
        << QByteArray("head -c 10000000 /dev/zero | tr '\\0' x\n")
        << "[VmSteamAppUtil] Failed to parse JSON, output: 10000000 bytes: xxx";
    QTest::newRow("an object") << QByteArray("echo '{\"Name\": \"Orbit Racer\"}'\n") << QString();
    QTest::newRow("nothing") << QByteArray("exit 3\n") << "[VmSteamAppUtil] Failed to parse JSON";
    QTest::newRow("not a program") << QByteArray() << "[VmSteamAppUtil] Failed to start the parser";
}

void TestVmSteamAppUtil::readerOutputs()
{
    SKIP_CHILD_UNDER_TSAN();
    QFETCH(QByteArray, script);
    QFETCH(QString, warning);
    if (script.isEmpty()) {
        // Text the system cannot run.
        const QString path = m_root + "/not-a-program";
        QVERIFY(TestFiles::write(path,
                                 "\x7f"
                                 "ELF but not really",
                                 QFile::ReadOwner | QFile::ExeOwner));
        VmSteamAppUtil::setParserSource(path);
    } else {
        QVERIFY(!fakeReader(script).isEmpty());
    }
    LogCapture log;
    VmSteamAppUtil util;
    QCOMPARE(scan(util, m_root + "/Steam/steam.exe").size(), 0);
    if (warning.isEmpty())
        QCOMPARE(log.count("[VmSteamAppUtil] Failed"), 0);
    else
        QVERIFY2(log.contains(warning), qPrintable(log.texts().join('\n').left(2000)));
    for (const QString &line : log.texts())
        QVERIFY2(line.size() < 600, qPrintable(line.left(600)));
}

void TestVmSteamAppUtil::readerThatHangs()
{
    SKIP_CHILD_UNDER_TSAN();
    QVERIFY(!fakeReader("exec sleep 30\n").isEmpty());
    VmSteamAppUtil::setParserLimits(3000, 200);
    LogCapture log;
    VmSteamAppUtil util;
    QCOMPARE(scan(util, m_root + "/Steam/steam.exe").size(), 0);
    QVERIFY(log.contains("[VmSteamAppUtil] The parser did not finish successfully"));
}

void TestVmSteamAppUtil::readerInheritsNoHandles()
{
    SKIP_CHILD_UNDER_TSAN();
    // A file this program holds open on a descriptor a child would inherit.
    const QString held = m_root + "/held-open.txt";
    QVERIFY(TestFiles::write(held, "held"));
    const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    const auto closeHeld = qScopeGuard([fd] { ::close(fd); });
    QCOMPARE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    // The reader writes down what each of its descriptors is open on.
    QVERIFY(!fakeReader("for fd in /proc/$$/fd/*; do readlink \"$fd\"; done > '" + m_root.toUtf8() +
                        "/fds.txt'\necho '[]'\n")
                 .isEmpty());
    LogCapture log;
    VmSteamAppUtil util;
    QCOMPARE(scan(util, m_root + "/Steam/steam.exe").size(), 0);
    QCOMPARE(log.count("[VmSteamAppUtil] Failed"), 0);
    const QByteArray fds = TestFiles::read(m_root + "/fds.txt");
    // It ran as our child: its error output is a pipe to us.
    QVERIFY2(fds.contains("pipe:"), fds.constData());
    QVERIFY2(!fds.contains(QFile::encodeName(held)), fds.constData());
}

void TestVmSteamAppUtil::migration()
{
    const QString source = m_root + "/reader-v1";
    QVERIFY(TestFiles::write(source, "#!/bin/sh\necho '[]'\n"));
    VmSteamAppUtil::setParserSource(source);
    {
        // Missing: copied, owner read, write and execute only.
        LogCapture log;
        VmSteamAppUtil util;
        QCOMPARE(util.parserPath(), m_parser);
        QVERIFY(log.contains("[VmSteamAppUtil] migrate steam parser: \"" + m_parser +
                             "\" result: true"));
        QCOMPARE(TestFiles::read(m_parser), TestFiles::read(source));
        QCOMPARE(int(QFileInfo(m_parser).permissions()) & 0x7077, 0x7000);
    }
    {
        // Equal: nothing happens.
        LogCapture log;
        VmSteamAppUtil util;
        QCOMPARE(log.count("steam parser"), 0);
    }
    {
        // Different: replaced.
        QVERIFY(TestFiles::write(m_parser, "planted",
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        LogCapture log;
        VmSteamAppUtil util;
        QVERIFY(log.contains("[VmSteamAppUtil] replace steam parser: \"" + m_parser +
                             "\" result: true"));
        QCOMPARE(TestFiles::read(m_parser), TestFiles::read(source));
    }
}

void TestVmSteamAppUtil::plantedParserCopy_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a link to /dev/zero") << "zero";
    QTest::newRow("a 2 GB file") << "large";
}

void TestVmSteamAppUtil::plantedParserCopy()
{
    SKIP_CHILD_UNDER_TSAN();
    QFETCH(QString, planted);
    const QString source = fakeReader("cat '" + m_root.toUtf8() + "/reader.json'\n");
    QVERIFY(!source.isEmpty());
    // What is at the parser path is compared without waiting on it or reading it whole, and
    // replaced.
    QDir().mkpath(QFileInfo(m_parser).absolutePath());
    if (planted == "fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(m_parser).constData(), 0600), 0);
    } else if (planted == "zero") {
        QVERIFY(QFile::link("/dev/zero", m_parser));
    } else {
        QFile f(m_parser);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(2) * 1024 * 1024 * 1024));
    }
    LogCapture log;
    VmSteamAppUtil util;
    QVERIFY2(
        log.contains("[VmSteamAppUtil] replace steam parser: \"" + m_parser + "\" result: true"),
        qPrintable(log.texts().join('\n')));
    QVERIFY(QFileInfo(m_parser).isFile() && !QFileInfo(m_parser).isSymLink());
    QCOMPARE(TestFiles::read(m_parser), TestFiles::read(source));
    QCOMPARE(scan(util, m_root + "/Steam/steam.exe").size(), 9);
}

void TestVmSteamAppUtil::libraryNamedOverAndOver()
{
    SKIP_CHILD_UNDER_TSAN();
    QVERIFY(!fakeReader("cat '" + m_root.toUtf8() + "/reader.json'\n").isEmpty());
    // One library named tens of thousands of times, in other spellings and through a link,
    // among the second one: each is scanned once, in the order first named.
    QVERIFY(QFile::link(m_root + "/Steam", m_root + "/SteamLink"));
    QByteArray list = "\"libraryfolders\"\n{\n";
    const QByteArray spellings[] = {"/Steam", "//Steam", "/Steam/", "/./Steam", "/SteamLink"};
    const auto library = [&list](int key, const QByteArray &path) {
        list += "\"" + QByteArray::number(key) + "\"{\"path\"\t\"" + path + "\"}\n";
    };
    for (int i = 0; i < 30000; ++i) {
        library(i, m_root.toUtf8() + spellings[i % 5]);
        if (i == 2)
            library(30000, m_root.toUtf8() + "/Lib2");
    }
    list += "}\n";
    QVERIFY(list.size() < 4 * 1024 * 1024);
    QVERIFY(TestFiles::write(m_root + "/Steam/config/libraryfolders.vdf", list));

    VmSteamAppUtil util;
    const QList<Entry> entries = scan(util, m_root + "/Steam/steam.exe");
    QCOMPARE(entries.size(), 9);
    QCOMPARE(entries.first().name, QStringLiteral("Orbit Racer"));
    QCOMPARE(entries.last().name, QStringLiteral("Broken Cheat"));
    QCOMPARE(util.libraryFolders(),
             (QStringList{m_root + "/Steam/steamapps", m_root + "/Lib2/steamapps"}));
    QCOMPARE(TestFiles::read(m_root + "/args.txt"), m_root.toUtf8() + "/Steam" + kFixtureIds);
}

void TestVmSteamAppUtil::failedReplacementIsNotRun()
{
    SKIP_CHILD_UNDER_TSAN();
    QVERIFY(!fakeReader("cat '" + m_root.toUtf8() + "/reader.json'\n").isEmpty());
    // Whatever is at the parser path and cannot be replaced is never run.
    QVERIFY(TestFiles::write(m_parser, "#!/bin/sh\ntouch '" + m_root.toUtf8() + "/planted-ran'\n",
                             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_os.world->fileOps().fail(SimFileOps::Remove, m_parser);
    LogCapture log;
    VmSteamAppUtil util;
    QVERIFY(
        log.contains("[VmSteamAppUtil] replace steam parser: \"" + m_parser + "\" result: false"));
    QCOMPARE(scan(util, m_root + "/Steam/steam.exe").size(), 0);
    QVERIFY(log.contains("[VmSteamAppUtil] Failed to start the parser"));
    QVERIFY(!QFile::exists(m_root + "/planted-ran"));
    QVERIFY(!QFile::exists(m_root + "/args.txt"));
}

void TestVmSteamAppUtil::parserFolderCannotBeMade()
{
    SKIP_CHILD_UNDER_TSAN();
    QVERIFY(!fakeReader("cat '" + m_root.toUtf8() + "/reader.json'\n").isEmpty());
    const QString folder = QFileInfo(m_parser).absolutePath();
    QDir(folder).removeRecursively();
    QVERIFY(TestFiles::write(folder, "a file where the folder belongs"));
    LogCapture log;
    VmSteamAppUtil util;
    QVERIFY(log.contains("[VmSteamAppUtil] make parser folder: \"" + folder + "\" result: false"));
    QVERIFY(
        log.contains("[VmSteamAppUtil] migrate steam parser: \"" + m_parser + "\" result: false"));
    QCOMPARE(scan(util, m_root + "/Steam/steam.exe").size(), 0);
    QVERIFY(!QFile::exists(m_root + "/args.txt"));
}

void TestVmSteamAppUtil::missingLibraryList()
{
    SKIP_CHILD_UNDER_TSAN();
    QVERIFY(!fakeReader("cat '" + m_root.toUtf8() + "/reader.json'\n").isEmpty());
    QFile::remove(m_root + "/Steam/config/libraryfolders.vdf");
    LogCapture log;
    VmSteamAppUtil util;
    QCOMPARE(scan(util, m_root + "/Steam/steam.exe").size(), 0);
    QVERIFY(log.contains("[VmSteamAppUtil] load folderPath file error"));

    // An unreadable manifest is skipped with its warning; the others still count.
    QVERIFY(copyFixture(m_root));
    m_os.world->fileOps().fail(SimFileOps::Open, "*appmanifest_10.acf");
    const QList<Entry> entries = scan(util, m_root + "/Steam/steam.exe");
    QVERIFY(log.contains("[SystemContext] load appmanifest_10.acf error"));
    QCOMPARE(entries.size(), 8);
    QCOMPARE(entries.first().name, QStringLiteral("Quiet Fields"));
}

void TestVmSteamAppUtil::steamCenterApp()
{
    QVERIFY(VmSteamAppUtil::isSteamCenterApp("steam.exe"));
    QVERIFY(!VmSteamAppUtil::isSteamCenterApp("Steam.exe"));
    QVERIFY(!VmSteamAppUtil::isSteamCenterApp("steam"));
}

void TestVmSteamAppUtil::linuxSteamClient_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("flatpak");
    QTest::addColumn<bool>("client");
    QTest::newRow("on the search path") << "/usr/games/steam" << QString() << true;
    QTest::newRow("Flatpak's") << "/usr/bin/flatpak"
                               << "com.valvesoftware.Steam" << true;
    QTest::newRow("another Flatpak") << "/usr/bin/flatpak"
                                     << "com.valvesoftware.SteamLink" << false;
    QTest::newRow("another name") << "/usr/bin/steam-runtime" << QString() << false;
    QTest::newRow("letter case counts") << "/usr/bin/Steam" << QString() << false;
    // Windows programs are steam.exe or nothing.
    QTest::newRow("a Windows path") << "C:/Steam/steam" << QString() << false;
    QTest::newRow("a Windows flatpak") << "C:/bin/flatpak"
                                       << "com.valvesoftware.Steam" << false;
    QTest::newRow("nothing") << QString() << QString() << false;
}

void TestVmSteamAppUtil::linuxSteamClient()
{
    QFETCH(QString, target);
    QFETCH(QString, flatpak);
    QTEST(VmSteamAppUtil::isLinuxSteamClient(target, flatpak), "client");
}

void TestVmSteamAppUtil::noSteamFolder()
{
    SKIP_CHILD_UNDER_TSAN();
    QVERIFY(!fakeReader("cat '" + m_root.toUtf8() + "/reader.json'\n").isEmpty());
    // A home without Steam's data: the client alone gives nothing, and the reader is not run.
    EnvironmentOverride environment;
    environment.set("HOME", m_root + "/home");
    environment.set("XDG_DATA_HOME", m_root + "/home/.local/share");
    QVERIFY(QDir().mkpath(m_root + "/home/.local/share/Steam"));
    Os::setFolders(std::make_shared<NativeFolders>());
    LogCapture log;
    VmSteamAppUtil util;
    QCOMPARE(scan(util, "/usr/bin/steam").size(), 0);
    QVERIFY(log.contains("[VmSteamAppUtil] no Steam folder for /usr/bin/steam"));
    QVERIFY(!QFile::exists(m_root + "/args.txt"));
    QVERIFY(util.libraryFolders().isEmpty());

    // With its libraries there, they are read, and named for watching.
    environment.set("XDG_DATA_HOME", m_root);
    QCOMPARE(scan(util, "/usr/bin/steam").size(), 9);
    QCOMPARE(TestFiles::read(m_root + "/args.txt"), m_root.toUtf8() + "/Steam" + kFixtureIds);
    QCOMPARE(util.libraryFolders(),
             (QStringList{m_root + "/Steam/steamapps", m_root + "/Lib2/steamapps"}));
}

void TestVmSteamAppUtil::keyValues_data()
{
    // A file of data/steamhome (its home "/home/username", its second disk "/mnt") or the
    // text itself; whether it is a library list (else a manifest); the library folders, or the
    // manifest's appid, name and installdir.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("libraryList");
    QTest::addColumn<QStringList>("expected");
    // Unescaped: a Windows path's backslashes are single.
    QTest::newRow("the library list")
        << "libraryfolders.vdf" << true
        << QStringList{"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"};
    // The label is no key: the key after it names no library.
    QTest::newRow("a label holding \"path\"")
        << "libraryfolders-flatpak.vdf" << true
        << QStringList{"/home/username/.local/share/Steam", "/mnt/SteamLibrary"};
    // A block opened on the line of its key reads as any other.
    QTest::newRow("a block on one line")
        << "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"C:\\\\Steam\"\n\t}\n"
           "\t\"contentstatsid\"\t\"7\"\n\t\"1\" { \"path\" \t\"D:\\\\Games\" }\n}\n"
        << true << QStringList{"C:\\Steam", "D:\\Games"};
    // The older form: the Steam folder's own library first.
    QTest::newRow("the older library list")
        << "libraryfolders-old.vdf" << true << QStringList{"/steam", "/mnt/SteamLibrary"};
    QTest::newRow("a manifest") << "appmanifest_2519830.acf" << false
                                << QStringList{"2519830", "Resonite", "Resonite"};
    QTest::newRow("LauncherPath before name")
        << "appmanifest_230410.acf" << false << QStringList{"230410", "Warframe", "Warframe"};
    // A login name with "name" in it: the value is no key.
    QTest::newRow("a home path holding \"name\"")
        << "appmanifest_230410-linux.acf" << false << QStringList{"230410", "Warframe", "Warframe"};
    // The first occurrence of each key wins.
    QTest::newRow("a value \"name\", then the key")
        << "\"AppState\"\n{\n\"appid\"\t\"7\"\n\"installdir\"\t\"Dir\"\n\"LastOwner\"\t\"name\"\n"
           "\"name\"\t\"Late\"\n\"appid\"\t\"8\"\n}\n"
        << false << QStringList{"7", "Late", "Dir"};
    // A block's key has no value to take; the keys inside it count.
    QTest::newRow("a block whose key holds \"name\"")
        << "\"AppState\"\n{\n\t\"appid\"\t\"9\"\n\t\"namespace\"\n\t{\n\t\t\"name\"\t\"Inner\"\n\t}"
           "\n"
           "\t\"name\"\t\"Outer\"\n\t\"installdir\"\t\"D\"\n}\n"
        << false << QStringList{"9", "Inner", "D"};
    QTest::newRow("cut after a key")
        << "\"AppState\"\n{\n\t\"appid\"\t\"9\"\n\t\"name\"" << false << QStringList{"9", "", ""};
}

void TestVmSteamAppUtil::keyValues()
{
    QFETCH(QString, file);
    QFETCH(bool, libraryList);
    QFETCH(QStringList, expected);
    QByteArray data = file.toUtf8();
    if (!file.contains('\n')) {
        data = TestFiles::read(TestPaths::data() + "/steamhome/" + file);
        QVERIFY(!data.isEmpty());
        data.replace("@HOME@", "/home/username").replace("@ROOT@", "/mnt");
    }
    if (libraryList) {
        QCOMPARE(VmSteamAppUtil::readLibraryFolders(data, "/steam"), expected);
    } else {
        QTextStream in(data);
        const VmSteamAppUtil::Manifest read = VmSteamAppUtil::readManifest(in);
        QCOMPARE((QStringList{read.appId, read.name, read.installDir}), expected);
    }
}

void TestVmSteamAppUtil::steamInstallsOfAHome()
{
    SKIP_CHILD_UNDER_TSAN();
    // The home: Debian's Steam, the empty "steamapps" that removing another client left in
    // ~/.local/share/Steam, and Flatpak's Steam, which sees its own folder as the home. Both
    // lists name a library on the second disk.
    const SteamHome h(m_root);
    const QString flatpak = h.home + "/.var/app/com.valvesoftware.Steam/.local/share/Steam";
    QVERIFY(h.copy("libraryfolders-debian.vdf", h.debian + "/config/libraryfolders.vdf"));
    QVERIFY(QDir().mkpath(h.debian + "/steamapps"));
    QVERIFY(QFile::link("debian-installation", h.home + "/.steam/steam"));
    QVERIFY(QDir().mkpath(h.home + "/.local/share/Steam/steamapps"));
    QVERIFY(h.copy("libraryfolders-flatpak.vdf", flatpak + "/config/libraryfolders.vdf"));
    QVERIFY(h.copy("appmanifest_230410-linux.acf", flatpak + "/steamapps/appmanifest_230410.acf"));
    QVERIFY(h.copy("appmanifest_2519830.acf", h.disk + "/steamapps/appmanifest_2519830.acf"));
    // Each install's app-info cache knows what it installed.
    AppInfoCacheWriter debianCache(29);
    debianCache.app(2519830, "Resonite", "resonite_icon", {"Resonite.exe"});
    QVERIFY(SteamHome::writeCache(h.debian, debianCache));
    AppInfoCacheWriter flatpakCache(29);
    flatpakCache.app(230410, "Warframe", "warframe_icon", {"Tools\\Launcher.exe"});
    QVERIFY(SteamHome::writeCache(flatpak, flatpakCache));

    VmSteamAppUtil util;
    const QList<Entry> entries = h.scan(util);
    QCOMPARE(entries.size(), 2);
    // The second disk with the reader of the install that named it first.
    QCOMPARE(entries[0].name, QStringLiteral("Resonite"));
    QCOMPARE(entries[0].executables,
             QStringList{h.disk + "/steamapps/common/Resonite/Resonite.exe"});
    QCOMPARE(entries[1].name, QStringLiteral("Warframe"));
    QCOMPARE(entries[1].executables,
             QStringList{flatpak + "/steamapps/common/Warframe/Tools/Launcher.exe"});
    // Each library once, where Steam adds and removes its manifests.
    QCOMPARE(util.libraryFolders(),
             (QStringList{h.debian + "/steamapps", h.disk + "/steamapps", flatpak + "/steamapps"}));
}

void TestVmSteamAppUtil::appsByTheirIds_data()
{
    // The manifests ("id|name|installdir", no id: the manifest has no "appid"), the apps of the
    // cache ("id|name|executable", "#" before a name the cache stores as a number) and the
    // entries ("name|executable below the library's common folder").
    QTest::addColumn<QStringList>("manifests");
    QTest::addColumn<QStringList>("cache");
    QTest::addColumn<QStringList>("entries");
    // The manifest keeps the name the game was installed under; the cache has the new one.
    QTest::newRow("a renamed game")
        << QStringList{"730|Counter-Strike: Global Offensive|Counter-Strike Global Offensive"}
        << QStringList{"730|Counter-Strike 2|game\\bin\\win64\\cs2.exe"}
        << QStringList{"Counter-Strike: Global Offensive|Counter-Strike Global "
                       "Offensive/game/bin/win64/cs2.exe"};
    QTest::newRow("two apps of one name")
        << QStringList{"740|Dedicated Server|Racer Server", "741|Dedicated Server|Caves Server"}
        << QStringList{"741|Dedicated Server|caves_server.exe",
                       "740|Dedicated Server|racer_server.exe"}
        << QStringList{"Dedicated Server|Racer Server/racer_server.exe",
                       "Dedicated Server|Caves Server/caves_server.exe"};
    // A manifest with an id goes by it alone, even where another app has its name.
    QTest::newRow("an id the cache does not hold")
        << QStringList{"10|Orbit Racer|Orbit Racer", "12|Orbit Racer|Orbit Racer Tools"}
        << QStringList{"10|Orbit Racer|racer.exe"}
        << QStringList{"Orbit Racer|Orbit Racer/racer.exe"};
    QTest::newRow("a manifest without an id")
        << QStringList{"10|Orbit Racer|Orbit Racer", "|Orbit Racer|Orbit Racer Copy"}
        << QStringList{"10|Orbit Racer|racer.exe"}
        << QStringList{"Orbit Racer|Orbit Racer/racer.exe",
                       "Orbit Racer|Orbit Racer Copy/racer.exe"};
    QTest::newRow("a name stored as a number")
        << QStringList{"1000|1000|Game 1000", "|1000|Game 1000 Copy"}
        << QStringList{"1000|#1000|game.exe"}
        << QStringList{"1000|Game 1000/game.exe", "1000|Game 1000 Copy/game.exe"};
}

void TestVmSteamAppUtil::appsByTheirIds()
{
    SKIP_CHILD_UNDER_TSAN();
    QFETCH(QStringList, manifests);
    QFETCH(QStringList, cache);
    QFETCH(QStringList, entries);
    const QString steam = m_root + "/Ids";
    QVERIFY(TestFiles::write(steam + "/config/libraryfolders.vdf",
                             "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                                 steam.toUtf8() + "\"\n\t}\n}\n"));
    for (int i = 0; i < manifests.size(); ++i) {
        const QStringList m = manifests.at(i).split('|');
        const QByteArray id =
            m.at(0).isEmpty() ? QByteArray() : "\t\"appid\"\t\t\"" + m.at(0).toUtf8() + "\"\n";
        QVERIFY(TestFiles::write(steam + "/steamapps/appmanifest_" + QString::number(i) + ".acf",
                                 "\"AppState\"\n{\n" + id +
                                     "\t\"Universe\"\t\t\"1\"\n\t\"name\"\t\t\"" +
                                     m.at(1).toUtf8() +
                                     "\"\n\t\"StateFlags\"\t\t\"4\"\n"
                                     "\t\"installdir\"\t\t\"" +
                                     m.at(2).toUtf8() + "\"\n}\n"));
    }
    AppInfoCacheWriter w(29);
    for (const QString &app : std::as_const(cache)) {
        const QStringList a = app.split('|');
        const std::uint32_t id = a.at(0).toUInt();
        if (!a.at(1).startsWith('#')) {
            w.app(id, a.at(1).toStdString(), "icon", {a.at(2).toStdString()});
            continue;
        }
        w.beginApp(id);
        w.section("appinfo");
        w.section("common");
        w.int32("name", a.at(1).mid(1).toInt());
        w.string("clienticon", "icon");
        w.endSection();
        w.section("config");
        w.section("launch");
        w.section("0");
        w.string("executable", a.at(2).toStdString());
        w.endSection();
        w.endSection();
        w.endSection();
        w.endSection();
        w.endApp();
    }
    QVERIFY(
        TestFiles::write(steam + "/appcache/appinfo.vdf", QByteArray::fromStdString(w.finish())));

    VmSteamAppUtil util;
    QStringList found;
    for (const Entry &entry : scan(util, steam + "/steam.exe")) {
        QCOMPARE(entry.executables.size(), 1);
        found.append(entry.name + '|' +
                     entry.executables.at(0).mid(QString(steam + "/steamapps/common/").size()));
    }
    QCOMPARE(found, entries);
}

void TestVmSteamAppUtil::libraryListsOfAHome_data()
{
    // The library list of Debian's install, as a current client writes it (the install's
    // own library and a second disk) and as an older one did (only the second disk).
    QTest::addColumn<QString>("list");
    QTest::newRow("the current form") << "libraryfolders-debian.vdf";
    QTest::newRow("the older form") << "libraryfolders-old.vdf";
}

void TestVmSteamAppUtil::libraryListsOfAHome()
{
    SKIP_CHILD_UNDER_TSAN();
    QFETCH(QString, list);
    // Debian's Steam with the game that the cache now calls "Counter-Strike 2" in its own
    // library, and a game on the second disk.
    const SteamHome h(m_root);
    QVERIFY(h.copy(list, h.debian + "/config/libraryfolders.vdf"));
    QVERIFY(QFile::link("debian-installation", h.home + "/.steam/steam"));
    QVERIFY(h.copy("appmanifest_730-linux.acf", h.debian + "/steamapps/appmanifest_730.acf"));
    QVERIFY(h.copy("appmanifest_2519830.acf", h.disk + "/steamapps/appmanifest_2519830.acf"));
    AppInfoCacheWriter cache(29);
    cache.app(730, "Counter-Strike 2", "cs2_icon", {"game\\bin\\win64\\cs2.exe"});
    cache.app(2519830, "Resonite", "resonite_icon", {"Resonite.exe"});
    QVERIFY(SteamHome::writeCache(h.debian, cache));

    VmSteamAppUtil util;
    const QList<Entry> entries = h.scan(util);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].name, QStringLiteral("Counter-Strike: Global Offensive"));
    QCOMPARE(entries[0].executables,
             QStringList{h.debian + "/steamapps/common/Counter-Strike Global "
                                    "Offensive/game/bin/win64/cs2.exe"});
    QCOMPARE(entries[1].name, QStringLiteral("Resonite"));
    QCOMPARE(entries[1].executables,
             QStringList{h.disk + "/steamapps/common/Resonite/Resonite.exe"});
    QCOMPARE(util.libraryFolders(), (QStringList{h.debian + "/steamapps", h.disk + "/steamapps"}));
}

QTEST_GUILESS_MAIN(TestVmSteamAppUtil)
#include "tst_vmsteamapputil.moc"
