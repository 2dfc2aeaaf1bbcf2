/*
 * Tests ProgramInfo from its setters to launching, along with the helpers that find an installed
 * program, read its version and expand variables. Table tests take a row from their _data
 * function, apply it to a fresh entry and compare the properties and signal counts. Launch tests
 * read what arrived at the other end: the starts recorded by the simulated process control, the
 * launches recorded by the simulated packages, or the URLs caught by m_browser. init() gives each
 * test row a new simulated computer whose drives lie in a new temporary folder, so C:/Games/a.exe
 * stands for C/Games/a.exe below it.
 */
#include <childprocess.h>
#include <logcapture.h>
#include <native/nativefolders.h>
#include <native/nativeprocesscontrol.h>
#include <osfileversions.h>
#include <osfixture.h>
#include <programinfo.h>
#include <programinfo_p.h>
#include <sim/simfileversions.h>
#include <sim/simfolders.h>
#include <sim/simpackages.h>
#include <sim/simprocesscontrol.h>
#include <sim/simsession.h>
#include <vmprogramcontext.h>
#include <vmregistryspy.h>
#include <vmsecurity.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Both keys end in a backslash, so a test appends the bare file name, such as foo.exe, to get the
// key it writes.
const QString kUserAppPaths =
    QStringLiteral("@HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\");
const QString kMachineAppPaths =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\");

// Receives the URLs the desktop services would open in a browser.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Called by its name, which init() passes as a string: renaming the slot breaks the handler at
    // run time, not at build time.
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace

// Program entries: their target and icon forms, filling them from shortcuts and metadata,
// launching them, and the helpers for one program file.
class TestProgramInfo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void iconAddresses_data();
    void iconAddresses();
    void targets_data();
    void targets();
    void versionKeepsIconCurrent();
    void settersSignalOnlyOnChange();

    void linkFiles_data();
    void linkFiles();
    void linkVersionAndInstalledName();
    void properties_data();
    void properties();
    void environmentExpansion_data();
    void environmentExpansion();

    void installedPath_data();
    void installedPath();
    void versionInfo_data();
    void versionInfo();

    void launchDesktop_data();
    void launchDesktop();
    void launchFallsBackToLinkFile();
    void launchWeb();
    void launchWebWithBareShellNatively();
    void launchNothing();
    void launchPackaged();

private:
    // A file below the simulated drive root (path relative to it, "C/..."), made executable
    // when asked.
    void makeFile(const QString &path, bool executable = true, const QByteArray &data = {});
    // Maps a path as the simulated computer stores it to the real file: C/Games/a.exe, without a
    // colon, gives the file that the tests' entries call C:/Games/a.exe.
    QString local(const QString &path) const { return m_dir->filePath(path); }

    OsFixture m_os;
    std::unique_ptr<QTemporaryDir> m_dir;
    // One object for the whole run, so init() has to empty its list; the URLs of an earlier test
    // would otherwise be counted again.
    UrlSink m_browser;
};

void TestProgramInfo::init()
{
    m_os = OsFixture::install();
    m_dir = std::make_unique<QTemporaryDir>();
    m_os.world->folders().setDriveRoot(m_dir->path());
    VmSecurity::resetForTest();
    m_browser.urls.clear();
    // Catches https addresses only, which is what the web tests launch; without the handler a
    // launch would open a real browser.
    QDesktopServices::setUrlHandler("https", &m_browser, "open");
}

void TestProgramInfo::cleanup()
{
    // The handler is registered for the whole process, so it is taken back after each test and
    // does not outlive m_browser.
    QDesktopServices::unsetUrlHandler("https");
}

void TestProgramInfo::makeFile(const QString &path, bool executable, const QByteArray &data)
{
    const QString file = local(path);
    // QFile makes no folders, so the whole path is created first. A QVERIFY that fails in here
    // marks the test as failed but returns from makeFile() alone; the caller goes on.
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile f(file);
    // Opening for writing empties a file that is already there, which launchFallsBackToLinkFile()
    // uses to change a shortcut between load and launch.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser;
    if (executable)
        p |= QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(f.setPermissions(p));
}

