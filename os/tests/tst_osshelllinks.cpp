/*
 * Checks how menu entries and Windows shortcuts are turned into something the program can start,
 * and how version resources of executables are looked up. The tests climb the layers: first the
 * text of a desktop entry, then its Exec line split into words, then those words understood as a
 * Wine command, and last a whole entry in a home with Wine prefixes, resolved to the .exe on disk.
 * Rows built as tables feed the parsers, and files go into temporary folders made anew for each
 * run. The later tests compare simulated version data with the native classes, and replace
 * environment variables of the process, which they put back after their checks.
 */
#include <testfiles.h>
#include <testpaths.h>
#include <wineprefixhome.h>

#include <native/nativefileversions.h>
#include <native/nativefolders.h>
#include <native/nativeshelllinkfile.h>
#include <native/nativeshelllinks.h>
#include <os.h>
#include <osdesktopentry.h>
#include <osfileversions.h>
#include <osshelllinks.h>
#include <oswinecommand.h>
#include <sim/simfileversions.h>
#include <sim/simworld.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

// The desktop-entry reader, the shortcuts read through it and the version resources.
class TestOsShellLinks : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot ending in _data with the slot of the same name without it and runs that
    // one once for each row, so the two names have to change together.
    void desktopEntries_data();
    void desktopEntries();
    void execLines_data();
    void execLines();
    void oversizedEntry();
    void shellLinks_data();
    void shellLinks();
    // What an Exec line runs through Wine, by its words.
    void wineCommands_data();
    void wineCommands();
    // Wine's menu entries in a home as Linux lays it out, each read as the Windows program it
    // starts in its prefix.
    void wineMenuEntries_data();
    void wineMenuEntries();
    // A shell link file Wine wrote, read through liblnk; what is none is refused.
    void shellLinkFiles();
    void fileVersions();
    void fileVersionsFromWorld();
    void nativeSearchPathAndMenus();
};

// The text columns of a row whose isEntry is false are fillers: the test returns before it
// compares them.
void TestOsShellLinks::desktopEntries_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("isEntry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("noDisplay");

    // The "#" line is skipped, Name[de] does not replace the plain Name, and "%U" is still in
    // exec, because field codes are dropped later, by execItems.
    QTest::newRow("typical") << QByteArray("# made by hand\n[Desktop Entry]\nType=Application\n"
                                           "Name=Orbit Racer\nName[de]=Orbit-Renner\n"
                                           "Exec=racer --fast %U\nPath=/opt/racer\n"
                                           "Comment=Races\nIcon=racer\n")
                             << true << "Orbit Racer"
                             << "racer --fast %U"
                             << "/opt/racer"
                             << "Races" << false << false;
    // Blanks on both sides of "=" and the carriage return at the line's end are no part of a
    // value: "Name = Spaced \r" reads as "Spaced".
    QTest::newRow("CRLF and blanks around =")
        << QByteArray("[Desktop Entry]\r\nName = Spaced \r\nExec= a b\r\n") << true << "Spaced"
        << "a b"
        << ""
        << "" << false << false;
    // The file holds \sTab\there\\, which reads as a blank, "Tab", a tab, "here" and one
    // backslash. The blank made by \s stays although plain blanks at that place are cut. An
    // unknown escape such as \q keeps its backslash.
    QTest::newRow("value escapes") << QByteArray("[Desktop Entry]\nName=\\sTab\\there\\\\\n"
                                                 "Comment=two\\nlines\\q\n")
                                   << true << " Tab\there\\"
                                   << ""
                                   << ""
                                   << "two\nlines\\q" << false << false;
    // Keys above the first group, in an action's group and in the group after the entry are all
    // passed over, so name stays empty although three other names are in the file.
    QTest::newRow("only the desktop entry group counts")
        << QByteArray("Name=before\n[Desktop Action New]\nExec=other\nName=Action\n"
                      "[Desktop Entry]\nExec=main\n[X-Extra]\nName=extra\n")
        << true << ""
        << "main"
        << ""
        << "" << false << false;
    QTest::newRow("later key wins")
        << QByteArray("[Desktop Entry]\nName=a\nName=b\n") << true << "b"
        << ""
        << ""
        << "" << false << false;
    // "True" counts as true whatever its letter case, and an entry without a Name is still an
    // entry, with an empty name.
    QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=x\nHidden=True\n") << true << ""
                            << "x"
                            << ""
                            << "" << true << false;
    QTest::newRow("no display") << QByteArray("[Desktop Entry]\nExec=x\nNoDisplay=true\n"
                                              "Hidden=false\n")
                                << true << ""
                                << "x"
                                << ""
                                << "" << false << true;
    // Without the [Desktop Entry] header there is no entry at all, rather than one with empty
    // fields.
    QTest::newRow("no group") << QByteArray("Name=x\nExec=y\n") << false << ""
                              << ""
                              << ""
                              << "" << false << false;
    // The mark's three bytes stand before the "[" of the header; taken as text they would hide the
    // group and make this file no entry.
    QTest::newRow("byte-order mark")
        << QByteArray("\xef\xbb\xbf[Desktop Entry]\r\nName=Marked\r\nExec=x\r\n") << true
        << "Marked"
        << "x"
        << ""
        << "" << false << false;
    // Bytes that are not UTF-8 do not make the entry unreadable. The expected name is made by the
    // same lenient decoding, so it holds replacement characters where the bytes were.
    QTest::newRow("not UTF-8 still reads") << QByteArray("[Desktop Entry]\nName=a\xff\xfe\n")
                                           << true << QString::fromUtf8("a\xff\xfe") << ""
                                           << ""
                                           << "" << false << false;
    QTest::newRow("empty") << QByteArray() << false << ""
                           << ""
                           << ""
                           << "" << false << false;
}

