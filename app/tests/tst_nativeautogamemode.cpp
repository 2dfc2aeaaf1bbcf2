#include <appfixture.h>
#include <environmentoverride.h>
#include <logcapture.h>
#include <testfiles.h>
#include <testgame.h>
#include <wineprefixhome.h>

#include <context.h>
#include <native/nativedesktop.h>
#include <native/nativefolders.h>
#include <native/nativeprocesscontrol.h>
#include <native/nativeregistry.h>
#include <native/nativeshelllinks.h>
#include <sim/simmonitorbus.h>
#include <vmappsetting.h>
#include <vmbattlenetapputil.h>
#include <vmprogramcontext.h>
#include <xenvironment.h>
#include <xplatform.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <unistd.h>
#include <xcb/xcb.h>

namespace {

constexpr int kTimeout = 10000;
constexpr int kPictureMode = 0xDC;
const QString kModel = QStringLiteral("KX271K");

} // namespace

// Auto game mode as it runs on a Linux desktop: the native desktop on a real X server (this
// test plays the window manager: it sets _NET_SUPPORTING_WM_CHECK and _NET_ACTIVE_WINDOW on a
// connection of its own), native processes (a stand-in game started under Proton's loader,
// with a Windows path for its program and a prefix of its own), and one simulated monitor.
// It runs on Qt's xcb connection and, as tst_nativeautogamemode_ownconnection, with Qt
// offscreen and the desktop on connections of its own, as on a Wayland session's XWayland.
//
// Child processes and an X server: not under ThreadSanitizer (tst_autogamemode runs the same
// checks on the simulated desktop there).
class TestNativeAutoGameMode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void protonGame_data();
    void protonGame();
    // Wine games as real Wine shows them: one a launcher started, one added from what a
    // scanner found in the prefix; and a Flatpak tool in its sandbox.
    void launcherStartedWineGame();
    void scannedWineGame();
    // A game in a ~/Games that links to another disk, by the path the user picked.
    void linkedGamesFolder_data();
    void linkedGamesFolder();
    // An entry's file is resolved when the entry is made: one made before its game was
    // installed (or its link made) still matches once it is, and a path kept in lower case
    // still finds its file in its own case.
    void entryBeforeInstall_data();
    void entryBeforeInstall();
    void flatpakTool();

private:
    xcb_atom_t atom(const char *name);
    xcb_window_t createWindow();
    void setActive(xcb_window_t window);
    // A game entry by its file, as the user makes one, and the first check after it.
    void addGame(const QString &executable, const QString &colour, bool byName = false);
    // The game's window in front: the entry's colour mode and a start; the game's end: a stop
    // and, once another window is in front, the desktop's mode again.
    void playAndEnd(TestGame &game, const QString &colour, const QString &name);

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
    std::shared_ptr<NativeDesktop> m_desktop;
    std::shared_ptr<NativeProcessControl> m_processes;
    AppFixture m_app;
    QTemporaryDir m_home;
    QString m_top;
    std::optional<WatchingContext> m_watching;
};