void TestProgramInfo::iconAddresses_data()
{
    // kind selects the setter that iconAddresses() calls. The expected address carries the index
    // as i only when it is not 0 and the version as v only when there is one, index first.
    QTest::addColumn<QString>("kind"); // "file", "managed", "url"
    QTest::addColumn<QString>("arg");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("version"); // set before the icon
    QTest::addColumn<QString>("icon");

    QTest::newRow("file, index 0") << "file"
                                   << "C:/Games/foo.exe" << 0 << ""
                                   << "image://app/C:/Games/foo.exe";
    QTest::newRow("file, index 3") << "file"
                                   << "C:/Games/foo.exe" << 3 << ""
                                   << "image://app/C:/Games/foo.exe?i=3";
    QTest::newRow("file, index and version") << "file"
                                             << "C:/Games/foo.exe" << 3 << "2.1"
                                             << "image://app/C:/Games/foo.exe?i=3&v=2.1";
    // Two slashes follow app: the first ends the provider's name, the second is the root of the
    // path itself.
    QTest::newRow("absolute path keeps its root") << "file"
                                                  << "/usr/share/icons/a b.png" << 0 << ""
                                                  << "image://app//usr/share/icons/a b.png";
    QTest::newRow("windows separators") << "file"
                                        << "C:\\Games\\foo.exe" << 0 << ""
                                        << "image://app/C:/Games/foo.exe";
    // Unescaped, the hash would begin a fragment and the question mark a query, and the path would
    // end there; the percent is escaped so that it is not read as the start of an escape.
    QTest::newRow("percent, hash and question mark stay in the path")
        << "file"
        << "/g/100%#?.exe" << 0 << ""
        << "image://app//g/100%25%23%3F.exe";
    // The address text keeps blanks, brackets and the accented letter but shows braces, caret,
    // backtick and bar as escapes; the backslash before .exe becomes a slash, as in the row on
    // separators.
    QTest::newRow("brackets, marks and letters beyond ASCII, no percent")
        << "file" << QString::fromUtf8("/g/a#[b] \xc3\xa9?{x}^`|\\.exe") << 0 << ""
        << QString::fromUtf8("image://app//g/a%23[b] \xc3\xa9%3F%7Bx%7D%5E%60%7C/.exe");
    QTest::newRow("empty path") << "file"
                                << "" << 0 << "1.0"
                                << "";
    QTest::newRow("packaged, index 0") << "managed"
                                       << "Foo_1.0.0.0_x64__abc" << 0 << ""
                                       << "image://app/uwp:Foo_1.0.0.0_x64__abc";
    QTest::newRow("packaged, index 2 and version")
        << "managed"
        << "Foo_1.0.0.0_x64__abc" << 2 << "1.2"
        << "image://app/uwp:Foo_1.0.0.0_x64__abc?i=2&v=1.2";
    // An address that already has a v keeps it: 9 stays, and 1.2 is not added. The next row has
    // only an i, so the version is appended behind it.
    QTest::newRow("url with its own version kept") << "url"
                                                   << "image://app/C:/a.exe?v=9" << 0 << "1.2"
                                                   << "image://app/C:/a.exe?v=9";
    QTest::newRow("url gets the version") << "url"
                                          << "image://app/C:/a.exe?i=1" << 0 << "1.2"
                                          << "image://app/C:/a.exe?i=1&v=1.2";
}

void TestProgramInfo::iconAddresses()
{
    QFETCH(QString, kind);
    QFETCH(QString, arg);
    QFETCH(int, index);
    QFETCH(QString, version);
    ProgramInfo p;
    p.setVersion(version);
    QCOMPARE(p.iconUrl(), QUrl()); // a version alone makes no icon
    // The spy comes after setVersion(), so it counts only what the icon setter does: one signal
    // when an icon results, none when the address stays empty.
    QSignalSpy changed(&p, &ProgramInfo::iconChanged);
    if (kind == "file")
        p.setIconFile(arg, index);
    else if (kind == "managed")
        p.setManagedTarget(arg, index);
    else
        p.setIconUrl(QUrl(arg));
    QTEST(p.iconUrl().toString(), "icon");
    QCOMPARE(changed.count(), p.iconUrl().isEmpty() ? 0 : 1);
}

void TestProgramInfo::targets_data()
{
    // Besides type and target URL, each row names the two other views of the target: desktopTarget
    // is filled for files alone, managedTarget and appIndex for packages alone.
    QTest::addColumn<QString>("kind"); // "url", "desktop", "managed"
    QTest::addColumn<QString>("arg");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("desktopTarget");
    QTest::addColumn<QString>("managedTarget");
    QTest::addColumn<int>("appIndex");

    QTest::newRow("web address") << "url"
                                 << "https://meet.example.invalid/room" << 0
                                 << int(ProgramInfo::TypeWeb) << "https://meet.example.invalid/room"
                                 << ""
                                 << "" << 0;
    QTest::newRow("local file") << "url"
                                << "file:///C:/Games/a.exe" << 0 << int(ProgramInfo::TypeDesktop)
                                << "file:///C:/Games/a.exe"
                                << "C:/Games/a.exe"
                                << "" << 0;
    QTest::newRow("uwp scheme") << "url"
                                << "uwp:Foo_1_x64__abc?7" << 0 << int(ProgramInfo::TypeManaged)
                                << "uwp:Foo_1_x64__abc?7"
                                << ""
                                << "Foo_1_x64__abc" << 7;
    QTest::newRow("unreadable index")
        << "url"
        << "uwp:Foo?x" << 0 << int(ProgramInfo::TypeManaged) << "uwp:Foo?x"
        << ""
        << "Foo" << 0;
    // 99999999999 is beyond the 2147483647 an int can hold; it counts as unreadable and gives
    // index 0, while the target URL keeps the text as it was.
    QTest::newRow("index beyond an int")
        << "url"
        << "uwp:Foo?99999999999" << 0 << int(ProgramInfo::TypeManaged) << "uwp:Foo?99999999999"
        << ""
        << "Foo" << 0;
    // The bracket of the IPv6 host is not closed, so QUrl holds no valid address and the entry
    // stays without a target.
    QTest::newRow("unparsable") << "url"
                                << "http://[::1" << 0 << int(ProgramInfo::TypeNone) << ""
                                << ""
                                << "" << 0;
    QTest::newRow("drive path") << "desktop"
                                << "C:\\Games\\a b.exe" << 0 << int(ProgramInfo::TypeDesktop)
                                << "file:///C:/Games/a b.exe"
                                << "C:/Games/a b.exe"
                                << "" << 0;
    QTest::newRow("local absolute path")
        << "desktop"
        << "/usr/bin/racer" << 0 << int(ProgramInfo::TypeDesktop) << "file:///usr/bin/racer"
        << "/usr/bin/racer"
        << "" << 0;
    // A bare name is looked up among the installed programs; found nowhere, it gives no target at
    // all, not one made of the name.
    QTest::newRow("bare name nowhere installed")
        << "desktop"
        << "nowhere.exe" << 0 << int(ProgramInfo::TypeNone) << ""
        << ""
        << "" << 0;
    QTest::newRow("packaged, index 0")
        << "managed"
        << "Foo_1.0.0.0_x64__abc" << 0 << int(ProgramInfo::TypeManaged)
        << "uwp:Foo_1.0.0.0_x64__abc"
        << ""
        << "Foo_1.0.0.0_x64__abc" << 0;
    QTest::newRow("packaged, index 2")
        << "managed"
        << "Foo_1.0.0.0_x64__abc" << 2 << int(ProgramInfo::TypeManaged)
        << "uwp:Foo_1.0.0.0_x64__abc?2"
        << ""
        << "Foo_1.0.0.0_x64__abc" << 2;
}

