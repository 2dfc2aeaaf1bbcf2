/*
 * Runs the launcher scanners against prepared systems and compares what they report with expected
 * texts. Before a test, init() installs a simulated registry and drive tree in Os, and the test
 * may then change a value, a file or the drive root. makeScanner() turns a name from a data row
 * into a scanner, and scan() runs it and writes its entries as one line each, so that a row can
 * spell out a whole result. Smaller tests call the tokenizer, the uninstall list reader and the
 * static lookups directly. The last test swaps the simulated system for the native registry and
 * folders and reads a Wine prefix written to a temporary home folder.
 */
#include <environmentoverride.h>
#include <logcapture.h>
#include <native/nativefileops.h>
#include <native/nativefolders.h>
#include <native/nativeregistry.h>
#include <osfixture.h>
#include <osfolders.h>
#include <osregistry.h>
#include <sim/simfolders.h>
#include <testpaths.h>
#include <vmappsetting.h>
#include <vmbattlenetapputil.h>
#include <vmbsgapputil.h>
#include <vmepicapputil.h>
#include <vmgameappinfo.h>
#include <vmgameapputil.h>
#include <vmoriginapputil.h>
#include <vmriotapputil.h>
#include <vmubisoftapputil.h>
#include <vmwegameapputil.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QProcess>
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

// The uninstall list as 32-bit programs see it on 64-bit Windows. The direct reader test reads it,
// and wrongValueTypes() adds its own keys below it.
const QString kUninstall = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall");

// Collects what repeated getNextToken() calls return, up to and including the empty token at the
// end of the text, which is why the expected lists close with an empty string.
QStringList tokens(const QString &text, bool stopAtLineEnd)
{
    // QTextStream takes a string through a non-const pointer, and that string has to outlive the
    // stream.
    QString copy = text;
    QTextStream stream(&copy);
    QStringList out;
    // The end of the stream gives one empty token; a bound keeps a fault from hanging the test.
    for (int i = 0; i < 100; ++i) {
        const QString t = Base::getNextToken(stream, stopAtLineEnd);
        out.append(t);
        // An empty token alone does not mean the end, since a CR LF before any text gives one too.
        // For a tab, CR LF and "x" with the flag set, the first token is empty while the stream
        // still has text, so the loop goes on and returns three tokens.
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
    // Qt Test calls this before each test function and again before each data row, so a changed
    // registry value or drive root does not reach the next row.
    void init();
    // Qt Test finds the rows of a test by name, as the slot with "_data" added. Rename both
    // together, or the test runs without its rows.
    void tokenizer_data();
    void tokenizer();
    void uninstallReader_data();
    void uninstallReader();
    void baseFindsNothing();
    void launcherFileLimits();
    void scanners_data();
    void scanners();
    void scannersWithoutKnownGames();
    void damagedLauncherFiles_data();
    void damagedLauncherFiles();
    void tooLargeLauncherFile();
    void nothingInstalled();
    void wrongValueTypes();
    void centerApps_data();
    void centerApps();
    void weGameWindows_data();
    void weGameWindows();
    void runningWeGameApp_data();
    void runningWeGameApp();
    void executableLookup();
    void ubisoftConfigurations();
    void scannersInWinePrefix_data();
    void scannersInWinePrefix();

private:
    // Kept as a member so that the tests can change the world the scanners read; init() replaces
    // it each time.
    OsFixture m_os;
};

void TestVmScanners::init()
{
    m_os = OsFixture::install();
    QString error;
    auto world = SimWorld::fromFile(TestPaths::data() + "/world.json", &error);
    QVERIFY2(world, qPrintable(error));
    // The fixture and Os must hold the same world. The tests make their changes through m_os.world
    // while the scanners read through Os, so with two different objects a change would go unseen.
    m_os.world = world;
    Os::installWorld(world);
}

// The rows set down the token rules: quotes stay part of the token, tabs and line ends separate,
// and a space within the text does not. The flag matters where a CR LF comes before any text: with
// it that gives an empty token, without it the line end is passed over.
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
    // A CR is taken together with the character after it, on the expectation of an LF. In "ab",
    // CR, "cd" the c goes that way, and the next token starts at d.
    QTest::newRow("CR then other character: that one is lost")
        << "ab\rcd" << true << QStringList{"ab", "d", ""};
    // A tab ends the token even though the quote is still open, while the space in "open value"
    // stays inside. The opening quote is kept, so a reader can tell that the closing one was
    // missing.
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

// Each record is written as one text with "|" between its fields, in the order of the comment
// below, so an empty field shows up as two bars in a row.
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
    // An entry without an icon is still reported, with the other three fields empty, as "Diablo
    // IV|||". With an icon, the executable is the icon text itself, so the ",0" index appears in
    // both fields.
    QTest::newRow("Battle.net: icon index kept, empty icon gives no executable")
        << "Blizzard Entertainment"
        << "Battle.net.exe"
        << QStringList{"Diablo IV|||",
                       "Overwatch|D:/Games/Overwatch/Overwatch Launcher.exe,0|"
                       "D:/Games/Overwatch/Overwatch Launcher.exe,0|D:/Games/Overwatch"};
    // The launcher is in the same uninstall list under the same publisher as its games. With an
    // empty launcher name its own entry comes through as well, which gives two records here where
    // the first row gives one.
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
    // A game that is in the list beforehand shows that the reader adds to the list instead of
    // replacing it. It is left out of the comparison by mid(1) below.
    out.append(new VmGameAppInfo(nullptr, "already there", {}, {}, {}, {}));
    Base().getInstalledAppsFromUninstallRegistry(out, publisher, launcherExe, kUninstall);
    QStringList got;
    for (VmGameAppInfo *info : out.mid(1))
        got.append(QStringList{info->name(), info->clientIcon(), info->executableList().join(';'),
                               info->installDir()}
                       .join('|'));
    QCOMPARE(out.first()->name(), QStringLiteral("already there")); // appended to
    QCOMPARE(got, records);
    // The infos were made without a parent or handed over by the reader, so the test deletes them
    // itself.
    qDeleteAll(out);

    // A key that is not there gives nothing.
    QList<VmGameAppInfo *> none;
    Base().getInstalledAppsFromUninstallRegistry(none, publisher, launcherExe,
                                                 "HKLM\\Software\\Missing");
    QVERIFY(none.isEmpty());
}

