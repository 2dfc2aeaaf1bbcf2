#include <appinfocachewriter.h>
#include <childprocess.h>
#include <environmentoverride.h>
#include <foldersentinel.h>
#include <linuxhome.h>
#include <logcapture.h>
#include <native/nativefolders.h>
#include <native/nativefolderwatch.h>
#include <native/nativeregistry.h>
#include <native/nativeshelllinks.h>
#include <osfixture.h>
#include <ospackages.h>
#include <osregistry.h>
#include <programicons.h>
#include <programinfo.h>
#include <sim/simfolders.h>
#include <sim/simfolderwatch.h>
#include <sim/simpackages.h>
#include <sim/simprocesscontrol.h>
#include <steamfixture.h>
#include <testfiles.h>
#include <testpaths.h>
#include <vmappsetting.h>
#include <vmgameappinfo.h>
#include <vmgameapputil.h>
#include <vmprogramcontext.h>
#include <vmprogramiconprovider.h>
#include <vmregistryspy.h>
#include <vmsecurity.h>
#include <vmsteamapputil.h>
#include <wineprefixhome.h>
#include <xenvironment.h>
#include <xs.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <random>

namespace {

const QString kCommonMenu = "C/ProgramData/Microsoft/Windows/Start Menu/Programs/";
const QString kUserMenu = "C/Users/player/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/";
const QString kUninstall32 = "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\"
                             "CurrentVersion\\Uninstall";
const QString kUninstall = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const QString kShortcuts = "@HKCU\\Software\\Velmar\\Velmar Launcher\\ExtraInfo";

QByteArray entry(const QString &name, const QString &exec, const QString &extra = {})
{
    return ("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra)
        .toUtf8();
}

QStringList names(const QList<ProgramInfo *> &apps)
{
    QStringList out;
    for (const ProgramInfo *a : apps)
        out.append(a->displayName());
    return out;
}

QStringList names(const QList<VmAppSetting *> &apps)
{
    QStringList out;
    for (const VmAppSetting *a : apps)
        out.append(a->displayName());
    return out;
}

// An app manifest as Steam writes it.
QByteArray appManifest(int appId, const QString &name)
{
    return QString("\"AppState\"\n{\n\t\"appid\"\t\t\"%1\"\n\t\"universe\"\t\t\"1\"\n"
                   "\t\"name\"\t\t\"%2\"\n\t\"StateFlags\"\t\t\"4\"\n"
                   "\t\"installdir\"\t\t\"%2\"\n}\n")
        .arg(appId)
        .arg(name)
        .toUtf8();
}

// A library list as Steam writes it.
QByteArray libraryList(const QStringList &libraries)
{
    QByteArray out = "\"libraryfolders\"\n{\n";
    for (int i = 0; i < libraries.size(); ++i)
        out += "\t\"" + QByteArray::number(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" +
               libraries.at(i).toUtf8() + "\"\n\t\t\"label\"\t\t\"\"\n\t}\n";
    return out + "}\n";
}

// The app-info cache of the Linux fixtures: a Proton game whose executable the preload list
// names, a native Linux game, and one more Proton game that no library holds at first.
QByteArray linuxAppInfoCache()
{
    AppInfoCacheWriter w(29);
    w.app(10, "Quiet Fields", "fields", {"bin/quietfields.x86_64"});
    w.app(20, "Orbit Racer", "icon_racer", {"bin\\cs2.exe"});
    w.app(30, "Deep Caves", "caves", {"bin\\TslGame.exe"});
    return QByteArray::fromStdString(w.finish());
}

// A fictional tool, named for Windows, on Linux and as a Flatpak.
const QByteArray kSketchpadRow =
    "<APPList><APP Name=\"sketchpad.exe\" Executable=\"sketchpad.exe\" "
    "LinuxExecutable=\"velmar-sketchpad\" FlatpakId=\"org.example.Sketchpad\" /></APPList>";

// A scanner that returns prepared entries.
class FixedScanner : public VmGameAppUtil
{
public:
    QList<std::tuple<QString, QString, bool>> rows; // name, executable, ignoreExeFullPath
    QList<VmAppSetting *> getInstalledApps(const QString &, const QList<VmGameAppInfo *> &) override
    {
        QList<VmAppSetting *> out;
        for (const auto &[name, exe, ignore] : rows) {
            auto *e = new VmAppSetting;
            e->setDisplayName(name);
            e->setExecutable(exe);
            e->setIgnoreExeFullPath(ignore);
            out.append(e);
        }
        return out;
    }
};

} // namespace

// The catalogue: built-in lists, loading, admission, merging, publishing, reloads, shortcut
// slots, tools and games, on a simulated computer.
class TestVmProgramContext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void builtInLists();
    void listReaders_data();
    void listReaders();
    void metadataReader();

    void endToEndScan();
    void mergeKeepsOneEntryPerTarget();
    void mergeFollowsTheWalkOfAFolder();
    void mergeKeepsFlatpakProgramsApart();
    void mergeRunsAfterTheLastArrival();
    void replacedEntriesGoOnceControlReturns();
    void packagedAppsAtEachFailureLevel();
    void admission_data();
    void admission();
    void sortOrder();
    void sortOrderOfTranslatedNames_data();
    void sortOrderOfTranslatedNames();
    void nativeScanOfApplicationsFolders();
    // Wine's menu entries in a home as Linux lays it out: each the Windows program it starts,
    // and started as its entry says.
    void nativeWineMenuEntries();
    void nativeSteamGamesAndTools_data();
    void nativeSteamGamesAndTools();
    void simulatedSteamUnderTheDriveRoot();

    void registryChangeReloadsOnce();
    void scanStartedDuringAScan();
    void stopScanPublishesNothing();
    void stopScanWhileReadingManyShortcuts();
    void stopScanAroundThePublication_data();
    void stopScanAroundThePublication();
    void installationFolderChangesReloadOnce();
    void nativeInstallationChangesReload();
    // What Wine installs while the program runs: its registry files are saved anew, a prefix
    // is made.
    void wineRegistrySavedReloads();
    void winePrefixMadeLaterIsRead();
    // The prefixes the game managers make, each a Windows system of its own.
    void nativeScanOfEveryWinePrefix();
    void otherWinePrefixesReload();
    void prefixesMadeWhileRunning();

    void shortcutSlots();
    void shortcutOperations();

    void toolFilter();
    void linuxToolList_data();
    void linuxToolList();
    void linuxToolFilter();
    void scannerChoice();
    void parseGameApps();
    void installedMarks();

private:
    QString local(const QString &path) const { return m_dir->filePath(path); }
    bool file(const QString &path, const QByteArray &data = {}, bool executable = true)
    {
        return TestFiles::write(local(path), data,
                                executable ? TestFiles::kExecutable : QFileDevice::Permissions());
    }
    // Starts a scan (or waits for one already started) and lets it complete.
    bool completeScan(VmProgramContext *catalogue, bool start = true);
    // The native registry (its own file below the test's folder), folders and folder watch:
    // the Wine prefixes are those of the home the environment names.
    void useNativeWine();
    // Wine saves a prefix's system.reg with body (a new file renamed over the old one): the
    // change is seen and the catalogue reloads 15 s later.
    void reloadOnWineSave(VmProgramContext *catalogue, LogCapture &log, const QString &prefix,
                          const QByteArray &body);
    void setMetadata(const QByteArray &json);
    // A home and system folders as Linux lays them out, below local("machine"), with the
    // environment pointing at them: the applications folders (the system's, the user's and
    // Flatpak's exports), Steam where steamLayout ("native", "link" or "flatpak") keeps it with
    // two libraries, the Steam client's desktop entry, and the Sketchpad tool's ("native" or
    // "flatpak"). The fixture's main paths come back in paths.
    struct LinuxMachine
    {
        QString root, home, userApps, systemApps, flatpakApps, bin;
        QString steam;     // where the program finds Steam's data
        QString steamReal; // the same with links resolved, as Steam names its own library
        QString library;   // the second library
        bool made = false; // every file written
    };
    LinuxMachine linuxMachine(EnvironmentOverride &environment, const QString &steamLayout,
                              const QString &toolKind);

    OsFixture m_os;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestVmProgramContext::initTestCase()
{
    QCoreApplication::setApplicationName("tst_vmprogramcontext");
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
}

void TestVmProgramContext::init()
{
    m_os = OsFixture::install();
    m_dir = std::make_unique<QTemporaryDir>();
    m_os.world->folders().setDriveRoot(m_dir->path());
    VmSecurity::resetForTest();
    XEnvironment::envRef("app.metadata") = QVariant();
    // The watched keys exist, so their watches bind.
    for (const QString &key : {kUninstall, QString("HKLM\\Software\\RegisteredApplications")})
        Os::registry().createKey(VmRegistrySpy::hkey(key));
}

void TestVmProgramContext::cleanup()
{
    VmProgramContext::destroyInstance();
    VmSteamAppUtil::setParserSource({});
}

void TestVmProgramContext::setMetadata(const QByteArray &json)
{
    QVERIFY(file("metadata.json", json, false));
    XEnvironment::envRef("app.metadata") = local("metadata.json");
}

bool TestVmProgramContext::completeScan(VmProgramContext *catalogue, bool start)
{
    QSignalSpy published(catalogue, &VmProgramContext::allAppsChanged);
    if (start)
        catalogue->startScan();
    // The loaders run on real threads; the merge and completion delays pass on the clock.
    return m_os.advanceUntil([&] { return !published.isEmpty(); }, 100, 60000) &&
           published.count() == 1;
}

void TestVmProgramContext::useNativeWine()
{
    Os::setRegistry(std::make_shared<NativeRegistry>(local("config/registry.json"), local("dmi"),
                                                     local("autostart")));
    Os::setFolders(std::make_shared<NativeFolders>());
    Os::setFolderWatch(std::make_shared<NativeFolderWatch>());
}

TestVmProgramContext::LinuxMachine
TestVmProgramContext::linuxMachine(EnvironmentOverride &environment, const QString &steamLayout,
                                   const QString &toolKind)
{
    LinuxMachine m;
    m.made = true;
    m.root = local("machine");
    m.home = m.root + "/home/player";
    const QString userData = m.home + "/.local/share";
    const QString flatpak = m.root + "/var/lib/flatpak/exports/share";
    const QString system = m.root + "/usr/share";
    m.bin = m.root + "/usr/bin";
    m.userApps = userData + "/applications";
    m.systemApps = system + "/applications";
    m.flatpakApps = flatpak + "/applications";
    environment.set("HOME", m.home);
    environment.set("XDG_DATA_HOME", userData);
    environment.set("XDG_DATA_DIRS", flatpak + ":" + system);
    environment.set("PATH", m.bin + ":" + m.root + "/usr/games:" + qEnvironmentVariable("PATH"));
    for (const QString &folder : {m.userApps, m.systemApps, m.flatpakApps})
        QDir().mkpath(folder);
    m.made &= TestFiles::write(m.bin + "/flatpak", "#!/bin/sh\n", TestFiles::kExecutable);

    // Steam: its data folder where the layout keeps it (Steam names its own folder by the
    // real path), a second library in the home, the app-info cache.
    QString &real = m.steamReal;
    if (steamLayout == "native") {
        m.steam = real = userData + "/Steam";
    } else if (steamLayout == "link") {
        real = m.home + "/.steam/debian-installation";
        m.steam = m.home + "/.steam/steam";
        QDir().mkpath(real);
        QFile::link("debian-installation", m.steam);
    } else {
        m.steam = real = m.home + "/.var/app/com.valvesoftware.Steam/.local/share/Steam";
    }
    m.library = m.home + "/Games/SteamLibrary";
    m.made &= TestFiles::write(real + "/config/libraryfolders.vdf", libraryList({real, m.library}));
    m.made &= TestFiles::write(real + "/appcache/appinfo.vdf", linuxAppInfoCache());
    m.made &=
        TestFiles::write(real + "/steamapps/appmanifest_10.acf", appManifest(10, "Quiet Fields"));
    m.made &= TestFiles::write(real + "/steamapps/common/Quiet Fields/bin/quietfields.x86_64", {},
                               TestFiles::kExecutable);
    m.made &= TestFiles::write(m.library + "/steamapps/appmanifest_20.acf",
                               appManifest(20, "Orbit Racer"));
    m.made &= TestFiles::write(m.library + "/steamapps/common/Orbit Racer/bin/cs2.exe", {},
                               TestFiles::kExecutable);
    if (steamLayout == "flatpak") {
        m.made &= TestFiles::write(
            m.flatpakApps + "/com.valvesoftware.Steam.desktop",
            entry("Steam",
                  m.bin + "/flatpak run --branch=stable --arch=x86_64 --command=steam "
                          "--file-forwarding com.valvesoftware.Steam @@u %U @@",
                  "Icon=com.valvesoftware.Steam\n"));
    } else {
        m.made &=
            TestFiles::write(m.root + "/usr/games/steam", "#!/bin/sh\n", TestFiles::kExecutable);
        m.made &= TestFiles::write(m.systemApps + "/steam.desktop",
                                   entry("Steam", "steam %U", "Icon=steam\n"));
    }

    if (toolKind == "native") {
        // The program on the search path is a link to the real one.
        m.made &= TestFiles::write(m.root + "/usr/lib/velmar-sketchpad/sketchpad", "#!/bin/sh\n",
                                   TestFiles::kExecutable);
        QFile::link("../lib/velmar-sketchpad/sketchpad", m.bin + "/velmar-sketchpad");
        m.made &=
            TestFiles::write(m.systemApps + "/velmar-sketchpad.desktop",
                             entry("Sketchpad", "velmar-sketchpad %F", "Icon=velmar-sketchpad\n"));
    } else {
        m.made &= TestFiles::write(
            m.flatpakApps + "/org.example.Sketchpad.desktop",
            entry("Sketchpad",
                  m.bin + "/flatpak run --branch=stable --arch=x86_64 --command=sketchpad "
                          "org.example.Sketchpad",
                  "Icon=org.example.Sketchpad\n"));
    }
    return m;
}

void TestVmProgramContext::builtInLists()
{
    const QByteArray games = XS::readData(":/VmProgram/schema/applist/game_apps.xml");
    QVERIFY(games.contains("\r\n"));
    const QList<VmGameAppInfo *> known = VmProgramContext::readGameAppList(games);
    QCOMPARE(known.size(), 12);
    QCOMPARE(known.at(0)->name(), QStringLiteral("Fortnite"));
    QCOMPARE(known.at(0)->platform(), VmGameAppInfo::Epic);
    QCOMPARE(known.at(2)->executableList(), QStringList{"cod.exe,sp23-cod.exe"});
    QVERIFY(known.at(2)->ignoreExeFullPath());
    QCOMPARE(known.at(3)->name(), QStringLiteral("Tom Clancy's Rainbow Six Siege"));
    QCOMPARE(known.at(3)->executableList(), QStringList{""});
    QCOMPARE(known.at(7)->platform(), VmGameAppInfo::Origin);
    QCOMPARE(known.at(9)->executable(), QStringLiteral("Game/League of Legends.exe"));
    QCOMPARE(known.at(11)->platform(), VmGameAppInfo::Riot);
    qDeleteAll(known);

    const QByteArray preload = XS::readData(":/VmProgram/schema/applist/preload_game_apps.xml");
    QCOMPARE(preload.count("<!--"), 16); // a comment names the game above each row
    QStringList executables, preloadNames;
    VmProgramContext::readPreloadList(preload, &executables, &preloadNames);
    QCOMPARE(executables,
             (QStringList{"cs2.exe", "csgo.exe", "r5apex.exe", "r5apex_dx12.exe", "rainbowsix.exe",
                          "cod.exe", "vanguard.exe", "overwatch.exe", "league of legends.exe",
                          "valorant-win64-shipping.exe", "fortniteclient-win64-shipping.exe",
                          "tslgame.exe", "haloinfinite.exe", "escapefromtarkov.exe"}));
    QCOMPARE(preloadNames, (QStringList{"VALORANT", "League of Legends"}));

    const VmProgramContext::ToolMap tools =
        VmProgramContext::readToolList(XS::readData(":/VmProgram/schema/applist/tool_apps.xml"));
    QCOMPARE(tools.size(), 12);
    QCOMPARE(tools.first(), qMakePair(QString("mspaint.exe"), QString("mspaint.exe")));
    QCOMPARE(tools.at(9), qMakePair(QString("LineLauncher.exe"), QString("current/LINE.exe")));
    QCOMPARE(tools.last(), qMakePair(QString("Discord/Update.exe"), QString("Discord.exe")));
}

void TestVmProgramContext::listReaders_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("games"); // name|platform|ignore
    QTest::addColumn<QStringList>("tools"); // name=exe
    QTest::newRow("rows up to a fault count")
        << QByteArray("<APPList><APP Name=\"A\" Platform=\"Steam\" /><APP Name=\"B\" <oops/>"
                      "<APP Name=\"C\" /></APPList>")
        << QStringList{"A|0|0"} << QStringList{"A="};
    QTest::newRow("APP anywhere, other elements skipped")
        << QByteArray(
               "<Root><Group><APP Name=\"N\" Executable=\"n.exe\" Platform=\"steam\" "
               "IgnoreExeFullPath=\"FALSE\"/></Group><Other Name=\"x\"/>"
               "<APP Name=\"M\" Executable=\"m.exe\" IgnoreExeFullPath=\"yes\"></APP></Root>")
        << QStringList{"N|6|0", "M|6|1"} << QStringList{"N=n.exe", "M=m.exe"};
    QTest::newRow("a later tool row of a name replaces it in place")
        << QByteArray(
               "<APPList><APP Name=\"t\" Executable=\"1\"/><APP Name=\"u\" Executable=\"2\"/>"
               "<APP Name=\"t\" Executable=\"3\" IgnoreExeFullPath=\"0\"/></APPList>")
        << QStringList{"t|6|0", "u|6|0", "t|6|0"} << QStringList{"t=3", "u=2"};
    QTest::newRow("not XML") << QByteArray("\x00\xff garbage", 10) << QStringList{}
                             << QStringList{};
}

void TestVmProgramContext::listReaders()
{
    QFETCH(QByteArray, xml);
    QStringList games;
    for (VmGameAppInfo *g : VmProgramContext::readGameAppList(xml)) {
        games.append(
            QString("%1|%2|%3").arg(g->name()).arg(g->platform()).arg(int(g->ignoreExeFullPath())));
        delete g;
    }
    QTEST(games, "games");
    QStringList tools;
    for (const auto &[name, exe] : VmProgramContext::readToolList(xml))
        tools.append(name + "=" + exe);
    QTEST(tools, "tools");
}

void TestVmProgramContext::metadataReader()
{
    const VmProgramContext::Metadata m = VmProgramContext::parseMetadata(
        QJsonDocument::fromJson(R"([{"tags": ["ignore", "meeting"], "desktopTarget": "a.exe"},
                                    {"target": "https://x.example.invalid", "tags": "meeting"},
                                    3, {"tags": ["other"]}, {"target": "b"}])")
            .array());
    QCOMPARE(m.ignoreFilters.size(), 1);
    QCOMPARE(m.meetingFilters.size(), 2); // a single text counts as a list of one
    QCOMPARE(m.entries.size(), 2);
    QCOMPARE(m.entries.at(1).value("target").toString(), QStringLiteral("b"));
    QVERIFY(
        VmProgramContext::parseMetadata(QJsonDocument::fromJson("{}").object()).entries.isEmpty());
}