void TestProgramInfo::targets()
{
    QFETCH(QString, kind);
    QFETCH(QString, arg);
    QFETCH(int, index);
    ProgramInfo p;
    // Both spies start before the target is set: the type changes once, or not at all when the
    // target comes to nothing.
    QSignalSpy targetChanged(&p, &ProgramInfo::targetChanged);
    QSignalSpy typeChanged(&p, &ProgramInfo::typeChanged);
    if (kind == "url")
        p.setTargetUrl(QUrl(arg));
    else if (kind == "desktop")
        p.setDesktopTarget(arg, false);
    else
        p.setManagedTarget(arg, index);
    QTEST(int(p.type()), "type");
    QTEST(p.targetUrl().toString(), "target");
    QTEST(p.desktopTarget(), "desktopTarget");
    QTEST(p.managedTarget(), "managedTarget");
    QTEST(p.managedTargetAppIndex(), "appIndex");
    QCOMPARE(typeChanged.count(), p.type() == ProgramInfo::TypeNone ? 0 : 1);
    if (kind == "desktop")
        QCOMPARE(p.iconUrl(), QUrl()); // withIcon false
    // The same target again changes nothing.
    const int targets = targetChanged.count();
    p.setTargetUrl(p.targetUrl());
    QCOMPARE(targetChanged.count(), targets);
}

void TestProgramInfo::versionKeepsIconCurrent()
{
    ProgramInfo p;
    p.setIconFile("C:/a.exe", 0);
    QSignalSpy icon(&p, &ProgramInfo::iconChanged);
    QSignalSpy version(&p, &ProgramInfo::versionChanged);
    // Each new version rewrites the icon address and signals both properties, so after 1.2 and 1.3
    // each count is 2; setting 1.3 again adds nothing.
    p.setVersion("1.2");
    QCOMPARE(p.iconUrl().toString(), QStringLiteral("image://app/C:/a.exe?v=1.2"));
    QCOMPARE(icon.count(), 1);
    QCOMPARE(version.count(), 1);
    p.setVersion("1.3");
    QCOMPARE(p.iconUrl().toString(), QStringLiteral("image://app/C:/a.exe?v=1.3"));
    p.setVersion("1.3");
    QCOMPARE(icon.count(), 2);
    QCOMPARE(version.count(), 2);
    // An empty version keeps an empty item, so the address still names "no version".
    p.setVersion("");
    QCOMPARE(p.iconUrl().toString(), QStringLiteral("image://app/C:/a.exe?v="));
}

void TestProgramInfo::settersSignalOnlyOnChange()
{
    ProgramInfo p;
    // Pairs of member pointers let one loop cover setters with the same signature; another text
    // property of that kind needs just a row here.
    const struct
    {
        void (ProgramInfo::*set)(const QString &);
        void (ProgramInfo::*changed)();
    } setters[] = {
        {&ProgramInfo::setDisplayName, &ProgramInfo::displayNameChanged},
        {&ProgramInfo::setDescription, &ProgramInfo::descriptionChanged},
        {&ProgramInfo::setProductName, &ProgramInfo::productNameChanged},
        {&ProgramInfo::setPublisherName, &ProgramInfo::publisherNameChanged},
        {&ProgramInfo::setShell, &ProgramInfo::shellChanged},
        {&ProgramInfo::setWorkingDir, &ProgramInfo::workingDirChanged},
    };
    for (const auto &s : setters) {
        // The first "a" is a change from the empty start, the second is not, and "b" is one again:
        // two signals from three calls.
        QSignalSpy spy(&p, s.changed);
        (p.*s.set)("a");
        (p.*s.set)("a");
        (p.*s.set)("b");
        QCOMPARE(spy.count(), 2);
    }
    QSignalSpy arguments(&p, &ProgramInfo::argumentsChanged);
    p.setArguments("-x");
    p.setArguments("-x");
    QCOMPARE(arguments.count(), 1);
    p.setWorkingDir("C:\\Games\\Foo");
    QCOMPARE(p.workingDir(), QStringLiteral("C:/Games/Foo"));
    QCOMPARE(p.workingDirUrl(), QUrl::fromLocalFile("C:/Games/Foo"));
}

