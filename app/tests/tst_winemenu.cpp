#include <appfixture.h>
#include <foldersentinel.h>
#include <logcapture.h>
#include <testpaths.h>
#include <winecommands.h>

#include <context.h>
#include <native/nativedesktop.h>
#include <native/nativefolders.h>
#include <native/nativefolderwatch.h>
#include <native/nativeprocesscontrol.h>
#include <native/nativeregistry.h>
#include <native/nativeshelllinkfile.h>
#include <native/nativeshelllinks.h>
#include <osdesktopentry.h>
#include <oswinecommand.h>
#include <programinfo.h>
#include <sim/simmonitorbus.h>
#include <vmprogramcontext.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

constexpr int kTimeout = 60000;
constexpr int kPictureMode = 0xDC;
const QString kModel = QStringLiteral("KX271K");
const QString kStartMenu =
    QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");
const QString kUserStartMenu =
    QStringLiteral("%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs");

// A game as its installer puts it into the prefix: its program and its start-menu link.
struct Game
{
    QString name;
    QString file;      // Windows path on drive C
    QString folder;    // its working folder
    QString arguments; // the link's
    QString link;      // the link file's Windows path
};

const Game kHarborLights{"Harbor Lights", "C:\\Games\\Harbor Lights\\HarborLights.exe",
                         "C:\\Games\\Harbor Lights", "-windowed",
                         kStartMenu + "\\Harbor Lights\\Harbor Lights.lnk"};
const Game kDeepCaves{"Deep Caves", "C:\\Games\\Deep Caves\\caves.exe", "C:\\Games\\Deep Caves", "",
                      kUserStartMenu + "\\Deep Caves\\Deep Caves.lnk"};

const ProgramInfo *programNamed(const QList<ProgramInfo *> &apps, const QString &name)
{
    for (const ProgramInfo *app : apps) {
        if (app->displayName() == name)
            return app;
    }
    return nullptr;
}

} // namespace

// Wine's menu entries with the real Wine of the machine (Debian's wine64): a Windows program
// built with mingw-w64 (winemenutool.cpp) makes start-menu links in a prefix made for the run
// by wineboot, as a game's installer does, and Wine's menu builder writes the desktop entries
// it writes for them (it is not disabled here); each is read as the game it starts, one made
// while the program runs is listed at the next reload, and a game started from its entry is
// followed in front on an X server with a window manager (openbox): the native desktop,
// processes, registry and folders, one simulated monitor. Run where Wine and mingw-w64 are
// installed (scripts/deps.sh), which they must be: nothing here is skipped.
class TestWineMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // The entry and the link Wine wrote for a game's link, read as the game.
    void entryWineWrote();
    // A game installed while the program runs: its entry, in a new folder of Wine's menu, is
    // listed at the reload 15 s after it came, each entry its own program.
    void entryMadeWhileRunning();
    // A game started from its entry, as the entry starts it: its mode while it is in front.
    void gameOfAnEntryInFront();

private:
    // Makes the game's link as its installer does; Wine writes the entry before its server
    // ends.
    bool install(const Game &game);
    QString localFile(const QString &windowsPath) const
    {
        return QFileInfo(m_prefix + "/drive_c/" + QString(windowsPath).mid(3).replace('\\', '/'))
            .canonicalFilePath();
    }
    QString entryOf(const Game &game) const
    {
        return m_applications + "/wine/Programs/" + game.name + "/" + game.name + ".desktop";
    }

    QString m_prefix;
    QString m_display;
    QString m_applications;
    std::shared_ptr<NativeDesktop> m_desktop;
    AppFixture m_app;
};

bool TestWineMenu::install(const Game &game)
{
    const QString file = m_prefix + "/drive_c/" + QString(game.file).mid(3).replace('\\', '/');
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) ||
        !QFile::copy(TestPaths::fromEnvironment("PRISMLANE_WINE_MENU_TOOL"), file))
        return false;
    QStringList arguments{"C:\\winemenutool.exe", "--link", game.link, game.file, game.folder};
    if (!game.arguments.isEmpty())
        arguments += {game.arguments, "A game"};
    return WineCommands::run(m_prefix, "wine", arguments) &&
           WineCommands::run(m_prefix, "wineserver", {"-w"}) && QFileInfo(entryOf(game)).isFile();
}