void TestVmProgramContext::endToEndScan()
{
    SKIP_CHILD_UNDER_TSAN();
    // Start menus: the same racer twice (one without arguments), an uninstaller, a missing
    // target, a hidden shortcut, a file that is no program, one the metadata ignores and one
    // whose stub names that one; tools; the Steam client as a local path.
    QVERIFY(file("C/Games/Orbit Racer/racer.exe"));
    QVERIFY(file("C/Games/Orbit Racer/unins000.exe"));
    QVERIFY(file("C/Games/readme.txt", "text", false));
    QVERIFY(file("C/Program Files/Google/Chrome/Application/chrome.exe"));
    QVERIFY(file("C/Tools/updater.exe"));
    QVERIFY(file("C/Tools/stub.exe"));
    QVERIFY(file("C/Users/player/AppData/Local/Discord/Update.exe"));
    QVERIFY(file("C/Users/player/AppData/Local/LINE/bin/LineLauncher.exe"));
    QVERIFY(file(kCommonMenu + "Orbit Racer.desktop",
                 entry("Orbit Racer", "\"C:/Games/Orbit Racer/racer.exe\""), false));
    QVERIFY(file(kUserMenu + "Games/Racer Fast.desktop",
                 entry("Orbit Racer Fast", "\"C:/Games/Orbit Racer/racer.exe\" --fast"), false));
    QVERIFY(file(kCommonMenu + "Games/Uninstall.desktop",
                 entry("Remove", "\"C:/Games/Orbit Racer/unins000.exe\""), false));
    QVERIFY(file(kCommonMenu + "Gone.desktop", entry("Gone", "C:/Gone/gone.exe"), false));
    QVERIFY(file(kCommonMenu + "Hidden.desktop",
                 entry("Hidden", "C:/Tools/stub.exe", "Hidden=true\n"), false));
    QVERIFY(file(kCommonMenu + "Readme.desktop", entry("Readme", "C:/Games/readme.txt"), false));
    QVERIFY(file(kCommonMenu + "Updater.desktop", entry("Updater", "C:/Tools/updater.exe"), false));
    QVERIFY(file(kCommonMenu + "Stub.desktop", entry("Stub", "C:/Tools/stub.exe --run Updater.exe"),
                 false));
    QVERIFY(file(kCommonMenu + "Chrome.desktop",
                 entry("Chrome", "\"C:/Program Files/Google/Chrome/Application/chrome.exe\"",
                       "Path=C:/Program Files/Google/Chrome/Application\n"),
                 false));
    QVERIFY(
        file(kUserMenu + "Discord.desktop",
             entry("Discord",
                   "C:/Users/player/AppData/Local/Discord/Update.exe --processStart Discord.exe",
                   "Path=C:/Users/player/AppData/Local/Discord/app-1.0.9\n"),
             false));
    QVERIFY(file(kUserMenu + "LINE.desktop",
                 entry("LINE", "C:/Users/player/AppData/Local/LINE/bin/LineLauncher.exe"), false));

    // Steam with one library game whose executable the preload list names.
    QVERIFY(SteamFixture::copy(local("steam"), {"Steam/steam.exe"}));
    QVERIFY(file(
        "steam/reader.json",
        R"([{"AppId": 10, "Name": "Orbit Racer", "ClientIcon": "icon_racer", "ExecutableArray": ["bin\\cs2.exe"]},
            {"AppId": 13, "Name": "Orbit Racer", "ClientIcon": "icon_racer", "ExecutableArray": ["bin\\cs2.exe"]}])",
        false));
    QVERIFY(
        file("steam/reader.sh", "#!/bin/sh\ncat '" + local("steam/reader.json").toUtf8() + "'\n"));
    VmSteamAppUtil::setParserSource(local("steam/reader.sh"));
    QVERIFY(
        file(kUserMenu + "Steam.desktop", entry("Steam", local("steam/Steam/steam.exe")), false));

    // Battle.net's uninstall entries: one preloaded game, one other.
    OsRegistry &registry = Os::registry();
    registry.setValue(kUninstall32 + "\\Overwatch", "Publisher", "Blizzard Entertainment");
    registry.setValue(kUninstall32 + "\\Overwatch", "DisplayName", "Overwatch");
    registry.setValue(kUninstall32 + "\\Overwatch", "DisplayIcon",
                      "C:\\Games\\Overwatch\\Overwatch.exe");
    registry.setValue(kUninstall32 + "\\Cards", "Publisher", "Blizzard Entertainment");
    registry.setValue(kUninstall32 + "\\Cards", "DisplayName", "Hearth Cards");
    registry.setValue(kUninstall32 + "\\Cards", "DisplayIcon", "C:\\Games\\Cards\\Cards.exe");

    // Packaged apps: two entries of one package.
    SimPackages::SimPackage notes;
    notes.package = {"Velmar.Notes_2.0.0.0_x64__v1", {2, 0, 0, 0}, "Velmar Test"};
    notes.entries = {{{"Notes", "Write", "Velmar.Notes_v1!App"}, {}, {}, {}},
                     {{"Notes Viewer", "Read", "Velmar.Notes_v1!Viewer"}, {}, {}, {}}};
    m_os.world->packages().addPackage(notes);

    setMetadata(R"([{"tags": ["ignore"], "desktopTarget": "Updater.exe"},
                    {"tags": ["meeting"], "target": "https://meet.example.invalid/rooms/daily",
                     "displayName": "Daily", "shell": "chrome.exe"},
                    {"tags": ["meeting"], "target": "https://meet.example.invalid/rooms/Weekly",
                     "shell": "teams.exe"},
                    {"target": "https://docs.example.invalid/Help"}])");

    VmProgramContext *catalogue = VmProgramContext::instance();
    QVERIFY(catalogue->isEmpty());
    QSignalSpy order(catalogue, &VmProgramContext::isEmptyChanged);
    QVERIFY(completeScan(catalogue));

    QCOMPARE(names(catalogue->allApps()),
             (QStringList{"Chrome", "Daily", "Discord", "Help", "LINE", "Notes", "Notes Viewer",
                          "Orbit Racer", "Steam", "Weekly"}));
    QVERIFY(!catalogue->isEmpty());
    QCOMPARE(order.count(), 1);
    for (ProgramInfo *app : catalogue->allApps())
        QCOMPARE(app->parent(), catalogue);

    // Meeting entries: the shell named by file name becomes the installed program.
    QCOMPARE(names(catalogue->meetingApps()), (QStringList{"Daily", "Weekly"}));
    ProgramInfo *daily = catalogue->meetingApps().at(0);
    QCOMPARE(daily->shell(),
             QStringLiteral("C:/Program Files/Google/Chrome/Application/chrome.exe"));
    QCOMPARE(daily->workingDir(), QStringLiteral("C:/Program Files/Google/Chrome/Application"));
    QCOMPARE(catalogue->meetingApps().at(1)->shell(), QString());

    // Tools, in catalogue order, with their real executables.
    QCOMPARE(names(catalogue->toolApps()), (QStringList{"Chrome", "Discord", "LINE"}));
    QStringList toolExes;
    for (const VmAppSetting *t : catalogue->toolApps())
        toolExes.append(t->executable());
    QCOMPARE(toolExes, (QStringList{"C:/Program Files/Google/Chrome/Application/chrome.exe",
                                    "C:/Users/player/AppData/Local/Discord/app-1.0.9/Discord.exe",
                                    "C:/Users/player/AppData/Local/LINE/bin/current/LINE.exe"}));
    QCOMPARE(catalogue->toolApps().at(0)->icon(),
             QStringLiteral("image://app/C:/Program Files/Google/Chrome/Application/chrome.exe"));

    // Games: Battle.net's preloaded one, then the Steam library's.
    QCOMPARE(names(catalogue->gameApps()),
             (QStringList{"Overwatch", "Orbit Racer", "Orbit Racer"}));
    QCOMPARE(catalogue->gameApps().at(1)->executable(),
             local("steam/Steam/steamapps/common/Orbit Racer/bin/cs2.exe"));

    // Packaged entries are keyed by their app id; desktop ones by their target.
    ProgramInfo *viewer = catalogue->findTarget(QUrl("Velmar.Notes_v1!Viewer", QUrl::TolerantMode));
    QVERIFY(viewer);
    QCOMPARE(viewer->targetUrl().toString(), QStringLiteral("uwp:Velmar.Notes_2.0.0.0_x64__v1?1"));
    QCOMPARE(viewer->publisherName(), QStringLiteral("Velmar Test"));
    QCOMPARE(viewer->version(), QStringLiteral("2.0.0.0"));
    ProgramInfo *racer =
        catalogue->findTarget(QUrl::fromLocalFile("C:/Games/Orbit Racer/racer.exe"));
    QVERIFY(racer);
    QCOMPARE(racer->arguments(), QString()); // the shortcut without arguments holds its place
    QVERIFY(!catalogue->findTarget(QUrl("https://none.example.invalid"), nullptr));
    QCOMPARE(catalogue->findTarget(QUrl("https://none.example.invalid"), racer), racer);
}

