/*
 * Checks how Windows paths, Steam folders and library lists are turned into local ones, mostly by
 * building folder trees in temporary directories and comparing the strings that come back. The
 * simulated folders take their drives from a drive root, given by a call or a world file. The
 * native ones depend on environment variables such as HOME and WINEPREFIX, so a test sets these
 * before it asks for anything. A folder cache takes part only while a scope on it is alive in the
 * calling thread. Checks on missing input matter as much as those on found files, since some calls
 * keep a missing name and others give an empty string.
 */
#include <environmentoverride.h>
#include <native/nativefolders.h>
#include <native/nativesession.h>
#include <native/nativewineprefix.h>
#include <osfolders.h>
#include <ossteamlibrarylist.h>
#include <sim/simfolders.h>
#include <sim/simworld.h>
#include <testfiles.h>
#include <testpaths.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <thread>

// Qt Test runs each private slot as a test of its own. A slot whose name ends in _data is called
// first to fill the table of the slot without that ending, so the two names must be changed
// together.
class TestOsFolders : public QObject
{
    Q_OBJECT

private slots:
    void simFolders_data();
    void simFolders();
    void nativeFolders();
    void steamFolders_data();
    void steamFolders();
    void steamLibraryPath_data();
    void steamLibraryPath();
    // The library list of either form, with the install's own library.
    void steamLibraryList_data();
    void steamLibraryList();
    void nativeFoldersInWinePrefix_data();
    void nativeFoldersInWinePrefix();
    void nativeFoldersFollowWinePrefix();
    void nativeFoldersOfAnotherPrefix();
    void steamDataFolders();
    void pathHelpers_data();
    void pathHelpers();
    void onDisk_data();
    void onDisk();
    void fileIdentity_data();
    void fileIdentity();
    void folderCacheResolvesAFolderOnce();
    void localPathExecutable_data();
    void localPathExecutable();
};

// The rows are tried on the tree that simFolders builds: C/ProgramData/Epic/a.dat, D/Games and
// D/games side by side, and e/saves/s1 in lower case. A drive is a folder below the root, named by
// its letter without the colon.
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
    // Matched name by name: the drive letter and each name below it have one entry that differs
    // only in case, so the spelling on disk comes back.
    QTest::newRow("letter case as on Windows") << "c:/PROGRAMDATA/epic/A.DAT"
                                               << "C/ProgramData/Epic/a.dat";
    QTest::newRow("other drive") << "D:/Games"
                                 << "D/Games";
    // Nothing matches none.txt, so the name stays as written below the folder that was found. The
    // caller gets a path even where no file is.
    QTest::newRow("missing file keeps its name") << "C:/ProgramData/none.txt"
                                                 << "C/ProgramData/none.txt";
    // Both ".." stop at the drive's folder. Followed on disk, they would lead from C past the
    // drive root to a folder outside the tree.
    QTest::newRow("never above the drive") << "C:/../../etc/passwd"
                                           << "C/etc/passwd";
    QTest::newRow("drive alone") << "C:"
                                 << "C";
    // The ".." cannot step from D to its neighbour C. What is left is a name C below D, which does
    // not exist there and so stays as written, with ProgramData after it.
    QTest::newRow("never into another drive") << "D:/../C/ProgramData"
                                              << "D/C/ProgramData";
    // The only folder for this drive is "e", so the drive letter is matched without regard to
    // case, just as the names below it are.
    QTest::newRow("drive folder in another case") << "E:/Saves/s1"
                                                  << "e/saves/s1";
    // GAMES fits both Games and games and equals neither. No choice is made between them, and the
    // name stays as written.
    QTest::newRow("two in other cases: neither") << "D:/GAMES/x"
                                                 << "D/GAMES/x";
}