xcb_atom_t TestNativeAutoGameMode::atom(const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        m_c, xcb_intern_atom(m_c, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

xcb_window_t TestNativeAutoGameMode::createWindow()
{
    const xcb_window_t w = xcb_generate_id(m_c);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 64, 48, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const quint32 pid = quint32(getpid());
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                        1, &pid);
    return w;
}

void TestNativeAutoGameMode::setActive(xcb_window_t window)
{
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_ACTIVE_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &window);
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

void TestNativeAutoGameMode::addGame(const QString &executable, const QString &colour, bool byName)
{
    m_watching->context->addNewAppSetting({{"modelName", kModel},
                                           {"colorMode", colour},
                                           {"executable", executable},
                                           {"appType", "game"},
                                           {"ignoreExeFullPath", byName}});
    m_watching->context->syncColorMode(kModel);
    QTRY_VERIFY_WITH_TIMEOUT(m_watching->recorder->completions() >= 1, kTimeout);
}

void TestNativeAutoGameMode::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("runs on an X server (xvfbrun.sh)");
    m_c = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(m_c));
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    // The window manager announces itself.
    const xcb_window_t manager = createWindow();
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, manager, check, XCB_ATOM_WINDOW, 32, 1,
                        &manager);
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, check, XCB_ATOM_WINDOW, 32, 1,
                        &manager);
    setActive(XCB_WINDOW_NONE);

    // A Steam library with a Proton game, and the game's prefix, as Proton lays them out.
    QVERIFY(m_home.isValid());
    m_top = QDir(m_home.path()).canonicalPath();
    QVERIFY(WinePrefixHome::makePrefix(WinePrefixHome::proton(m_top, "4711")));
    QVERIFY(QDir().mkpath(m_top + "/steamapps/common/Shooter"));
    QFile exe(m_top + "/steamapps/common/Shooter/Shooter.exe");
    QVERIFY(exe.open(QIODevice::WriteOnly));
    exe.close();
    QVERIFY(TestGame::install(m_top + "/steamapps/common/Proton/files/bin/wine64-preloader"));

    QVERIFY(m_app.start());
    m_desktop = std::make_shared<NativeDesktop>();
    m_processes = std::make_shared<NativeProcessControl>();
    QTRY_VERIFY(m_desktop->seesActivations());
}

void TestNativeAutoGameMode::cleanupTestCase()
{
    if (m_c)
        xcb_disconnect(m_c);
}

void TestNativeAutoGameMode::init()
{
    // Native windows and processes; the rest, the monitor among it, simulated.
    m_app.reset();
    Os::setDesktop(m_desktop);
    Os::setProcessControl(m_processes);

    QVERIFY(m_app.connectKX271K());

    m_watching.emplace();
}

void TestNativeAutoGameMode::cleanup()
{
    m_watching.reset();
    // No window in front between rows, as a window manager leaves it when a window goes: the
    // next game's window may get the id of the last one (the server hands a new client the
    // ids of one that left), and the same window again is no activation.
    if (m_desktop && m_desktop->foregroundWindow() != 0) {
        bool none = false;
        m_desktop->addActivationListener(
            this, [&](int, OsDesktop::WindowId w) { none = none || w == 0; });
        setActive(XCB_WINDOW_NONE);
        QTRY_VERIFY_WITH_TIMEOUT(none, kTimeout);
        m_desktop->removeActivationListener(this);
    }
    QCoreApplication::processEvents();
}

void TestNativeAutoGameMode::protonGame_data()
{
    QTest::addColumn<QString>("executable"); // the entry's; "<top>" the test's folder
    QTest::addColumn<bool>("byName");        // the entry's ignoreExeFullPath
    QTest::addColumn<quint32>("claimedPid"); // the window's _NET_WM_PID; 0: the right one

    QTest::newRow("by its Linux file")
        << "<top>/steamapps/common/Shooter/Shooter.exe" << false << 0u;
    QTest::newRow("by its .exe, as on Windows")
        << "C:/Program Files (x86)/Steam/steamapps/common/Shooter/Shooter.exe" << true << 0u;
    // Flatpak's Steam: the game runs in a sandbox of its own and claims its id there.
    QTest::newRow("sandboxed: the window claims another process id")
        << "<top>/steamapps/common/Shooter/Shooter.exe" << false << 2u;
}