void TestVmProgramContext::mergeKeepsOneEntryPerTarget()
{
    // Arrival order within one loader is fixed: the package list and the metadata file.
    const auto package = [](const QString &fullName, OsPackages::Version v) {
        SimPackages::SimPackage p;
        p.package = {fullName, v, "Velmar Test"};
        p.entries = {{{"Player " + v.toString(), "", "Velmar.Player_v1!App"}, {}, {}, {}}};
        return p;
    };
    m_os.world->packages().addPackage(package("Velmar.Player_1.2.0.0_x64__v1", {1, 2, 0, 0}));
    m_os.world->packages().addPackage(package("Velmar.Player_1.10.0.0_x64__v1", {1, 10, 0, 0}));
    m_os.world->packages().addPackage(package("Velmar.Player_1.9.0.0_x64__v1", {1, 9, 0, 0}));
    m_os.world->packages().addPackage(package("Velmar.Player_1.10.0.0_x86__v1", {1, 10, 0, 0}));
    QVERIFY(file("C/Games/a.exe"));
    // Metadata objects load as entries when they have a "target"; the desktop target decides.
    setMetadata(R"([{"target": "x", "desktopTarget": "C:/Games/a.exe", "displayName": "first",
                     "arguments": "-x"},
                    {"target": "x", "desktopTarget": "C:/Games/a.exe", "displayName": "second",
                     "arguments": "-y"},
                    {"target": "x", "desktopTarget": "C:/Games/a.exe", "displayName": "third"},
                    {"target": "x", "desktopTarget": "C:/Games/a.exe", "displayName": "fourth",
                     "arguments": "-z"}])");
    VmProgramContext *catalogue = VmProgramContext::instance();
    QVERIFY(completeScan(catalogue));
    // Highest version wins, the first of equal ones stays; an entry with arguments gives way
    // to the next one, one without holds its place.
    QStringList got = names(catalogue->allApps());
    QCOMPARE(got, (QStringList{"Player 1.10.0.0", "third"}));
    QCOMPARE(catalogue->allApps().at(0)->targetUrl().toString(),
             QStringLiteral("uwp:Velmar.Player_1.10.0.0_x64__v1"));
}