// The base class stores the launcher path it is given and hands it back unchanged, but its
// getInstalledApps() returns an empty list. A scanner gets its results from its own override.
void TestVmScanners::baseFindsNothing()
{
    VmGameAppUtil base;
    QVERIFY(base.appDataPath().isEmpty());
    base.setAppDataPath("C:/x/launcher.exe");
    QCOMPARE(base.appDataPath(), QStringLiteral("C:/x/launcher.exe"));
    QVERIFY(base.getInstalledApps(base.appDataPath(), {}).isEmpty());
    // Without a parent the scanner belongs to whoever made it: the stack here, a unique_ptr in
    // scan().
    QVERIFY(!base.parent());
}

void TestVmScanners::launcherFileLimits()
{
    QTemporaryDir dir;
    // Drive letters are folders below the drive root, so C:\Data\big.dat is the file
    // C/Data/big.dat in the temporary folder.
    m_os.world->folders().setDriveRoot(dir.path());
    QVERIFY(QDir(dir.path()).mkpath("C/Data"));
    QFile big(dir.filePath("C/Data/big.dat"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // One byte above the limit, the smallest size that has to be refused. Growing the file with
    // resize() saves writing that much data.
    QVERIFY(big.resize(VmGameAppUtil::kMaxLauncherFileSize + 1));
    big.close();
    QFile small(dir.filePath("C/Data/small.dat"));
    QVERIFY(small.open(QIODevice::WriteOnly));
    small.write("abc");
    small.close();

    LogCapture log;
    QVERIFY(Base().readLauncherFile("C:\\Data\\big.dat", "[Tag]").isEmpty());
    // The message quotes the path as the caller wrote it, backslashes included, and not the local
    // path behind it.
    QVERIFY(log.contains("[Tag] file too large, not read: C:\\Data\\big.dat"));
    // The drive letter, the folder and the file name all differ in case from what is on disk, and
    // the slashes lean the other way than in the call before. The path is found as Windows would
    // find it, although the file system below may be case-sensitive.
    QCOMPARE(Base().readLauncherFile("c:/data/SMALL.dat", "[Tag]"), QByteArray("abc"));
    QVERIFY(Base().readLauncherFile("C:/Data/none.dat", "[Tag]").isEmpty());
    // An empty root means that there are no drives, so the file that was read two lines earlier is
    // now out of reach and gives empty data.
    m_os.world->folders().setDriveRoot({});
    QVERIFY(Base().readLauncherFile("C:/Data/small.dat", "[Tag]").isEmpty());
}

namespace {

// The list of known games passed to the scanners, made of cases that could be mixed up: one name
// on two platforms, one name three times, and an executable that is not where the list says. The
// caller owns the infos and deletes them after its last scan.
QList<VmGameAppInfo *> knownGames()
{
    struct Known
    {
        const char *name;
        const char *executable;
        VmGameAppInfo::AppPlatform platform;
        bool ignore;
    };
    // A scanner takes a known game into account when name and platform both fit. "Battlefield
    // Example" is listed for Steam with the ignore flag set, and Origin's entry of that name must
    // still say false, while "Apex Legends" is listed for Origin and passes its true on.
    const Known list[] = {
        {"Fortnite", "FortniteGame/Binaries/Win64/FortniteClient-Win64-Shipping.exe",
         VmGameAppInfo::Epic, false},
        {"Fortnite", "Steam/Fortnite.exe", VmGameAppInfo::Steam, false},
        {"Twice", "a.exe", VmGameAppInfo::Epic, false},
        {"Twice", "", VmGameAppInfo::Epic, false},
        {"Twice", "b.exe", VmGameAppInfo::Epic, false},
        {"Apex Legends", "r5apex.exe", VmGameAppInfo::Origin, true},
        {"Battlefield Example", "bf.exe", VmGameAppInfo::Steam, true},
        {"VALORANT", "ShooterGame/Binaries/Win64/VALORANT-Win64-Shipping.exe", VmGameAppInfo::Riot,
         false},
        {"League of Legends", "Game/League of Legends.exe", VmGameAppInfo::Riot, false},
        {"Legends of Runeterra", "Other/LoR.exe", VmGameAppInfo::Riot, false},
        {"Tom Clancy's Rainbow Six Siege", "RainbowSix.exe", VmGameAppInfo::Ubisoft, true},
        {"VALORANT", "ShooterGame/Binaries/Win64/VALORANT-Win64-Shipping.exe",
         VmGameAppInfo::WeGame, false},
    };
    QList<VmGameAppInfo *> out;
    for (const Known &k : list) {
        auto *info = new VmGameAppInfo(nullptr, k.name, {}, k.executable, {}, {});
        info->setPlatform(k.platform);
        info->setIgnoreExeFullPath(k.ignore);
        out.append(info);
    }
    return out;
}

// Maps the scanner names used in the data rows to the classes. The caller owns the result.
std::unique_ptr<VmGameAppUtil> makeScanner(const QString &name)
{
    if (name == u"BSG")
        return std::make_unique<VmBSGAppUtil>();
    if (name == u"BattleNet")
        return std::make_unique<VmBattleNetAppUtil>();
    if (name == u"Epic")
        return std::make_unique<VmEpicAppUtil>();
    if (name == u"Origin")
        return std::make_unique<VmOriginAppUtil>();
    if (name == u"Riot")
        return std::make_unique<VmRiotAppUtil>();
    if (name == u"Ubisoft") {
        auto s = std::make_unique<VmUbisoftAppUtil>();
        // The launcher's configurations file lies in cache/configuration below the folder of this
        // executable. scan() hands the path on through appDataPath(); the other scanners are used
        // as they are constructed.
        s->setAppDataPath(
            "C:/Program Files (x86)/Ubisoft/Ubisoft Game Launcher/UbisoftConnect.exe");
        return s;
    }
    if (name == u"WeGame")
        return std::make_unique<VmWeGameAppUtil>();
    // Any other name gives the base, which finds nothing. A new scanner needs its own branch
    // above, or its rows come back empty.
    return std::make_unique<VmGameAppUtil>();
}

// "name | executables (count: a;b) | icon | platform | ignoreExeFullPath" per entry, of the
// scanner reading the system given (the program's own without one).
QStringList scan(const QString &scanner, const QList<VmGameAppInfo *> &known,
                 std::shared_ptr<OsRegistry> registry = {}, std::shared_ptr<OsFolders> folders = {})
{
    std::unique_ptr<VmGameAppUtil> s = makeScanner(scanner);
    // Null pointers, the defaults, leave the scanner on the system installed in Os. The Wine test
    // passes the registry and folders of another prefix here.
    s->setSystem(std::move(registry), std::move(folders));
    const QList<VmAppSetting *> entries = s->getInstalledApps(s->appDataPath(), known);
    QStringList out;
    for (VmAppSetting *e : entries) {
        // Entries come without parent and with the constructor's defaults.
        if (e->parent() || !e->monitorModel().isEmpty() || !e->appType().isEmpty() ||
            e->colorMode() != VmAppSetting::ModeOff)
            out.append(QStringLiteral("not a fresh entry:"));
        // The count tells an entry with one empty executable from an entry with none, which the
        // joined text alone could not: Diablo IV reads "1: " and Anno Example "0: ", both with
        // nothing after it.
        out.append(QStringLiteral("%1 | %2: %3 | %4 | %5 | %6")
                       .arg(e->displayName())
                       .arg(e->executableList().size())
                       .arg(e->executableList().join(';'), e->icon(),
                            QString::fromLatin1(QMetaEnum::fromType<VmAppSetting::AppPlatform>()
                                                    .valueToKey(e->platform())),
                            e->ignoreExeFullPath() ? "true" : "false"));
    }
    // The entries have no parent, so they are deleted here. What the caller gets are texts made
    // from them, which do not depend on the entries any longer.
    qDeleteAll(entries);
    return out;
}

} // namespace

void TestVmScanners::scanners_data()
{
    QTest::addColumn<QString>("scanner");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("BSG: its own entry and a lower-case publisher left out")
        << "BSG"
        << QStringList{"Escape from Tarkov | 1: D:/Games/Tarkov/EscapeFromTarkov.exe | "
                       "image://app/D:/Games/Tarkov/EscapeFromTarkov.exe | None | false"};
    QTest::newRow("Battle.net: icon index kept, an entry without icon")
        << "BattleNet"
        << QStringList{"Diablo IV | 1:  |  | None | false",
                       "Overwatch | 1: D:/Games/Overwatch/Overwatch Launcher.exe,0 | "
                       "image://app/D:/Games/Overwatch/Overwatch Launcher.exe,0 | None | false"};
    // Three games named "Twice" are known and two entries come out, since the one with an empty
    // executable gives none. The Steam version of Fortnite adds no entry either.
    QTest::newRow("Epic: known Epic games only, every match")
        << "Epic"
        << QStringList{
               "Fortnite | 1: "
               "C:/Epic/Fortnite/FortniteGame/Binaries/Win64/FortniteClient-Win64-Shipping.exe | "
               "image://app/C:/Epic/Fortnite/FortniteGame/Binaries/Win64/"
               "FortniteClient-Win64-Shipping.exe | "
               "None | false",
               "Twice | 1: D:/Epic/Twice/a.exe | image://app/D:/Epic/Twice/a.exe | None | false",
               "Twice | 1: D:/Epic/Twice/b.exe | image://app/D:/Epic/Twice/b.exe | None | false"};
    QTest::newRow("Origin: anti-cheat executables, own icon, no folder, no install folder")
        << "Origin"
        << QStringList{"Apex Legends | 1: D:/Games/Apex/r5apex.exe | "
                       "image://app/D:/Games/Apex/r5apex.exe | None | true",
                       "Battlefield Example | 1: D:/Games/Battlefield/bf.exe | "
                       "image://app/D:/Games/Battlefield/bf.exe | None | false"};
    // The executable comes from different places. "League of Legends EU" gets Game/League of
    // Legends.exe from the known game although the names are not equal. Runeterra's known path
    // Other/LoR.exe gives way to live/LoR.exe, the one recorded in MuiCache. The Riot Client has
    // neither and keeps one empty executable.
    QTest::newRow("Riot: configuration store, known games, MuiCache")
        << "Riot"
        << QStringList{
               "Riot Client | 1:  | image://app/C:/Riot Games/Riot Client/RiotClientServices.exe | "
               "None | false",
               "Legends of Runeterra | 1: C:/Riot Games/LoR/live/LoR.exe | "
               "image://app/C:/Riot Games/LoR/live/LoR.ico | None | false",
               "League of Legends EU | 1: C:/Riot Games/League of Legends/Game/League of "
               "Legends.exe | "
               "image://app/C:/Riot Games/League of Legends/lol.ico | None | false",
               "Teamfight Example | 1: D:/Riot/TFT/Game/TFT.exe | image://app/D:/Riot/TFT/tft.ico "
               "| None | false",
               "VALORANT | 1: C:/Riot "
               "Games/VALORANT/live/ShooterGame/Binaries/Win64/VALORANT-Win64-Shipping.exe | "
               "image://app/C:/Riot Games/Riot Client/RiotClientServices.exe | None | false"};
    // The configurations name paths relative to the install folder: bin/FarCry.exe becomes
    // D:/Games/FarCry/bin/FarCry.exe. Far Cry's recorded icon, missing.ico, gives way to the first
    // executable, while Anno has an icon but no executable and keeps the icon.
    QTest::newRow("Ubisoft: configurations, existing icon or first executable")
        << "Ubisoft"
        << QStringList{
               "Tom Clancy's Rainbow Six Siege | 1: D:/Games/R6/RainbowSix.exe | "
               "image://app/D:/Games/R6/RainbowSix.exe | None | true",
               "Far Cry Example | 2: D:/Games/FarCry/bin/FarCry.exe;D:/Games/FarCry/Launcher.exe | "
               "image://app/D:/Games/FarCry/bin/FarCry.exe | None | false",
               "Anno Example | 0:  | image://app/D:/Games/Anno/anno.ico | None | false"};
    // Windows has recorded another program, other.exe, in the same folder, as
    // scannersWithoutKnownGames() shows. The known game's path goes before it. Unlike the other
    // scanners' entries, which say None, this one carries its platform.
    QTest::newRow("WeGame: the known game wins, only installed games")
        << "WeGame"
        << QStringList{
               "VALORANT | 1: "
               "E:/WeGameApps/VALORANT/ShooterGame/Binaries/Win64/VALORANT-Win64-Shipping.exe | "
               "image://app/E:/WeGameApps/VALORANT/ShooterGame/Binaries/Win64/"
               "VALORANT-Win64-Shipping.exe | "
               "WeGame | false"};
    QTest::newRow("the base") << "Base" << QStringList{};
}

void TestVmScanners::scanners()
{
    QFETCH(QString, scanner);
    QFETCH(QStringList, entries);
    const QList<VmGameAppInfo *> known = knownGames();
    // The scanner only reads the known games and does not take them over, so the same list serves
    // both scans.
    QCOMPARE(scan(scanner, known), entries);
    // A second scan reads everything anew and gives the same.
    QCOMPARE(scan(scanner, known), entries);
    qDeleteAll(known);
}

void TestVmScanners::scannersWithoutKnownGames()
{
    // Riot falls back to nothing, WeGame to what Windows recorded.
    QStringList riot = scan("Riot", {});
    // The same five entries as with the known games, in the same order. A game that is not known
    // loses its executable path and not its place in the list.
    QCOMPARE(riot.size(), 5);
    QVERIFY(riot.last().startsWith("VALORANT | 1:  | "));
    QVERIFY(riot.at(2).startsWith("League of Legends EU | 1:  | "));
    QCOMPARE(scan("WeGame", {}),
             QStringList{"VALORANT | 1: E:/WeGameApps/VALORANT/other.exe | "
                         "image://app/E:/WeGameApps/VALORANT/other.exe | WeGame | false"});
    QCOMPARE(scan("Epic", {}), QStringList{});

    // Nothing recorded either: one empty executable, no icon.
    QVERIFY(m_os.world->registry().removeKey(
        "HKCU\\Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache"));
    // The installation folder alone keeps the game in the list, so an entry without a usable
    // executable is still an entry.
    QCOMPARE(scan("WeGame", {}), QStringList{"VALORANT | 1:  |  | WeGame | false"});
    // "InstallLocation" wins over "InstallPath"; a key without either gives nothing.
    QVERIFY(m_os.world->registry().setValue("HKCU\\SOFTWARE\\Tencent\\LOL", "InstallLocation",
                                            QStringLiteral("F:\\LoL")));
    // An empty InstallLocation counts as none. With InstallPath removed as well, VALORANT drops
    // out of the list, while League of Legends comes in through the folder set just before.
    QVERIFY(m_os.world->registry().setValue("HKCU\\SOFTWARE\\Tencent\\valorant.live",
                                            "InstallLocation", QStringLiteral("")));
    QVERIFY(m_os.world->registry().removeValue("HKCU\\SOFTWARE\\Tencent\\valorant.live",
                                               "InstallPath"));
    QCOMPARE(scan("WeGame", {}), QStringList{"League of Legends | 1:  |  | WeGame | false"});
}

void TestVmScanners::damagedLauncherFiles_data()
{
    QTest::addColumn<QString>("scanner");
    QTest::addColumn<QString>("file"); // below the drive root
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QStringList>("entries");
    const QString epic = "C/ProgramData/Epic/UnrealEngineLauncher/LauncherInstalled.dat";
    const QString origin = "D/Games/Apex/EasyAntiCheat/Launcher/Settings.json";
    const QString ubisoft =
        "C/Program Files (x86)/Ubisoft/Ubisoft Game Launcher/cache/configuration/configurations";
    // The bytes FF and FE cannot occur in UTF-8. They sit inside a text value of otherwise
    // well-formed JSON, so the file has to be turned down for its encoding and not for its
    // structure.
    const QByteArray notUtf8("{\"InstallationList\": [{\"AppName\": \"Fortnite\xff\xfe\"}]}");
    QTest::newRow("Epic: truncated")
        << "Epic" << epic << QByteArray("{\"InstallationList\": [{\"App")
        << "[VmEpicAppUtil] JsonDocument is empty. Cannot read file" << QStringList{};
    QTest::newRow("Epic: an array") << "Epic" << epic << QByteArray("[1, 2]")
                                    << "[VmEpicAppUtil] Document is not an object" << QStringList{};
    QTest::newRow("Epic: not UTF-8")
        << "Epic" << epic << notUtf8
        << "[VmEpicAppUtil] file is not UTF-8 text, not read: "
           "C:/ProgramData/Epic/UnrealEngineLauncher/LauncherInstalled.dat"
        << QStringList{};
    // An empty file is reported with the same message as a missing one; nothingInstalled() expects
    // that text when there is no file at all.
    QTest::newRow("Epic: empty") << "Epic" << epic << QByteArray()
                                 << "Error: Cannot read file: "
                                    "C:/ProgramData/Epic/UnrealEngineLauncher/LauncherInstalled.dat"
                                 << QStringList{};
    QTest::newRow("Epic: list of the wrong kind")
        << "Epic" << epic << QByteArray("{\"InstallationList\": {\"a\": 1}}") << ""
        << QStringList{};
    // The anti-cheat file is an extra source. When it cannot be used, both games come out exactly
    // as they do from the undamaged tree, and the damage shows in the log alone.
    QTest::newRow("Origin: damaged anti-cheat file")
        << "Origin" << origin << QByteArray("{\"executable\": ")
        << "[VmOriginAppUtil] JsonDocument is empty. Cannot read file: "
           "D:/Games/Apex/EasyAntiCheat/Launcher/Settings.json"
        << QStringList{"Apex Legends | 1: D:/Games/Apex/r5apex.exe | "
                       "image://app/D:/Games/Apex/r5apex.exe | None | true",
                       "Battlefield Example | 1: D:/Games/Battlefield/bf.exe | "
                       "image://app/D:/Games/Battlefield/bf.exe | None | false"};
    QTest::newRow("Origin: executable not a text")
        << "Origin" << origin << QByteArray("{\"executable\": 5}") << ""
        << QStringList{"Apex Legends | 1: D:/Games/Apex/r5apex.exe | "
                       "image://app/D:/Games/Apex/r5apex.exe | None | true",
                       "Battlefield Example | 1: D:/Games/Battlefield/bf.exe | "
                       "image://app/D:/Games/Battlefield/bf.exe | None | false"};
    // What is left when the configurations give nothing: the games come from the registry, so they
    // stay in the list with no executables. Far Cry now keeps missing.ico, as there is no
    // executable to take its place.
    const QStringList ubisoftBare{
        "Tom Clancy's Rainbow Six Siege | 0:  | image://app/D:/Games/R6/RainbowSix.exe | None | "
        "true",
        "Far Cry Example | 0:  | image://app/D:/Games/FarCry/missing.ico | None | false",
        "Anno Example | 0:  | image://app/D:/Games/Anno/anno.ico | None | false"};
    // C3 opens a two-byte character and "(" cannot be its second byte. One such place rejects the
    // whole file, so the executable named on the next line is not used either.
    QTest::newRow("Ubisoft: not UTF-8")
        << "Ubisoft" << ubisoft
        << QByteArray("shortcut_name: Far Cry Example\xc3(\nrelative: x.exe\n")
        << "[VmUbisoftAppUtil] file is not UTF-8 text, not read: " << ubisoftBare;
    // The first CR LF ends the version line and the second comes before any text, where the
    // tokenizer gives an empty token if told to stop at line ends. The shortcut after it is not
    // reached, so Far Cry has no executable.
    QTest::newRow("Ubisoft: a CR LF blank line ends the scan")
        << "Ubisoft" << ubisoft
        << QByteArray(
               "version: 2.0\r\n\r\n  - shortcut_name: Far Cry Example\r\n    relative: x.exe\r\n")
        << "" << ubisoftBare;
    // Control characters separate tokens much as line ends do, so the shortcut and its relative
    // path are still read as two. x.exe is then joined to the install folder as
    // D:/Games/FarCry/x.exe, and being the first executable it also replaces the missing icon.
    QTest::newRow("Ubisoft: binary noise between the lines")
        << "Ubisoft" << ubisoft
        << QByteArray("\x01\x02shortcut_name: Far Cry Example\x05\x06relative: x.exe\x07") << ""
        << QStringList{ubisoftBare.at(0),
                       "Far Cry Example | 1: D:/Games/FarCry/x.exe | "
                       "image://app/D:/Games/FarCry/x.exe | None | false",
                       ubisoftBare.at(2)};
}

void TestVmScanners::damagedLauncherFiles()
{
    QFETCH(QString, scanner);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, logLine);
    QFETCH(QStringList, entries);
    // A copy of the tree with the one file replaced.
    QTemporaryDir dir;
    // The "/." at the end copies what is in the drive folder and not the folder itself, so that C
    // and D lie directly below the new root. The shared test data stays unchanged.
    QVERIFY(QProcess::execute("cp", {"-r", TestPaths::data() + "/drive/.", dir.path()}) == 0);
    QFile f(dir.filePath(file));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    // The root is moved once the file is closed and its content written out. The log capture
    // starts after that, so it holds the messages of the scan and not those of the preparation.
    m_os.world->folders().setDriveRoot(dir.path());

    LogCapture log;
    const QList<VmGameAppInfo *> known = knownGames();
    QCOMPARE(scan(scanner, known), entries);
    qDeleteAll(known);
    // A row without a log line leaves the log unchecked; it does not claim that the scan was
    // silent.
    if (!logLine.isEmpty())
        QVERIFY2(log.contains(logLine), qPrintable(log.texts().join('\n')));
}

void TestVmScanners::tooLargeLauncherFile()
{
    QTemporaryDir dir;
    QVERIFY(QProcess::execute("cp", {"-r", TestPaths::data() + "/drive/.", dir.path()}) == 0);
    QFile f(dir.filePath("C/ProgramData/Epic/UnrealEngineLauncher/LauncherInstalled.dat"));
    // ReadWrite keeps the content, where WriteOnly would empty the file. The valid list is still
    // at the front, so it is the size alone that makes the scan come back empty.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.resize(VmGameAppUtil::kMaxLauncherFileSize + 1)); // valid JSON, then zeros
    f.close();
    m_os.world->folders().setDriveRoot(dir.path());
    LogCapture log;
    const QList<VmGameAppInfo *> known = knownGames();
    QCOMPARE(scan("Epic", known), QStringList{});
    qDeleteAll(known);
    QVERIFY(log.contains("[VmEpicAppUtil] file too large, not read:"));
}

void TestVmScanners::nothingInstalled()
{
    // No launcher files and an empty registry: every scanner finds nothing, none fails.
    auto empty = std::make_shared<SimWorld>();
    // The empty world goes to Os alone, since scan() reads from there; m_os keeps the one from
    // init().
    Os::installWorld(empty);
    LogCapture log;
    const QList<VmGameAppInfo *> known = knownGames();
    for (const char *name : {"BSG", "BattleNet", "Epic", "Origin", "Riot", "Ubisoft", "WeGame"})
        QCOMPARE(scan(name, known), QStringList{});
    qDeleteAll(known);
    QVERIFY(log.contains(
        "Error: Cannot read file: C:/ProgramData/Epic/UnrealEngineLauncher/LauncherInstalled.dat"));
}

void TestVmScanners::wrongValueTypes()
{
    // Values other programs wrote with unexpected types read as texts or as nothing.
    OsRegistry &reg = m_os.world->registry();
    const QString key = kUninstall + "\\Weird";
    // Nothing but a publisher, and that as a list. It is enough to be taken as a game of that
    // publisher, with an empty name, one empty executable and no icon.
    QVERIFY(reg.setValue(key, "Publisher", QStringList{"Battlestate Games"}));
    QVERIFY(reg.setValue(key + "2", "Publisher", QStringLiteral("Battlestate Games")));
    QVERIFY(reg.setValue(key + "2", "DisplayName", QByteArray("\x00\x01", 2)));
    // A number is turned into its digits, so 7 arrives as the icon "7" and from there as the
    // executable, which is what the last check looks for.
    QVERIFY(reg.setValue(key + "2", "DisplayIcon", 7u));
    const QStringList got = scan("BSG", {});
    // A one-element multi-string reads as its text, as the settings layer reads it.
    QCOMPARE(got.size(), 3);
    QVERIFY(got.at(1).startsWith(" | 1:  |  |"));
    QVERIFY(got.at(2).contains("| 1: 7 |"));
}

// The name has to equal the lower-case file name exactly. A caller that holds a full path or the
// name as it is spelled on disk must cut and lower it before asking.
void TestVmScanners::centerApps_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ubisoft");
    QTest::newRow("exact") << "ubisoftconnect.exe" << true;
    QTest::newRow("case-sensitive") << "UbisoftConnect.exe" << false;
    QTest::newRow("path") << "C:/x/ubisoftconnect.exe" << false;
}