void TestProgramInfo::linkFiles_data()
{
    // Rows with loads false leave the remaining columns empty; linkFiles() returns before it would
    // compare them.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("workingDir");
    QTest::addColumn<QString>("icon"); // "link" for the link file itself

    // Two layers of escapes are undone here. The file holds "a \\"b\\""; the entry's string rules
    // turn each double backslash into one, giving "a \"b\"", and the quoting rules of Exec then
    // yield a "b". %U is a field code for a launcher to fill in, not an argument, so it is
    // dropped.
    QTest::newRow("quoted target, field codes dropped")
        << "Racer.desktop"
        << QByteArray("[Desktop Entry]\nType=Application\nName=Orbit Racer\n"
                      "Exec=\"C:/Games/Orbit Racer/racer.exe\" --window %U \"a \\\\\"b\\\\\"\"\n"
                      "Path=C:/Games/Orbit Racer\nComment=Fast\n")
        << true << "C:/Games/Orbit Racer/racer.exe"
        << "Orbit Racer" << QStringList{"--window", "a \"b\""} << "C:/Games/Orbit Racer"
        << "image://app/C:/Games/Orbit Racer/racer.exe";
    // Without a Name the display name comes from the file name: Foo.Bar.desktop gives Foo, not
    // Foo.Bar.
    QTest::newRow("name from the file up to its first dot")
        << "Foo.Bar.desktop" << QByteArray("[Desktop Entry]\nExec=C:/Games/foo.exe\n") << true
        << "C:/Games/foo.exe"
        << "Foo" << QStringList{} << ""
        << "image://app/C:/Games/foo.exe";
    // The entry names an icon of its own, so the address points at the entry and not at the
    // program.
    QTest::newRow("entry icon served from the entry")
        << "Iconic.desktop" << QByteArray("[Desktop Entry]\nExec=C:/Games/foo.exe\nIcon=foo\n")
        << true << "C:/Games/foo.exe"
        << "Iconic" << QStringList{} << ""
        << "link";
    // Hidden here and NoDisplay in the next row both keep the entry from loading, although its
    // Exec line is good.
    QTest::newRow("hidden") << "Hidden.desktop"
                            << QByteArray("[Desktop Entry]\nExec=C:/Games/foo.exe\nHidden=true\n")
                            << false << ""
                            << "" << QStringList{} << ""
                            << "";
    QTest::newRow("kept out of menus")
        << "NoDisplay.desktop"
        << QByteArray("[Desktop Entry]\nExec=C:/Games/foo.exe\nNoDisplay=true\n") << false << ""
        << "" << QStringList{} << ""
        << "";
    QTest::newRow("no program") << "Empty.desktop" << QByteArray("[Desktop Entry]\nName=x\n")
                                << false << ""
                                << "" << QStringList{} << ""
                                << "";
    QTest::newRow("unreadable") << "Broken.desktop" << QByteArray("not an entry") << false << ""
                                << "" << QStringList{} << ""
                                << "";
}

void TestProgramInfo::linkFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, entry);
    QFETCH(bool, loads);
    QFETCH(QStringList, arguments);
    QFETCH(QString, icon);
    makeFile("menu/" + name, false, entry);
    ProgramInfo p;
    QCOMPARE(p.loadFromLinkFile(local("menu/" + name)), loads);
    // The path is remembered even when loading fails, so this check comes before the early return.
    QCOMPARE(p.linkFile(), local("menu/" + name));
    if (!loads)
        return;
    QCOMPARE(p.type(), ProgramInfo::TypeDesktop);
    QTEST(p.desktopTarget(), "target");
    QTEST(p.displayName(), "displayName");
    QCOMPARE(p.argumentItems(), arguments);
    QCOMPARE(p.argumentRules(), ProgramInfo::DesktopEntryRules);
    QTEST(p.workingDir(), "workingDir");
    // init() makes the folder after the _data function has run, so the full address can only be
    // put together here.
    if (icon == "link")
        icon = "image://app/" + local("menu/" + name);
    QCOMPARE(p.iconUrl().toString(), icon);
}

void TestProgramInfo::linkVersionAndInstalledName()
{
    // A bare name is found among the registered program paths; the version resource of the
    // target fills product, publisher and version (and the icon's "v").
    makeFile("C/Tools/np/notepad.exe");
    // Registered with backslashes, the path is read back as a target with forward ones. A
    // registered path without a file is passed over, so the file is made first.
    VmRegistrySpy::writeValue(kUserAppPaths + "notepad.exe", "C:\\Tools\\np\\notepad.exe");
    m_os.world->fileVersions().setVersionResource(
        "C:/Tools/np/notepad.exe",
        {{0x0409,
          1200,
          {{"ProductName", "Notes"}, {"CompanyName", "Velmar Test"}, {"ProductVersion", "3.1"}}}});
    makeFile("menu/Notes.desktop", false, "[Desktop Entry]\nExec=notepad.exe %f\n");
    ProgramInfo p;
    QVERIFY(p.loadFromLinkFile(local("menu/Notes.desktop")));
    QCOMPARE(p.desktopTarget(), QStringLiteral("C:/Tools/np/notepad.exe"));
    QCOMPARE(p.productName(), QStringLiteral("Notes"));
    QCOMPARE(p.publisherName(), QStringLiteral("Velmar Test"));
    QCOMPARE(p.version(), QStringLiteral("3.1"));
    QCOMPARE(p.iconUrl().toString(), QStringLiteral("image://app/C:/Tools/np/notepad.exe?v=3.1"));
    QVERIFY(p.desktopTargetExists());
    QVERIFY(p.isDesktopTargetExecutable());
    QCOMPARE(p.arguments(), QString());
}