void TestVmProgramContext::replacedEntriesGoOnceControlReturns()
{
    // QML may still hold what a merge or a reload replaces: such entries live until control
    // returns to the event loop, and go then, also when the catalogue has gone before them.
    QVERIFY(file("C/Games/a.exe"));
    QVERIFY(file("C/Games/b.exe"));
    setMetadata(R"([{"target": "x", "desktopTarget": "C:/Games/a.exe", "displayName": "first",
                     "arguments": "-x"},
                    {"target": "x", "desktopTarget": "C:/Games/a.exe", "displayName": "second"},
                    {"target": "x", "desktopTarget": "C:/Games/b.exe", "displayName": "other"}])");
    VmProgramContext *catalogue = VmProgramContext::instance();
    QStringList held;
    const auto heldEntries = [&] {
        held.clear();
        for (const ProgramInfo *app : catalogue->findChildren<ProgramInfo *>())
            held.append(app->displayName());
        held.sort();
    };
    QVERIFY(completeScan(catalogue));
    QCOMPARE(names(catalogue->allApps()), (QStringList{"other", "second"}));
    // The merge's loser: gone once the event loop ran.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    heldEntries();
    QCOMPARE(held, (QStringList{"other", "second"}));

    // A reload: the published entries stay until the new ones are published, and a little
    // longer.
    QList<QPointer<ProgramInfo>> first;
    for (ProgramInfo *app : catalogue->allApps())
        first.append(app);
    bool firstHeld = false;
    const QMetaObject::Connection connection =
        connect(catalogue, &VmProgramContext::allAppsChanged, catalogue, [&] {
            firstHeld = std::all_of(first.cbegin(), first.cend(),
                                    [](const auto &p) { return !p.isNull(); });
        });
    QVERIFY(completeScan(catalogue));
    QVERIFY(firstHeld);
    QVERIFY(!catalogue->allApps().contains(first.first().data()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(std::all_of(first.cbegin(), first.cend(), [](const auto &p) { return p.isNull(); }));

    // The catalogue goes first: its entries go with it, and nothing is deleted twice.
    first.clear();
    for (ProgramInfo *app : catalogue->allApps())
        first.append(app);
    disconnect(connection);
    QVERIFY(completeScan(catalogue));
    VmProgramContext::destroyInstance();
    QVERIFY(std::all_of(first.cbegin(), first.cend(), [](const auto &p) { return p.isNull(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestVmProgramContext::mergeFollowsTheWalkOfAFolder()
{
    // Shortcuts of one start menu reach the merge in the order its walk finds them, also when
    // they are many: of 150 shortcuts to one program, the first without arguments stays; of
    // 90 that all have arguments, each gives way to the next, and the last one stays.
    QVERIFY(file("C/Games/a.exe"));
    QVERIFY(file("C/Games/b.exe"));
    for (int i = 0; i < 150; ++i) {
        const QString arguments = i == 60 || i == 120 ? QString() : QString(" --n %1").arg(i);
        QVERIFY(file(kUserMenu + QString("Group %1/A %2.desktop").arg(i % 7).arg(i),
                     entry(QString("A %1").arg(i), "C:/Games/a.exe" + arguments), false));
    }
    for (int i = 0; i < 90; ++i)
        QVERIFY(file(kUserMenu + QString("Group %1/B %2.desktop").arg(i % 5).arg(i),
                     entry(QString("B %1").arg(i), QString("C:/Games/b.exe --n %1").arg(i)),
                     false));
    // The walk as the catalogue makes it.
    QString firstPlain;
    QString lastB;
    QDirIterator it(local(kUserMenu), {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).completeBaseName();
        if (firstPlain.isEmpty() && (name == "A 60" || name == "A 120"))
            firstPlain = name;
        if (name.startsWith("B "))
            lastB = name;
    }
    VmProgramContext *catalogue = VmProgramContext::instance();
    QVERIFY(completeScan(catalogue));
    QCOMPARE(names(catalogue->allApps()), (QStringList{firstPlain, lastB}));
}

void TestVmProgramContext::mergeKeepsFlatpakProgramsApart()
{
    // Every Flatpak program's entry starts flatpak itself ("flatpak run <id>"): the id keeps
    // them apart, entries of one id still fold, and so do entries of flatpak without one.
    QVERIFY(file("C/bin/flatpak"));
    QVERIFY(file(kUserMenu + "com.valvesoftware.Steam.desktop",
                 entry("Steam", "C:/bin/flatpak run --branch=stable --arch=x86_64 --command=steam "
                                "--file-forwarding com.valvesoftware.Steam @@u %U @@"),
                 false));
    QVERIFY(
        file(kCommonMenu + "org.example.Notes.desktop",
             entry("Notes", "C:/bin/flatpak run --branch=stable --command=notes org.example.Notes"),
             false));
    QVERIFY(file(kUserMenu + "org.example.Notes.desktop",
                 entry("Notes", "C:/bin/flatpak run org.example.Notes --new-window"), false));
    QVERIFY(file(kCommonMenu + "Flatpak Updates.desktop",
                 entry("Flatpak Updates", "C:/bin/flatpak update"), false));
    QVERIFY(file(kCommonMenu + "Flatpak.desktop", entry("Flatpak", "C:/bin/flatpak"), false));
    QVERIFY(file(kCommonMenu + "Flatpak Run.desktop",
                 entry("Flatpak Run", "C:/bin/flatpak run --help"), false));

    VmProgramContext *catalogue = VmProgramContext::instance();
    QVERIFY(completeScan(catalogue));
    // The entry without arguments holds its place among those keyed by flatpak alone.
    QCOMPARE(names(catalogue->allApps()), (QStringList{"Flatpak", "Notes", "Steam"}));
    QUrl steam = QUrl::fromLocalFile("C:/bin/flatpak");
    steam.setFragment("com.valvesoftware.Steam");
    QVERIFY(catalogue->findTarget(steam));
    QCOMPARE(catalogue->findTarget(steam)->displayName(), QStringLiteral("Steam"));
    QVERIFY(catalogue->findTarget(QUrl::fromLocalFile("C:/bin/flatpak")));
    QCOMPARE(catalogue->findTarget(QUrl::fromLocalFile("C:/bin/flatpak"))->displayName(),
             QStringLiteral("Flatpak"));
}

void TestVmProgramContext::mergeRunsAfterTheLastArrival()
{
    VmProgramContext *catalogue = VmProgramContext::instance();
    const auto arrive = [catalogue](const QString &url) {
        auto *app = new ProgramInfo;
        app->setTargetUrl(QUrl(url));
        catalogue->onLoadApp(app);
    };
    catalogue->m_cancel = false;
    arrive("https://a.example.invalid/");
    m_os.advance(60);
    arrive("https://b.example.invalid/");
    m_os.advance(60); // 120 ms after the first, 60 after the last
    QCOMPARE(catalogue->m_merged.size(), 0);
    m_os.advance(39);
    QCOMPARE(catalogue->m_merged.size(), 0);
    m_os.advance(1); // 100 ms after the last
    QCOMPARE(catalogue->m_merged.size(), 2);
    arrive("https://c.example.invalid/");
    m_os.advance(100);
    QCOMPARE(catalogue->m_merged.size(), 3);
    QCOMPARE(catalogue->m_merged.at(2)->parent(), catalogue);
}

void TestVmProgramContext::packagedAppsAtEachFailureLevel()
{
    SimPackages &packages = m_os.world->packages();
    SimPackages::SimPackage broken;
    broken.package = {"Velmar.Broken_1.0.0.0_x64__v1", {1, 0, 0, 0}, "Velmar Test"};
    broken.entriesError = OsPackages::Error{OsPackages::kFileNotFound, "list gone"};
    SimPackages::SimPackage mixed;
    mixed.package = {"Velmar.Mixed_1.0.0.0_x64__v1", {1, 0, 0, 0}, "Velmar Test"};
    mixed.entries = {{{"Bad", "", "Velmar.Mixed!Bad"}, {}, OsPackages::Error{5, "entry gone"}, {}},
                     {{"Good", "", "Velmar.Mixed!Good"}, {}, {}, {}}};
    packages.addPackage(broken);
    packages.addPackage(mixed);

    LogCapture log;
    VmProgramContext *catalogue = VmProgramContext::instance();
    QVERIFY(completeScan(catalogue));
    QCOMPARE(names(catalogue->allApps()), QStringList{"Good"});
    QCOMPARE(catalogue->allApps().at(0)->targetUrl().toString(),
             QStringLiteral("uwp:Velmar.Mixed_1.0.0.0_x64__v1?1"));
    QVERIFY(log.contains("[SKIP] can't load package info, err: 0x80070002 reason: list gone"));
    QVERIFY(log.contains("[SKIP] can't get app info: Velmar.Mixed_1.0.0.0_x64__v1 err: 0x00000005 "
                         "reason: entry gone"));

    // The package manager itself fails: a warning, and the load still completes.
    packages.setError(OsPackages::Error{qint32(0x80070005u), "denied"});
    QVERIFY(completeScan(catalogue));
    QVERIFY(catalogue->isEmpty());
    QVERIFY(log.contains("[FAIL] can't load apps from package manager, err: 0x80070005 reason: "
                         "denied"));
}

void TestVmProgramContext::admission_data()
{
    QTest::addColumn<QString>("setup"); // desktop:<path> | web:<url> | managed:<id> | none
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<bool>("launchable");
    QTest::addColumn<bool>("uninstaller");
    QTest::newRow("program") << "desktop:C:/Games/a.exe"
                             << "A"
                             << "" << true << false;
    QTest::newRow("missing target") << "desktop:C:/Games/none.exe"
                                    << "A"
                                    << "" << false << false;
    QTest::newRow("not executable") << "desktop:C:/Games/readme.txt"
                                    << "A"
                                    << "" << false << false;
    QTest::newRow("named uninstall") << "desktop:C:/Games/a.exe"
                                     << "UNINSTALL A"
                                     << "" << true << true;
    QTest::newRow("uninst in file name") << "desktop:C:/Games/MyUninst.exe"
                                         << "A"
                                         << "" << true << true;
    QTest::newRow("unins0 prefix") << "desktop:C:/Games/unins001.exe"
                                   << "A"
                                   << "" << true << true;
    QTest::newRow("ignored by file name, any case") << "desktop:C:/Games/UPDATE.exe"
                                                    << "A"
                                                    << "" << false << false;
    QTest::newRow("ignored through the arguments") << "desktop:C:/Games/a.exe"
                                                   << "A"
                                                   << "--run Update.exe" << false << false;
    QTest::newRow("arguments compare in case") << "desktop:C:/Games/a.exe"
                                               << "A"
                                               << "--run update.exe" << true << false;
    QTest::newRow("web") << "web:https://x.example.invalid/"
                         << "W"
                         << "" << true << false;
    QTest::newRow("web ignored") << "web:https://ignored.example.invalid/a"
                                 << "W"
                                 << "" << false << false;
    QTest::newRow("packaged ignored by app id") << "managed:Velmar.Ignored!App"
                                                << "P"
                                                << "" << false << false;
    QTest::newRow("packaged") << "managed:Velmar.Kept!App"
                              << "Uninstall P"
                              << "" << true << false;
    QTest::newRow("nothing") << "none"
                             << "N"
                             << "" << false << false;
}

void TestVmProgramContext::admission()
{
    QFETCH(QString, setup);
    QFETCH(QString, name);
    QFETCH(QString, arguments);
    QVERIFY(file("C/Games/a.exe"));
    QVERIFY(file("C/Games/readme.txt", {}, false));
    QVERIFY(file("C/Games/MyUninst.exe"));
    QVERIFY(file("C/Games/unins001.exe"));
    QVERIFY(file("C/Games/UPDATE.exe"));
    setMetadata(R"([{"tags": ["ignore"], "desktopTarget": "Update.exe"},
                    {"tags": ["ignore"], "target": "https://ignored.example.invalid/a"},
                    {"tags": ["ignore"], "managedTarget": "Velmar.Ignored!App"}])");
    VmProgramContext *catalogue = VmProgramContext::instance();
    ProgramInfo app;
    const QString kind = setup.section(':', 0, 0);
    const QString value = setup.section(':', 1);
    if (kind == "desktop") {
        app.setDesktopTarget(value, true);
    } else if (kind == "web") {
        app.setTargetUrl(QUrl(value));
    } else if (kind == "managed") {
        app.setManagedTarget("Velmar.Pkg_1.0.0.0_x64__v1", 0);
        app.setProductName(value);
    }
    app.setDisplayName(name);
    app.setArguments(arguments);
    QTEST(catalogue->isLaunchable(&app), "launchable");
    QTEST(VmProgramContext::isUninstaller(&app), "uninstaller");
}

void TestVmProgramContext::sortOrder()
{
    ProgramInfo b, a, empty, c;
    b.setDisplayName("b");
    a.setDisplayName("A");
    c.setDisplayName("C");
    QCOMPARE(names(VmProgramContext::sortApps({&b, &empty, &a, &c})),
             (QStringList{"A", "b", "C", ""}));
}

void TestVmProgramContext::sortOrderOfTranslatedNames_data()
{
    QTest::addColumn<QString>("locale");
    for (const char *locale :
         {"C", "en_US", "de_DE", "sv_SE", "tr_TR", "ru_RU", "ar_EG", "ja_JP", "zh_CN"})
        QTest::newRow(locale) << QString(locale);
}

void TestVmProgramContext::sortOrderOfTranslatedNames()
{
    // Program names in many languages and scripts as installed desktop entries carry them,
    // repeats included, and a few that only the order of UTF-16 units tells apart: the order
    // is localeAwareCompare's in the default locale, entry for entry.
    QFETCH(QString, locale);
    QFile file(TestPaths::data() + "/names/translated.txt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList texts = QString::fromUtf8(file.readAll()).split('\n');
    QVERIFY(texts.size() > 400);
    texts << ""
          << ""
          << "vim"
          << "VIM"
          << "10 Apps"
          << "9 Apps" << QString::fromUcs4(U"\U0001D49C Pad") << QString(QChar(0xE000)) + "Pad";
    std::vector<std::unique_ptr<ProgramInfo>> owned;
    QList<ProgramInfo *> apps;
    for (const QString &text : std::as_const(texts)) {
        owned.push_back(std::make_unique<ProgramInfo>());
        owned.back()->setDisplayName(text);
        apps.append(owned.back().get());
    }
    std::shuffle(apps.begin(), apps.end(), std::mt19937(64));

    // A thread compares in the default locale of its first comparison: one thread per locale.
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    QString used;
    QList<ProgramInfo *> expected;
    QList<ProgramInfo *> sorted;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        used = QLocale().name();
        expected = apps;
        std::sort(expected.begin(), expected.end(), [](const ProgramInfo *a, const ProgramInfo *b) {
            const QString x = a->displayName();
            const QString y = b->displayName();
            if (x.isEmpty() || y.isEmpty())
                return !x.isEmpty() && y.isEmpty();
            return QString::localeAwareCompare(x, y) < 0;
        });
        sorted = VmProgramContext::sortApps(apps);
    }));
    thread->start();
    thread->wait();
    QLocale::setDefault(before);
    QCOMPARE(used, QLocale(locale).name());
    QCOMPARE(names(sorted), names(expected));
    QCOMPARE(sorted, expected);
}

void TestVmProgramContext::nativeScanOfApplicationsFolders()
{
    // A home and system folders as Linux lays them out: the user's and the system's
    // applications folders, Flatpak's exported entries and icons, and the hicolor theme.
    LinuxHome machine(local("machine"));
    QVERIFY(machine.ready());
    QVERIFY(machine.addPrograms());

    Os::setFolders(std::make_shared<NativeFolders>());
    Os::setShellLinks(std::make_shared<NativeShellLinks>());
    VmProgramContext *catalogue = VmProgramContext::instance();
    QVERIFY(completeScan(catalogue));
    QCOMPARE(names(catalogue->allApps()), LinuxHome::programNames());

    VmProgramIconProvider provider;
    for (const ProgramInfo *app : catalogue->allApps()) {
        const QImage icon = ProgramIcons::iconOf(provider, app->iconUrl());
        QVERIFY2(ProgramIcons::isVisible(icon), qPrintable(app->displayName()));
    }
    const QImage racer = ProgramIcons::iconOf(provider, catalogue->allApps().at(1)->iconUrl());
    QCOMPARE(racer.width(), racer.height());
    QCOMPARE(racer.pixelColor(racer.width() / 2, racer.height() / 2),
             LinuxHome::narrowIconColour());
    QThreadPool::globalInstance()->waitForDone();
}

void TestVmProgramContext::nativeWineMenuEntries()
{
    EnvironmentOverride environment;
    const LinuxMachine m = linuxMachine(environment, "native", "native");
    QVERIFY(m.made);
    // Steam's games are nativeSteamGamesAndTools' concern: without its reader no child process
    // starts (Qt's clone shares this process's memory until exec, which ThreadSanitizer cannot
    // follow), so the menu entries' scan runs under ThreadSanitizer too.
    VmSteamAppUtil::setParserSource(local("no-reader"));
    environment.set("WINEPREFIX", "");
    // Debian's Wine commands, and two Wine prefixes: the default one and a Lutris one.
    for (const char *wine : {"wine", "wine-stable"})
        QVERIFY(TestFiles::write(m.bin + "/" + wine, "#!/bin/sh\n", TestFiles::kExecutable));
    const QString wine = m.home + "/.wine";
    const QString lutris = m.home + "/Games/orbit-racer";
    QVERIFY(WinePrefixHome::makePrefix(wine));
    QVERIFY(WinePrefixHome::makePrefix(lutris));
    // What a Windows installer writes: the programs (not marked executable), and its link.
    const QString harbor = wine + "/drive_c/Games/Harbor Lights/HarborLights.exe";
    const QString caves = wine + "/drive_c/Games/Deep Caves/caves.exe";
    const QString uninstaller = wine + "/drive_c/Games/Deep Caves/unins000.exe";
    const QString racer = lutris + "/drive_c/Games/Orbit Racer/Racer.exe";
    for (const QString &program : {harbor, caves, uninstaller, racer})
        QVERIFY(TestFiles::write(program, "MZ"));
    const QString startMenu = "/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/";
    QVERIFY(
        TestFiles::write(wine + startMenu + "Harbor Lights/Harbor Lights.lnk",
                         TestFiles::read(TestPaths::supportData() + "/wine/harbor-lights.lnk")));

    // Wine's menu folder: the entry Wine 8.0 wrote for that link, and others as Wine builds
    // and users write them, each in a folder of its own.
    const QString menu = m.userApps + "/wine/Programs/";
    QVERIFY(
        TestFiles::write(menu + "Harbor Lights/Harbor Lights.desktop",
                         TestFiles::read(TestPaths::supportData() + "/wine/harbor-lights.desktop")
                             .replace("/home/u", m.home.toUtf8())));
    // The icon Wine's menu builder takes out of the program, as it names and keeps it, in the
    // system's theme.
    QVERIFY(TestFiles::write(m.root + "/usr/share/icons/hicolor/index.theme",
                             "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                             "[48x48/apps]\nSize=48\nType=Fixed\n"));
    const QString cavesIcon = m.home + "/.local/share/icons/hicolor/48x48/apps/5A5B_caves.0.png";
    QImage red(48, 48, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QVERIFY(QDir().mkpath(QFileInfo(cavesIcon).path()) && red.save(cavesIcon));
    const QString cavesPath = wine + "/dosdevices/c:/Games/Deep Caves";
    QVERIFY(TestFiles::write(
        menu + "Deep Caves/Deep Caves.desktop",
        entry("Deep Caves", "env WINEPREFIX=\"" + wine + "\" wine-stable C:\\\\\\\\Gone.lnk",
              "Path=" + cavesPath + "\nStartupWMClass=caves.exe\nIcon=5A5B_caves.0\n")));
    QVERIFY(TestFiles::write(
        menu + "Deep Caves/Uninstall Deep Caves.desktop",
        entry("Uninstall Deep Caves", "env WINEPREFIX=\"" + wine +
                                          "\" wine C:\\\\\\\\Games\\\\\\\\Deep\\\\ "
                                          "Caves\\\\\\\\unins000.exe")));
    QVERIFY(TestFiles::write(
        menu + "Orbit Racer/Orbit Racer.desktop",
        entry("Orbit Racer", "env WINEPREFIX=" + lutris + " wine \"" + racer + "\" -fullscreen")));
    // Wine's openers for file types are kept out of menus.
    QVERIFY(TestFiles::write(
        m.userApps + "/wine-extension-txt.desktop",
        entry("Notepad", "env WINEPREFIX=\"" + wine + "\" wine start /ProgIDOpen txtfile %f",
              "NoDisplay=true\n")));

    Os::setFolders(std::make_shared<NativeFolders>());
    Os::setShellLinks(std::make_shared<NativeShellLinks>());
    VmProgramContext *catalogue = VmProgramContext::instance();
    QVERIFY(completeScan(catalogue));
    // One program each (they were all /usr/bin/env), the uninstaller left out.
    QCOMPARE(names(catalogue->allApps()),
             (QStringList{"Deep Caves", "Harbor Lights", "Orbit Racer", "Sketchpad", "Steam"}));
    const QMap<QString, QString> targets{
        {"Deep Caves", caves}, {"Harbor Lights", harbor}, {"Orbit Racer", racer}};
    for (const ProgramInfo *app : catalogue->allApps()) {
        const QString expected = targets.value(app->displayName());
        if (expected.isEmpty())
            continue;
        QCOMPARE(app->desktopTarget(), QFileInfo(expected).canonicalFilePath());
        QVERIFY(app->iconUrl().isValid());
    }
    // A game's entry made from the program file (as the dialog adds one) shows the icon the
    // Wine entry that starts it names.
    VmProgramIconProvider provider;
    const QImage icon =
        ProgramIcons::iconOf(provider, QUrl("image://app/" + QFileInfo(caves).canonicalFilePath()));
    QVERIFY(ProgramIcons::isVisible(icon));
    QCOMPARE(icon.pixelColor(icon.width() / 2, icon.height() / 2), QColor(Qt::red));
    const ProgramInfo *harborApp = catalogue->allApps().at(1);
    QCOMPARE(harborApp->arguments(), QStringLiteral("-windowed"));
    QCOMPARE(harborApp->description(), QStringLiteral("A game"));

    // Started, it runs its Exec line as written, in its Path, with the desktop's environment.
    ProgramInfo *app = catalogue->allApps().at(1);
    QVERIFY(app->launch());
    const QList<SimProcessControl::Start> starts = m_os.world->processControl().starts();
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts.at(0).program, QStandardPaths::findExecutable("env"));
    QCOMPARE(starts.at(0).arguments,
             (QStringList{"WINEPREFIX=" + wine, "wine-stable",
                          "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Harbor "
                          "Lights\\Harbor Lights.lnk"}));
    QCOMPARE(starts.at(0).workingDirectory, wine + "/dosdevices/c:/Games/Harbor Lights");
    // A start that fails is tried once more as the entry says now, never as the .exe itself.
    m_os.world->processControl().setStartError(2);
    QVERIFY(!app->launch());
    const QList<SimProcessControl::Start> again = m_os.world->processControl().starts();
    QCOMPARE(again.size(), 3);
    for (const SimProcessControl::Start &start : again.mid(1)) {
        QCOMPARE(start.program, starts.at(0).program);
        QCOMPARE(start.arguments, starts.at(0).arguments);
    }
    QThreadPool::globalInstance()->waitForDone();
}

void TestVmProgramContext::nativeSteamGamesAndTools_data()
{
    QTest::addColumn<QString>("steamLayout");
    QTest::addColumn<QString>("toolKind");
    QTest::newRow("native Steam, native tool") << "native"
                                               << "native";
    QTest::newRow("Steam through ~/.steam/steam, Flatpak tool") << "link"
                                                                << "flatpak";
    QTest::newRow("Flatpak Steam, native tool") << "flatpak"
                                                << "native";
    QTest::newRow("Flatpak Steam, Flatpak tool") << "flatpak"
                                                 << "flatpak";
}

void TestVmProgramContext::nativeSteamGamesAndTools()
{
    SKIP_CHILD_UNDER_TSAN();
    QFETCH(QString, steamLayout);
    QFETCH(QString, toolKind);
    EnvironmentOverride environment;
    const LinuxMachine m = linuxMachine(environment, steamLayout, toolKind);
    QVERIFY(m.made);
    Os::setFolders(std::make_shared<NativeFolders>());
    Os::setShellLinks(std::make_shared<NativeShellLinks>());

    LogCapture log;
    VmProgramContext *catalogue = VmProgramContext::instance();
    catalogue->m_toolMap = VmProgramContext::readToolList(kSketchpadRow);
    catalogue->m_linuxTools = VmProgramContext::readLinuxToolList(kSketchpadRow);
    QVERIFY(completeScan(catalogue));
    QCOMPARE(names(catalogue->allApps()), (QStringList{"Sketchpad", "Steam"}));
    QCOMPARE(log.count("[VmProgramContext] steam center app found: "), 1);

    // Both games are listed with the executables the cache names; the game list keeps the
    // Proton one, which it names by its .exe.
    QVERIFY(log.contains("[VmSteamAppUtil] executable: " + m.steamReal +
                         "/steamapps/common/Quiet Fields/bin/quietfields.x86_64"));
    QVERIFY(log.contains("[VmSteamAppUtil] getInstalledSteamApps: "));
    QCOMPARE(names(catalogue->gameApps()), QStringList{"Orbit Racer"});
    QCOMPARE(catalogue->gameApps().at(0)->executable(),
             m.library + "/steamapps/common/Orbit Racer/bin/cs2.exe");

    QCOMPARE(names(catalogue->toolApps()), QStringList{"Sketchpad"});
    const VmAppSetting *tool = catalogue->toolApps().at(0);
    QCOMPARE(tool->launcherName(), QStringLiteral("sketchpad.exe"));
    // A native tool is the file its link leads to, the one a running tool shows; a Flatpak
    // one is known by what starts it, then by the application it runs as.
    const QStringList executables =
        toolKind == "native" ? QStringList{QFileInfo(m.root + "/usr/lib/velmar-sketchpad/sketchpad")
                                               .canonicalFilePath()}
                             : QStringList{m.bin + "/flatpak", "flatpak run org.example.Sketchpad"};
    QCOMPARE(tool->executableList(), executables);
    QVERIFY(!tool->icon().isEmpty());
}

void TestVmProgramContext::simulatedSteamUnderTheDriveRoot()
{
    SKIP_CHILD_UNDER_TSAN();
    // Steam as Windows keeps it, below the simulated drive root: the client's folder holds its
    // data, the library list names Windows paths with the file's escaping.
    const QString steam = "C/Program Files (x86)/Steam";
    QVERIFY(file(steam + "/steam.exe"));
    QVERIFY(file(steam + "/config/libraryfolders.vdf",
                 libraryList({"C:\\\\Program Files (x86)\\\\Steam", "D:\\\\SteamLibrary"}), false));
    QVERIFY(file(steam + "/appcache/appinfo.vdf", linuxAppInfoCache(), false));
    QVERIFY(file(steam + "/steamapps/appmanifest_20.acf", appManifest(20, "Orbit Racer"), false));
    QVERIFY(
        file("D/SteamLibrary/steamapps/appmanifest_30.acf", appManifest(30, "Deep Caves"), false));
    QVERIFY(file(kCommonMenu + "Steam.desktop",
                 entry("Steam", "\"C:/Program Files (x86)/Steam/steam.exe\""), false));

    VmProgramContext *catalogue = VmProgramContext::instance();
    QVERIFY(completeScan(catalogue));
    // The entries keep Windows paths, as the programs' processes show them there.
    QCOMPARE(names(catalogue->gameApps()), (QStringList{"Orbit Racer", "Deep Caves"}));
    QCOMPARE(
        catalogue->gameApps().at(0)->executable(),
        QStringLiteral("C:/Program Files (x86)/Steam/steamapps/common/Orbit Racer/bin/cs2.exe"));
    QCOMPARE(catalogue->gameApps().at(1)->executable(),
             QStringLiteral("D:/SteamLibrary/steamapps/common/Deep Caves/bin/TslGame.exe"));
    // Their libraries are watched, at their local folders.
    const QStringList watched = m_os.world->folderWatch().folders();
    QVERIFY2(watched.contains(local(steam + "/steamapps")), qPrintable(watched.join('\n')));
    QVERIFY(watched.contains(local("D/SteamLibrary/steamapps")));
}

void TestVmProgramContext::registryChangeReloadsOnce()
{
    LogCapture log;
    VmProgramContext *catalogue = VmProgramContext::instance();
    // Not scanning: changes start nothing.
    VmRegistrySpy::writeValue(kUninstall + "\\Foo\\DisplayName", "Foo");
    // The watches' calls are queued to this thread: delivered here.
    QCoreApplication::processEvents();
    m_os.advance(20000);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 0);

    QVERIFY(completeScan(catalogue));
    QSignalSpy published(catalogue, &VmProgramContext::allAppsChanged);
    Os::registry().setValue(VmRegistrySpy::hkey(kUninstall), "Changed", 1);
    QCoreApplication::processEvents(); // the change reaches the catalogue through the event loop
    m_os.advance(10000);
    Os::registry().setValue(VmRegistrySpy::hkey(kUninstall), "Changed", 2);
    QCoreApplication::processEvents();
    m_os.advance(14000);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 0);
    m_os.advance(1000); // 15 s after the second change
    QCOMPARE(log.count("[APPS] reload apps on installation"), 1);
    QVERIFY(completeScan(catalogue, false));
    QCOMPARE(published.count(), 1);

    // After a load the next is due in an hour.
    m_os.advance(3600000 - 2000);
    QCOMPARE(log.count("[APPS] scan:"), 4); // two loads of two folders each
    QVERIFY(completeScan(catalogue, false));
    QCOMPARE(log.count("[APPS] scan:"), 6);
}

void TestVmProgramContext::scanStartedDuringAScan()
{
    for (int i = 0; i < 200; ++i)
        QVERIFY(file(kCommonMenu + QString("p%1.desktop").arg(i),
                     entry(QString("P%1").arg(i), "C:/Games/a.exe --n " + QString::number(i)),
                     false));
    QVERIFY(file("C/Games/a.exe"));
    VmProgramContext *catalogue = VmProgramContext::instance();
    QSignalSpy published(catalogue, &VmProgramContext::allAppsChanged);
    catalogue->startScan();
    catalogue->startScan(); // the first load is cancelled; this one starts after it
    catalogue->startScan();
    QVERIFY(completeScan(catalogue, false));
    // Nothing else is due for an hour: more time publishes nothing more, whatever the loaders
    // do in between.
    for (int i = 0; i < 10; ++i) {
        QVERIFY(m_os.settle());
        m_os.advance(1000);
    }
    QVERIFY(m_os.settle());
    QCOMPARE(published.count(), 1);
    QCOMPARE(catalogue->allApps().size(), 1); // one target: the last arrival with arguments
}

void TestVmProgramContext::stopScanPublishesNothing()
{
    QVERIFY(file("C/Games/a.exe"));
    QVERIFY(file(kCommonMenu + "a.desktop", entry("A", "C:/Games/a.exe"), false));
    VmProgramContext *catalogue = VmProgramContext::instance();
    QVERIFY(completeScan(catalogue));
    QCOMPARE(catalogue->allApps().size(), 1);
    QVERIFY(file(kCommonMenu + "b.desktop", entry("B", "C:/Games/a.exe -b"), false));
    QSignalSpy published(catalogue, &VmProgramContext::allAppsChanged);
    catalogue->startScan();
    catalogue->stopScan();
    QVERIFY(!catalogue->isScanning());
    for (int i = 0; i < 20; ++i) {
        QVERIFY(m_os.settle());
        m_os.advance(1000);
    }
    QVERIFY(m_os.settle());
    QCOMPARE(published.count(), 0);
    QCOMPARE(names(catalogue->allApps()), QStringList{"A"});
    // Registry changes start nothing either.
    Os::registry().setValue(VmRegistrySpy::hkey(kUninstall), "Changed", 3);
    QCoreApplication::processEvents();
    m_os.advance(20000);
    QCOMPARE(published.count(), 0);
}

void TestVmProgramContext::stopScanWhileReadingManyShortcuts()
{
    // A stop while batches of shortcuts are being read: nothing is published, and the next
    // scan reads every one of them again.
    QVERIFY(file("C/Games/a.exe"));
    for (int i = 0; i < 400; ++i)
        QVERIFY(file(
            (i % 2 ? kCommonMenu : kUserMenu) + QString("Group %1/A %2.desktop").arg(i % 9).arg(i),
            entry(QString("A %1").arg(i), QString("C:/Games/a.exe --n %1").arg(i)), false));
    VmProgramContext *catalogue = VmProgramContext::instance();
    QSignalSpy published(catalogue, &VmProgramContext::allAppsChanged);
    catalogue->startScan();
    catalogue->stopScan();
    for (int i = 0; i < 20; ++i) {
        QVERIFY(m_os.settle());
        m_os.advance(1000);
    }
    QCOMPARE(published.count(), 0);
    QVERIFY(catalogue->allApps().isEmpty());
    QVERIFY(completeScan(catalogue));
    // One program: of its 400 shortcuts, all with arguments, one stays.
    QCOMPARE(catalogue->allApps().size(), 1);
}

void TestVmProgramContext::stopScanAroundThePublication_data()
{
    QTest::addColumn<int>("stage");
    // The stop comes while the pool thread is about to decide, or just after it posted.
    QTest::newRow("before the decision") << int(VmProgramContext::ScanStage::Deciding);
    QTest::newRow("after the post") << int(VmProgramContext::ScanStage::Decided);
}

void TestVmProgramContext::stopScanAroundThePublication()
{
    QFETCH(int, stage);
    QVERIFY(file("C/Games/a.exe"));
    QVERIFY(file(kCommonMenu + "a.desktop", entry("A", "C:/Games/a.exe"), false));
    VmProgramContext *catalogue = VmProgramContext::instance();
    QVERIFY(completeScan(catalogue));
    QVERIFY(file(kCommonMenu + "b.desktop", entry("B", "C:/Games/a.exe -b"), false));

    // The launcher scan of the next load stops at the stage until the stop has been made.
    QSemaphore reached;
    QSemaphore resume;
    catalogue->m_scanStageHook = [&](VmProgramContext::ScanStage at) {
        if (int(at) != stage)
            return;
        reached.release();
        resume.acquire();
    };
    QSignalSpy published(catalogue, &VmProgramContext::allAppsChanged);
    m_os.advance(3600000); // the hourly reload
    // The clock moves on while the pool's jobs have run to their end and the scan has not come
    // to the stage. No events are processed while the pool runs: a posted publication stays
    // queued until the stop.
    QThreadPool *pool = QThreadPool::globalInstance();
    bool atStage = false;
    for (int moved = 0; !atStage; moved += 100) {
        while (!(atStage = reached.tryAcquire(1, 10)) && !pool->waitForDone(0)) {
        }
        if (atStage)
            break;
        QCoreApplication::processEvents();
        QVERIFY(moved < 60000);
        m_os.advance(100);
    }
    catalogue->stopScan();
    resume.release();
    QTRY_COMPARE(catalogue->m_jobs.load(), 0);
    for (int i = 0; i < 5; ++i) {
        QVERIFY(m_os.settle());
        m_os.advance(1000);
    }
    QVERIFY(m_os.settle());
    QCOMPARE(published.count(), 0);
    QCOMPARE(names(catalogue->allApps()), QStringList{"A"});
    catalogue->m_scanStageHook = {};
}

void TestVmProgramContext::installationFolderChangesReloadOnce()
{
    const QString common = local(kCommonMenu).chopped(1);
    const QString user = local(kUserMenu).chopped(1);
    QVERIFY(file("C/Games/a.exe"));
    QVERIFY(file(kCommonMenu + "a.desktop", entry("A", "C:/Games/a.exe"), false));
    SimFolderWatch &watch = m_os.world->folderWatch();
    watch.refuse(user);
    LogCapture log;
    VmProgramContext *catalogue = VmProgramContext::instance();
    QVERIFY(watch.folders().isEmpty()); // nothing before the first load
    QVERIFY(completeScan(catalogue));
    // The user's start menu cannot be watched: said once, tried again after every load. Each
    // is watched with its subfolders, where Wine's menu builder writes.
    QCOMPARE(watch.folders(), QStringList{common + "/**"});
    QCOMPARE(log.count("[FAIL] can't watch folder: " + user), 1);
    m_os.advance(3600000); // the hourly reload
    QVERIFY(completeScan(catalogue, false));
    QCOMPARE(log.count("[FAIL] can't watch folder: " + user), 1);
    QCOMPARE(log.count("[APPS] watch: " + common), 1);
    watch.refuse(user, false);

    // Five changes a second apart, one in a subfolder: one reload, 15 s after the last.
    QVERIFY(QDir().mkpath(user));
    QVERIFY(file("C/Games/b.exe"));
    QVERIFY(file(kUserMenu + "b.desktop", entry("B", "C:/Games/b.exe"), false));
    QSignalSpy published(catalogue, &VmProgramContext::allAppsChanged);
    for (int i = 0; i < 5; ++i) {
        watch.changed(i == 4 ? common + "/wine/Programs/Harbor Lights" : common);
        QCoreApplication::processEvents(); // the watch's call, queued to this thread
        m_os.advance(1000);
    }
    QCOMPARE(log.count("[APPS] installation folder changed: " + common), 5);
    m_os.advance(13999);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 0);
    m_os.advance(1);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 1);
    QVERIFY(completeScan(catalogue, false));
    QCOMPARE(published.count(), 1);
    QCOMPARE(names(catalogue->allApps()), (QStringList{"A", "B"}));
    // The user's start menu can be watched now: from this load on.
    QCOMPARE(watch.folders(), (QStringList{common + "/**", user + "/**"}));
    QCOMPARE(log.count("[APPS] watch: " + user), 1);

    // Not scanning: a change starts nothing.
    catalogue->stopScan();
    watch.changed(user);
    QVERIFY(log.waitFor("[APPS] installation folder changed: " + user));
    m_os.advance(20000);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 1);
    QCOMPARE(published.count(), 1);
}