void TestVmScanners::centerApps()
{
    QFETCH(QString, name);
    QFETCH(bool, ubisoft);
    QCOMPARE(VmUbisoftAppUtil::isUbisoftCenterApp(name), ubisoft);
}

// A title qualifies when it contains the client's or a game's name, in exact case. This is wider
// than what runningWeGameApp() asks of the client, whose title must be "WeGame" and nothing more.
void TestVmScanners::weGameWindows_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("weGame");
    QTest::newRow("client") << "WeGame" << true;
    QTest::newRow("contains the client") << "WeGame - Store" << true;
    QTest::newRow("game") << "VALORANT" << true;
    QTest::newRow("contains a game") << "League of Legends (TM) Client" << true;
    QTest::newRow("lower case") << "valorant" << false;
    QTest::newRow("other") << "Notepad" << false;
}

void TestVmScanners::weGameWindows()
{
    QFETCH(QString, title);
    QFETCH(bool, weGame);
    QCOMPARE(VmWeGameAppUtil::isWeGameAppWindow(title), weGame);
}

// The two lists belong together by index. A game counts as running when its own flag is true and a
// window titled exactly "WeGame" is in the list, at whatever place and visible or not.
void TestVmScanners::runningWeGameApp_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<bool>>("visible");
    QTest::addColumn<QString>("running");
    QTest::newRow("client and visible game")
        << QStringList{"WeGame", "VALORANT"} << QList<bool>{false, true} << "VALORANT";
    QTest::newRow("no client window")
        << QStringList{"WeGame - Store", "VALORANT"} << QList<bool>{true, true} << "";
    // A hidden game is skipped and the search goes on, so the third title is the answer.
    QTest::newRow("game not visible") << QStringList{"WeGame", "VALORANT", "League of Legends (TM)"}
                                      << QList<bool>{true, false, true} << "League of Legends (TM)";
    QTest::newRow("first qualifying title")
        << QStringList{"League of Legends", "WeGame", "VALORANT"} << QList<bool>{true, true, true}
        << "League of Legends";
    // A title beyond the end of the flags counts as not visible. The client has a flag that is
    // true, yet it is not returned, because the answer is a game's title.
    QTest::newRow("fewer flags than titles")
        << QStringList{"WeGame", "VALORANT"} << QList<bool>{true} << "";
    QTest::newRow("empty") << QStringList{} << QList<bool>{} << "";
}