// The checks after the cache block do not use the row's columns, so they are repeated for each row
// on a fresh tree.
void TestOsFolders::simFolders()
{
    QFETCH(QString, windowsPath);
    QFETCH(QString, local);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("C/ProgramData/Epic"));
    QVERIFY(QDir(dir.path()).mkpath("D/Games"));
    QVERIFY(QDir(dir.path()).mkpath("D/games"));
    QVERIFY(QDir(dir.path()).mkpath("e/saves/s1"));
    QFile f(dir.filePath("C/ProgramData/Epic/a.dat"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    SimFolders folders;
    QCOMPARE(folders.localPath(windowsPath), QString()); // no drive root, nothing there
    folders.setDriveRoot(dir.path());
    QCOMPARE(folders.localPath(windowsPath), dir.path() + QLatin1Char('/') + local);
    {
        // Through a pass's folder cache the same: resolved first, then from the cache.
        OsFolders::FolderCache cache;
        const OsFolders::FolderCache::Scope scope(cache);
        QCOMPARE(folders.localPath(windowsPath), dir.path() + QLatin1Char('/') + local);
        QCOMPARE(folders.localPath(windowsPath), dir.path() + QLatin1Char('/') + local);
    }
    QCOMPARE(folders.localPath("/usr/share"), QStringLiteral("/usr/share")); // local already
    // isFile, isDir and exists take the Windows path itself. This one succeeds only if it is
    // resolved as localPath does it, letter case and backslashes included.
    QVERIFY(folders.isFile("c:\\programdata\\epic\\a.dat"));
    QVERIFY(folders.isDir("C:/ProgramData"));
    // A path from localPath is no proof that something is there: it gives one for this same file,
    // which does not exist.
    QVERIFY(!folders.exists("C:/ProgramData/none.txt"));

    // No known folder was set, so these are the simulation's defaults, with "player" as the user.
    QCOMPARE(folders.knownFolder(OsFolders::ProgramData), QStringLiteral("C:/ProgramData"));
    QCOMPARE(
        folders.knownFolder(OsFolders::UserPrograms),
        QStringLiteral("C:/Users/player/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"));

    // From a world file: the drive root relative to the file, known folders by name.
    QFile world(dir.filePath("world.json"));
    QVERIFY(world.open(QIODevice::WriteOnly));
    world.write(R"({"folders": {"driveRoot": ".", "known": {"ProgramData": "E:\\Data\\"}}})");
    // Closing writes out what is still buffered; fromFile opens the file by name and would
    // otherwise find it incomplete.
    world.close();
    QString error;
    auto loaded = SimWorld::fromFile(world.fileName(), &error);
    QVERIFY2(loaded, qPrintable(error));
    QCOMPARE(loaded->folders().knownFolder(OsFolders::ProgramData), QStringLiteral("E:/Data"));
    QVERIFY(loaded->folders().isFile("C:/ProgramData/Epic/a.dat"));
    // A name that is no known folder makes the whole load fail instead of being passed over.
    QVERIFY(!SimWorld::fromJson(
        QJsonDocument::fromJson(R"({"folders": {"known": {"Nowhere": "C:/"}}})").object(), &error));
}

// Nothing here sets HOME or WINEPREFIX, so the expected folders come from QDir and QStandardPaths.
// The empty results for C:/ProgramData and D: presuppose an environment without a Wine prefix that
// provides them.
void TestOsFolders::nativeFolders()
{
    NativeFolders folders;
    const QString profile = folders.knownFolder(OsFolders::UserProfile);
    QVERIFY(profile.startsWith(u"C:/Users/"));
    // There and back: knownFolder names the profile as a Windows path below C:/Users/, and
    // localPath turns that into the home folder. Roaming AppData and the Start Menu's programs go
    // the same way to their XDG folders.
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

void TestOsFolders::steamFolders_data()
{
    // The data home below the home; folders below the home: a Steam install's data folder
    // with its library list ("steamapps" and "config/libraryfolders.vdf"), one ending in '/'
    // that holds only an empty "steamapps" (what removing a client leaves), "a>b" a link a to
    // b; the client's path; the Steam folders expected ("~" is the home, canonical).
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QStringList>("expected");
    const QString flatpak = ".var/app/com.valvesoftware.Steam/.local/share/Steam";
    QTest::newRow("native") << ".local/share" << QStringList{".local/share/Steam"}
                            << "/usr/bin/steam" << QStringList{"~/.local/share/Steam"};
    // The data home is ~/data here. The folder in ~/.local/share is outside it and has no library
    // list either, so it must not show up.
    QTest::newRow("the data home elsewhere")
        << "data" << QStringList{".local/share/Steam/", "data/Steam"} << "/usr/games/steam"
        << QStringList{"~/data/Steam"};
    // Nothing lies in the data home, so the install is found through the link alone, and the
    // result names the link's target.
    QTest::newRow("through ~/.steam/steam")
        << ".local/share"
        << QStringList{".steam/debian-installation", ".steam/steam>debian-installation"}
        << "/usr/games/steam" << QStringList{"~/.steam/debian-installation"};
    QTest::newRow("Flatpak") << ".local/share" << QStringList{flatpak} << "/usr/bin/flatpak"
                             << QStringList{"~/" + flatpak};
    // The layout names the Flatpak folder first and the client is Flatpak's, yet the native folder
    // leads: the order depends on neither.
    QTest::newRow("native and Flatpak, native first")
        << ".local/share" << QStringList{flatpak, ".local/share/Steam"} << "/usr/bin/flatpak"
        << QStringList{"~/.local/share/Steam", "~/" + flatpak};
    // The native folder has "steamapps" but no library list. If it counted, it would come first,
    // and steamFolder, which gives the first entry, would return an empty install in place of the
    // Flatpak's.
    QTest::newRow("a leftover native folder hides nothing")
        << ".local/share" << QStringList{".local/share/Steam/", flatpak} << "/usr/bin/steam"
        << QStringList{"~/" + flatpak};
    // The link's target is read from ~/.steam, so it is the very folder the data home leads to.
    // Both names come to one canonical path, which is listed once.
    QTest::newRow("one install by two names, once")
        << ".local/share" << QStringList{".local/share/Steam", ".steam/steam>../.local/share/Steam"}
        << "/usr/games/steam" << QStringList{"~/.local/share/Steam"};
    QTest::newRow("no Steam") << ".local/share" << QStringList{".local/share/Steam/"}
                              << "/usr/bin/steam" << QStringList();
    // The client's path decides here: with a Windows drive in it, the result is the folder of
    // steam.exe, although a complete native install lies in the home.
    QTest::newRow("a Windows client keeps its data beside itself")
        << ".local/share" << QStringList{".local/share/Steam"}
        << "C:\\Program Files (x86)\\Steam\\steam.exe"
        << QStringList{"C:/Program Files (x86)/Steam"};
}

void TestOsFolders::steamFolders()
{
    QFETCH(QString, dataHome);
    QFETCH(QStringList, layout);
    QFETCH(QString, client);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    // Made canonical because the folders come back canonical; where the temporary directory is
    // itself reached through a link, the strings would differ.
    const QString home = QDir(dir.path()).canonicalPath() + "/home";
    QVERIFY(QDir().mkpath(home));
    EnvironmentOverride environment;
    environment.set("HOME", home);
    environment.set("XDG_DATA_HOME", home + '/' + dataHome);
    for (const QString &entry : layout) {
        if (entry.contains('>')) {
            // The text before ">" is the link's place below the home, and its folder must exist
            // before the link can be made. The text after it is the target as it stands, so a
            // relative one is read from the link's own folder.
            const QString link = home + '/' + entry.section('>', 0, 0);
            QVERIFY(QDir().mkpath(QFileInfo(link).path()));
            QVERIFY(QFile::link(entry.section('>', 1), link));
        } else if (entry.endsWith('/')) {
            // The entry brings its own "/", so ".local/share/Steam/" gives
            // ".local/share/Steam/steamapps". No library list is written, and that is what makes
            // the folder a leftover.
            QVERIFY(QDir().mkpath(home + '/' + entry + "steamapps"));
        } else {
            QVERIFY(QDir().mkpath(home + '/' + entry + "/steamapps"));
            // The list is written empty: its presence marks the folder as an install, whatever it
            // says.
            QVERIFY(TestFiles::write(home + '/' + entry + "/config/libraryfolders.vdf", {}));
        }
    }
    expected.replaceInStrings(QRegularExpression("^~"), home);
    NativeFolders folders;
    QCOMPARE(folders.steamFolders(client), expected);
    // value(0) of an empty list is an empty string, so the row without Steam also checks that
    // steamFolder then gives nothing.
    QCOMPARE(folders.steamFolder(client), expected.value(0));

    // The simulated world's Steam keeps its data beside the client, as on Windows.
    SimFolders sim;
    QCOMPARE(sim.steamFolders("C:/Program Files (x86)/Steam/steam.exe"),
             QStringList{"C:/Program Files (x86)/Steam"});
    // A client path without a drive letter is treated alike: the folder that holds steam.exe.
    QCOMPARE(sim.steamFolder(home + "/Steam/steam.exe"), home + "/Steam");
    // The simulation hands the library's path back as given, even with a Steam folder on C: and a
    // library in the home.
    QCOMPARE(sim.steamLibraryPath("C:/Steam", home + "/.local/share/Steam"),
             home + "/.local/share/Steam");
}

void TestOsFolders::steamLibraryPath_data()
{
    // The Steam folder whose list names the library; the library as the list names it; the
    // library's folder here ("~" is the home).
    QTest::addColumn<QString>("steamFolder");
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("expected");
    const QString sandbox = "~/.var/app/com.valvesoftware.Steam";
    const QString flatpak = sandbox + "/.local/share/Steam";
    // Flatpak's Steam sees its own folder as the home: its first library is its data folder
    // by the path it has there, where the native client's leftover folder lies here.
    QTest::newRow("Flatpak's own library") << flatpak << "~/.local/share/Steam" << flatpak;
    // This folder is made in the sandbox alone, so "~/SteamLibrary/" can only be meant as
    // Flatpak's Steam sees it. The trailing slash is dropped on the way.
    QTest::newRow("Flatpak's library below its home")
        << flatpak << "~/SteamLibrary/" << sandbox + "/SteamLibrary";
    // One it was given from the real home (an override), and one on another disk.
    QTest::newRow("Flatpak's library in the real home") << flatpak << "~/Games/Steam"
                                                        << "~/Games/Steam";
    // The path is outside the home, so it means the same inside Flatpak and out, and it is kept
    // although the test makes no such folder.
    QTest::newRow("Flatpak's library on another disk") << flatpak << "/mnt/games/SteamLibrary"
                                                       << "/mnt/games/SteamLibrary";
    // The same library path exists in the sandbox too, but the Steam folder is not the Flatpak's,
    // so the real home is meant.
    QTest::newRow("the native client's own") << "~/.local/share/Steam"
                                             << "~/.local/share/Steam"
                                             << "~/.local/share/Steam";
    // With a Windows Steam folder the library's path comes back untouched, backslashes included.
    QTest::newRow("a Windows library") << "C:/Program Files (x86)/Steam"
                                       << "D:\\SteamLibrary"
                                       << "D:\\SteamLibrary";
}

void TestOsFolders::steamLibraryPath()
{
    QFETCH(QString, steamFolder);
    QFETCH(QString, library);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString home = QDir(dir.path()).canonicalPath();
    EnvironmentOverride environment;
    environment.set("HOME", home);
    const QString sandbox = home + "/.var/app/com.valvesoftware.Steam";
    // .local/share/Steam exists in both homes, so the rows show which one is chosen. SteamLibrary
    // is only in the sandbox and Games/Steam only in the real home, which is how the fallback from
    // one to the other is reached.
    for (const QString &folder : {sandbox + "/.local/share/Steam", sandbox + "/SteamLibrary",
                                  home + "/.local/share/Steam", home + "/Games/Steam"})
        QVERIFY(QDir().mkpath(folder + "/steamapps"));
    // Takes its argument by value because QString::replace changes the string it is called on. A
    // path without a leading "~" passes through as it is.
    const auto inHome = [&](QString path) { return path.replace(QRegularExpression("^~"), home); };
    QCOMPARE(NativeFolders().steamLibraryPath(inHome(steamFolder), inHome(library)),
             inHome(expected));
}

void TestOsFolders::steamLibraryList_data()
{
    // The list; the Steam folder it lies in; the library folders it gives.
    QTest::addColumn<QByteArray>("vdf");
    QTest::addColumn<QString>("steamFolder");
    QTest::addColumn<QStringList>("libraries");
    const QString windows = "C:/Program Files (x86)/Steam";
    const QString linux = "/home/player/.local/share/Steam";
    // The current form names the install's own library first, as "0".
    const QByteArray real = TestFiles::read(TestPaths::data() + "/steam/libraryfolders.vdf");
    // The Steam folder is passed with slashes, but the first library is expected with backslashes:
    // it comes from the list's own entry "0", not from the argument.
    QTest::newRow("the current form")
        << real << windows << QStringList{"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"};
    // The same list with Linux paths put in. Four backslashes in the literal are the two by which
    // the file writes one. The copy is needed because replace works in place and "real" is const.
    QTest::newRow("the current form on Linux")
        << QByteArray(real)
               .replace("C:\\\\Program Files (x86)\\\\Steam", linux.toUtf8())
               .replace("D:\\\\SteamLibrary", "/mnt/games/SteamLibrary")
        << linux << QStringList{linux, "/mnt/games/SteamLibrary"};
    // The older form names the libraries the user added; the install's own goes first.
    const QByteArray older = "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
                             "\t\"ContentStatsID\"\t\t\"-9876543210987654321\"\n";
    // The text in "older" ends inside the block, so each row adds its entries and the closing
    // brace. The two statistics keys have values at the same level as "1" and "2" but are not
    // numbers, so they name no library.
    QTest::newRow("the older form")
        << older + "\t\"1\"\t\t\"D:\\\\SteamLibrary\"\n\t\"2\"\t\t\"E:\\\\Games\\\\Steam\"\n}\n"
        << windows << QStringList{windows, "D:\\SteamLibrary", "E:\\Games\\Steam"};
    // In the file the quotes are written as \" and belong to the value instead of ending it; they
    // come back as plain quotes.
    QTest::newRow("the older form on Linux")
        << older + "\t\"1\"\t\t\"/mnt/games/Steam \\\"Library\\\"\"\n}\n"
        << linux << QStringList{linux, "/mnt/games/Steam \"Library\""};
    // A readable list without entries still gives the install's own library. That sets it apart
    // from the empty input further down, which gives none.
    QTest::newRow("the older form, no library added") << older + "}\n"
                                                      << linux << QStringList{linux};
    // What Steam never writes but a hand may: a backslash that escapes nothing stays.
    QTest::newRow("single backslashes")
        << QByteArray("\"LibraryFolders\"\n{\n\t\"1\"\t\t\"D:\\SteamLibrary\\Games\"\n}\n")
        << windows << QStringList{windows, "D:\\SteamLibrary\\Games"};
    // Keys and values by their place: a label "path", an app's "path" and one outside a
    // library's block name no library.
    QTest::newRow("values that look like keys")
        << QByteArray(
               "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"label\"\t\t\"path\"\n"
               "\t\t\"path\"\t\t\"/lib/a\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"path\"\t\t\"/lib/no\"\n"
               "\t\t}\n\t}\n\t\"path\"\t\t\"/lib/top\"\n}\n")
        << linux << QStringList{"/lib/a"};
    // Neither line breaks nor the key's letter case matter: both blocks stand on one line, and
    // "PATH" is read like "path".
    QTest::newRow("a block on the line of its key")
        << QByteArray("\"libraryfolders\"\n{\n\t\"0\" { \"path\" \t\"C:\\\\Steam\" }\n"
                      "\t\"1\" { \"PATH\" \"D:\\\\Games\" }\n}\n")
        << windows << QStringList{"C:\\Steam", "D:\\Games"};
    // The text ends after the key, before its value, so block "0" names nothing, and the install's
    // own library is not put in its place.
    QTest::newRow("cut short") << QByteArray("\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"")
                               << linux << QStringList{};
    // Two blocks are open when three braces close, so the third has nothing to close. /lib/a was
    // read before it and is kept; block "1" comes after it, outside the "libraryfolders" block, so
    // /lib/b is left out.
    QTest::newRow("braces out of place")
        << QByteArray("\"libraryfolders\"{\"0\"{\"path\"\"/lib/a\"}}}{\"1\"{\"path\"\"/lib/b\"}")
        << linux << QStringList{"/lib/a"};
    // A list that could not be read, or is none, names no library, not even the install's.
    QTest::newRow("nothing") << QByteArray() << linux << QStringList{};
    QTest::newRow("not a list") << QByteArray("not a list") << linux << QStringList{};
}

void TestOsFolders::steamLibraryList()
{
    QFETCH(QByteArray, vdf);
    QFETCH(QString, steamFolder);
    // QTEST looks up the expected list in the column of that name, so it is not fetched above.
    // Only the bytes and a folder name go in, and no row needs its folders to exist.
    QTEST(OsSteamLibraryList::libraries(vdf, steamFolder), "libraries");
}

namespace {

// A home folder as Linux lays it out with Wine's default prefix in it: drive C in
// ".wine/drive_c", drive D a link to a games folder, Z the root, as winecfg makes them.
struct WineHome
{
    // Must stay ahead of "home", which is initialised from it: members are set up in the order
    // they are declared. The tree is removed when this member is destroyed.
    QTemporaryDir dir;
    QString home = dir.path();
    EnvironmentOverride environment;

    // Tests make this object first and ask the native classes afterwards, since HOME leads to the
    // tree only once the constructor has set it.
    WineHome()
    {
        const QString wine = home + "/.wine";
        QDir().mkpath(wine + "/drive_c/ProgramData/Epic/UnrealEngineLauncher");
        QDir().mkpath(wine + "/drive_c/Program Files (x86)/Ubisoft/Ubisoft Game Launcher");
        QDir().mkpath(wine + "/dosdevices");
        QDir().mkpath(home + "/Games/Starfall");
        // Opening for writing creates the empty file, and the temporary QFile closes it at the end
        // of the statement.
        QFile(home + "/Games/Starfall/Starfall.exe").open(QIODevice::WriteOnly);
        // The target is read from the link's own folder, so it is .wine/drive_c. Wine knows a
        // drive by such a link, named with the lower-case letter and a colon.
        QFile::link("../drive_c", wine + "/dosdevices/c:");
        QFile::link(home + "/Games", wine + "/dosdevices/d:");
        QFile::link("/", wine + "/dosdevices/z:");
        environment.set("HOME", home);
    }
};

} // namespace

void TestOsFolders::nativeFoldersInWinePrefix_data()
{
    QTest::addColumn<QString>("windowsPath"); // "~" for the home folder
    QTest::addColumn<QString>("local");       // "~" for the home folder, "" for nothing
    const QString driveC = "~/.wine/drive_c";
    QTest::newRow("ProgramData") << "C:/ProgramData/Epic/UnrealEngineLauncher"
                                 << driveC + "/ProgramData/Epic/UnrealEngineLauncher";
    QTest::newRow("letter case and backslashes, as Wine takes them")
        << "c:\\PROGRAMDATA\\epic" << driveC + "/ProgramData/Epic";
    // UbisoftConnect.exe is not in the tree: the folder is found on drive C and the last name is
    // kept as written.
    QTest::newRow("Program Files (x86)")
        << "C:/Program Files (x86)/Ubisoft/Ubisoft Game Launcher/UbisoftConnect.exe"
        << driveC + "/Program Files (x86)/Ubisoft/Ubisoft Game Launcher/UbisoftConnect.exe";
    QTest::newRow("drive C alone") << "C:" << driveC;
    // Followed on disk, the two ".." would lead from .wine/drive_c to the home and its .bashrc.
    // They stop at the drive instead.
    QTest::newRow("never above drive C") << "C:/../../.bashrc" << driveC + "/.bashrc";
    // "Games\.." cancels out, although drive D has no folder of that name, and leaves
    // Starfall\Starfall.exe. The result starts at the folder the drive's link points to, not at
    // dosdevices/d:.
    QTest::newRow("drive D through its link") << "D:\\Games\\..\\Starfall\\Starfall.exe"
                                              << "~/Games/Starfall/Starfall.exe";
    // The home is an absolute path, so putting it in for "~" turns "Z:~" into "Z:/" and the rest
    // of the path.
    QTest::newRow("drive Z is the root") << "Z:~/Games/Starfall/Starfall.exe"
                                         << "~/Games/Starfall/Starfall.exe";
    QTest::newRow("drive Z alone") << "Z:\\"
                                   << "/";
    // The prefix has no link e:, so there is nothing to build a path on. A missing file on a drive
    // that exists, as in the Ubisoft row, still gets its path.
    QTest::newRow("a drive the prefix has not") << "E:/Games"
                                                << "";
    // What has an XDG equivalent keeps it.
    QTest::newRow("the profile is the home folder") << "C:/Users/player/Documents"
                                                    << "~/Documents";
    // Needs XDG_CONFIG_HOME to be set for the run, as its value is the folder expected. WineHome
    // changes only HOME, so the value read here still holds in the test.
    QTest::newRow("roaming AppData is the config folder")
        << "C:/Users/player/AppData/Roaming/Velmar"
        << qEnvironmentVariable("XDG_CONFIG_HOME") + "/Velmar";
}

void TestOsFolders::nativeFoldersInWinePrefix()
{
    QFETCH(QString, windowsPath);
    QFETCH(QString, local);
    WineHome home;
    NativeSession session;
    QVERIFY(session.consoleUserName());
    // The rows write "player" where the session's user name belongs, because the profile folder
    // below C:/Users goes by that name.
    windowsPath.replace("~", home.home).replace("player", *session.consoleUserName());
    if (local.startsWith("~"))
        local.replace(0, 1, home.home);
    NativeFolders folders;
    QCOMPARE(folders.localPath(windowsPath), local);
}

// A new NativeFolders is made for each path checked, after the variable has been set, so nothing
// here relies on an existing object noticing a change.
void TestOsFolders::nativeFoldersFollowWinePrefix()
{
    WineHome home;
    QTemporaryDir other;
    QVERIFY(QDir().mkpath(other.filePath("drive_c/ProgramData")));
    // WineHome sets HOME alone, so this check expects WINEPREFIX to be unset or empty at the
    // start.
    QCOMPARE(NativeWinePrefix::defaultFolder(), home.home + "/.wine");
    home.environment.set("WINEPREFIX", other.path());
    // This prefix has no dosdevices folder: drive_c by itself is enough for drive C.
    QCOMPARE(NativeFolders().localPath("C:/ProgramData"), other.filePath("drive_c/ProgramData"));
    // ~/.wine does have a drive D with Starfall on it, but once WINEPREFIX names another prefix,
    // the default one no longer fills the gaps.
    QCOMPARE(NativeFolders().localPath("D:/Starfall"), QString());
    // A relative prefix is neither looked up from the current folder nor replaced by ~/.wine,
    // which still exists at this point.
    home.environment.set("WINEPREFIX", "relative/prefix");
    QCOMPARE(NativeFolders().localPath("C:/ProgramData"), QString());
    home.environment.set("WINEPREFIX", QString()); // empty is unset
    // removeRecursively deletes a link and does not go into what it points to. That matters here,
    // as dosdevices/z: leads to the root of the file system.
    QVERIFY(QDir(home.home + "/.wine").removeRecursively());
    QCOMPARE(NativeWinePrefix::defaultFolder(), QString());
    QCOMPARE(NativeFolders().localPath("C:/ProgramData"), QString());
}

// Another prefix is a Windows system of its own: every Windows path of it is in it.
void TestOsFolders::nativeFoldersOfAnotherPrefix()
{
    WineHome home;
    const QString other = home.home + "/Games/battlenet";
    QVERIFY(QDir().mkpath(other + "/drive_c/users/" + *NativeSession().consoleUserName()));
    QVERIFY(QDir().mkpath(other + "/drive_c/ProgramData/Battle.net"));
    QVERIFY(QDir().mkpath(other + "/dosdevices") && QDir().mkpath(home.home + "/Second"));
    QVERIFY(QFile::link("../drive_c", other + "/dosdevices/c:"));
    QVERIFY(QFile::link(home.home + "/Second", other + "/dosdevices/d:"));
    NativeFolders folders;
    // Not a prefix until it holds its registry.
    QVERIFY(!folders.otherSystem(other));
    // Both files are written empty, and the same object then accepts the folder it turned down
    // just before, so a refusal is not remembered.
    for (const char *file : {"/system.reg", "/user.reg"})
        QVERIFY(TestFiles::write(other + file, {}));
    const std::shared_ptr<OsFolders> prefix = folders.otherSystem(other);
    QVERIFY(prefix);
    QCOMPARE(prefix->localPath("c:\\programdata\\battle.net"),
             other + "/drive_c/ProgramData/Battle.net");
    // The default prefix has its profile mapped to the home folder; here it stays inside the
    // prefix. Documents was not made and keeps its name.
    QCOMPARE(prefix->localPath(prefix->knownFolder(OsFolders::UserProfile) + "/Documents"),
             other + "/drive_c/users/" + *NativeSession().consoleUserName() + "/Documents");
    QCOMPARE(prefix->localPath("D:/Game"), home.home + "/Second/Game");
    // Its drives alone: the default prefix has a Z: drive, this one has none.
    QCOMPARE(prefix->localPath("Z:/etc"), QString());
    QCOMPARE(folders.localPath("Z:/etc"), QStringLiteral("/etc"));
    // The tree of this prefix has no Start Menu, and the desktop's own application folders are not
    // offered in its place.
    QVERIFY(prefix->localFolders(OsFolders::CommonPrograms).isEmpty());
    QCOMPARE(prefix->localPath(other + "/x"), other + "/x");
    // The default prefix keeps its own.
    QCOMPARE(folders.localPath("C:/ProgramData/Epic"),
             home.home + "/.wine/drive_c/ProgramData/Epic");
    QCOMPARE(folders.localPath("D:/Starfall"), home.home + "/Games/Starfall");
}

void TestOsFolders::steamDataFolders()
{
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    EnvironmentOverride environment;
    environment.set("HOME", home);
    environment.set("XDG_DATA_HOME", home + "/.local/share");
    const QString native = home + "/.local/share/Steam";
    const QString flatpak = home + "/.var/app/com.valvesoftware.Steam/.local/share/Steam";
    QVERIFY(QDir().mkpath(native + "/config") && QDir().mkpath(home + "/.steam"));
    QVERIFY(QDir().mkpath(flatpak + "/steamapps"));
    // ~/.steam/steam is the native folder through a link; the Flatpak's has no library list.
    QVERIFY(QFile::link(native, home + "/.steam/steam"));
    // Neither folder counts yet: the native one has an empty "config", the Flatpak's only
    // "steamapps". Each is expected from the moment its libraryfolders.vdf is written.
    QVERIFY(NativeFolders::steamDataFolders().isEmpty());
    QVERIFY(TestFiles::write(native + "/config/libraryfolders.vdf", {}));
    // Listed once, though both the data home and ~/.steam/steam lead to it.
    QCOMPARE(NativeFolders::steamDataFolders(), QStringList{native});
    QVERIFY(TestFiles::write(flatpak + "/config/libraryfolders.vdf", {}));
    // The extra parentheses keep the comma between the braces from being taken for one between the
    // macro's arguments.
    QCOMPARE(NativeFolders::steamDataFolders(), (QStringList{native, flatpak}));
}

// The four columns after the path are what fromWindowsSeparators, cleanPath, parentPath and
// isDrivePath give for it. They work on the text alone, so none of these paths has to exist.
void TestOsFolders::pathHelpers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("slashes");
    QTest::addColumn<QString>("clean");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<bool>("drive");
    // parentPath cuts at the last separator and leaves the rest as written. With a trailing
    // backslash it therefore gives the same folder without it, not D:\Games.
    QTest::newRow("backslashes, trailing kept") << "D:\\Games\\Tarkov\\"
                                                << "D:/Games/Tarkov/"
                                                << "D:/Games/Tarkov"
                                                << "D:\\Games\\Tarkov" << true;
    // The prefix is dropped by the first two helpers but kept in the parent, which is still in the
    // form the caller used.
    QTest::newRow("long-path prefix") << "\\\\?\\C:\\a\\b.exe"
                                      << "C:/a/b.exe"
                                      << "C:/a/b.exe"
                                      << "\\\\?\\C:\\a" << true;
    QTest::newRow("UNC long-path prefix") << "\\\\?\\UNC\\host\\share\\x"
                                          << "//host/share/x"
                                          << "//host/share/x"
                                          << "\\\\?\\UNC\\host\\share" << false;
    // Only cleanPath resolves the dots. The parent is cut from the text as it stands, so it ends
    // in "..".
    QTest::newRow("dots") << "C:/a/./b/../c.exe"
                          << "C:/a/./b/../c.exe"
                          << "C:/a/c.exe"
                          << "C:/a/./b/.." << true;
    QTest::newRow("relative") << "Game/x.exe"
                              << "Game/x.exe"
                              << "Game/x.exe"
                              << "Game" << false;
    // Without a separator after the colon this is no path from the root of a drive, and there is
    // nothing to cut a parent from.
    QTest::newRow("drive without separator") << "C:x"
                                             << "C:x"
                                             << "C:x"
                                             << "" << false;
    // A letter and a colon alone do count as a drive, in lower case too.
    QTest::newRow("drive alone") << "d:"
                                 << "d:"
                                 << "d:"
                                 << "" << true;
    QTest::newRow("no letter") << "1:\\x"
                               << "1:/x"
                               << "1:/x"
                               << "1:" << false;
    QTest::newRow("long-path prefix, slashes") << "//?/c:/x"
                                               << "c:/x"
                                               << "c:/x"
                                               << "//?/c:" << true;
    // What follows UNC is the place of a host name, so "C:" there is no drive, even though a
    // separator comes after it.
    QTest::newRow("UNC long-path prefix, lower case") << "\\\\?\\unc\\C:\\x"
                                                      << "//C:/x"
                                                      << "//C:/x"
                                                      << "\\\\?\\unc\\C:" << false;
    // Nothing is left once the prefix is gone, while parentPath still cuts the written text at its
    // last backslash.
    QTest::newRow("prefix alone") << "\\\\?\\"
                                  << ""
                                  << ""
                                  << "\\\\?" << false;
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

void TestOsFolders::onDisk_data()
{
    // Below a folder that holds "Steam Library/steamapps/common/Game/Game.x86_64", "Two" and
    // "two", and "Pair/x" and "pair/X".
    QTest::addColumn<QString>("path");  // below the folder
    QTest::addColumn<QString>("found"); // below the folder; "-" for nothing
    QTest::newRow("as it is on disk") << "Steam Library/steamapps/common/Game/Game.x86_64"
                                      << "Steam Library/steamapps/common/Game/Game.x86_64";
    QTest::newRow("lower-cased, as stored") << "steam library/steamapps/common/game/game.x86_64"
                                            << "Steam Library/steamapps/common/Game/Game.x86_64";
    QTest::newRow("upper-cased") << "STEAM LIBRARY/STEAMAPPS/COMMON/GAME/GAME.X86_64"
                                 << "Steam Library/steamapps/common/Game/Game.x86_64";
    // Both "Two" and "two" fit, but the one spelled as asked is taken without regard to the other.
    QTest::newRow("exact wins over its twin") << "two"
                                              << "two";
    // Fits both files and equals neither, so the result is empty instead of whichever is listed
    // first.
    QTest::newRow("two candidates: none") << "TWO"
                                          << "-";
    // "Pair" exists as written and settles the first name, so "pair" is not tried, although pair/X
    // would fit the whole path exactly. Within "Pair", X then has x as its one candidate.
    QTest::newRow("exact component, then one candidate") << "Pair/X"
                                                         << "Pair/x";
    // Unlike localPath, which keeps a missing last name, this gives an empty string when a name is
    // not found.
    QTest::newRow("missing") << "steam library/steamapps/common/game/other"
                             << "-";
}

void TestOsFolders::onDisk()
{
    QFETCH(QString, path);
    QFETCH(QString, found);
    QTemporaryDir dir;
    const QString base = dir.filePath("Root");
    // Some of these names differ only in letter case, so the tree needs a file system that tells
    // them apart; elsewhere "Two" and "two" would be one file.
    for (const char *file :
         {"Steam Library/steamapps/common/Game/Game.x86_64", "Two", "two", "Pair/x", "pair/X"}) {
        QVERIFY(QDir().mkpath(QFileInfo(base + "/" + file).absolutePath()));
        QFile f(base + "/" + file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString expected = found == "-" ? QString() : base + "/" + found;
    QCOMPARE(OsFolders::caseInsensitivePath(base + "/" + path), expected);
    QCOMPARE(NativeFolders().onDisk(base + "/" + path), expected);
    {
        OsFolders::FolderCache cache;
        // The second call may be answered from the cache. In the rows without a match it has to be
        // empty again, so a failed search must not turn into a path.
        const OsFolders::FolderCache::Scope scope(cache);
        QCOMPARE(OsFolders::caseInsensitivePath(base + "/" + path), expected);
        QCOMPARE(OsFolders::caseInsensitivePath(base + "/" + path), expected);
    }
    // Every component is matched, the temporary folder's own among them.
    const QFileInfo temporary(dir.path());
    // temporary.path() is the folder above the test's own, and fileName() the name of the test's
    // own. With that name and "Root" in capitals, the match must begin above the tree the test has
    // made.
    QCOMPARE(
        OsFolders::caseInsensitivePath(temporary.path() + "/" + temporary.fileName().toUpper() +
                                       "/ROOT/steam library/steamapps/common/game/game.x86_64"),
        base + "/Steam Library/steamapps/common/Game/Game.x86_64");
}

void TestOsFolders::fileIdentity_data()
{
    // A home whose ~/Games and ~/GOG Games link to a second disk, which holds
    // "Harbor Lights/Harbor.exe", "Play.exe" beside it (a link to it) and "Other.exe"; the Wine
    // prefix's drive D is ~/Games. The path as an entry keeps it ("~" the home, "@" the second
    // disk); whether it is the game's file.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("same");
    QTest::addColumn<bool>("found"); // some file is behind the path
    QTest::newRow("as on disk") << "~/Games/Harbor Lights/Harbor.exe" << true << true;
    QTest::newRow("lower-cased, as stored") << "~/games/harbor lights/harbor.exe" << true << true;
    QTest::newRow("upper-cased") << "~/GAMES/HARBOR LIGHTS/HARBOR.EXE" << true << true;
    QTest::newRow("another linked folder")
        << "~/gog games/Harbor Lights/harbor.exe" << true << true;
    // Play.exe links to Harbor.exe, so a different file name does not make it a different file.
    QTest::newRow("a linked .exe of another name")
        << "~/games/harbor lights/play.exe" << true << true;
    QTest::newRow("the file itself") << "@/games/harbor lights/harbor.exe" << true << true;
    // Two links are followed in turn: the prefix's d: leads to ~/Games, and that leads to Games on
    // the second disk.
    QTest::newRow("through the prefix's drive") << "d:\\harbor lights\\harbor.exe" << true << true;
    QTest::newRow("the drive's folder in the Windows profile")
        << "c:/users/player/games/harbor lights/harbor.exe" << true << true;
    // This row and the next both differ from the game, but for different reasons: here a file is
    // found and is another one, there none is found.
    QTest::newRow("another file") << "~/games/harbor lights/other.exe" << false << true;
    QTest::newRow("a file that is not there") << "~/games/harbor lights/gone.exe" << false << false;
}

void TestOsFolders::fileIdentity()
{
    QFETCH(QString, path);
    QFETCH(bool, same);
    QFETCH(bool, found);
    WineHome home;
    const QString top = QDir(home.home).canonicalPath();
    const QString disk = top + "/disk2";
    const QString game = disk + "/Games/Harbor Lights/Harbor.exe";
    for (const QString &file : {game, disk + "/Games/Harbor Lights/Other.exe"})
        QVERIFY(TestFiles::write(file, {}));
    QVERIFY(QFile::link("Harbor.exe", disk + "/Games/Harbor Lights/Play.exe"));
    // WineHome made ~/Games a real folder, and QFile::link does not replace an existing name, so
    // the folder must go first. The prefix's d: link holds a path and leads to the new link from
    // then on.
    QVERIFY(QDir(home.home + "/Games").removeRecursively());
    QVERIFY(QFile::link(disk + "/Games", home.home + "/Games"));
    QVERIFY(QFile::link("disk2/Games", home.home + "/GOG Games"));
    NativeSession session;
    QVERIFY(session.consoleUserName());
    // The user name goes in before the home's path does, so a "player" that happens to occur in
    // that path is left alone.
    path.replace("player", *session.consoleUserName())
        .replace(QRegularExpression("^~"), home.home)
        .replace(QRegularExpression("^@"), disk);

    NativeFolders folders;
    // The process's file, as the kernel shows it: links resolved.
    const QString running = folders.fileIdentity(QFileInfo(game).canonicalFilePath());
    QCOMPARE(folders.fileIdentity(path) == running, same);
    // Starts as the opposite of what is expected, so the check passes only if fileIdentity sets
    // it.
    bool there = !found;
    QCOMPARE(folders.fileIdentity(path, &there) == running, same);
    QCOMPARE(there, found);
    // A file named in its own case, as a process's is, through the link or not.
    QCOMPARE(folders.exactFileIdentity(game), running);
    QCOMPARE(folders.exactFileIdentity(home.home + "/Games/Harbor Lights/Harbor.exe"), running);
}

// Within a pass, a folder is resolved by the first path below it: a later one finds it in the
// cache, even when the disk has changed since. Another thread with the same cache does too;
// without it, or after clear, the folder is resolved afresh.
void TestOsFolders::folderCacheResolvesAFolderOnce()
{
    QTemporaryDir dir;
    for (const char *file : {"C/Apps/Tool/a.exe", "C/Apps/Tool/b.exe"})
        QVERIFY(TestFiles::write(dir.filePath(file), {}));
    SimFolders folders;
    folders.setDriveRoot(dir.path());
    OsFolders::FolderCache cache;
    {
        const OsFolders::FolderCache::Scope scope(cache);
        // Resolving a.exe puts its folder C/Apps/Tool into the cache, in the spelling found on
        // disk.
        QCOMPARE(folders.localPath("C:/apps/tool/a.exe"), dir.filePath("C/Apps/Tool/a.exe"));
    }
    // Makes cache and disk disagree: from here on "C/Apps/Tool" can only come from the cache, and
    // "C/apps/tool", as written, only from a fresh look at the disk.
    QVERIFY(QDir(dir.path()).rename("C/Apps", "C/Gone"));
    // The scope above has ended, so the filled cache is not used. The disk has no match for
    // "apps", and the names stay as written.
    QCOMPARE(folders.localPath("C:/apps/tool/b.exe"), dir.filePath("C/apps/tool/b.exe"));
    QString fromThread;
    // A scope holds for its own thread, so this one needs its own on the shared cache. The result
    // is read only after join, which is why the string needs no lock.
    std::thread other([&] {
        const OsFolders::FolderCache::Scope scope(cache);
        fromThread = folders.localPath("C:/apps/tool/b.exe");
    });
    other.join();
    QCOMPARE(fromThread, dir.filePath("C/Apps/Tool/b.exe"));
    cache.clear();
    const OsFolders::FolderCache::Scope scope(cache);
    QCOMPARE(folders.localPath("C:/apps/tool/b.exe"), dir.filePath("C/apps/tool/b.exe"));
}

void TestOsFolders::localPathExecutable_data()
{
    QTest::addColumn<QString>("path"); // below the drive root for "C:", else as it is
    QTest::addColumn<QString>("local");
    QTest::addColumn<bool>("executable");
    QTest::newRow("program as written") << "C:/Apps/run.exe"
                                        << "C/Apps/run.exe" << true;
    QTest::newRow("program in another case") << "c:\\APPS\\Run.EXE"
                                             << "C/Apps/run.exe" << true;
    QTest::newRow("file as written") << "C:/Apps/notes.txt"
                                     << "C/Apps/notes.txt" << false;
    QTest::newRow("file in another case") << "C:/apps/NOTES.txt"
                                          << "C/Apps/notes.txt" << false;
    // A folder's execute bits permit entering it, and QFileInfo counts them, so true does not by
    // itself mean a program.
    QTest::newRow("folder") << "C:/Apps"
                            << "C/Apps" << true;
    QTest::newRow("nothing there") << "C:/Apps/gone.exe"
                                   << "C/Apps/gone.exe" << false;
    // The path keeps the link's own name, while the answer about running it comes from the target,
    // run.exe.
    QTest::newRow("link to a program") << "C:/Apps/link.exe"
                                       << "C/Apps/link.exe" << true;
    // The two local rows use files of the system itself, not of the tree made below.
    QTest::newRow("local program") << "/bin/sh"
                                   << "/bin/sh" << true;
    QTest::newRow("local file") << "/etc/passwd"
                                << "/etc/passwd" << false;
}

void TestOsFolders::localPathExecutable()
{
    // What the catalogue asks of every shortcut's program: where it is, and whether it may be
    // run (as root, a file without any execute bit may not), as localPath and QFileInfo tell.
    QFETCH(QString, path);
    QFETCH(QString, local);
    QFETCH(bool, executable);
    QTemporaryDir dir;
    QVERIFY(TestFiles::write(dir.filePath("C/Apps/run.exe"), "#!/bin/sh\n",
                             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(TestFiles::write(dir.filePath("C/Apps/notes.txt"), "text",
                             QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(QFile::link(dir.filePath("C/Apps/run.exe"), dir.filePath("C/Apps/link.exe")));
    if (!local.startsWith('/'))
        local = dir.filePath(local);
    SimFolders folders;
    folders.setDriveRoot(dir.path());
    for (int pass = 0; pass < 2; ++pass) {
        // Alone, and through a pass's folder cache.
        OsFolders::FolderCache cache;
        // An optional lets the scope begin in the second pass only and still last to the end of
        // the loop body. It is declared after the cache so that it ends before the cache does.
        std::optional<OsFolders::FolderCache::Scope> scope;
        if (pass == 1)
            scope.emplace(cache);
        bool found = !executable;
        QCOMPARE(folders.localPathExecutable(path, &found), local);
        QCOMPARE(found, executable);
        QCOMPARE(folders.localPath(path), local);
        QCOMPARE(QFileInfo(local).isExecutable(), executable);
    }
    if (path.startsWith('/')) {
        bool found = !executable;
        QCOMPARE(NativeFolders().localPathExecutable(path, &found), local);
        QCOMPARE(found, executable);
    }
    // Without a drive root there is no path to give, and the flag must be set to false, not left
    // as the caller had it.
    bool found = true;
    QCOMPARE(SimFolders().localPathExecutable("C:/Apps/run.exe", &found), QString());
    QVERIFY(!found);
}

// Runs the tests with a QCoreApplication, so no display is needed. The include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestOsFolders)
#include "tst_osfolders.moc"