void TestVmProgramContext::nativeInstallationChangesReload()
{
    SKIP_CHILD_UNDER_TSAN();
    EnvironmentOverride environment;
    const LinuxMachine m = linuxMachine(environment, "native", "native");
    QVERIFY(m.made);
    Os::setFolders(std::make_shared<NativeFolders>());
    Os::setShellLinks(std::make_shared<NativeShellLinks>());
    Os::setFolderWatch(std::make_shared<NativeFolderWatch>());
    LogCapture log;
    VmProgramContext *catalogue = VmProgramContext::instance();
    QVERIFY(completeScan(catalogue));
    for (const QString &folder : {m.userApps, m.systemApps, m.flatpakApps,
                                  m.steamReal + "/steamapps", m.library + "/steamapps"})
        QVERIFY2(log.contains("[APPS] watch: " + folder), qPrintable(folder));
    QCOMPARE(names(catalogue->gameApps()), QStringList{"Orbit Racer"});

    // A program installed for the user: its desktop entry appears.
    log.clear();
    QVERIFY(TestFiles::write(m.bin + "/velmar-notes", "#!/bin/sh\n", TestFiles::kExecutable));
    QVERIFY(TestFiles::write(m.userApps + "/velmar-notes.desktop",
                             entry("Notes", m.bin + "/velmar-notes", "Icon=velmar-notes\n")));
    QVERIFY(log.waitFor("[APPS] installation folder changed: " + m.userApps));
    m_os.advance(14999);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 0);
    m_os.advance(1);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 1);
    QVERIFY(completeScan(catalogue, false));
    QCOMPARE(names(catalogue->allApps()), (QStringList{"Notes", "Sketchpad", "Steam"}));

    // Wine's menu builder writes an entry in folders of its own below the applications folder,
    // made with it.
    log.clear();
    FolderSentinel sentinel(Os::folderWatch(), local("sentinel"));
    QVERIFY(TestFiles::write(m.bin + "/velmar-paint", "#!/bin/sh\n", TestFiles::kExecutable));
    QVERIFY(TestFiles::write(m.userApps + "/wine/Programs/Velmar/velmar-paint.desktop",
                             entry("Paint", m.bin + "/velmar-paint", "Icon=velmar-paint\n")));
    QVERIFY(sentinel.settled());
    QVERIFY(log.contains("[APPS] installation folder changed: " + m.userApps));
    m_os.advance(15000);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 1);
    QVERIFY(completeScan(catalogue, false));
    QCOMPARE(names(catalogue->allApps()), (QStringList{"Notes", "Paint", "Sketchpad", "Steam"}));
    // And the next one in the folder made then.
    log.clear();
    QVERIFY(TestFiles::write(m.bin + "/velmar-paint-help", "#!/bin/sh\n", TestFiles::kExecutable));
    QVERIFY(
        TestFiles::write(m.userApps + "/wine/Programs/Velmar/velmar-paint-help.desktop",
                         entry("Paint Help", m.bin + "/velmar-paint-help", "Icon=velmar-paint\n")));
    QVERIFY(sentinel.settled());
    m_os.advance(15000);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 1);
    QVERIFY(completeScan(catalogue, false));
    QCOMPARE(names(catalogue->allApps()),
             (QStringList{"Notes", "Paint", "Paint Help", "Sketchpad", "Steam"}));

    // A game installed into the second library: its app manifest appears.
    log.clear();
    QVERIFY(TestFiles::write(m.library + "/steamapps/appmanifest_30.acf",
                             appManifest(30, "Deep Caves")));
    QVERIFY(log.waitFor("[APPS] installation folder changed: " + m.library + "/steamapps"));
    m_os.advance(15000);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 1);
    QVERIFY(completeScan(catalogue, false));
    QCOMPARE(names(catalogue->gameApps()), (QStringList{"Orbit Racer", "Deep Caves"}));
}