void TestVmScanners::runningWeGameApp()
{
    QFETCH(QStringList, titles);
    QFETCH(QList<bool>, visible);
    QFETCH(QString, running);
    QCOMPARE(VmWeGameAppUtil::getRunningWeGameAppTitle(titles, visible), running);
}

// Both scanners look up an install folder among the programs Windows has recorded. The folder may
// be written with either kind of slash, the result has backslashes, and the executable may lie in
// a subfolder.
void TestVmScanners::executableLookup()
{
    VmRiotAppUtil riot;
    VmWeGameAppUtil weGame;
    LogCapture log;
    // Without a folder there is nothing to compare, and the answer is empty rather than some
    // recorded program.
    QCOMPARE(riot.getExecutablePathByInstallLocation({}), QString());
    QCOMPARE(riot.getExecutablePathByInstallLocation("C:/Riot Games/LoR"),
             QStringLiteral("C:\\Riot Games\\LoR\\live\\LoR.exe"));
    QVERIFY(log.contains(
        "[VmRiotAppUtil] ExecutableFullPath found C:\\Riot Games\\LoR\\live\\LoR.exe"));
    QCOMPARE(weGame.getExecutablePathByInstallLocation("D:\\Riot\\TFT"),
             QStringLiteral("D:\\Riot\\TFT\\Game\\TFT.exe"));
    QVERIFY(log.contains(
        "[VmWeGameAppUtil] ExecutableFullPath found from muicache: D:\\Riot\\TFT\\Game\\TFT.exe"));
    QCOMPARE(riot.getExecutablePathByInstallLocation("C:/Nowhere"), QString());
}