void TestProgramInfo::properties_data()
{
    // Unlike linkFiles(), properties() compares every column even when loading fails, so the row
    // without a target needs its empty strings.
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("workingDir");

    // The display name is the last part of the address, room, and the web target gets no icon of
    // its own. The shell stays the bare name it was given.
    QTest::newRow("web target with a shell")
        << QVariantMap{{"target", "https://meet.example.invalid/rooms/room"},
                       {"shell", "chrome.exe"}}
        << true << int(ProgramInfo::TypeWeb) << "https://meet.example.invalid/rooms/room"
        << "room"
        << ""
        << "chrome.exe"
        << "";
    // Variables are expanded in the target and the working folder alike, and the name ends at the
    // first dot: Hub.Main.exe gives Hub.
    QTest::newRow("desktop target with variables")
        << QVariantMap{{"desktopTarget", "%ProgramFiles%\\Velmar\\Hub.Main.exe"},
                       {"workingDir", "%LOCALAPPDATA%\\Hub"},
                       {"version", "2.0"}}
        << true << int(ProgramInfo::TypeDesktop) << "file:///C:/Program Files/Velmar/Hub.Main.exe"
        << "Hub"
        << "image://app/C:/Program Files/Velmar/Hub.Main.exe?v=2.0"
        << ""
        << "C:/Users/player/AppData/Local/Hub";
    QTest::newRow("packaged index 0")
        << QVariantMap{{"managedTarget", "Foo_1.0.0.0_x64__abc"}, {"managedTargetAppIndex", 0}}
        << true << int(ProgramInfo::TypeManaged) << "uwp:Foo_1.0.0.0_x64__abc"
        << ""
        << "image://app/uwp:Foo_1.0.0.0_x64__abc"
        << ""
        << "";
    // The index has two spellings: ?2 in the target, ?i=2 in the icon address. Index 0, in the row
    // above, is written in neither.
    QTest::newRow("packaged index 2")
        << QVariantMap{{"managedTarget", "Foo_1.0.0.0_x64__abc"}, {"managedTargetAppIndex", 2}}
        << true << int(ProgramInfo::TypeManaged) << "uwp:Foo_1.0.0.0_x64__abc?2"
        << ""
        << "image://app/uwp:Foo_1.0.0.0_x64__abc?i=2"
        << ""
        << "";
    // The given name and icon stand in place of derived ones. workingFolder is a URL where
    // workingDir is a path; both end up in the same property.
    QTest::newRow("names and icon given")
        << QVariantMap{{"target", "https://x.example.invalid/a"},
                       {"displayName", "Meeting"},
                       {"icon", "image://app/C:/m.ico"},
                       {"workingFolder", "file:///C:/Work"}}
        << true << int(ProgramInfo::TypeWeb) << "https://x.example.invalid/a"
        << "Meeting"
        << "image://app/C:/m.ico"
        << ""
        << "C:/Work";
    QTest::newRow("desktop target wins over the others")
        << QVariantMap{{"desktopTarget", "C:/a.exe"}, {"target", "https://x.example.invalid"}}
        << true << int(ProgramInfo::TypeDesktop) << "file:///C:/a.exe"
        << "a"
        << "image://app/C:/a.exe"
        << ""
        << "";
    // A load without a target takes over nothing: even the given display name is left out.
    QTest::newRow("no target") << QVariantMap{{"displayName", "x"}, {"tags", QStringList{"ignore"}}}
                               << false << int(ProgramInfo::TypeNone) << ""
                               << ""
                               << ""
                               << ""
                               << "";
}

void TestProgramInfo::properties()
{
    QFETCH(QVariantMap, properties);
    ProgramInfo p;
    QTEST(p.loadFromProperties(properties), "loads");
    QTEST(int(p.type()), "type");
    QTEST(p.targetUrl().toString(), "target");
    QTEST(p.displayName(), "displayName");
    QTEST(p.iconUrl().toString(), "icon");
    QTEST(p.shell(), "shell");
    QTEST(p.workingDir(), "workingDir");
    // Properties carry arguments in Windows notation; entries read from a shortcut use
    // DesktopEntryRules, as linkFiles() checks.
    QCOMPARE(p.argumentRules(), ProgramInfo::WindowsRules);
}