// The bytes are parsed from memory first and then read from a file, so both ways in have to agree.
// Rows that are no entry end before the file part.
void TestOsShellLinks::desktopEntries()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, isEntry);
    const std::optional<OsDesktopEntry> entry = OsDesktopEntry::parse(file);
    QCOMPARE(entry.has_value(), isEntry);
    if (!entry)
        return;
    QTEST(entry->name, "name");
    QTEST(entry->exec, "exec");
    QTEST(entry->path, "path");
    QTEST(entry->comment, "comment");
    QTEST(entry->hidden, "hidden");
    QTEST(entry->noDisplay, "noDisplay");

    QTemporaryDir dir;
    QVERIFY(TestFiles::write(dir.filePath("e.desktop"), file));
    const std::optional<OsDesktopEntry> read = OsDesktopEntry::read(dir.filePath("e.desktop"));
    QVERIFY(read);
    QCOMPARE(read->name, entry->name);
    // A file that does not exist gives no entry, the same answer as text that is none.
    QVERIFY(!OsDesktopEntry::read(dir.filePath("none.desktop")));
}

void TestOsShellLinks::execLines_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("items");
    // A field code that is a word of its own vanishes without leaving an empty item, and %i, %c
    // and %k are not filled in with icon, name or file.
    QTest::newRow("field codes dropped") << "app %f --x %U %i %c %k" << QStringList{"app", "--x"};
    // A doubled percent sign is undone to one, and what follows is then plain text: "%%f" gives
    // the item "%f", not a dropped field code.
    QTest::newRow("literal percent") << "app 100%% %%f" << QStringList{"app", "100%", "%f"};
    QTest::newRow("quotes group") << R"("/opt/My App/app" "a b")"
                                  << QStringList{"/opt/My App/app", "a b"};
    // Inside double quotes the backslash disappears before a quote, a dollar sign or another
    // backslash; before any other character, as in "\x", both characters stay.
    QTest::newRow("escapes in quotes") << R"(app "say \"hi\"" "\$HOME" "a\\b" "\x")"
                                       << QStringList{"app", "say \"hi\"", "$HOME", "a\\b", "\\x"};
    QTest::newRow("backslash outside quotes") << R"(app a\ b \&)" << QStringList{"app", "a b", "&"};
    QTest::newRow("single quotes by hand") << "app 'x y'" << QStringList{"app", "x y"};
    // Only a field code that is the whole word is dropped; within a longer word it stays as text.
    QTest::newRow("field code inside a word stays")
        << "app --file=%f" << QStringList{"app", "--file=%f"};
    QTest::newRow("unclosed quote ends the line") << R"(app "open)" << QStringList{"app", "open"};
    // Quotes with nothing between them still make an item, so an empty argument keeps its place.
    QTest::newRow("empty quoted item") << R"(app "")" << QStringList{"app", ""};
    QTest::newRow("nothing") << "  " << QStringList{};
}