// getExecutablePathByConfig() takes the launcher's folder and a game's name and returns the paths
// as the file has them, relative and in file order. The install folder is put in front later,
// during the scan.
void TestVmScanners::ubisoftConfigurations()
{
    VmUbisoftAppUtil ubisoft;
    LogCapture log;
    const QString folder = "C:/Program Files (x86)/Ubisoft/Ubisoft Game Launcher";
    QCOMPARE(ubisoft.getExecutablePathByConfig(folder, "Far Cry Example"),
             QStringList({"bin/FarCry.exe", "Launcher.exe"}));
    // A folder without the file gives an empty list and a log message, so the scan can go on with
    // what the registry says.
    QCOMPARE(ubisoft.getExecutablePathByConfig("C:/Elsewhere", "Far Cry Example"), QStringList());
    QVERIFY(log.contains(
        "[VmUbisoftAppUtil] load file error C:/Elsewhere/cache/configuration/configurations"));
}

namespace {

// A home folder as Linux lays it out, with Wine's default prefix ~/.wine in it as Wine makes
// one: system.reg and user.reg, drive C in drive_c, the dosdevices links c: and z:. Four
// launchers have installed fictional games there, each leaving what its scanner reads on
// Windows; one game lies outside the prefix, reached through Z:.
class WineHomeFixture
{
public:
    QTemporaryDir dir;
    // These members are initialised in the order they are declared, and each uses the one before
    // it. The folder and everything below it is removed when the fixture goes.
    QString home = dir.path();
    QString driveC = home + "/.wine/drive_c";