void TestProgramInfo::environmentExpansion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expanded");
    // Set here, before the rows run; expansion reads the process environment, which is where the
    // lower-case row and the one behind it find the value.
    qputenv("PRISMLANE_TEST_VAR", "value");
    QTest::newRow("no percent, variable-like names stay") << "$HOME ${X} ProgramFiles"
                                                          << "$HOME ${X} ProgramFiles";
    QTest::newRow("windows folder") << "%ProgramFiles(x86)%/Steam"
                                    << "C:/Program Files (x86)/Steam";
    QTest::newRow("any letter case") << "%windir%\\system32\\notepad.exe"
                                     << "C:/Windows\\system32\\notepad.exe";
    QTest::newRow("process environment, any case") << "a%prismlane_test_var%b"
                                                   << "avalueb";
    // NOPE_UNDEFINED is unknown, so its opening percent stays as text. The percent that would have
    // closed it is then tried as an opening one and finds PRISMLANE_TEST_VAR, which gives
    // %NOPE_UNDEFINEDvalue.
    QTest::newRow("undefined stays, its closing percent may open the next")
        << "%NOPE_UNDEFINED%PRISMLANE_TEST_VAR%"
        << "%NOPE_UNDEFINED" + QString("value");
    QTest::newRow("lone percent") << "100% sure"
                                  << "100% sure";
    QTest::newRow("empty name") << "%%x"
                                << "%%x";
}

void TestProgramInfo::environmentExpansion()
{
    QFETCH(QString, text);
    QTEST(expandEnvironmentVariables(text), "expanded");
}

void TestProgramInfo::installedPath_data()
{
    QTest::addColumn<QString>("userValue");
    QTest::addColumn<QString>("machineValue");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("installed");
    // The user's entry goes before the machine's when both files exist. A registered path comes
    // back as written, with backslashes.
    QTest::newRow("the user's registered path") << "C:\\Apps\\u\\foo.exe"
                                                << "C:\\Apps\\m\\foo.exe"
                                                << "foo.exe"
                                                << "C:\\Apps\\u\\foo.exe";
    // C:\Gone\foo.exe is not among the files installedPath() makes, so the user's entry is passed
    // over and the machine's one answers.
    QTest::newRow("a registered path that is gone") << "C:\\Gone\\foo.exe"
                                                    << "C:\\Apps\\m\\foo.exe"
                                                    << "foo.exe"
                                                    << "C:\\Apps\\m\\foo.exe";
    QTest::newRow("program files") << ""
                                   << ""
                                   << "Velmar/hub.exe"
                                   << "C:/Program Files/Velmar/hub.exe";
    // Found only below the second Program Files folder; the result has forward slashes throughout,
    // although the path asked for has a backslash.
    QTest::newRow("program files x86") << ""
                                       << ""
                                       << "Old\\old.exe"
                                       << "C:/Program Files (x86)/Old/old.exe";
    // Files called foo.exe exist in C/Apps/u and C/Apps/m, but nothing registers them here, so the
    // result is empty: the drive is not searched.
    QTest::newRow("nowhere") << ""
                             << ""
                             << "foo.exe"
                             << "";
}

void TestProgramInfo::installedPath()
{
    QFETCH(QString, userValue);
    QFETCH(QString, machineValue);
    QFETCH(QString, path);
    makeFile("C/Apps/u/foo.exe");
    makeFile("C/Apps/m/foo.exe");
    makeFile("C/Program Files/Velmar/hub.exe");
    makeFile("C/Program Files (x86)/Old/old.exe");
    // An empty column means that no value is written at all, which is not the same as writing an
    // empty one.
    if (!userValue.isEmpty())
        VmRegistrySpy::writeValue(kUserAppPaths + "foo.exe", userValue);
    if (!machineValue.isEmpty())
        VmRegistrySpy::writeValue(kMachineAppPaths + "foo.exe", machineValue);
    QTEST(VmProgramContext::appInstalledPath(path), "installed");
}

void TestProgramInfo::versionInfo_data()
{
    QTest::addColumn<int>("uiLanguage");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("productName");
    QTest::newRow("the interface language")
        << 0x0409 << QStringList{} << QStringList{"CompanyName", "ProductName", "ProductVersion"}
        << "Racer";
    // 0x040c is in neither translation, so the first one listed answers, which is the German one
    // with Renner.
    QTest::newRow("else the first translation")
        << 0x040c << QStringList{} << QStringList{"CompanyName", "ProductName", "ProductVersion"}
        << "Renner";
    QTest::newRow("only the names asked for") << 0x0409 << QStringList{"ProductName", "Comments"}
                                              << QStringList{"ProductName"} << "Racer";
}

void TestProgramInfo::versionInfo()
{
    QFETCH(int, uiLanguage);
    QFETCH(QStringList, names);
    QFETCH(QStringList, keys);
    m_os.world->fileVersions().setUiLanguage(quint16(uiLanguage));
    // The German version holds a NUL and more text behind it; in the row that falls back to
    // German, the check for 1.2 below shows that the text ends at the NUL.
    const QMap<QString, QString> german{{"ProductName", "Renner"},
                                        {"CompanyName", "Velmar Test"},
                                        {"ProductVersion", QString("1.2") + QChar(0) + "junk"},
                                        {"Comments", ""}};
    const QMap<QString, QString> english{{"ProductName", "Racer"},
                                         {"CompanyName", "Velmar Test"},
                                         {"ProductVersion", "1.2"},
                                         {"Comments", ""}};
    m_os.world->fileVersions().setVersionResource(
        "C:/Games/racer.exe", {{0x0407, 1252, german}, {0x0409, 1200, english}});
    const QMap<QString, QString> info =
        VmProgramContext::appVersionInfo("C:/Games/racer.exe", names);
    QCOMPARE(info.keys(), keys); // empty strings are not there
    QTEST(info.value("ProductName"), "productName");
    QCOMPARE(VmProgramContext::appVersionNumber("C:/Games/racer.exe"), QStringLiteral("1.2"));
    QVERIFY(VmProgramContext::appVersionInfo("C:/Games/other.exe", {}).isEmpty());
    QVERIFY(VmProgramContext::appVersionInfo("", {}).isEmpty());
}

