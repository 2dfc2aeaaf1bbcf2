#include <appfixture.h>
#include <monitorworld.h>
#include <testgame.h>

#include <context.h>
#include <mccsmonitormanager.h>
#include <native/nativedesktop.h>
#include <native/nativeprocesscontrol.h>
#include <sim/simmonitorbus.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>
#include <xcb/xcb.h>

using namespace MonitorWorld;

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

private:
    xcb_atom_t atom(const char *name);
    xcb_window_t createWindow();
    void setActive(xcb_window_t window);

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
    std::shared_ptr<NativeDesktop> m_desktop;
    std::shared_ptr<NativeProcessControl> m_processes;
    AppFixture m_app;
    QTemporaryDir m_home;
    QString m_top;
    std::unique_ptr<Context> m_context;
    std::unique_ptr<ContextRecorder> m_recorder;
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
    const QString pfx = m_top + "/steamapps/compatdata/4711/pfx";
    QVERIFY(QDir().mkpath(pfx + "/dosdevices") && QDir().mkpath(pfx + "/drive_c"));
    QVERIFY(QFile::link("../drive_c", pfx + "/dosdevices/c:"));
    QVERIFY(QFile::link("/", pfx + "/dosdevices/z:"));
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

    SimMonitor monitor = kx(kModel, "4b11", "A-1", 1);
    monitor.setFeature(kPictureMode, 0x19, monitor.feature(kPictureMode)->maximum);
    QCOMPARE(m_app.connectMonitors({monitor}), 1);

    m_context.reset(Context::createContext());
    m_recorder = std::make_unique<ContextRecorder>(m_context.get());
    m_context->setDesktopColorMode(VmAppSetting::ModeStandard);
    m_context->registerHookFunction(nullptr);
}

void TestNativeAutoGameMode::cleanup()
{
    if (m_context) {
        m_context->unregisterHookFunction(nullptr);
        m_context->clearSettings();
    }
    m_recorder.reset();
    m_context.reset();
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

    m_context->addNewAppSetting({{"modelName", kModel},
                                 {"colorMode", "FPS2"},
                                 {"executable", QString(executable).replace("<top>", m_top)},
                                 {"appType", "game"},
                                 {"ignoreExeFullPath", byName}});
    m_context->syncColorMode(kModel);
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->completions() >= 1, kTimeout);
    QCOMPARE(m_recorder->colours(), QStringList{"KX271K:Standard"});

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
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->statuses(), QStringList{start}, kTimeout);
    QCOMPARE(m_recorder->colours(), (QStringList{"KX271K:Standard", "KX271K:FPS2"}));
    // Set on the interface's thread once the check has bound the game's process.
    QTRY_VERIFY_WITH_TIMEOUT(m_context->isGameRunning(), kTimeout);

    // The game ends; the window manager puts another window in front.
    game.stop();
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->statuses(),
                              (QStringList{start, "stop FPS2 shooter.exe 0"}), kTimeout);
    QVERIFY(!m_context->isGameRunning());
    const xcb_window_t other = createWindow();
    setActive(other);
    // Back to the desktop mode after the follow-up check's wait, which the clock is moved on
    // to while waiting for it.
    QTRY_VERIFY_WITH_TIMEOUT((m_app.os.advance(500), m_recorder->colours().size() >= 3), kTimeout);
    QCOMPARE(m_recorder->colours(),
             (QStringList{"KX271K:Standard", "KX271K:FPS2", "KX271K:Standard"}));
    QCOMPARE(m_app.os.world->monitorBus().monitor(0).value(kPictureMode), 0x00u);
    xcb_destroy_window(m_c, other);
}

QTEST_MAIN(TestNativeAutoGameMode)
#include "tst_nativeautogamemode.moc"