namespace {

const QString kBlizzard = "Blizzard Entertainment";
const QString kHarborLights = "C:\\Program Files (x86)\\Harbor Lights\\Harbor Lights.exe";

// A launcher's record as Wine saves it in system.reg.
QByteArray harborLightsRecord()
{
    return WinePrefixHome::uninstall32("Harbor Lights", kBlizzard, "Harbor Lights Example",
                                       kHarborLights);
}

} // namespace

void TestVmProgramContext::reloadOnWineSave(VmProgramContext *catalogue, LogCapture &log,
                                            const QString &prefix, const QByteArray &body)
{
    log.clear();
    FolderSentinel sentinel(Os::folderWatch(), local("sentinel"));
    QVERIFY(WinePrefixHome::saveAsWine(prefix + "/system.reg", WinePrefixHome::systemReg(body)));
    QVERIFY(sentinel.settled()); // the new file's making and its renaming, all seen
    QVERIFY(log.contains("[APPS] installation folder changed: " + prefix));
    m_os.advance(14999);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 0);
    m_os.advance(1);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 1);
    QVERIFY(completeScan(catalogue, false));
}

// A launcher installs a game while the program runs: Wine saves system.reg by renaming a new
// file over it, the prefix's folder is watched, and the reload 15 s later lists the game.
void TestVmProgramContext::wineRegistrySavedReloads()
{
    SKIP_CHILD_UNDER_TSAN();
    EnvironmentOverride environment;
    const QString home = local("home");
    const QString prefix = home + "/.wine";
    environment.set("HOME", home);
    environment.set("WINEPREFIX", "");
    environment.set("XDG_DATA_HOME", home + "/.local/share");
    environment.set("XDG_DATA_DIRS", local("usr/share"));
    QVERIFY(WinePrefixHome::saveAsWine(
        prefix + "/system.reg", WinePrefixHome::systemReg("\n[Software\\\\Wine] 1700000000\n")));
    QVERIFY(WinePrefixHome::saveAsWine(prefix + "/user.reg", WinePrefixHome::userReg({})));
    useNativeWine();
    LogCapture log;
    VmProgramContext *catalogue = VmProgramContext::instance();
    catalogue->m_preloadNames = QStringList{"Harbor Lights Example"};
    QVERIFY(completeScan(catalogue));
    QVERIFY2(log.contains("[APPS] watch: " + prefix), qPrintable(log.texts().join('\n')));
    QVERIFY(catalogue->gameApps().isEmpty());

    reloadOnWineSave(catalogue, log, prefix,
                     "\n[Software\\\\Wine] 1700000000\n" + harborLightsRecord());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(names(catalogue->gameApps()), QStringList{"Harbor Lights Example"});
    QCOMPARE(catalogue->gameApps().at(0)->executable(),
             QStringLiteral("C:/Program Files (x86)/Harbor Lights/Harbor Lights.exe"));
}

// Wine makes the default prefix after the program started (the first Windows program run):
// awaited from the start, it is read at the reload 15 s after it has become one.
void TestVmProgramContext::winePrefixMadeLaterIsRead()
{
    SKIP_CHILD_UNDER_TSAN();
    EnvironmentOverride environment;
    const QString home = local("home");
    const QString prefix = home + "/.wine";
    QVERIFY(QDir().mkpath(home));
    environment.set("HOME", home);
    environment.set("WINEPREFIX", "");
    environment.set("XDG_DATA_HOME", home + "/.local/share");
    environment.set("XDG_DATA_DIRS", local("usr/share"));
    useNativeWine();
    LogCapture log;
    VmProgramContext *catalogue = VmProgramContext::instance();
    catalogue->m_preloadNames = QStringList{"Harbor Lights Example"};
    QVERIFY(completeScan(catalogue));
    QVERIFY(catalogue->gameApps().isEmpty());
    QCOMPARE(log.count("[APPS] watch: " + prefix), 1); // from its parent while it is not there

    FolderSentinel sentinel(Os::folderWatch(), local("sentinel"));
    QVERIFY(QDir().mkpath(prefix + "/drive_c"));
    QVERIFY(WinePrefixHome::saveAsWine(prefix + "/system.reg",
                                       WinePrefixHome::systemReg(harborLightsRecord())));
    QVERIFY(sentinel.settled());
    QVERIFY(!log.contains("[APPS] installation folder changed: " + prefix)); // no prefix yet
    QVERIFY(WinePrefixHome::saveAsWine(prefix + "/user.reg", WinePrefixHome::userReg({})));
    QVERIFY(sentinel.settled());
    QVERIFY(log.contains("[APPS] installation folder changed: " + prefix));
    m_os.advance(14999);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 0);
    m_os.advance(1);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 1);
    QVERIFY(completeScan(catalogue, false));
    QCOMPARE(names(catalogue->gameApps()), QStringList{"Harbor Lights Example"});
    QCOMPARE(log.count("[APPS] watch: " + prefix), 1); // the same watch
}

namespace {

const QString kUbisoftFolder = "/drive_c/Program Files (x86)/Ubisoft/Ubisoft Game Launcher";

// Ubisoft Connect's records in system.reg, and its game's, as the launcher writes them.
QByteArray ubisoftRecords()
{
    return WinePrefixHome::uninstall32("Uplay", "Ubisoft", "Ubisoft Connect",
                                       "C:\\Program Files (x86)\\Ubisoft\\Ubisoft Game "
                                       "Launcher\\UbisoftConnect.exe") +
           R"reg(
[Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Uplay Install 9001] 1700000000
#time=1d9a0b0c0d0e0f0
"DisplayIcon"="C:\\Program Files (x86)\\Ubisoft\\Ubisoft Game Launcher\\games\\Tidewater\\bin\\Tidewater.exe"
"DisplayName"="Tidewater Example"
"InstallLocation"="C:\\Program Files (x86)\\Ubisoft\\Ubisoft Game Launcher\\games\\Tidewater\\"
"Publisher"="Ubisoft"
)reg";
}

QStringList executables(const QList<VmAppSetting *> &apps)
{
    QStringList out;
    for (const VmAppSetting *a : apps)
        out.append(a->executableList().join(';'));
    return out;
}

} // namespace