void TestProgramInfo::launchDesktop_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<int>("rules");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("none") << "" << int(ProgramInfo::WindowsRules) << QStringList{};
    QTest::newRow("windows rules")
        << R"(-x "a b" "say \"hi\"" C:\dir\ "tail\\")" << int(ProgramInfo::WindowsRules)
        << QStringList{"-x", "a b", "say \"hi\"", "C:\\dir\\", "tail\\"};
    QTest::newRow("shell characters stay plain arguments")
        << R"(a&b "c & calc" | ; $(x) %PATH%)" << int(ProgramInfo::WindowsRules)
        << QStringList{"a&b", "c & calc", "|", ";", "$(x)", "%PATH%"};
    QTest::newRow("exec rules") << R"("a \"b\"" c\ d &)" << int(ProgramInfo::DesktopEntryRules)
                                << QStringList{"a \"b\"", "c d", "&"};
}

void TestProgramInfo::launchDesktop()
{
    QFETCH(QString, arguments);
    QFETCH(int, rules);
    QFETCH(QStringList, items);
    // The folder name has quotes, blanks and an ampersand, so a step that went through a command
    // line would show in the recorded start.
    makeFile("C/Games/Orbit \"Racer\" & Co/racer.exe");
    // Written for the sake of its folder: makeFile() creates data on the way, so that the working
    // folder exists.
    makeFile("C/Games/Orbit \"Racer\" & Co/data/.keep");
    ProgramInfo p;
    p.setDesktopTarget("C:/Games/Orbit \"Racer\" & Co/racer.exe", true);
    p.setArguments(arguments, ProgramInfo::ArgumentRules(rules));
    p.setWorkingDir("C:\\Games\\Orbit \"Racer\" & Co\\data");
    QVERIFY(p.launch());
    // The entry speaks of C:/Games, but the start receives the real path below the drive root, for
    // the program and the working folder.
    const QList<SimProcessControl::Start> starts = m_os.world->processControl().starts();
    QCOMPARE(starts.size(), 1);
    // The program and every argument arrive as they are: no shell, no command line.
    QCOMPARE(starts.at(0).program, local("C/Games/Orbit \"Racer\" & Co/racer.exe"));
    QCOMPARE(starts.at(0).arguments, items);
    QCOMPARE(starts.at(0).workingDirectory, local("C/Games/Orbit \"Racer\" & Co/data"));
    QVERIFY(starts.at(0).environment); // a fresh environment, not this process's own
}

void TestProgramInfo::launchFallsBackToLinkFile()
{
    // The program moved after the catalogue read the shortcut; the shortcut names its new
    // place, and the second start goes there.
    makeFile("C/Games/New/racer.exe");
    makeFile("menu/Racer.desktop", false,
             "[Desktop Entry]\nExec=C:/Games/Old/racer.exe --fast\nPath=C:/Games/Old\n");
    ProgramInfo p;
    QVERIFY(p.loadFromLinkFile(local("menu/Racer.desktop")));
    makeFile("menu/Racer.desktop", false,
             "[Desktop Entry]\nExec=C:/Games/New/racer.exe --fast \"a b\"\nPath=C:/Games/New\n");
    // Each start now fails and is still recorded: first the old program from the loaded entry,
    // then the new one from the rewritten shortcut, which launch() reads again.
    m_os.world->processControl().setStartError(2);
    QVERIFY(!p.launch());
    QCOMPARE(m_os.world->processControl().starts().size(), 2); // direct, then the shortcut

    m_os.world->processControl().setStartError(0);
    ProgramInfo q;
    QVERIFY(q.loadFromLinkFile(local("menu/Racer.desktop")));
    QFile::remove(local("menu/Racer.desktop"));
    QVERIFY(q.launch()); // the direct start works: the shortcut is not needed
    // Without a link file a failed start is the end.
    m_os.world->processControl().setStartError(2);
    ProgramInfo r;
    r.setDesktopTarget("C:/Games/New/racer.exe", true);
    QVERIFY(!r.launch());
    QVERIFY(!q.launch()); // the shortcut is gone too
    // The record runs on through changes of the start error: index 1 is still p's second attempt,
    // with the arguments and folder of the rewritten shortcut.
    const QList<SimProcessControl::Start> starts = m_os.world->processControl().starts();
    QCOMPARE(starts.at(1).program, local("C/Games/New/racer.exe"));
    QCOMPARE(starts.at(1).arguments, (QStringList{"--fast", "a b"}));
    QCOMPARE(starts.at(1).workingDirectory, local("C/Games/New"));
}