void TestNativeAutoGameMode::protonGame()
{
    QFETCH(QString, executable);
    QFETCH(bool, byName);
    QFETCH(quint32, claimedPid);

    addGame(QString(executable).replace("<top>", m_top), "FPS2", byName);
    QCOMPARE(m_watching->recorder->colours(), QStringList{"KX271K:Standard"});

    // Proton runs the game through its preloader, with the game as a Windows path.
    const QString loader = m_top + "/steamapps/common/Proton/files/bin/wine64-preloader";
    const QString data = m_top + "/steamapps/compatdata/4711";
    TestGame game;
    QVERIFY(game.start({loader,
                        {loader, QString(m_top).replace('/', '\\').prepend("Z:") +
                                     "\\steamapps\\common\\Shooter\\Shooter.exe"},
                        {"STEAM_COMPAT_DATA_PATH=" + data, "WINEPREFIX=" + data + "/pfx/"},
                        m_top + "/steamapps/common/Shooter",
                        true,
                        claimedPid,
                        true}));
    setActive(game.window());
    const QString start = "start FPS2 shooter.exe 0";
    QTRY_COMPARE_WITH_TIMEOUT(m_watching->recorder->statuses(), QStringList{start}, kTimeout);
    QCOMPARE(m_watching->recorder->colours(), (QStringList{"KX271K:Standard", "KX271K:FPS2"}));
    // Set on the interface's thread once the check has bound the game's process.
    QTRY_VERIFY_WITH_TIMEOUT(m_watching->context->isGameRunning(), kTimeout);

    // The game ends; the window manager puts another window in front.
    game.stop();
    QTRY_COMPARE_WITH_TIMEOUT(m_watching->recorder->statuses(),
                              (QStringList{start, "stop FPS2 shooter.exe 0"}), kTimeout);
    QVERIFY(!m_watching->context->isGameRunning());
    const xcb_window_t other = createWindow();
    setActive(other);
    // Back to the desktop mode after the follow-up check's wait, which the clock is moved on
    // to while waiting for it.
    QTRY_VERIFY_WITH_TIMEOUT((m_app.os.advance(500), m_watching->recorder->colours().size() >= 3),
                             kTimeout);
    QCOMPARE(m_watching->recorder->colours(),
             (QStringList{"KX271K:Standard", "KX271K:FPS2", "KX271K:Standard"}));
    QCOMPARE(m_app.os.world->monitorBus().monitor(0).value(kPictureMode), 0x00u);
    xcb_destroy_window(m_c, other);
}

void TestNativeAutoGameMode::playAndEnd(TestGame &game, const QString &colour, const QString &name)
{
    setActive(game.window());
    const QString start = "start " + colour + " " + name + " 0";
    QTRY_COMPARE_WITH_TIMEOUT(m_watching->recorder->statuses(), QStringList{start}, kTimeout);
    QCOMPARE(m_watching->recorder->colours(), (QStringList{"KX271K:Standard", "KX271K:" + colour}));
    QTRY_VERIFY_WITH_TIMEOUT(m_watching->context->isGameRunning(), kTimeout);
    game.stop();
    QTRY_COMPARE_WITH_TIMEOUT(m_watching->recorder->statuses(),
                              (QStringList{start, "stop " + colour + " " + name + " 0"}), kTimeout);
    const xcb_window_t other = createWindow();
    setActive(other);
    QTRY_VERIFY_WITH_TIMEOUT((m_app.os.advance(500), m_watching->recorder->colours().size() >= 3),
                             kTimeout);
    QCOMPARE(m_watching->recorder->colours(),
             (QStringList{"KX271K:Standard", "KX271K:" + colour, "KX271K:Standard"}));
    xcb_destroy_window(m_c, other);
}

// A launcher starts its game with CreateProcess("C:\Games\Shooter\Shooter.exe",
// "shooter.exe 120"): Wine shows that command line, the launcher's folder as the current one,
// and the game's file among what it mapped.
void TestNativeAutoGameMode::launcherStartedWineGame()
{
    const QString prefix = m_top + "/launcher/.wine";
    QVERIFY(WinePrefixHome::makePrefix(prefix));
    const QString shooter = prefix + "/drive_c/Games/Shooter/Shooter.exe";
    QVERIFY(TestFiles::write(shooter, "MZ"));
    QVERIFY(TestFiles::write(prefix + "/drive_c/Launcher/Launcher.exe", "MZ"));
    const QString loader = m_top + "/launcher/wine/wine64";
    QVERIFY(TestGame::install(loader));
    // The entry the user made by picking the game's file.
    addGame(shooter, "FPS2");

    TestGame game;
    QVERIFY(game.start({loader,
                        {loader, "shooter.exe", "120"},
                        {"WINEPREFIX=" + prefix, "PRISMLANE_TESTGAME_MAP=" + shooter},
                        prefix + "/drive_c/Launcher",
                        true,
                        0,
                        true}));
    playAndEnd(game, "FPS2", "shooter.exe");
}