// Besides splitting, this holds execLine and execItems to being inverses. The item "%f" of the
// literal percent row shows why that takes care: written back bare it would be dropped as a field
// code, and items with blanks would fall apart.
void TestOsShellLinks::execLines()
{
    QFETCH(QString, exec);
    QFETCH(QStringList, items);
    QCOMPARE(OsDesktopEntry::execItems(exec), items);
    // Written back, the items read the same (field codes are gone by then).
    if (!items.isEmpty())
        QCOMPARE(OsDesktopEntry::execItems(OsDesktopEntry::execLine(items)), items);
}

// The file starts with a complete entry and goes on with one long comment line, so its size is the
// only reason to refuse it: the 23 bytes of the entry put it that much above the limit.
void TestOsShellLinks::oversizedEntry()
{
    QTemporaryDir dir;
    QByteArray big = "[Desktop Entry]\nExec=x\n";
    big += QByteArray(OsDesktopEntry::kMaxFileSize, '#');
    QVERIFY(TestFiles::write(dir.filePath("big.desktop"), big));
    QVERIFY(!OsDesktopEntry::read(dir.filePath("big.desktop")));
}

void TestOsShellLinks::shellLinks_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("isLink");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("hidden");

    // The first item of the Exec line becomes the target and the rest the arguments, after the
    // quotes are undone and %F is dropped.
    QTest::newRow("application") << QByteArray("[Desktop Entry]\nType=Application\nName=R\n"
                                               "Exec=\"C:/Games/Orbit Racer/racer.exe\" -w %F\n"
                                               "Path=C:/Games\nComment=c\nIcon=racer\n")
                                 << true << "C:/Games/Orbit Racer/racer.exe" << QStringList{"-w"}
                                 << false;
    // A missing Type is taken as a program; only another type, as in the next row, rules the entry
    // out.
    QTest::newRow("no type") << QByteArray("[Desktop Entry]\nExec=tool\n") << true << "tool"
                             << QStringList{} << false;
    // The Exec line is there on purpose: the type alone has to be enough to refuse the entry.
    QTest::newRow("a link type is no program")
        << QByteArray("[Desktop Entry]\nType=Link\nURL=https://example.invalid\nExec=x\n") << false
        << "" << QStringList{} << false;
    QTest::newRow("no exec") << QByteArray("[Desktop Entry]\nType=Application\nName=n\n") << false
                             << "" << QStringList{} << false;
    // Once "%U" is dropped no item is left to be the target, so the entry counts as one without an
    // Exec line.
    QTest::newRow("exec of field codes only")
        << QByteArray("[Desktop Entry]\nExec=%U\n") << false << "" << QStringList{} << false;
    QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=a\nHidden=true\n") << true << "a"
                            << QStringList{} << true;
    // Hidden and NoDisplay both end up in the link's one hidden flag. Such a link is still
    // returned, and the caller decides what to do with it.
    QTest::newRow("not shown") << QByteArray("[Desktop Entry]\nExec=a\nNoDisplay=true\n") << true
                               << "a" << QStringList{} << true;
}

void TestOsShellLinks::shellLinks()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, isLink);
    QTemporaryDir dir;
    QVERIFY(TestFiles::write(dir.filePath("x.desktop"), file));
    NativeShellLinks links;
    QCOMPARE(links.nameFilters(), QStringList{"*.desktop"});
    const std::optional<OsShellLinks::Link> link = links.readLink(dir.filePath("x.desktop"));
    QCOMPARE(link.has_value(), isLink);
    if (!link)
        return;
    QTEST(link->target, "target");
    QTEST(link->arguments, "arguments");
    QTEST(link->hidden, "hidden");
    // The remaining fields are checked for one row only, found by its name: if that row is
    // renamed, this text has to change too, or the checks no longer run.
    if (QByteArray(QTest::currentDataTag()) == "application") {
        QCOMPARE(link->displayName, QStringLiteral("R"));
        QCOMPARE(link->workingDir, QStringLiteral("C:/Games"));
        QCOMPARE(link->description, QStringLiteral("c"));
        QCOMPARE(link->icon, QStringLiteral("racer"));
    }
}

