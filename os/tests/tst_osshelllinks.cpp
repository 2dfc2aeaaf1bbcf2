#include <testfiles.h>

#include <native/nativefileversions.h>
#include <native/nativefolders.h>
#include <native/nativeshelllinks.h>
#include <os.h>
#include <osdesktopentry.h>
#include <osfileversions.h>
#include <osshelllinks.h>
#include <sim/simfileversions.h>
#include <sim/simworld.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

// The desktop-entry reader, the shortcuts read through it and the version resources.
class TestOsShellLinks : public QObject
{
    Q_OBJECT

private slots:
    void desktopEntries_data();
    void desktopEntries();
    void execLines_data();
    void execLines();
    void oversizedEntry();
    void shellLinks_data();
    void shellLinks();
    void fileVersions();
    void fileVersionsFromWorld();
    void nativeSearchPathAndMenus();
};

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

    QTest::newRow("typical") << QByteArray("# made by hand\n[Desktop Entry]\nType=Application\n"
                                           "Name=Orbit Racer\nName[de]=Orbit-Renner\n"
                                           "Exec=racer --fast %U\nPath=/opt/racer\n"
                                           "Comment=Races\nIcon=racer\n")
                             << true << "Orbit Racer"
                             << "racer --fast %U"
                             << "/opt/racer"
                             << "Races" << false << false;
    QTest::newRow("CRLF and blanks around =")
        << QByteArray("[Desktop Entry]\r\nName = Spaced \r\nExec= a b\r\n") << true << "Spaced"
        << "a b"
        << ""
        << "" << false << false;
    QTest::newRow("value escapes") << QByteArray("[Desktop Entry]\nName=\\sTab\\there\\\\\n"
                                                 "Comment=two\\nlines\\q\n")
                                   << true << " Tab\there\\"
                                   << ""
                                   << ""
                                   << "two\nlines\\q" << false << false;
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
    QTest::newRow("no group") << QByteArray("Name=x\nExec=y\n") << false << ""
                              << ""
                              << ""
                              << "" << false << false;
    QTest::newRow("byte-order mark")
        << QByteArray("\xef\xbb\xbf[Desktop Entry]\r\nName=Marked\r\nExec=x\r\n") << true
        << "Marked"
        << "x"
        << ""
        << "" << false << false;
    QTest::newRow("not UTF-8 still reads") << QByteArray("[Desktop Entry]\nName=a\xff\xfe\n")
                                           << true << QString::fromUtf8("a\xff\xfe") << ""
                                           << ""
                                           << "" << false << false;
    QTest::newRow("empty") << QByteArray() << false << ""
                           << ""
                           << ""
                           << "" << false << false;
}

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
    QVERIFY(!OsDesktopEntry::read(dir.filePath("none.desktop")));
}

void TestOsShellLinks::execLines_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("field codes dropped") << "app %f --x %U %i %c %k" << QStringList{"app", "--x"};
    QTest::newRow("literal percent") << "app 100%% %%f" << QStringList{"app", "100%", "%f"};
    QTest::newRow("quotes group") << R"("/opt/My App/app" "a b")"
                                  << QStringList{"/opt/My App/app", "a b"};
    QTest::newRow("escapes in quotes") << R"(app "say \"hi\"" "\$HOME" "a\\b" "\x")"
                                       << QStringList{"app", "say \"hi\"", "$HOME", "a\\b", "\\x"};
    QTest::newRow("backslash outside quotes") << R"(app a\ b \&)" << QStringList{"app", "a b", "&"};
    QTest::newRow("single quotes by hand") << "app 'x y'" << QStringList{"app", "x y"};
    QTest::newRow("field code inside a word stays")
        << "app --file=%f" << QStringList{"app", "--file=%f"};
    QTest::newRow("unclosed quote ends the line") << R"(app "open)" << QStringList{"app", "open"};
    QTest::newRow("empty quoted item") << R"(app "")" << QStringList{"app", ""};
    QTest::newRow("nothing") << "  " << QStringList{};
}