    WineHomeFixture()
    {
        const QString wine = home + "/.wine";
        write(wine + "/system.reg", systemReg());
        write(wine + "/user.reg", userReg());
        // QFile::link() does not create folders, so this one has to exist before the links are
        // made.
        QDir().mkpath(wine + "/dosdevices");
        // The target is relative to dosdevices, so the link stays valid when the test moves the
        // whole prefix to another folder. An absolute path would still point at ~/.wine.
        QFile::link("../drive_c", wine + "/dosdevices/c:");
        // Z: stands for the root of the Linux file system, so a file in the home folder has a
        // Windows path even though it is outside the prefix.
        QFile::link("/", wine + "/dosdevices/z:");

        // The third game has no counterpart in prefixKnownGames() and must not show up in the
        // result.
        QJsonArray installed;
        installed.append(QJsonObject{{"InstallLocation", "C:\\Program Files\\Epic Games\\Starfall"},
                                     {"AppName", "Starfall Example"},
                                     {"AppVersion", "1.0.0"}});
        installed.append(QJsonObject{
            {"InstallLocation", "Z:" + QString(home).replace('/', '\\') + "\\Games\\Driftwood"},
            {"AppName", "Driftwood Example"}});
        installed.append(QJsonObject{{"InstallLocation", "C:\\Program Files\\Epic Games\\Other"},
                                     {"AppName", "Not In The List"}});
        write(driveC + "/ProgramData/Epic/UnrealEngineLauncher/LauncherInstalled.dat",
              QJsonDocument(QJsonObject{{"InstallationList", installed}}).toJson());
        const QString ubisoft = driveC + "/Program Files (x86)/Ubisoft/Ubisoft Game Launcher";
        write(ubisoft + "/cache/configuration/configurations",
              "version: 2.0\nroot:\n  name: Tidewater Example\n  start_game:\n    online:\n"
              "      executables:\n      - shortcut_name: Tidewater Example\n"
              "        path:\n          relative: bin/Tidewater.exe\n");
        // The executables the registry and the launcher files point to. Their content does not
        // matter, as the test asks whether they are there; "MZ" is how a Windows executable
        // begins. Driftwood's file also creates the Games folder, into which the test later moves
        // the prefix.
        for (const QString &file :
             {driveC + "/Program Files/Epic Games/Starfall/Binaries/Win64/Starfall.exe",
              home + "/Games/Driftwood/Driftwood.exe",
              driveC + "/Program Files (x86)/Battle.net/Battle.net.exe",
              driveC + "/Program Files (x86)/Harbor Lights/Harbor Lights.exe",
              ubisoft + "/UbisoftConnect.exe", ubisoft + "/games/Tidewater/bin/Tidewater.exe",
              driveC + "/Riot Games/Ember Trail/live/EmberTrail.exe"})
            write(file, "MZ");
    }