// A home with the prefixes of the game managers beside the default one: Lutris's (on another
// disk, linked into ~/Games) holds the same launcher record as the default prefix, Heroic's names
// games on drives D: (a folder outside the prefix) and E: (no folder), Bottles' holds Ubisoft
// Connect, whose desktop entry names its .exe there through a link to the bottle. The scanners read
// each prefix as a Windows system of its own: the default prefix's entry keeps its Windows path,
// the others' hold the Linux paths of their files, and the Ubisoft scanner reads the system its
// client lies in.
void TestVmProgramContext::nativeScanOfEveryWinePrefix()
{
    SKIP_CHILD_UNDER_TSAN();
    WinePrefixHome home(local("machine"));
    EnvironmentOverride environment;
    environment.set("XDG_DATA_DIRS", local("machine/usr/share"));
    const QString lutris = home.lutris("battlenet");
    const QString lutrisDisk = local("machine/mnt/fast/battlenet");
    const QString heroic = home.heroic("Starfall");
    const QString bottles = home.bottles("Gaming");
    const QString games = local("machine/mnt/games");
    const QByteArray harborLights = harborLightsRecord();
    QVERIFY(WinePrefixHome::makePrefix(home.defaultPrefix(), harborLights));
    QVERIFY(WinePrefixHome::makePrefix(lutrisDisk, harborLights));
    QVERIFY(QDir().mkpath(home.home + "/Games"));
    QVERIFY(QFile::link(lutrisDisk, lutris));
    QVERIFY(WinePrefixHome::makePrefix(
        heroic, WinePrefixHome::uninstall32("Starfall", kBlizzard, "Starfall Example",
                                            "D:\\Games\\Starfall\\Starfall.exe") +
                    WinePrefixHome::uninstall32("Ember Trail", kBlizzard, "Ember Trail Example",
                                                "E:\\Ember Trail\\EmberTrail.exe")));
    QVERIFY(QFile::link(games, heroic + "/dosdevices/d:"));
    QVERIFY(WinePrefixHome::makePrefix(bottles, ubisoftRecords()));
    const QString harborLightsFile = "/drive_c/Program Files (x86)/Harbor Lights/Harbor Lights.exe";
    const QString ubisoft = bottles + kUbisoftFolder;
    for (const QString &path :
         {home.defaultPrefix() + harborLightsFile, lutrisDisk + harborLightsFile,
          games + "/Games/Starfall/Starfall.exe", ubisoft + "/games/Tidewater/bin/Tidewater.exe"})
        QVERIFY(TestFiles::write(path, "MZ"));
    QVERIFY(TestFiles::write(ubisoft + "/UbisoftConnect.exe", "MZ", TestFiles::kExecutable));
    QVERIFY(TestFiles::write(
        ubisoft + "/cache/configuration/configurations",
        "version: 2.0\nroot:\n  name: Tidewater Example\n  start_game:\n    online:\n"
        "      executables:\n      - shortcut_name: Tidewater Example\n"
        "        path:\n          relative: bin/Tidewater.exe\n"));
    QVERIFY(QFile::link(bottles, home.home + "/Gaming"));
    QVERIFY(TestFiles::write(
        home.dataHome + "/applications/ubisoft-connect.desktop",
        entry("Ubisoft Connect",
              "\"" + home.home + "/Gaming" + kUbisoftFolder + "/UbisoftConnect.exe\"",
              "Icon=ubisoft-connect\n")));

    useNativeWine();
    LogCapture log;
    VmProgramContext *catalogue = VmProgramContext::instance();
    catalogue->m_preloadNames = QStringList{"Harbor Lights Example", "Starfall Example",
                                            "Ember Trail Example", "Tidewater Example"};
    QVERIFY(completeScan(catalogue));
    QCOMPARE(names(catalogue->allApps()), QStringList{"Ubisoft Connect"});

    // The systems in their order, each entry naming its files as their processes show them;
    // the drive E: that Heroic's prefix has no folder for names none.
    QCOMPARE(names(catalogue->gameApps()),
             (QStringList{"Harbor Lights Example", "Harbor Lights Example", "Ember Trail Example",
                          "Starfall Example", "Tidewater Example"}));
    QCOMPARE(executables(catalogue->gameApps()),
             (QStringList{"C:/Program Files (x86)/Harbor Lights/Harbor Lights.exe",
                          lutrisDisk + harborLightsFile, QString(),
                          games + "/Games/Starfall/Starfall.exe",
                          ubisoft + "/games/Tidewater/bin/Tidewater.exe"}));
    QCOMPARE(catalogue->gameApps().at(1)->icon(),
             VmAppSetting::getIconFilepath(lutrisDisk + harborLightsFile));
    QCOMPARE(log.count("[VmProgramContext] ubisoft center app found: "), 1);
    for (const QString &prefix : {lutris, heroic, bottles})
        QVERIFY2(log.contains("[APPS] scan: " + prefix), qPrintable(prefix));
    QVERIFY(!log.contains("[APPS] scan: " + home.defaultPrefix()));
    for (const QString &prefix : {home.defaultPrefix(), lutris, heroic, bottles})
        QVERIFY2(log.contains("[APPS] watch: " + prefix), qPrintable(prefix));
}

// Another prefix is saved by Wine while the program runs (a new system.reg renamed over the
// old one): it is watched as the default one is, and the reload 15 s later lists the game.
// A prefix a manager makes later is read from the next load on.
void TestVmProgramContext::otherWinePrefixesReload()
{
    SKIP_CHILD_UNDER_TSAN();
    WinePrefixHome home(local("machine"));
    EnvironmentOverride environment;
    environment.set("XDG_DATA_DIRS", local("machine/usr/share"));
    const QString lutris = home.lutris("battlenet");
    const QString bottles = home.bottles("Gaming");
    QVERIFY(WinePrefixHome::makePrefix(lutris));
    QVERIFY(QDir().mkpath(home.dataHome + "/applications"));
    useNativeWine();
    LogCapture log;
    VmProgramContext *catalogue = VmProgramContext::instance();
    catalogue->m_preloadNames = QStringList{"Harbor Lights Example", "Starfall Example"};
    QVERIFY(completeScan(catalogue));
    QVERIFY(catalogue->gameApps().isEmpty());
    QCOMPARE(log.count("[APPS] watch: " + lutris), 1);

    reloadOnWineSave(catalogue, log, lutris, harborLightsRecord());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(names(catalogue->gameApps()), QStringList{"Harbor Lights Example"});
    QCOMPARE(catalogue->gameApps().at(0)->executable(),
             lutris + "/drive_c/Program Files (x86)/Harbor Lights/Harbor Lights.exe");

    // Made while the program runs, where Bottles makes its bottles (a folder not there at the
    // start): read at the reload 15 s later.
    FolderSentinel sentinel(Os::folderWatch(), local("sentinel"));
    QVERIFY(WinePrefixHome::makePrefix(
        bottles, WinePrefixHome::uninstall32("Starfall", kBlizzard, "Starfall Example",
                                             "C:\\Games\\Starfall\\Starfall.exe")));
    QVERIFY(sentinel.settled());
    QVERIFY(!log.contains("[APPS] scan: " + bottles));
    m_os.advance(14999);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 1); // the save's
    m_os.advance(1);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 2);
    QVERIFY(completeScan(catalogue, false));
    QCOMPARE(names(catalogue->gameApps()),
             (QStringList{"Harbor Lights Example", "Starfall Example"}));
    QCOMPARE(catalogue->gameApps().at(1)->executable(),
             bottles + "/drive_c/Games/Starfall/Starfall.exe");
    QCOMPARE(log.count("[APPS] watch: " + bottles), 1);
}

// Prefixes made while the program runs, where the managers make them, in the steps they make
// them in: each is listed at the reload due 15 s after its last change, the places not there
// at the start (watched from their parents, level by level) as well; a folder there that
// does not become a prefix reloads nothing; one watcher serves all.
void TestVmProgramContext::prefixesMadeWhileRunning()
{
    SKIP_CHILD_UNDER_TSAN();
    WinePrefixHome home(local("machine"));
    EnvironmentOverride environment;
    environment.set("XDG_DATA_DIRS", local("machine/usr/share"));
    QVERIFY(QDir().mkpath(home.dataHome + "/applications"));
    QVERIFY(home.addSteamLibraries({home.steam()}));
    const int instances = inotifyInstances();
    useNativeWine();
    LogCapture log;
    VmProgramContext *catalogue = VmProgramContext::instance();
    catalogue->m_preloadNames = QStringList{"Harbor Lights Example"};
    QVERIFY(completeScan(catalogue));
    QVERIFY(catalogue->gameApps().isEmpty());
    QVERIFY2(log.contains("[APPS] watch: " + home.home + "/Games"),
             qPrintable(log.texts().join('\n')));
    FolderSentinel sentinel(Os::folderWatch(), local("sentinel"));
    int reloads = 0;
    const auto reloadedAfter = [&](const QString &changed) {
        QVERIFY(sentinel.settled());
        QVERIFY2(log.contains("[APPS] installation folder changed: " + changed),
                 qPrintable(changed));
        m_os.advance(14999);
        QCOMPARE(log.count("[APPS] reload apps on installation"), reloads);
        m_os.advance(1);
        QCOMPARE(log.count("[APPS] reload apps on installation"), ++reloads);
        QVERIFY(completeScan(catalogue, false));
    };
    const QString game = "/drive_c/Program Files (x86)/Harbor Lights/Harbor Lights.exe";

    // wineboot into a new folder of ~/Games, which is not there yet: the folder first, the
    // registry files last, a while apart.
    const QString lutris = home.lutris("harbor-lights");
    QVERIFY(QDir().mkpath(lutris + "/drive_c/windows"));
    QVERIFY(QDir().mkpath(lutris + "/dosdevices"));
    reloadedAfter(home.home + "/Games"); // the place came
    if (QTest::currentTestFailed())
        return;
    QVERIFY(log.contains("[APPS] watch: " + lutris));
    QVERIFY(catalogue->gameApps().isEmpty());
    log.clear();
    reloads = 0;
    QVERIFY(WinePrefixHome::saveAsWine(lutris + "/system.reg",
                                       WinePrefixHome::systemReg(harborLightsRecord())));
    QVERIFY(sentinel.settled());
    QVERIFY(!log.contains("[APPS] installation folder changed: " + lutris)); // no prefix yet
    m_os.advance(10000);
    QVERIFY(WinePrefixHome::saveAsWine(lutris + "/user.reg", WinePrefixHome::userReg({})));
    QVERIFY(sentinel.settled());
    m_os.advance(5000);
    QVERIFY(WinePrefixHome::saveAsWine(lutris + "/userdef.reg", WinePrefixHome::userReg({})));
    reloadedAfter(lutris);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(executables(catalogue->gameApps()), QStringList{lutris + game});

    // A native game beside it writes in its folder: no prefix, no reload.
    log.clear();
    QVERIFY(TestFiles::write(home.lutris("native-game") + "/start.sh", "#!/bin/sh\n"));
    QVERIFY(sentinel.settled());
    m_os.advance(15000);
    QVERIFY(TestFiles::write(home.lutris("native-game") + "/game.log", "started\n"));
    QVERIFY(sentinel.settled());
    m_os.advance(15000); // the reload for the new folder in ~/Games
    reloads = log.count("[APPS] reload apps on installation");
    QVERIFY(completeScan(catalogue, false));
    QVERIFY(!log.contains("[APPS] installation folder changed: " + home.lutris("native-game")));
    QVERIFY(TestFiles::write(home.lutris("native-game") + "/game2.log", "started\n"));
    QVERIFY(sentinel.settled());
    m_os.advance(20000);
    QCOMPARE(log.count("[APPS] reload apps on installation"), reloads);

    // Steam makes a game's compatdata folder, Proton its prefix in pfx later.
    log.clear();
    reloads = 0;
    const QString proton = home.proton(home.steam(), "2000000003");
    QVERIFY(QDir().mkpath(QFileInfo(proton).path()));
    QVERIFY(TestFiles::write(QFileInfo(proton).path() + "/version", "8.0-5\n"));
    reloadedAfter(home.steam() + "/steamapps/compatdata");
    if (QTest::currentTestFailed())
        return;
    log.clear();
    reloads = 0;
    QVERIFY(WinePrefixHome::makePrefix(proton, harborLightsRecord()));
    reloadedAfter(proton);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(executables(catalogue->gameApps()), (QStringList{lutris + game, proton + game}));

    // Lutris names a prefix elsewhere in a game file, in a folder not there yet.
    log.clear();
    reloads = 0;
    const QString elsewhere = local("machine/mnt/games/harbor");
    QVERIFY(WinePrefixHome::makePrefix(elsewhere, harborLightsRecord()));
    QVERIFY(home.addLutrisGame("harbor-lights-1700000000", elsewhere, home.LutrisConfig));
    reloadedAfter(home.lutrisGames(home.LutrisConfig));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(executables(catalogue->gameApps()),
             (QStringList{lutris + game, proton + game, elsewhere + game}));

    // All of it through one inotify instance.
    QCOMPARE(inotifyInstances(), instances + 1);
}