// A launcher's record in the default prefix's system.reg, found by its scanner (which keeps
// the Windows path it read) and added as the colour-mode dialog adds it; Wine runs the game
// from its Linux file.
void TestNativeAutoGameMode::scannedWineGame()
{
    const QString home = m_top + "/scanned";
    const QString prefix = home + "/.wine";
    // The record by hand: it has the InstallLocation a launcher writes.
    QVERIFY(WinePrefixHome::makePrefix(prefix, R"reg(
[Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Harbor Lights] 1700000000
#time=1d9a0b0c0d0e0f0
"DisplayIcon"="C:\\Program Files (x86)\\Harbor Lights\\Harbor Lights.exe"
"DisplayName"="Harbor Lights Example"
"InstallLocation"="C:\\Program Files (x86)\\Harbor Lights"
"Publisher"="Blizzard Entertainment"
)reg"));
    const QString game = prefix + "/drive_c/Program Files (x86)/Harbor Lights/Harbor Lights.exe";
    QVERIFY(TestFiles::write(game, "MZ"));
    const QString loader = m_top + "/scanned/wine/wine64";
    QVERIFY(TestGame::install(loader));
    {
        // The default prefix, where the home folder says, when the parts are made.
        EnvironmentOverride environment;
        environment.set("HOME", home);
        environment.set("WINEPREFIX", "");
        Os::setRegistry(std::make_shared<NativeRegistry>(home + "/.config/Velmar/registry.json",
                                                         home + "/dmi", home + "/autostart"));
        Os::setFolders(std::make_shared<NativeFolders>());
    }

    VmBattleNetAppUtil scanner;
    const QList<VmAppSetting *> found = scanner.getInstalledApps({}, {});
    QCOMPARE(found.size(), 1);
    const VmAppSetting *item = found.at(0);
    QCOMPARE(item->executable(),
             QStringLiteral("C:/Program Files (x86)/Harbor Lights/Harbor Lights.exe"));
    // What the dialog passes for a detected application.
    m_watching->context->addNewAppSetting({{"modelName", kModel},
                                           {"colorMode", "FPS2"},
                                           {"appType", "game"},
                                           {"displayName", item->displayName()},
                                           {"iconUrl", item->icon()},
                                           {"executableList", item->executableList()},
                                           {"ignoreExeFullPath", item->ignoreExeFullPath()},
                                           {"platform", int(item->platform())}});
    qDeleteAll(found);
    m_watching->context->syncColorMode(kModel);
    QTRY_VERIFY_WITH_TIMEOUT(m_watching->recorder->completions() >= 1, kTimeout);

    TestGame wine;
    QVERIFY(wine.start({loader,
                        {loader, "C:\\Program Files (x86)\\Harbor Lights\\Harbor Lights.exe"},
                        {"HOME=" + home, "WINEPREFIX"},
                        prefix + "/drive_c/Program Files (x86)/Harbor Lights",
                        true,
                        0,
                        true}));
    playAndEnd(wine, "FPS2", "harbor lights.exe");
}

void TestNativeAutoGameMode::linkedGamesFolder_data()
{
    // The entry's file as the user picked it and the file Wine is asked to run ("~" the home,
    // "@" the second disk, where ~/Games links to); the file name the entry shows.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("started");
    QTest::addColumn<QString>("name");
    QTest::newRow("through the linked folder") << "~/Games/Harbor Lights/Harbor.exe"
                                               << "@/Games/Harbor Lights/Harbor.exe"
                                               << "harbor.exe";
    QTest::newRow("started through the link, picked on the disk")
        << "@/Games/Harbor Lights/Harbor.exe"
        << "~/games/harbor lights/harbor.exe"
        << "harbor.exe";
    // A shortcut-like link of another name beside the game.
    QTest::newRow("an .exe that is a link") << "~/Games/Harbor Lights/Play.exe"
                                            << "~/Games/Harbor Lights/Harbor.exe"
                                            << "play.exe";
}

void TestNativeAutoGameMode::linkedGamesFolder()
{
    QFETCH(QString, entry);
    QFETCH(QString, started);
    QFETCH(QString, name);
    const QString home = m_top + "/linked/home";
    const QString disk = m_top + "/linked/disk2";
    const QString game = disk + "/Games/Harbor Lights/Harbor.exe";
    const QString prefix = home + "/.wine";
    const QString loader = m_top + "/linked/wine/wine64";
    if (!QFileInfo::exists(game)) {
        QVERIFY(TestFiles::write(game, "MZ"));
        QVERIFY(QFile::link("Harbor.exe", disk + "/Games/Harbor Lights/Play.exe"));
        QVERIFY(QDir().mkpath(home));
        QVERIFY(QFile::link(disk + "/Games", home + "/Games"));
        QVERIFY(WinePrefixHome::makePrefix(prefix));
        QVERIFY(TestGame::install(loader));
    }
    const auto place = [&](QString path) {
        return path.startsWith('~') ? home + path.mid(1) : disk + path.mid(1);
    };
    {
        EnvironmentOverride environment;
        environment.set("HOME", home);
        Os::setFolders(std::make_shared<NativeFolders>());
    }
    addGame(place(entry), "FPS3");

    TestGame wine;
    QVERIFY(wine.start({loader,
                        {loader, "Z:" + QString(place(started)).replace('/', '\\')},
                        {"WINEPREFIX=" + prefix},
                        QFileInfo(game).path(),
                        true,
                        0,
                        true}));
    QCOMPARE(m_processes->imagePath(wine.pid()), game);
    playAndEnd(wine, "FPS3", name);
}

void TestNativeAutoGameMode::entryBeforeInstall_data()
{
    // The entry's file: "~/" below the home, whose Games folder links to a second disk, or a
    // Windows path in the home's default prefix; whether the game (and the link) is there
    // before the entry is made. The entry keeps the path in lower case.
    // And whether the game is away while the program starts again (the entries read anew),
    // then back.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("installedFirst");
    QTest::addColumn<bool>("awayAtRestart");
    QTest::newRow("installed later, through the linked folder")
        << "~/Games/Comet Run/Comet.exe" << false << false;
    QTest::newRow("installed later, a Windows path in the prefix")
        << "C:/Games/Comet Run/Comet.exe" << false << false;
    QTest::newRow("installed first, through the linked folder")
        << "~/Games/Comet Run/Comet.exe" << true << false;
    QTest::newRow("installed first, a Windows path in the prefix")
        << "C:/Games/Comet Run/Comet.exe" << true << false;
    QTest::newRow("away at a restart, through the linked folder")
        << "~/Games/Comet Run/Comet.exe" << true << true;
}

void TestNativeAutoGameMode::entryBeforeInstall()
{
    QFETCH(QString, entry);
    QFETCH(bool, installedFirst);
    QFETCH(bool, awayAtRestart);
    QTemporaryDir top(m_top + "/late-XXXXXX");
    QVERIFY(top.isValid());
    const QString home = top.path() + "/home";
    const QString disk = top.path() + "/disk2";
    const QString prefix = home + "/.wine";
    const bool linked = entry.startsWith('~');
    const QString game = linked ? disk + entry.mid(1) : prefix + "/drive_c" + entry.mid(2);
    const QString loader = top.path() + "/wine/wine64";
    QVERIFY(WinePrefixHome::makePrefix(prefix));
    QVERIFY(TestGame::install(loader));
    const auto install = [&] {
        return TestFiles::write(game, "MZ") &&
               (!linked || QFile::link(disk + "/Games", home + "/Games"));
    };
    if (installedFirst)
        QVERIFY(install());
    {
        EnvironmentOverride environment;
        environment.set("HOME", home);
        environment.set("WINEPREFIX", "");
        Os::setFolders(std::make_shared<NativeFolders>());
    }
    addGame(linked ? home + entry.mid(1) : entry, "FPS3");
    if (!installedFirst) {
        // Another program in front while the game is not there yet.
        const xcb_window_t other = createWindow();
        setActive(other);
        QTRY_VERIFY_WITH_TIMEOUT(m_watching->recorder->completions() >= 2, kTimeout);
        xcb_destroy_window(m_c, other);
        QVERIFY(install());
    }
    if (awayAtRestart) {
        QVERIFY(QFile::remove(game) && (!linked || QFile::remove(home + "/Games")));
        m_watching->context->loadAppSettings();
        QCOMPARE(m_watching->context->gameAppSettings().size(), 1);
        QVERIFY(install());
    }

    TestGame wine;
    QVERIFY(wine.start({loader,
                        {loader, "Z:" + QString(game).replace('/', '\\')},
                        {"WINEPREFIX=" + prefix},
                        QFileInfo(game).path(),
                        true,
                        0,
                        true}));
    QCOMPARE(m_processes->imagePath(wine.pid()), game);
    playAndEnd(wine, "FPS3", "comet.exe");
}

// A tool of the built-in list installed as a Flatpak: the catalogue lists it from its desktop
// entry ("flatpak run <id>"), the dialog adds it, and its window, whose process runs the
// application's own program in its sandbox, switches the entry's colour mode.
void TestNativeAutoGameMode::flatpakTool()
{
    if (!TestGame::canSandbox())
        QSKIP("no mount namespaces here (unshare --mount)");
    const QString data = m_top + "/flatpak/exports/share";
    const QString flatpak = m_top + "/flatpak/bin/flatpak";
    QVERIFY(TestFiles::write(flatpak, "#!/bin/sh\n", TestFiles::kExecutable));
    QVERIFY(TestFiles::write(
        data + "/applications/org.mozilla.firefox.desktop",
        "[Desktop Entry]\nType=Application\nName=Example Browser\nExec=" + flatpak.toUtf8() +
            " run --branch=stable --arch=x86_64 --command=browser --file-forwarding "
            "org.mozilla.firefox @@u %u @@\nIcon=org.mozilla.firefox\n"));
    VmProgramContext *catalogue = nullptr;
    {
        EnvironmentOverride environment;
        environment.set("XDG_DATA_HOME", m_top + "/flatpak/home");
        environment.set("XDG_DATA_DIRS", data);
        Os::setFolders(std::make_shared<NativeFolders>());
        Os::setShellLinks(std::make_shared<NativeShellLinks>());
        catalogue = VmProgramContext::instance();
        QSignalSpy published(catalogue, &VmProgramContext::allAppsChanged);
        catalogue->startScan();
        QVERIFY(m_app.os.advanceUntil([&] { return !published.isEmpty(); }, 100, 60000));
    }
    const auto cleanup = qScopeGuard([] { VmProgramContext::destroyInstance(); });
    QCOMPARE(catalogue->toolApps().size(), 1);
    const VmAppSetting *item = catalogue->toolApps().at(0);
    m_watching->context->addNewAppSetting({{"modelName", kModel},
                                           {"colorMode", "Movie"},
                                           {"appType", "tool"},
                                           {"displayName", item->displayName()},
                                           {"iconUrl", item->icon()},
                                           {"executableList", item->executableList()},
                                           {"ignoreExeFullPath", item->ignoreExeFullPath()},
                                           {"platform", int(item->platform())}});
    m_watching->context->syncColorMode(kModel);
    QTRY_VERIFY_WITH_TIMEOUT(m_watching->recorder->completions() >= 1, kTimeout);

    // The sandbox: the application's files in /app, and what Flatpak says of it.
    const QString root = m_top + "/flatpak/sandbox";
    QVERIFY(TestGame::install(root + "/app/lib/browser/browser"));
    QVERIFY(TestFiles::write(
        root + "/.flatpak-info",
        "[Application]\nname=org.mozilla.firefox\nruntime=runtime/org.example.Platform/"
        "x86_64/1\n\n[Instance]\ninstance-id=1\n"));
    TestGame::Start start;
    start.program = "/app/lib/browser/browser";
    start.arguments = QStringList{"browser"};
    start.window = true;
    TestGame tool;
    QVERIFY(tool.start(TestGame::inSandbox(root, start)));
    setActive(tool.window());
    QTRY_COMPARE_WITH_TIMEOUT(m_watching->recorder->colours(),
                              (QStringList{"KX271K:Standard", "KX271K:Movie"}), kTimeout);
    QVERIFY(m_watching->recorder->statuses().isEmpty()); // a tool is no game: nothing is timed
}

QTEST_MAIN(TestNativeAutoGameMode)
#include "tst_nativeautogamemode.moc"