    // Creates the missing parent folders first, so the callers can write in any order. A file that
    // cannot be opened is passed over and shows up later as an entry or file that is missing.
    static void write(const QString &path, const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(data);
    }

    // A raw string, because Wine's format itself doubles each backslash and escapes quotes. Among
    // the launchers' keys are values of other kinds that have to be read past: a default value,
    // expandable texts, numbers and a binary value continued on a second line. Battle.net's own
    // entry has the same publisher as Harbor Lights and must be left out.
    static QByteArray systemReg()
    {
        return R"reg(WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win64

[Software\\Classes\\CLSID\\{00000000-0000-0000-0000-00000000e001}] 1700000000
#time=1d9a0b0c0d0e0f0
@="Example component"

[Software\\Classes\\CLSID\\{00000000-0000-0000-0000-00000000e001}\\InprocServer32] 1700000000
#time=1d9a0b0c0d0e0f0
@="C:\\windows\\system32\\example.dll"
"ThreadingModel"="Both"

[Software\\Microsoft\\Windows\\CurrentVersion] 1700000000
#time=1d9a0b0c0d0e0f0
"CommonFilesDir"="C:\\Program Files\\Common Files"
"ProgramFilesDir"="C:\\Program Files"
"ProgramFilesPath"=str(2):"%ProgramFiles%"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{00000000-0000-0000-0000-00000000e002}] 1700000000
#time=1d9a0b0c0d0e0f0
"DisplayName"="Example Runtime"
"Publisher"="Example Runtime Project"

[Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Battle.net] 1700000000
#time=1d9a0b0c0d0e0f0
"DisplayIcon"="C:\\Program Files (x86)\\Battle.net\\Battle.net.exe"
"DisplayName"="Battle.net"
"InstallLocation"="C:\\Program Files (x86)\\Battle.net"
"Publisher"="Blizzard Entertainment"

[Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Harbor Lights] 1700000000
#time=1d9a0b0c0d0e0f0
"DisplayIcon"="C:\\Program Files (x86)\\Harbor Lights\\Harbor Lights.exe"
"DisplayName"="Harbor Lights Example"
"EstimatedSize"=dword:00200000
"InstallLocation"="C:\\Program Files (x86)\\Harbor Lights"
"NoModify"=dword:00000001
"Publisher"="Blizzard Entertainment"
"UninstallString"="\"C:\\ProgramData\\Battle.net\\Agent\\Blizzard Uninstaller.exe\" --lang=enUS"

[Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Uplay] 1700000000
#time=1d9a0b0c0d0e0f0
"DisplayIcon"="C:\\Program Files (x86)\\Ubisoft\\Ubisoft Game Launcher\\UbisoftConnect.exe"
"DisplayName"="Ubisoft Connect"
"Publisher"="Ubisoft"

[Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Uplay Install 9001] 1700000000
#time=1d9a0b0c0d0e0f0
"DisplayIcon"="C:\\Program Files (x86)\\Ubisoft\\Ubisoft Game Launcher\\games\\Tidewater\\bin\\Tidewater.exe"
"DisplayName"="Tidewater Example"
"InstallLocation"="C:\\Program Files (x86)\\Ubisoft\\Ubisoft Game Launcher\\games\\Tidewater\\"
"Publisher"="Ubisoft"

[Software\\Wow6432Node\\Ubisoft\\Launcher] 1700000000
#time=1d9a0b0c0d0e0f0
"InstallDir"="C:/Program Files (x86)/Ubisoft/Ubisoft Game Launcher/"
"Blob"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\
  17,18,19,1a,1b

[System\\CurrentControlSet\\Control\\Session Manager\\Environment] 1700000000
#time=1d9a0b0c0d0e0f0
"PATH"=str(2):"%SystemRoot%\\system32;%SystemRoot%"
)reg";
    }

    // The current user's half of the registry. The Riot game is in the plain uninstall list here
    // and not below Wow6432Node, so its scanner has to read both another root and another path
    // than Battle.net's.
    static QByteArray userReg()
    {
        return R"reg(WINE REGISTRY Version 2
;; All keys relative to \\User\\S-1-5-21-0-0-0-1000

#arch=win64

[Control Panel\\Desktop] 1700000000
#time=1d9a0b0c0d0e0f0
"FontSmoothing"="2"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Riot Game ember_trail.live] 1700000000
#time=1d9a0b0c0d0e0f0
"DisplayIcon"="C:\\Riot Games\\Ember Trail\\ember.ico"
"DisplayName"="Ember Trail Example"
"InstallLocation"="C:\\Riot Games\\Ember Trail"
"Publisher"="Riot Games, Inc"

[Software\\Wine\\Drives] 1700000000
#time=1d9a0b0c0d0e0f0
)reg";
    }
};

// The counterpart of knownGames() for the prefix. Harbor Lights is not in it on purpose, as the
// Battle.net scanner takes the executable from the uninstall entry's icon. The caller deletes the
// infos.
QList<VmGameAppInfo *> prefixKnownGames()
{
    QList<VmGameAppInfo *> out;
    const auto add = [&out](const char *name, const char *exe, VmGameAppInfo::AppPlatform p) {
        auto *info = new VmGameAppInfo(nullptr, name, {}, exe, {}, {});
        info->setPlatform(p);
        out.append(info);
    };
    add("Starfall Example", "Binaries/Win64/Starfall.exe", VmGameAppInfo::Epic);
    add("Driftwood Example", "Driftwood.exe", VmGameAppInfo::Epic);
    add("Ember Trail Example", "live/EmberTrail.exe", VmGameAppInfo::Riot);
    add("Tidewater Example", "bin/Tidewater.exe", VmGameAppInfo::Ubisoft);
    return out;
}

} // namespace