void TestProgramInfo::launchWeb()
{
    makeFile("C/Browsers/chrome.exe");
    ProgramInfo web;
    web.setTargetUrl(QUrl("https://meet.example.invalid/room"));
    QVERIFY(web.launch());
    QCOMPARE(m_browser.urls, QList<QUrl>{QUrl("https://meet.example.invalid/room")});

    // With a shell, the shell starts with the arguments; the target itself is not passed.
    web.setShell("C:/Browsers/chrome.exe");
    web.setArguments("--app=https://meet.example.invalid/room --new-window");
    QVERIFY(web.launch());
    QList<SimProcessControl::Start> starts = m_os.world->processControl().starts();
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts.at(0).program, local("C/Browsers/chrome.exe"));
    QCOMPARE(starts.at(0).arguments,
             (QStringList{"--app=https://meet.example.invalid/room", "--new-window"}));
    // A bare shell name goes to the search rules as it is; a failed start opens the browser.
    web.setShell("chrome.exe");
    m_os.world->processControl().setStartError(2);
    // launch() is true although the start failed, because the browser took over; that is the
    // second URL, after the one from the first launch.
    QVERIFY(web.launch());
    starts = m_os.world->processControl().starts();
    QCOMPARE(starts.last().program, QStringLiteral("chrome.exe"));
    QCOMPARE(m_browser.urls.size(), 2);
}

void TestProgramInfo::launchWebWithBareShellNatively()
{
    SKIP_CHILD_UNDER_TSAN();
    // The command interpreter named bare, as meeting entries name their browser: natively the
    // search path finds it.
    Os::setProcessControl(std::make_shared<NativeProcessControl>());
    Os::setFolders(std::make_shared<NativeFolders>());
    ProgramInfo web;
    web.setTargetUrl(QUrl("https://meet.example.invalid/room"));
    web.setShell("sh");
    // The quotes make the script one argument for sh. Its marker has a relative path, so it
    // appears in the working folder, where the last line waits for it.
    web.setArguments(R"(-c "echo started > marker")");
    web.setWorkingDir(m_dir->path());
    LogCapture log;
    QVERIFY(web.launch());
    QVERIFY(m_browser.urls.isEmpty()); // a failed start would open the target instead
    QVERIFY(!log.contains("[FAIL]"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(local("marker")), 20000);
}

void TestProgramInfo::launchNothing()
{
    ProgramInfo none;
    QVERIFY(!none.launch());
    ProgramInfo invalid;
    // An address that cannot be parsed leaves the entry without a target, like the one above:
    // neither a process nor a URL results.
    invalid.setTargetUrl(QUrl("http://[::1"));
    QVERIFY(!invalid.launch());
    QVERIFY(m_os.world->processControl().starts().isEmpty());
    QVERIFY(m_browser.urls.isEmpty());
}

void TestProgramInfo::launchPackaged()
{
    SimPackages &packages = m_os.world->packages();
    SimPackages::SimPackage p;
    p.package = {"Velmar.Notes_1.0.0.0_x64__v1", {1, 0, 0, 0}, "Velmar Test"};
    p.entries = {{{"Notes", "", "Velmar.Notes_v1!App"}, {}, {}, {}},
                 {{"Viewer", "", "Velmar.Notes_v1!Viewer"}, {}, {}, {}}};
    packages.addPackage(p);
    LogCapture log;
    ProgramInfo viewer;
    // Index 1 is the second of the two entries, Viewer; 2, tried further down, is beyond the last.
    viewer.setManagedTarget("Velmar.Notes_1.0.0.0_x64__v1", 1);
    viewer.setDisplayName("Viewer");
    QVERIFY(viewer.launch());
    QCOMPARE(packages.launches().size(), 1);
    QCOMPARE(packages.launches().at(0).index, 1);
    QCOMPARE(packages.launches().at(0).userId, QString()); // not elevated: the own user

    ProgramInfo beyond;
    beyond.setManagedTarget("Velmar.Notes_1.0.0.0_x64__v1", 2);
    QVERIFY(!beyond.launch());
    // Error 5 is logged as eight hexadecimal digits with its reason, under the display name set
    // above.
    packages.setLaunchError(OsPackages::Error{5, "refused"});
    QVERIFY(!viewer.launch());
    QVERIFY(log.contains("[FAIL] can't launch uwp app: Viewer err: 0x00000005 reason: refused"));
    // The injected error has to go first, or the next failure would come from it and not from the
    // removed package.
    packages.setLaunchError(std::nullopt);
    packages.removePackage("Velmar.Notes_1.0.0.0_x64__v1");
    // Emptied because the refusal above left a [FAIL] line that the check after the launch would
    // find.
    log.clear();
    QVERIFY(!viewer.launch()); // removed since the load: no line
    QVERIFY(!log.contains("[FAIL]"));

    // Elevated, the app starts for the signed-in local user the package manager names.
    packages.addPackage(p);
    m_os.world->session().setElevated(true);
    VmSecurity::resetForTest();
    // The remote user is listed first, so simply taking the first entry would pick the wrong one.
    packages.setUsers({{OsPackages::RemoteUser, OsPackages::LocallyAuthenticated, "remote"},
                       {OsPackages::LocalUser, OsPackages::LocallyAuthenticated, "console-id"}});
    // Looks up the id that currentUserId() returns from then on, so it comes after setUsers() and
    // before the launch.
    findCurrentUserId();
    QVERIFY(viewer.launch());
    QCOMPARE(packages.launches().last().userId, currentUserId());
    QVERIFY(!currentUserId().isEmpty());
}

QTEST_MAIN(TestProgramInfo)
#include "tst_programinfo.moc"