// The exec texts are one level of escaping below the file: a doubled backslash here becomes a
// single one when execItems splits the line. The columns after wine are compared only where wine
// is true.
void TestOsShellLinks::wineCommands_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<bool>("wine");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("unixPath");
    QTest::addColumn<QStringList>("arguments");

    // As the desktop entry's value reads (its own escapes undone).
    const QString lnk = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\G\\Game.lnk";
    QTest::newRow("Debian's menu builder")
        << R"(env WINEPREFIX="/home/u/.wine" wine-stable C:\\ProgramData\\Microsoft\\Windows\\Start\ Menu\\Programs\\G\\Game.lnk)"
        << true << "/home/u/.wine" << lnk << false << QStringList{};
    // Wine's start.exe is stepped over, and the word after /Unix is the program, marked as a Unix
    // path. It still names the .lnk file; following that is not the parser's work.
    QTest::newRow("start.exe /Unix")
        << R"(env WINEPREFIX="/home/u/.wine" wine C:\\windows\\command\\start.exe /Unix /home/u/.wine/dosdevices/c:/ProgramData/Microsoft/Windows/Start\ Menu/Programs/G/Game.lnk)"
        << true << "/home/u/.wine"
        << "/home/u/.wine/dosdevices/c:/ProgramData/Microsoft/Windows/Start "
           "Menu/Programs/G/Game.lnk"
        << true << QStringList{};
    // The option /d takes the next word as its value, so C:\Games is not mistaken for the program,
    // while /wait takes none. What follows the program goes to its arguments.
    QTest::newRow("start with options, /unix in lower case")
        << "wine64 start /wait /d C:\\\\Games /unix /home/u/g.exe -x" << true << ""
        << "/home/u/g.exe" << true << QStringList{"-x"};
    // The -u of env uses up the word DISPLAY, and of the assignments only WINEPREFIX is kept. Both
    // env and the loader may be more than a bare "wine": env comes with its folder here, the
    // loader with a suffix.
    QTest::newRow("env options and several words")
        << "/usr/bin/env -u DISPLAY WINEDEBUG=-all WINEPREFIX=/p/q wine-development game.exe a b"
        << true << "/p/q"
        << "game.exe" << false << QStringList{"a", "b"};
    // The loader is known by the last part of its path. A program that starts with "/" is a Unix
    // path even without start and /unix, and with no WINEPREFIX the prefix stays empty.
    QTest::newRow("wine in a folder, a Unix program")
        << "/opt/wine-staging/bin/wine \"/home/u/Games/Orbit Racer/racer.exe\"" << true << ""
        << "/home/u/Games/Orbit Racer/racer.exe" << true << QStringList{};
    QTest::newRow("a bare Wine program") << "wine winecfg" << true << ""
                                         << "winecfg" << false << QStringList{};
    // Wine without a program is still a Wine command, with an empty program; a caller has to check
    // for that.
    QTest::newRow("Wine alone") << "wine" << true << ""
                                << "" << false << QStringList{};
    // execItems has already dropped %f, and "txtfile" is the value of /ProgIDOpen, so no word is
    // left that could be the program.
    QTest::newRow("an extension's opener: the file is a field code")
        << "env WINEPREFIX=\"/home/u/.wine\" wine start /ProgIDOpen txtfile %f" << true
        << "/home/u/.wine"
        << "" << false << QStringList{};
    // A WINEPREFIX alone does not make a Wine command; the program that env runs has to be one of
    // Wine's loaders.
    QTest::newRow("env runs another program") << "env WINEPREFIX=/p racer" << false << ""
                                              << "" << false << QStringList{};
    // The name is not matched by its start: wine-stable and wine-development are accepted, this
    // one is not.
    QTest::newRow("a program named like Wine's loaders") << "wine-preloader game.exe" << false << ""
                                                         << "" << false << QStringList{};
    QTest::newRow("not wine") << "winetricks game.exe" << false << ""
                              << "" << false << QStringList{};
    QTest::newRow("empty") << "" << false << ""
                           << "" << false << QStringList{};
}

// The line goes through execItems first, because the Wine parser works on words whose quotes and
// field codes are already dealt with.
void TestOsShellLinks::wineCommands()
{
    QFETCH(QString, exec);
    QFETCH(bool, wine);
    const std::optional<OsWineCommand> command =
        OsWineCommand::parse(OsDesktopEntry::execItems(exec));
    QCOMPARE(command.has_value(), wine);
    if (!command)
        return;
    QTEST(command->prefix, "prefix");
    QTEST(command->program, "program");
    QTEST(command->unixPath, "unixPath");
    QTEST(command->arguments, "arguments");
}