void TestWineMenu::initTestCase()
{
    const QStringList missing = WineCommands::missing();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    const QString tool = TestPaths::fromEnvironment("PRISMLANE_WINE_MENU_TOOL");
    QVERIFY2(QFileInfo(tool).isFile(), qPrintable(tool + " (built with mingw-w64)"));
    m_display = qEnvironmentVariable("DISPLAY");
    QVERIFY2(!m_display.isEmpty(), "runs on an X server with a window manager (xvfbrun.sh --wm)");

    // A home as a user's is: the data folder where XDG puts it by default, no menus of the
    // machine's own; the default prefix made as a user's first Wine program makes it.
    const QString home = QDir::homePath();
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home + "/no-system-data"));
    m_applications = home + "/.local/share/applications";
    m_prefix = home + "/.wine";
    QVERIFY(!QFileInfo::exists(m_prefix));
    QVERIFY(WineCommands::boot(m_prefix));
    QVERIFY(QFile::copy(tool, m_prefix + "/drive_c/winemenutool.exe"));
    QVERIFY(install(kHarborLights));

    QVERIFY(m_app.start());
    m_desktop = std::make_shared<NativeDesktop>();
    QTRY_VERIFY(m_desktop->seesActivations());
}

void TestWineMenu::cleanupTestCase()
{
    if (m_prefix.isEmpty())
        return;
    // The prefix goes with the run.
    WineCommands::removePrefix(m_prefix);
}

void TestWineMenu::entryWineWrote()
{
    // The link as the installer made it.
    const std::optional<NativeShellLinkFile> link = NativeShellLinkFile::read(
        m_prefix + "/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Harbor Lights/"
                   "Harbor Lights.lnk");
    QVERIFY(link);
    QCOMPARE(link->localPath, kHarborLights.file);
    QCOMPARE(link->workingDirectory, kHarborLights.folder);
    QCOMPARE(link->arguments, kHarborLights.arguments);

    // Wine's entry starts the link by its Windows path, in the game's folder.
    const std::optional<OsDesktopEntry> entry = OsDesktopEntry::read(entryOf(kHarborLights));
    QVERIFY(entry);
    const QStringList items = OsDesktopEntry::execItems(entry->exec);
    QCOMPARE(items.mid(0, 2), (QStringList{"env", "WINEPREFIX=" + m_prefix}));
    QVERIFY2(OsWineCommand::isWine(items.value(2)), qPrintable(entry->exec));
    QCOMPARE(items.mid(3), QStringList{kHarborLights.link});
    QCOMPARE(QFileInfo(entry->path).canonicalFilePath(), localFile(kHarborLights.folder));
    QCOMPARE(entry->startupWMClass, QStringLiteral("harborlights.exe"));

    const std::optional<OsShellLinks::Link> read =
        NativeShellLinks().readLink(entryOf(kHarborLights));
    QVERIFY(read);
    QCOMPARE(read->target, localFile(kHarborLights.file));
    QCOMPARE(read->arguments, QStringList{kHarborLights.arguments});
    QCOMPARE(read->command, items);
    QCOMPARE(read->displayName, kHarborLights.name);
    QCOMPARE(read->description, QStringLiteral("A game"));
}