void TestVmScanners::scannersInWinePrefix_data()
{
    QTest::addColumn<QString>("scanner");
    QTest::addColumn<QStringList>("entries"); // "~" for the home folder, as a Windows path
    QTest::addColumn<bool>("other");          // the prefix is another system, not the default
    // Each case becomes two rows with the same expected entries, one for the default prefix and
    // one for a prefix elsewhere, so a scanner has to give the same answer for both.
    const auto rows = [](const char *tag, const QString &scanner, const QStringList &entries) {
        QTest::addRow("%s", tag) << scanner << entries << false;
        QTest::addRow("%s, in a prefix of its own", tag) << scanner << entries << true;
    };
    rows("Epic: its list in C:/ProgramData, a game on Z:", "Epic",
         {"Starfall Example | 1: C:/Program Files/Epic "
          "Games/Starfall/Binaries/Win64/Starfall.exe | image://app/C:/Program "
          "Files/Epic Games/Starfall/Binaries/Win64/Starfall.exe | None | false",
          "Driftwood Example | 1: Z:~/Games/Driftwood/Driftwood.exe | "
          "image://app/Z:~/Games/Driftwood/Driftwood.exe | None | false"});
    rows("Battle.net: system.reg's 32-bit uninstall list", "BattleNet",
         {"Harbor Lights Example | 1: C:/Program Files (x86)/Harbor Lights/Harbor "
          "Lights.exe | image://app/C:/Program Files (x86)/Harbor Lights/Harbor "
          "Lights.exe | None | false"});
    rows("Ubisoft: system.reg and the launcher's configurations", "Ubisoft",
         {"Tidewater Example | 1: C:/Program Files (x86)/Ubisoft/Ubisoft Game "
          "Launcher/games/Tidewater/bin/Tidewater.exe | image://app/C:/Program Files "
          "(x86)/Ubisoft/Ubisoft Game Launcher/games/Tidewater/bin/Tidewater.exe | "
          "None | false"});
    // The fixture creates no ember.ico, and the entry names it all the same: this scanner passes
    // the recorded icon on, where the Ubisoft scanner would go over to the first executable.
    rows("Riot: user.reg's uninstall list", "Riot",
         {"Ember Trail Example | 1: C:/Riot Games/Ember Trail/live/EmberTrail.exe | "
          "image://app/C:/Riot Games/Ember Trail/ember.ico | None | false"});
    rows("BSG: nothing of it in the prefix", "BSG", {});
}

// The scanners on the native registry and folders, as the program runs on Linux: in the
// default prefix, or in another prefix given to them as the system they read (the default
// one then holds nothing of it).
void TestVmScanners::scannersInWinePrefix()
{
    QFETCH(QString, scanner);
    QFETCH(QStringList, entries);
    QFETCH(bool, other);
    WineHomeFixture fixture;
    const QString prefix = fixture.home + "/Games/battlenet";
    // The prefix must move before the registry and folders are made, since they search for
    // prefixes from the home folder. Afterwards ~/.wine is gone and the default system has nothing
    // to offer.
    if (other)
        QVERIFY(QDir().rename(fixture.home + "/.wine", prefix));
    // The native registry's own files go here, apart from the home folder, so that they do not mix
    // with what the scanners read.
    QTemporaryDir config;
    std::shared_ptr<NativeRegistry> registry;
    std::shared_ptr<OsFolders> folders;
    {
        // The prefix is found where the home folder says, when the parts are made.
        EnvironmentOverride environment;
        environment.set("HOME", fixture.home);
        // WINEPREFIX names a prefix other than ~/.wine. A value set on the machine that runs the
        // test would lead away from the fixture, so it is emptied.
        environment.set("WINEPREFIX", "");
        // init() has installed the simulated system. File operations, registry and folders are all
        // replaced here, or the scanners would read partly from the one and partly from the other.
        Os::setFileOps(std::make_shared<NativeFileOps>());
        registry =
            std::make_shared<NativeRegistry>(config.filePath("Velmar/registry.json"),
                                             config.filePath("dmi"), config.filePath("autostart"));
        registry->refresh();
        Os::setRegistry(registry);
        Os::setFolders(std::make_shared<NativeFolders>());
    }
    std::shared_ptr<OsRegistry> systemRegistry;
    if (other) {
        // The moved prefix must be the one other system found, which makes it certain that at(0)
        // below is this prefix.
        QCOMPARE(registry->otherSystems().size(), size_t(1));
        systemRegistry = registry->otherSystems().at(0).registry;
        // The folders must come from the same prefix as the registry, because a C: path read from
        // one would otherwise be looked up on the drive of the other.
        folders = Os::folders().otherSystem(prefix);
        QVERIFY(folders);
    }
    // For the default prefix the folders pointer is still null, and the ones installed in Os are
    // used.
    OsFolders &reached = folders ? *folders : Os::folders();

    const QString windowsHome = fixture.home;
    // The home folder is known only at run time. Its forward slashes fit the entries as they are:
    // Z:~/Games becomes Z:/tmp/x/Games.
    for (QString &entry : entries)
        entry.replace("~", windowsHome);
    LogCapture log;
    const QList<VmGameAppInfo *> known = prefixKnownGames();
    QCOMPARE(scan(scanner, known, systemRegistry, folders), entries);
    // A scanner that is not given the other system must not find its games, which shows that the
    // two are kept apart.
    if (other)
        QCOMPARE(scan(scanner, known), QStringList{});

    // Every executable found is a file the program reaches, in the prefix or through Z:.
    std::unique_ptr<VmGameAppUtil> s = makeScanner(scanner);
    // scan() returns texts and deletes its entries, so the check of the files needs a scan of its
    // own, on the same system.
    s->setSystem(systemRegistry, folders);
    const QList<VmAppSetting *> found = s->getInstalledApps(s->appDataPath(), known);
    for (const VmAppSetting *entry : found) {
        for (const QString &exe : entry->executableList()) {
            const QString local = reached.localPath(exe);
            QVERIFY2(reached.isFile(exe), qPrintable(exe));
            // The slash keeps a neighbouring folder from passing: /tmp/xy begins with /tmp/x but
            // not with /tmp/x/. Both drive C of the prefix and the game reached through Z: lie
            // below the home folder.
            QVERIFY2(local.startsWith(fixture.home + "/"), qPrintable(local));
        }
    }
    qDeleteAll(found);
    qDeleteAll(known);
    QVERIFY2(!log.contains("[FAIL]"), qPrintable(log.texts().join('\n')));
}

// No window system is needed, so the test also runs without a display. The .moc is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestVmScanners)
#include "tst_vmscanners.moc"