namespace {

// Wine's menu folder below the user's applications folder.
QString wineMenu(const WinePrefixHome &home, const QString &file)
{
    return home.dataHome + "/applications/wine/Programs/" + file;
}

// The exec text goes into the file as it is, so it needs both levels of escaping. Lines passed in
// more follow the Type line and bring their own line ends.
QByteArray wineEntry(const QByteArray &exec, const QByteArray &more = {})
{
    return "[Desktop Entry]\nName=Game\nExec=" + exec + "\nType=Application\n" + more;
}

} // namespace

void TestOsShellLinks::wineMenuEntries_data()
{
    QTest::addColumn<QByteArray>("entry"); // "$HOME" stands for the home folder
    QTest::addColumn<QString>("target");   // below the home folder; empty: no link
    QTest::addColumn<QStringList>("arguments");

    const QString harbor = "/.wine/drive_c/Games/Harbor Lights/HarborLights.exe";
    const QString racer = "/Games/orbit-racer/drive_c/Games/Orbit Racer/Racer.exe";
    const QByteArray startMenu =
        R"(C:\\\\ProgramData\\\\Microsoft\\\\Windows\\\\Start\\ Menu\\\\Programs\\\\Harbor\\ Lights\\\\)";
    // The entry Wine 8.0's menu builder wrote for the link (the test support's data/wine).
    QTest::newRow("Debian's menu builder, the link's target")
        << TestFiles::read(TestPaths::supportData() + "/wine/harbor-lights.desktop") << harbor
        << QStringList{"-windowed"};
    // The Exec line has no arguments of its own here; "-windowed" comes out of the .lnk file that
    // it names.
    QTest::newRow("start.exe /Unix and the link's Unix path")
        << wineEntry(
               R"(env WINEPREFIX="$HOME/.wine" wine C:\\\\windows\\\\command\\\\start.exe /Unix $HOME/.wine/dosdevices/c:/ProgramData/Microsoft/Windows/Start\\ Menu/Programs/Harbor\\ Lights/Harbor\\ Lights.lnk)")
        << harbor << QStringList{"-windowed"};
    // The link on disk is "Harbor Lights/Harbor Lights.lnk", asked for as "HARBOR Lights\harbor
    // lights.LNK". The copy of startMenu is needed because replace changes the array it is called
    // on.
    QTest::newRow("no WINEPREFIX: the default prefix, letter case as Windows ignores it")
        << wineEntry("wine " + QByteArray(startMenu).replace("Harbor", "HARBOR") +
                     "harbor\\\\ lights.LNK")
        << harbor << QStringList{"-windowed"};
    // No .lnk stands between, so the arguments are those of the Exec line, and the result has the
    // letter case found on disk, not the one in the entry.
    QTest::newRow("wine64 in a folder, the .exe a Windows path in another prefix")
        << wineEntry(
               R"(env WINEPREFIX="$HOME/Games/orbit-racer" /usr/lib/wine/wine64 "C:\\\\Games\\\\orbit racer\\\\racer.exe" -fullscreen)")
        << racer << QStringList{"-fullscreen"};
    QTest::newRow("the .exe a Unix path")
        << wineEntry(
               R"(env WINEPREFIX=$HOME/Games/orbit-racer wine-development "$HOME/Games/orbit-racer/drive_c/Games/Orbit Racer/Racer.exe")")
        << racer << QStringList{};
    // Gone.lnk does not exist, so the folder in Path and the file name in StartupWMClass lead to
    // the .exe, again whatever the letter case. The arguments were in the link and are lost with
    // it.
    QTest::newRow("the link gone: Path joined with StartupWMClass")
        << wineEntry("env WINEPREFIX=\"$HOME/.wine\" wine-stable " + startMenu + "Gone.lnk",
                     "Path=$HOME/.wine/dosdevices/c:/Games/Harbor Lights\n"
                     "StartupWMClass=harborlights.exe\n")
        << harbor << QStringList{};
    // The command names no prefix, yet Path leads into the other one: the program is looked for
    // where Path says.
    QTest::newRow("a bare program name: Path and StartupWMClass")
        << wineEntry("wine winecfg", "Path=$HOME/Games/orbit-racer/drive_c/Games/Orbit Racer\n"
                                     "StartupWMClass=racer.exe\n")
        << racer << QStringList{};
    // Path gives only a folder; without the window class nothing says which file in it is meant,
    // so there is no link.
    QTest::newRow("the link gone, no window class: no program")
        << wineEntry("env WINEPREFIX=\"$HOME/.wine\" wine-stable " + startMenu + "Gone.lnk",
                     "Path=$HOME/.wine/dosdevices/c:/Games/Harbor Lights\n")
        << "" << QStringList{};
    // The .exe exists in the default prefix, so a target here would mean that the relative prefix
    // was ignored or replaced by the default.
    QTest::newRow("a prefix that Wine refuses: not absolute")
        << wineEntry(
               R"(env WINEPREFIX=.wine wine "C:\\\\Games\\\\Harbor Lights\\\\HarborLights.exe")")
        << "" << QStringList{};
    // The test writes a file of this name holding just "MZ". It is found but does not parse, and
    // the entry has no Path or StartupWMClass to fall back on.
    QTest::newRow("a link that is no shell link file")
        << wineEntry(R"(wine C:\\\\Games\\\\Harbor\\ Lights\\\\HarborLights.exe.lnk)") << ""
        << QStringList{};
}