void TestWineMenu::entryMadeWhileRunning()
{
    m_app.reset();
    AppFixture::installNativeCatalogue();
    // A catalogue of its own: all its watches in the folder watch the sentinel is in.
    VmProgramContext::destroyInstance();
    LogCapture log;
    QVERIFY(m_app.scan());
    VmProgramContext *catalogue = VmProgramContext::instance();
    QCOMPARE(catalogue->allApps().size(), 1);
    QCOMPARE(catalogue->allApps().at(0)->desktopTarget(), localFile(kHarborLights.file));
    QVERIFY(log.contains("[APPS] watch: " + m_applications));
    FolderSentinel sentinel(Os::folderWatch(), QDir::homePath() + "/sentinel");
    QVERIFY(sentinel.ok());
    QSignalSpy published(catalogue, &VmProgramContext::allAppsChanged);

    // Installed into the user's start menu: Wine writes its entry in a folder it makes.
    QVERIFY(!QFileInfo::exists(m_applications + "/wine/Programs/" + kDeepCaves.name));
    QVERIFY(install(kDeepCaves));
    QVERIFY(sentinel.settled());
    QVERIFY2(log.contains("[APPS] installation folder changed: " + m_applications),
             qPrintable(log.texts().join('\n')));

    // The clock stood while Wine worked: the reload is due 15 s after the last change.
    QVERIFY(published.isEmpty());
    m_app.os.advance(14999);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 0);
    m_app.os.advance(1);
    QCOMPARE(log.count("[APPS] reload apps on installation"), 1);
    QVERIFY(m_app.os.advanceUntil([&] { return !published.isEmpty(); }, 100, 60000));
    const QList<ProgramInfo *> apps = catalogue->allApps();
    QCOMPARE(apps.size(), 2);
    const ProgramInfo *caves = programNamed(apps, kDeepCaves.name);
    const ProgramInfo *harbor = programNamed(apps, kHarborLights.name);
    QVERIFY(caves && harbor);
    QCOMPARE(caves->desktopTarget(), localFile(kDeepCaves.file));
    QCOMPARE(harbor->desktopTarget(), localFile(kHarborLights.file));
    catalogue->stopScan();
}

void TestWineMenu::gameOfAnEntryInFront()
{
    // Native windows, processes, registry and folders; the monitor simulated.
    m_app.reset();
    Os::setDesktop(m_desktop);
    Os::setProcessControl(std::make_shared<NativeProcessControl>());
    AppFixture::installNativeCatalogue();
    QVERIFY(m_app.connectKX271K());
    QVERIFY(m_app.scan());
    ProgramInfo *harbor = const_cast<ProgramInfo *>(
        programNamed(VmProgramContext::instance()->allApps(), kHarborLights.name));
    QVERIFY(harbor);

    // Its entry as the list offers it.
    WatchingContext watching;
    Context *context = watching.context.get();
    ContextRecorder &recorder = *watching.recorder;
    context->addNewAppSetting({{"modelName", kModel},
                               {"colorMode", "FPS2"},
                               {"appType", "game"},
                               {"executable", harbor->desktopTarget()},
                               {"ignoreExeFullPath", false}});
    context->syncColorMode(kModel);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.completions() >= 1, kTimeout);
    QCOMPARE(recorder.colours(), QStringList{"KX271K:Standard"});

    // Started from the catalogue: Wine starts the link, which starts the game.
    QVERIFY(harbor->launch());
    const QString file = localFile(kHarborLights.file);
    QTRY_VERIFY_WITH_TIMEOUT(WineCommands::processOf(file, "-windowed") > 0, kTimeout);
    const QStringList start{"start FPS2 harborlights.exe 0"};
    QTRY_COMPARE_WITH_TIMEOUT(recorder.statuses(), start, kTimeout);
    QCOMPARE(recorder.colours(), (QStringList{"KX271K:Standard", "KX271K:FPS2"}));
    QTRY_VERIFY_WITH_TIMEOUT(context->isGameRunning(), kTimeout);

    // It ends: its end is seen, and the desktop's mode comes back.
    const qint64 pid = WineCommands::processOf(file);
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.statuses(),
                              (start + QStringList{"stop FPS2 harborlights.exe 0"}), kTimeout);
    QVERIFY(!context->isGameRunning());
    QTRY_VERIFY_WITH_TIMEOUT((m_app.os.advance(500), recorder.colours().size() >= 3), kTimeout);
    QCOMPARE(recorder.colours(),
             (QStringList{"KX271K:Standard", "KX271K:FPS2", "KX271K:Standard"}));
    QCOMPARE(m_app.os.world->monitorBus().monitor(0).value(kPictureMode), 0x00u);
    VmProgramContext::instance()->stopScan();
}

QTEST_MAIN(TestWineMenu)
#include "tst_winemenu.moc"