void TestOsShellLinks::execLines()
{
    QFETCH(QString, exec);
    QFETCH(QStringList, items);
    QCOMPARE(OsDesktopEntry::execItems(exec), items);
    // Written back, the items read the same (field codes are gone by then).
    if (!items.isEmpty())
        QCOMPARE(OsDesktopEntry::execItems(OsDesktopEntry::execLine(items)), items);
}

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

    QTest::newRow("application") << QByteArray("[Desktop Entry]\nType=Application\nName=R\n"
                                               "Exec=\"C:/Games/Orbit Racer/racer.exe\" -w %F\n"
                                               "Path=C:/Games\nComment=c\nIcon=racer\n")
                                 << true << "C:/Games/Orbit Racer/racer.exe" << QStringList{"-w"}
                                 << false;
    QTest::newRow("no type") << QByteArray("[Desktop Entry]\nExec=tool\n") << true << "tool"
                             << QStringList{} << false;
    QTest::newRow("a link type is no program")
        << QByteArray("[Desktop Entry]\nType=Link\nURL=https://example.invalid\nExec=x\n") << false
        << "" << QStringList{} << false;
    QTest::newRow("no exec") << QByteArray("[Desktop Entry]\nType=Application\nName=n\n") << false
                             << "" << QStringList{} << false;
    QTest::newRow("exec of field codes only")
        << QByteArray("[Desktop Entry]\nExec=%U\n") << false << "" << QStringList{} << false;
    QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=a\nHidden=true\n") << true << "a"
                            << QStringList{} << true;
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
    if (QByteArray(QTest::currentDataTag()) == "application") {
        QCOMPARE(link->displayName, QStringLiteral("R"));
        QCOMPARE(link->workingDir, QStringLiteral("C:/Games"));
        QCOMPARE(link->description, QStringLiteral("c"));
        QCOMPARE(link->icon, QStringLiteral("racer"));
    }
}

void TestOsShellLinks::fileVersions()
{
    SimFileVersions versions;
    QCOMPARE(versions.uiLanguage(), quint16(0x0409));
    QVERIFY(versions.versionResource("C:/Games/a.exe").isEmpty());
    OsFileVersions::Translation german{0x0407, 1252, {{"ProductName", "Renner"}}};
    OsFileVersions::Translation english{0x0409, 1200, {{"ProductName", "Racer"}}};
    versions.setVersionResource("C:\\Games\\A.exe", {german, english});
    // Letter case and separators as on Windows.
    const QList<OsFileVersions::Translation> got = versions.versionResource("c:/games/a.exe");
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(0).language, quint16(0x0407));
    QCOMPARE(got.at(1).strings.value("ProductName"), QStringLiteral("Racer"));
    versions.setVersionResource("C:/Games/a.exe", {});
    QVERIFY(versions.versionResource("C:/Games/a.exe").isEmpty());

    NativeFileVersions native;
    QVERIFY(native.versionResource("/usr/bin/env").isEmpty());
}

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
    QVERIFY(!SimWorld::fromJson(QJsonDocument::fromJson(R"({"uiLanguage": -1})").object(), &error));

    // Installing the world installs its version resources, and shortcuts read desktop entries.
    Os::installWorld(world);
    QCOMPARE(Os::fileVersions().uiLanguage(), quint16(1036));
    QCOMPARE(Os::shellLinks().nameFilters(), QStringList{"*.desktop"});
}

void TestOsShellLinks::nativeSearchPathAndMenus()
{
    QTemporaryDir dir;
    QVERIFY(TestFiles::write(dir.filePath("bin/racer"), "#!/bin/sh\n",
                             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(TestFiles::write(dir.filePath("bin/plain"), "not a program"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.filePath("bin")));
    NativeFolders folders;
    QCOMPARE(folders.findInSearchPath("racer"), dir.filePath("bin/racer"));
    QCOMPARE(folders.findInSearchPath("plain"), QString());
    QCOMPARE(folders.findInSearchPath("bin/racer"), QString()); // only bare names
    QCOMPARE(folders.findInSearchPath(""), QString());
    qputenv("PATH", path);

    // Every applications folder of the system data folders is part of the all-users menu.
    QVERIFY(TestFiles::write(dir.filePath("a/applications/x.desktop"), ""));
    QVERIFY(TestFiles::write(dir.filePath("b/applications/y.desktop"), ""));
    const QByteArray dataDirs =
        qEnvironmentVariableIsSet("XDG_DATA_DIRS") ? qgetenv("XDG_DATA_DIRS") : QByteArray();
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath("a") + ':' + dir.filePath("none") +
                                               ':' + dir.filePath("b")));
    NativeFolders menus;
    QCOMPARE(menus.localFolders(OsFolders::CommonPrograms),
             (QStringList{dir.filePath("a/applications"), dir.filePath("b/applications")}));
    QCOMPARE(menus.localPath(menus.knownFolder(OsFolders::CommonPrograms)),
             dir.filePath("a/applications"));
    QCOMPARE(menus.localFolders(OsFolders::ProgramData), QStringList());
    if (dataDirs.isNull())
        qunsetenv("XDG_DATA_DIRS");
    else
        qputenv("XDG_DATA_DIRS", dataDirs);
}

QTEST_GUILESS_MAIN(TestOsShellLinks)
#include "tst_osshelllinks.moc"