// Builds a home with two prefixes, puts the row's entry into Wine's menu folder and reads it the
// way any shortcut is read. Only the files' names and places matter for the games; the one file
// with real content is the shortcut.
void TestOsShellLinks::wineMenuEntries()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, target);
    QTemporaryDir dir;
    WinePrefixHome home(dir.path());
    // Two prefixes: the default one, with the link its game's installer made in the all-users
    // start menu, and a Lutris prefix.
    const QString wine = home.defaultPrefix();
    QVERIFY(WinePrefixHome::makePrefix(wine));
    QVERIFY(WinePrefixHome::makePrefix(home.lutris("orbit-racer")));
    QVERIFY(TestFiles::write(wine + "/drive_c/Games/Harbor Lights/HarborLights.exe", "MZ"));
    QVERIFY(TestFiles::write(wine + "/drive_c/Games/Harbor Lights/HarborLights.exe.lnk", "MZ"));
    QVERIFY(TestFiles::write(
        wine + "/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Harbor Lights/"
               "Harbor Lights.lnk",
        TestFiles::read(TestPaths::supportData() + "/wine/harbor-lights.lnk")));
    QVERIFY(TestFiles::write(home.lutris("orbit-racer") + "/drive_c/Games/Orbit Racer/Racer.exe",
                             "MZ"));

    // The stored entry names /home/u, the rows say $HOME. The order matters: with $HOME replaced
    // first, a temporary folder below a home such as /home/user would itself contain "/home/u" and
    // be rewritten a second time.
    entry.replace("/home/u", home.home.toUtf8()).replace("$HOME", home.home.toUtf8());
    const QString file = wineMenu(home, "Harbor Lights/Game.desktop");
    QVERIFY(TestFiles::write(file, entry));
    NativeShellLinks links;
    const std::optional<OsShellLinks::Link> link = links.readLink(file);
    QCOMPARE(link.has_value(), !target.isEmpty());
    if (!link)
        return;
    // Both sides are free of symbolic links, which dosdevices paths and the temporary folder may
    // contain. The canonical path of a missing file is empty, so the expected .exe has to exist.
    QCOMPARE(link->target, QFileInfo(home.home + target).canonicalFilePath());
    QTEST(link->arguments, "arguments");
    // Starting it runs the entry's Exec line as written.
    const std::optional<OsDesktopEntry> read = OsDesktopEntry::read(file);
    QVERIFY(read);
    // The target only tells which program the entry stands for. The command keeps every word, env
    // and the loader included, since the .exe cannot be started without them.
    QCOMPARE(link->command, OsDesktopEntry::execItems(read->exec));
    QCOMPARE(link->workingDir, read->path);
    QVERIFY(!link->hidden);
}