void TestVmProgramContext::shortcutSlots()
{
    QVERIFY(file("C/Games/a.exe"));
    QVERIFY(file("C/Games/b.exe"));
    QVERIFY(file(kCommonMenu + "a.desktop", entry("A", "C:/Games/a.exe"), false));
    QVERIFY(file(kCommonMenu + "b.desktop", entry("B", "C:/Games/b.exe"), false));
    setMetadata(R"([{"target": "https://x.example.invalid/w"}])");
    SimPackages::SimPackage p;
    p.package = {"Velmar.P_1.0.0.0_x64__v1", {1, 0, 0, 0}, "Velmar Test"};
    p.entries = {{{"P", "", "Velmar.P_v1!App"}, {}, {}, {}}};
    m_os.world->packages().addPackage(p);
    VmRegistrySpy::writeValue(kShortcuts + "\\shortcut000", "C:\\Games\\a.exe");
    VmRegistrySpy::writeValue(kShortcuts + "\\shortcut001", "");
    VmRegistrySpy::writeValue(kShortcuts + "\\shortcut002", "C:/Games/./b.exe");
    VmRegistrySpy::writeValue(kShortcuts + "\\shortcut003", "C:\\Games\\gone.exe");
    VmRegistrySpy::writeValue(kShortcuts + "\\shortcut004", "Velmar.P_v1!App");
    VmRegistrySpy::writeValue(kShortcuts + "\\shortcut006", "https://x.example.invalid/w");

    VmProgramContext *catalogue = VmProgramContext::instance();
    QVERIFY(completeScan(catalogue));
    QCOMPARE(names(catalogue->shortcuts()), (QStringList{"A", "B", "P", "w"}));
    // Saved without gaps, each kind in its own form, the rest empty.
    const QStringList expected{"C:\\Games\\a.exe",
                               "C:\\Games\\b.exe",
                               "Velmar.P_v1!App",
                               "https://x.example.invalid/w",
                               "",
                               "",
                               ""};
    for (int i = 0; i < 7; ++i)
        QCOMPARE(VmRegistrySpy::readValue(kShortcuts + QString("\\shortcut00%1").arg(i)).toString(),
                 expected.at(i));

    // A load that leaves the slots as they are writes none of them.
    QObject context;
    int writes = 0;
    const quint64 watch = Os::registry().watch(VmRegistrySpy::hkey(kShortcuts), false, &context,
                                               [&writes] { ++writes; });
    QVERIFY(watch);
    QVERIFY(completeScan(catalogue));
    QCoreApplication::processEvents(); // the watch's call, queued to this thread
    QCOMPARE(writes, 0);
    Os::registry().unwatch(watch);

    // Another program writes a slot: read back at once, a signal only for a changed list.
    QSignalSpy changed(catalogue, &VmProgramContext::shortcutsChanged);
    VmRegistrySpy::writeValue(kShortcuts + "\\shortcut004", "C:\\Games\\a.exe");
    QTRY_COMPARE(names(catalogue->shortcuts()), (QStringList{"A", "B", "P", "w", "A"}));
    QCOMPARE(changed.count(), 1);
    VmRegistrySpy::writeValue(kShortcuts + "\\shortcut005", "C:\\Games\\gone.exe");
    QCoreApplication::processEvents(); // the watch's call, queued to this thread
    QCOMPARE(changed.count(), 1);
}

void TestVmProgramContext::shortcutOperations()
{
    for (int i = 0; i < 8; ++i) {
        QVERIFY(file(QString("C/Games/g%1.exe").arg(i)));
        QVERIFY(file(kCommonMenu + QString("g%1.desktop").arg(i),
                     entry(QString("G%1").arg(i), QString("C:/Games/g%1.exe").arg(i)), false));
    }
    VmProgramContext *catalogue = VmProgramContext::instance();
    QVERIFY(completeScan(catalogue));
    const QList<ProgramInfo *> apps = catalogue->allApps();
    QCOMPARE(apps.size(), 8);
    QSignalSpy changed(catalogue, &VmProgramContext::shortcutsChanged);
    QVERIFY(!catalogue->addShortcut(nullptr));
    QVERIFY(catalogue->addShortcut(apps.at(0)));
    QVERIFY(!catalogue->addShortcut(apps.at(0)));
    for (int i = 1; i < 7; ++i)
        QVERIFY(catalogue->addShortcut(apps.at(i)));
    QVERIFY(!catalogue->addShortcut(apps.at(7))); // seven slots
    QCOMPARE(VmRegistrySpy::readValue(kShortcuts + "\\shortcut006").toString(),
             QStringLiteral("C:\\Games\\g6.exe"));
    QVERIFY(!catalogue->removeShortcutAt(-1));
    QVERIFY(!catalogue->removeShortcutAt(7));
    QVERIFY(catalogue->removeShortcutAt(0));
    QVERIFY(!catalogue->removeShortcut(apps.at(0)));
    QVERIFY(catalogue->removeShortcut(apps.at(3)));
    QCOMPARE(names(catalogue->shortcuts()), (QStringList{"G1", "G2", "G4", "G5", "G6"}));
    QCOMPARE(VmRegistrySpy::readValue(kShortcuts + "\\shortcut000").toString(),
             QStringLiteral("C:\\Games\\g1.exe"));
    QCOMPARE(VmRegistrySpy::readValue(kShortcuts + "\\shortcut005").toString(), QString());
    QCOMPARE(changed.count(), 9);
}

void TestVmProgramContext::toolFilter()
{
    VmProgramContext *catalogue = VmProgramContext::instance();
    QSignalSpy tools(catalogue, &VmProgramContext::toolAppsChanged);
    catalogue->filterToolApps();
    QCOMPARE(tools.count(), 1);
    QVERIFY(catalogue->toolApps().isEmpty());

    // A target naming two launchers gives one entry; only '/'-separated targets match.
    ProgramInfo *both = new ProgramInfo(catalogue);
    both->setDesktopTarget("C:/x/notepad.exe/chrome.exe", true);
    both->setDisplayName("Both");
    ProgramInfo *web = new ProgramInfo(catalogue);
    web->setTargetUrl(QUrl("https://x.example.invalid/chrome.exe"));
    catalogue->m_allApps = {both, web};
    catalogue->filterToolApps();
    QCOMPARE(names(catalogue->toolApps()), QStringList{"Both"});
    QCOMPARE(catalogue->toolApps().at(0)->launcherName(), QStringLiteral("notepad.exe"));
    QCOMPARE(catalogue->toolApps().at(0)->executable(),
             QStringLiteral("C:/x/notepad.exe/chrome.exe"));
    QCOMPARE(catalogue->toolApps().at(0)->monitorModel(), QString());
    QCOMPARE(catalogue->toolApps().at(0)->colorMode(), VmAppSetting::ModeOff);
}

void TestVmProgramContext::linuxToolList_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("tools"); // name=executable,...|flatpak id
    QTest::newRow("both, trimmed, empty names dropped")
        << QByteArray("<APPList><APP Name=\"a.exe\" Executable=\"a.exe\" "
                      "LinuxExecutable=\" alpha , ,alpha-esr\" FlatpakId=\" org.example.A \"/>"
                      "</APPList>")
        << QStringList{"a.exe=alpha,alpha-esr|org.example.A"};
    QTest::newRow("rows without a Linux side are left out")
        << QByteArray("<APPList><APP Name=\"w.exe\" Executable=\"w.exe\"/>"
                      "<APP Name=\"f.exe\" FlatpakId=\"org.example.F\"/>"
                      "<APP Name=\"l.exe\" LinuxExecutable=\"l\"/></APPList>")
        << QStringList{"f.exe=|org.example.F", "l.exe=l|"};
    QTest::newRow("a later row of a name replaces it")
        << QByteArray("<APPList><APP Name=\"t\" LinuxExecutable=\"one\"/>"
                      "<APP Name=\"u\" LinuxExecutable=\"two\"/>"
                      "<APP Name=\"t\" FlatpakId=\"org.example.T\"/>"
                      "<APP Name=\"u\" Executable=\"u.exe\"/></APPList>")
        << QStringList{"t=|org.example.T"};
    QTest::newRow("rows up to a fault count")
        << QByteArray("<APPList><APP Name=\"a\" LinuxExecutable=\"a\"/><APP Name=<oops/>"
                      "<APP Name=\"b\" LinuxExecutable=\"b\"/></APPList>")
        << QStringList{"a=a|"};
    // The built-in list keeps every row's Windows side and names the Linux tools it knows.
    QTest::newRow("built-in") << XS::readData(":/VmProgram/schema/applist/tool_apps.xml")
                              << QStringList{
                                     "Skype.exe=skypeforlinux|com.skype.Client",
                                     "chrome.exe=google-chrome-stable,google-chrome|"
                                     "com.google.Chrome",
                                     "msedge.exe=microsoft-edge-stable,microsoft-edge|"
                                     "com.microsoft.Edge",
                                     "firefox.exe=firefox,firefox-esr|org.mozilla.firefox",
                                     "Discord/Update.exe=discord,Discord|com.discordapp.Discord"};
}

void TestVmProgramContext::linuxToolList()
{
    QFETCH(QByteArray, xml);
    QStringList tools;
    for (const VmProgramContext::LinuxTool &tool : VmProgramContext::readLinuxToolList(xml))
        tools.append(tool.name + "=" + tool.executables.join(',') + "|" + tool.flatpakId);
    QTEST(tools, "tools");
}

void TestVmProgramContext::linuxToolFilter()
{
    const QString bin = local("bin");
    QVERIFY(TestFiles::write(bin + "/velmar-sketchpad", "#!/bin/sh\n", TestFiles::kExecutable));
    VmProgramContext *catalogue = VmProgramContext::instance();
    catalogue->m_toolMap = VmProgramContext::readToolList(kSketchpadRow);
    catalogue->m_linuxTools = VmProgramContext::readLinuxToolList(kSketchpadRow);
    const auto desktop = [catalogue](const QString &name, const QString &path,
                                     const QString &arguments = {}) {
        auto *p = new ProgramInfo(catalogue);
        p->setDesktopTarget(path, true);
        p->setArguments(arguments, ProgramInfo::DesktopEntryRules);
        p->setDisplayName(name);
        return p;
    };
    catalogue->m_allApps = {
        desktop("Native", bin + "/velmar-sketchpad"),
        desktop("Flatpak", bin + "/flatpak", "run --branch=stable org.example.Sketchpad"),
        // Not the tool: another file name, another id, a Windows program of that name, and
        // flatpak itself under the tool's name.
        desktop("Other", bin + "/velmar-sketchpad2"),
        desktop("Other Flatpak", bin + "/flatpak", "run org.example.Other"),
        desktop("Windows", "C:/Tools/velmar-sketchpad"),
        desktop("Flatpak Only", bin + "/flatpak", "run --command=velmar-sketchpad org.example.X"),
        // The Windows side still matches first, as it does on Windows.
        desktop("Windows Tool", "C:/Tools/sketchpad.exe"),
    };
    catalogue->filterToolApps();
    QCOMPARE(names(catalogue->toolApps()), (QStringList{"Native", "Flatpak", "Windows Tool"}));
    QCOMPARE(catalogue->toolApps().at(0)->executable(),
             QFileInfo(bin + "/velmar-sketchpad").canonicalFilePath());
    QCOMPARE(catalogue->toolApps().at(1)->executable(), bin + "/flatpak");
    QCOMPARE(catalogue->toolApps().at(1)->launcherName(), QStringLiteral("sketchpad.exe"));
    QCOMPARE(catalogue->toolApps().at(2)->executable(), QStringLiteral("C:/Tools/sketchpad.exe"));
}

void TestVmProgramContext::scannerChoice()
{
    LogCapture log;
    VmProgramContext *catalogue = VmProgramContext::instance();
    const auto desktop = [catalogue](const QString &path) {
        auto *p = new ProgramInfo(catalogue);
        p->setDesktopTarget(path, true);
        return p;
    };
    ProgramInfo *web = new ProgramInfo(catalogue);
    web->setTargetUrl(QUrl("https://x.example.invalid/steam.exe"));
    catalogue->m_allApps = {web, desktop("C:/A/Steam.exe"), desktop("C:/B/steam.exe"),
                            desktop("C:/U/UbisoftConnect.exe")};
    VmSteamAppUtil::setParserSource(local("no-reader"));
    catalogue->findGameApps();
    QCOMPARE(log.count("[VmProgramContext] steam center app found: "), 1);
    QVERIFY(log.contains("[VmProgramContext] steam center app found:  \"C:/A/Steam.exe\""));
    QCOMPARE(log.count("[VmProgramContext] ubisoft center app found: "), 1);
    QVERIFY(log.contains("[VmSteamAppUtil] getInstalledSteamApps: C:/A/Steam.exe"));
}

void TestVmProgramContext::parseGameApps()
{
    VmProgramContext *catalogue = VmProgramContext::instance();
    FixedScanner first, second;
    first.rows = {{"Siege", "D:/Games/R6/RainbowSix.exe", true},
                  {"Siege", "D:/Games/R6b/RainbowSix.exe", true},
                  {"VALORANT", "C:/Riot/v.exe", false},
                  {"valorant", "C:/Riot/v2.exe", false},
                  {"Other", "C:/Other/other.exe", false}};
    second.rows = {{"Siege", "E:/R6/RainbowSix.exe", true},
                   {"Siege", "E:/R6/RainbowSix.exe", false}};
    catalogue->parseGameApps({&first, &second});
    QCOMPARE(names(catalogue->gameApps()), (QStringList{"Siege", "VALORANT", "Siege"}));
    QCOMPARE(catalogue->gameApps().at(0)->executable(),
             QStringLiteral("D:/Games/R6/RainbowSix.exe"));
    QVERIFY(!catalogue->gameApps().at(2)->ignoreExeFullPath());
}

void TestVmProgramContext::installedMarks()
{
    VmProgramContext *catalogue = VmProgramContext::instance();
    FixedScanner scanner;
    scanner.rows = {{"Siege", "D:/R6/RainbowSix.exe", false},
                    {"Siege 2", "E:/R6/RainbowSix.exe", false},
                    {"CS", "C:/cs2/cs2.exe", false}};
    catalogue->parseGameApps({&scanner});
    const QList<VmAppSetting *> games = catalogue->gameApps();
    QCOMPARE(games.size(), 3);

    catalogue->updateInstalledAppListStatus("e:/r6/rainbowsix.exe", true, true);
    QVERIFY(!games.at(0)->hasSelected());
    QVERIFY(games.at(1)->hasSelected());
    catalogue->updateInstalledAppListStatus("d:/r6/rainbowsix.exe", false, true); // tools
    QVERIFY(!games.at(0)->hasSelected());

    VmAppSetting stored(nullptr, "KX271K", VmAppSetting::ModeFPS1, "S", {},
                        {"d:/r6/rainbowsix.exe"});
    VmAppSetting capitals(nullptr, "KX271K", VmAppSetting::ModeFPS1, "C", {}, {"C:/cs2/cs2.exe"});
    VmAppSetting otherModel(nullptr, "KX241K", VmAppSetting::ModeFPS1, "O", {}, {"c:/cs2/cs2.exe"});
    QSignalSpy marked(games.at(0), &VmAppSetting::hasSelectedChanged);
    catalogue->updateInstalledAppListByModel(
        "KX271K", QList<VmAppSetting *>{&stored, &capitals, &otherModel}, QList<VmAppSetting *>{});
    QVERIFY(games.at(0)->hasSelected());
    QVERIFY(!games.at(1)->hasSelected());
    QVERIFY(!games.at(2)->hasSelected());
    catalogue->updateInstalledAppListByModel("KX271K", QList<VmAppSetting *>{&stored},
                                             QList<VmAppSetting *>{});
    QCOMPARE(marked.count(), 1); // a mark that stays sends nothing
}

QTEST_MAIN(TestVmProgramContext)
#include "tst_vmprogramcontext.moc"