void TestOsShellLinks::shellLinkFiles()
{
    // Made by Wine 8.0's shell32 (IShellLinkW, IPersistFile::Save) for a game's installer.
    const QByteArray bytes = TestFiles::read(TestPaths::supportData() + "/wine/harbor-lights.lnk");
    const std::optional<NativeShellLinkFile> link = NativeShellLinkFile::parse(bytes);
    QVERIFY(link);
    // Paths come out as the link stores them, in Windows form; turning them into files of a prefix
    // happens elsewhere.
    QCOMPARE(link->localPath, QStringLiteral("C:\\Games\\Harbor Lights\\HarborLights.exe"));
    // A field that the link does not have reads as an empty text and is no reason to refuse the
    // file.
    QCOMPARE(link->relativePath, QString());
    QCOMPARE(link->workingDirectory, QStringLiteral("C:\\Games\\Harbor Lights"));
    QCOMPARE(link->arguments, QStringLiteral("-windowed"));
    QCOMPARE(link->description, QStringLiteral("A game"));

    QVERIFY(!NativeShellLinkFile::parse({}));
    QVERIFY(!NativeShellLinkFile::parse("[Desktop Entry]\nExec=x\n"));
    QVERIFY(!NativeShellLinkFile::parse(bytes.first(40)));  // cut inside its header
    QVERIFY(!NativeShellLinkFile::parse(bytes.first(200))); // cut inside its location block
    // A location block that says it is larger than the file: refused before it is allocated.
    QByteArray huge = bytes;
    // The location block follows the 76-byte header and the item list, whose length is in two
    // bytes, low byte first. Bytes 0x14 0x01 would mean 276, and so a block at 76 + 2 + 276 = 354.
    // The casts keep a byte above 0x7f from turning negative.
    const int location = 76 + 2 + (quint8(bytes[76]) | quint8(bytes[77]) << 8);
    // This is the highest byte of the block's four-byte size, so the size becomes more than
    // 2,130,000,000 bytes while it still fits a signed 32-bit number.
    huge[location + 3] = '\x7f';
    QVERIFY(!NativeShellLinkFile::parse(huge));
    // A file larger than any link is not read, nor what is no regular file.
    QTemporaryDir dir;
    // A valid link stands at the front, so the padding behind it, and no parse error, is what gets
    // the file refused.
    QVERIFY(TestFiles::write(dir.filePath("big.lnk"),
                             bytes + QByteArray(NativeShellLinkFile::kMaxFileSize, '\0')));
    QVERIFY(!NativeShellLinkFile::read(dir.filePath("big.lnk")));
    QVERIFY(!NativeShellLinkFile::read(dir.path()));
    // The same bytes without padding are read, which shows that the two refusals above come from
    // the size and from the folder.
    QVERIFY(TestFiles::write(dir.filePath("link.lnk"), bytes));
    QCOMPARE(NativeShellLinkFile::read(dir.filePath("link.lnk"))->localPath, link->localPath);
}

void TestOsShellLinks::fileVersions()
{
    SimFileVersions versions;
    QCOMPARE(versions.uiLanguage(), quint16(0x0409));
    // A file without a resource gives an empty list, not an error.
    QVERIFY(versions.versionResource("C:/Games/a.exe").isEmpty());
    OsFileVersions::Translation german{0x0407, 1252, {{"ProductName", "Renner"}}};
    OsFileVersions::Translation english{0x0409, 1200, {{"ProductName", "Racer"}}};
    // Set with backslashes and a capital A, then asked for with slashes in lower case: both have
    // to meet in the same key. The list keeps its order, German first.
    versions.setVersionResource("C:\\Games\\A.exe", {german, english});
    // Letter case and separators as on Windows.
    const QList<OsFileVersions::Translation> got = versions.versionResource("c:/games/a.exe");
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(0).language, quint16(0x0407));
    QCOMPARE(got.at(1).strings.value("ProductName"), QStringLiteral("Racer"));
    // An empty list takes the resource away again, and the file then reads like one never set.
    versions.setVersionResource("C:/Games/a.exe", {});
    QVERIFY(versions.versionResource("C:/Games/a.exe").isEmpty());

    NativeFileVersions native;
    // A program of the system has no Windows version resource, and the native reader answers with
    // the same empty list.
    QVERIFY(native.versionResource("/usr/bin/env").isEmpty());
}

// Loads a world from JSON, then checks that bad values are refused instead of cut to fit: 70000
// forced into 16 bits would become 4464, another language altogether.
void TestOsShellLinks::fileVersionsFromWorld()
{
    QString error;
    auto world =
        SimWorld::fromJson(QJsonDocument::fromJson(R"({"uiLanguage": 1036, "fileVersions": [
            {"path": "C:/G/a.exe", "translations": [
                {"language": 1033, "codePage": 1200, "strings": {"CompanyName": "Velmar Test"}}]}]})")
                               .object(),
                           &error);
    QVERIFY2(world, qPrintable(error));
    QCOMPARE(world->fileVersions().uiLanguage(), quint16(1036));
    // value(0) gives an empty translation if the list has none, so a world that lost its resource
    // fails the comparison instead of reading past the end.
    QCOMPARE(
        world->fileVersions().versionResource("C:/G/a.exe").value(0).strings.value("CompanyName"),
        QStringLiteral("Velmar Test"));
    // A language that no 16-bit id holds, or an entry without a path, is refused.
    QVERIFY(!SimWorld::fromJson(QJsonDocument::fromJson(
                                    R"({"fileVersions": [{"path": "a", "translations": [
                                        {"language": 70000, "codePage": 1}]}]})")
                                    .object(),
                                &error));
    QVERIFY(!SimWorld::fromJson(
        QJsonDocument::fromJson(R"({"fileVersions": [{"translations": []}]})").object(), &error));
    // A negative id is refused too; in 16 bits without a sign, -1 would read as 65535.
    QVERIFY(!SimWorld::fromJson(QJsonDocument::fromJson(R"({"uiLanguage": -1})").object(), &error));

    // Installing the world installs its version resources, and shortcuts read desktop entries.
    Os::installWorld(world);
    QCOMPARE(Os::fileVersions().uiLanguage(), quint16(1036));
    QCOMPARE(Os::shellLinks().nameFilters(), QStringList{"*.desktop"});
}

void TestOsShellLinks::nativeSearchPathAndMenus()
{
    QTemporaryDir dir;
    // The owner's right to execute is what makes this a program; the next file lies in the same
    // folder without it and must not be found.
    QVERIFY(TestFiles::write(dir.filePath("bin/racer"), "#!/bin/sh\n",
                             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(TestFiles::write(dir.filePath("bin/plain"), "not a program"));
    // PATH belongs to the whole process. It is kept here and put back after the lookups, before
    // the menu folders are checked.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.filePath("bin")));
    // Made after PATH is set, so the test holds whether the variable is read when the object is
    // made or at each call.
    NativeFolders folders;
    QCOMPARE(folders.findInSearchPath("racer"), dir.filePath("bin/racer"));
    QCOMPARE(folders.findInSearchPath("plain"), QString());
    QCOMPARE(folders.findInSearchPath("bin/racer"), QString()); // only bare names
    // An empty name joined to a search folder would give the folder itself, which is no program.
    QCOMPARE(folders.findInSearchPath(""), QString());
    qputenv("PATH", path);

    // Every applications folder of the system data folders is part of the all-users menu.
    QVERIFY(TestFiles::write(dir.filePath("a/applications/x.desktop"), ""));
    QVERIFY(TestFiles::write(dir.filePath("b/applications/y.desktop"), ""));
    // A null array records that the variable was not set, so that the end of the test can remove
    // it instead of leaving it set but empty.
    const QByteArray dataDirs =
        qEnvironmentVariableIsSet("XDG_DATA_DIRS") ? qgetenv("XDG_DATA_DIRS") : QByteArray();
    // The folder in the middle does not exist. It has to be left out of the result without ending
    // the search, and the other two keep the variable's order.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath("a") + ':' + dir.filePath("none") +
                                               ':' + dir.filePath("b")));
    NativeFolders menus;
    QCOMPARE(menus.localFolders(OsFolders::CommonPrograms),
             (QStringList{dir.filePath("a/applications"), dir.filePath("b/applications")}));
    // Where one path is wanted for the menu, the first existing folder stands for all of them.
    QCOMPARE(menus.localPath(menus.knownFolder(OsFolders::CommonPrograms)),
             dir.filePath("a/applications"));
    // A known folder with no counterpart on this system gives an empty list.
    QCOMPARE(menus.localFolders(OsFolders::ProgramData), QStringList());
    if (dataDirs.isNull())
        qunsetenv("XDG_DATA_DIRS");
    else
        qputenv("XDG_DATA_DIRS", dataDirs);
}

// Runs with a core application only, so this test needs no display.
QTEST_GUILESS_MAIN(TestOsShellLinks)
#include "tst_osshelllinks.moc"
