#include <logcapture.h>
#include <native/nativedesktop.h>
#include <native/nativeprocesscontrol.h>
#include <os.h>
#include <osdesktop.h>
#include <sim/simdesktop.h>
#include <sim/simworld.h>
#include <testgame.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char **environ;

using Activation = QPair<int, OsDesktop::WindowId>;
using Activations = QList<Activation>;

namespace {

constexpr int kServerStartMs = 20000;

pid_t g_server = 0;
QByteArray g_display;

// Starts an X server of its own (Xvfb picks a free display number and writes it to the
// descriptor it is given), without the X-Resource extension when asked; false when there is
// none to start.
bool startServer(bool withoutClientIds)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    char program[] = "Xvfb";
    char displayFd[] = "-displayfd";
    char three[] = "3";
    char noListen[] = "-nolisten";
    char tcp[] = "tcp";
    char screen[] = "-screen";
    char zero[] = "0";
    char size[] = "1024x768x24";
    char disable[] = "-extension";
    char resource[] = "X-Resource";
    char *argv[] = {program, displayFd, three,   noListen, tcp,    screen,
                    zero,    size,      disable, resource, nullptr};
    if (!withoutClientIds)
        argv[8] = nullptr;
    const int spawned = posix_spawnp(&g_server, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        g_server = 0;
        return false;
    }
    QByteArray number;
    pollfd p{fds[0], POLLIN, 0};
    while (!number.contains('\n') && poll(&p, 1, kServerStartMs) > 0) {
        char buffer[32];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, n);
    }
    close(fds[0]);
    if (!number.contains('\n')) {
        kill(g_server, SIGTERM);
        waitpid(g_server, nullptr, 0);
        g_server = 0;
        return false;
    }
    g_display = ':' + number.trimmed();
    return true;
}

void stopServer()
{
    if (g_server <= 0)
        return;
    kill(g_server, SIGTERM);
    waitpid(g_server, nullptr, 0);
    g_server = 0;
}

} // namespace

// The scripted desktop, and the native one: without an X11 connection, and on a real X server
// of its own. There the test plays the window manager (it sets _NET_SUPPORTING_WM_CHECK,
// _NET_CLIENT_LIST and _NET_ACTIVE_WINDOW itself) and some clients (small windows with their
// pid, titles and classes), on a connection of its own, and starts others as processes of
// their own (a game under a Wine loader's name, one in a sandbox of its own), while the
// desktop reads everything over the connection of Qt's xcb platform, or over its own.
//
// A process has an X11 connection or has none, so the executable runs four times: as
// tst_osdesktop on its X server; as tst_osdesktop_ownconnection (PRISMLANE_TEST_DESKTOP=own)
// with Qt offscreen and DISPLAY naming the X server, as a Wayland session's XWayland is seen;
// as tst_osdesktop_noclientids (PRISMLANE_TEST_DESKTOP=noclientids) on an X server without
// the X-Resource extension; and as tst_osdesktop_nox11 (PRISMLANE_TEST_NO_X11 set) without any
// GUI application and without DISPLAY. Each native test skips in the runs it cannot use.
class TestOsDesktop : public QObject
{
    Q_OBJECT

public:
    bool withoutX11 = false;
    bool serverStarted = false;
    // The desktop reads over a connection of its own (Qt is offscreen).
    bool ownConnection = false;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void simDesktop();
    void nativeDesktopWithoutX11();
    void activationsAndWindows();
    // A program ends and the next one's window, given the same id by the server, comes to the
    // front before the desktop read the events between (a busy application thread).
    void windowIdGivenAgain();
    // The process a window belongs to: a game under a Wine loader's name, one that claims
    // another id (a sandbox's), one in a process-id namespace of its own.
    void windowProcesses();
    // Wine's virtual desktop: the window in front is the one inside it with the focus.
    void virtualDesktop_data();
    void virtualDesktop();

private:
    bool serverKnowsClients();
    xcb_atom_t atom(const char *name);
    xcb_window_t createWindow();
    void setProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, quint8 format,
                     const void *data, quint32 count);
    void setWindows(xcb_window_t window, xcb_atom_t property, const QList<xcb_window_t> &windows);
    void sync();

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
};

void TestOsDesktop::initTestCase()
{
    if (!serverStarted)
        return;
    QCOMPARE(QGuiApplication::platformName(),
             ownConnection ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    m_c = xcb_connect(g_display.constData(), nullptr);
    QVERIFY(!xcb_connection_has_error(m_c));
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
}

void TestOsDesktop::cleanupTestCase()
{
    if (m_c)
        xcb_disconnect(m_c);
}

xcb_atom_t TestOsDesktop::atom(const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        m_c, xcb_intern_atom(m_c, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// Whether the X server can tell the process of a client (the X-Resource extension).
bool TestOsDesktop::serverKnowsClients()
{
    const char name[] = "X-Resource";
    xcb_query_extension_reply_t *reply = xcb_query_extension_reply(
        m_c, xcb_query_extension(m_c, quint16(std::strlen(name)), name), nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    return present;
}

xcb_window_t TestOsDesktop::createWindow()
{
    const xcb_window_t w = xcb_generate_id(m_c);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 64, 48, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    return w;
}

void TestOsDesktop::setProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                quint8 format, const void *data, quint32 count)
{
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, property, type, format, count, data);
}

void TestOsDesktop::setWindows(xcb_window_t window, xcb_atom_t property,
                               const QList<xcb_window_t> &windows)
{
    setProperty(window, property, XCB_ATOM_WINDOW, 32, windows.constData(),
                quint32(windows.size()));
    sync();
}

// Everything asked so far has reached the server.
void TestOsDesktop::sync()
{
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

// The scripted desktop: windows, the one in front, activations to the listeners, and a hook
// that sees every query.
void TestOsDesktop::simDesktop()
{
    auto world = std::make_shared<SimWorld>();
    Os::installWorld(world);
    SimDesktop &desktop = world->desktop();
    QCOMPARE(&Os::desktop(), static_cast<OsDesktop *>(&desktop));

    const OsDesktop::WindowId game = desktop.addWindow(1200, "Shooter", "ShooterClass");
    const OsDesktop::WindowId hidden = desktop.addWindow(1300, "WeGame", {}, false);
    QVERIFY(game && hidden && game != hidden);
    QCOMPARE(desktop.windowProcessId(game), 1200);
    QCOMPARE(desktop.windowTitle(game), QStringLiteral("Shooter"));
    QCOMPARE(desktop.windowClass(game), QStringLiteral("ShooterClass"));
    QCOMPARE(desktop.windowProcessId(0), 0);
    QCOMPARE(desktop.windowTitle(0xdead), QString());
    const QList<OsDesktop::TopLevelWindow> all = desktop.topLevelWindows();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.at(0).id, game);
    QVERIFY(all.at(0).visible);
    QCOMPARE(all.at(1).id, hidden);
    QVERIFY(!all.at(1).visible);
    QCOMPARE(desktop.foregroundWindow(), 0u);

    QList<QPair<int, OsDesktop::WindowId>> seen;
    QList<OsDesktop::WindowId> second;
    // Listeners are called in the order of their keys.
    const int keys[2] = {};
    desktop.addActivationListener(&keys[0], [&](int code, OsDesktop::WindowId w) {
        seen.append({code, w});
        // A listener may remove another one while the activation is being reported.
        desktop.removeActivationListener(&keys[1]);
    });
    desktop.addActivationListener(&keys[1], [&](int, OsDesktop::WindowId w) { second.append(w); });
    QVERIFY(desktop.seesActivations());
    desktop.activate(game);
    QCOMPARE(desktop.foregroundWindow(), game);
    desktop.activate(hidden, OsDesktop::RudeAppActivated);
    QCOMPARE(seen, (QList<QPair<int, OsDesktop::WindowId>>{{OsDesktop::WindowActivated, game},
                                                           {OsDesktop::RudeAppActivated, hidden}}));
    QVERIFY(second.isEmpty());
    desktop.setForeground(game); // no activation
    QCOMPARE(seen.size(), 2);

    desktop.setSeesActivations(false);
    desktop.activate(hidden);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(desktop.foregroundWindow(), hidden);
    desktop.setSeesActivations(true);
    desktop.removeActivationListener(&keys[0]);
    desktop.activate(game);
    QCOMPARE(seen.size(), 2);

    QList<SimDesktop::Query> queries;
    desktop.setQueryHook([&](SimDesktop::Query q, OsDesktop::WindowId w) {
        queries.append(q);
        QVERIFY(w == 0 || w == game);
        // Outside the desktop's lock: a hook may ask again.
        if (q == SimDesktop::Class)
            QCOMPARE(desktop.windowProcessId(0), 0);
    });
    desktop.windowClass(game);
    desktop.foregroundWindow();
    desktop.topLevelWindows();
    QCOMPARE(queries,
             (QList<SimDesktop::Query>{SimDesktop::Class, SimDesktop::ProcessId,
                                       SimDesktop::Foreground, SimDesktop::TopLevelWindows}));
    desktop.setQueryHook({});

    desktop.setTitle(game, "Shooter - level 2");
    desktop.setVisible(hidden, true);
    QCOMPARE(desktop.windowTitle(game), QStringLiteral("Shooter - level 2"));
    QVERIFY(desktop.topLevelWindows().at(1).visible);
    desktop.removeWindow(game);
    QCOMPARE(desktop.foregroundWindow(), 0u);
    QCOMPARE(desktop.topLevelWindows().size(), 1);
}

// Without an X11 connection (here: no GUI application at all) the desktop sees nothing,
// answers nothing and says so once.
void TestOsDesktop::nativeDesktopWithoutX11()
{
    if (!withoutX11)
        QSKIP("runs in tst_osdesktop_nox11, without a GUI application");
    LogCapture log;
    NativeDesktop desktop;
    QVERIFY(!desktop.seesActivations());
    QCOMPARE(desktop.foregroundWindow(), 0u);
    QCOMPARE(desktop.windowProcessId(0x400001), 0);
    QCOMPARE(desktop.windowTitle(0x400001), QString());
    QCOMPARE(desktop.windowClass(0x400001), QString());
    QVERIFY(desktop.topLevelWindows().isEmpty());
    int calls = 0;
    desktop.addActivationListener(this, [&](int, OsDesktop::WindowId) { ++calls; });
    desktop.addActivationListener(&calls, [&](int, OsDesktop::WindowId) { ++calls; });
    const QString line = "automatic colour modes cannot see the window in front";
    QCOMPARE(log.count(line), 1);
    desktop.removeActivationListener(this);
    desktop.removeActivationListener(&calls);
    QCOMPARE(calls, 0);
}

void TestOsDesktop::activationsAndWindows()
{
    if (withoutX11)
        QSKIP("runs in tst_osdesktop, on an X server");
    if (!serverStarted)
        QSKIP("no X server could be started (Xvfb)");
    const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t fullScreen = atom("_NET_WM_STATE_FULLSCREEN");

    // Two clients of this process: one shown, with a UTF-8 title; one that claims another
    // process's id, not mapped, with only a Latin-1 title.
    const xcb_window_t alpha = createWindow();
    const quint32 ownPid = quint32(getpid());
    setProperty(alpha, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, &ownPid, 1);
    const QByteArray alphaTitle = QStringLiteral(u"Ærø – alpha").toUtf8();
    setProperty(alpha, atom("_NET_WM_NAME"), utf8, 8, alphaTitle.constData(),
                quint32(alphaTitle.size()));
    setProperty(alpha, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, "alpha", 5);
    setProperty(alpha, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, "alpha\0Alpha\0", 12);
    xcb_map_window(m_c, alpha);
    const xcb_window_t bravo = createWindow();
    const quint32 otherPid = 424242;
    setProperty(bravo, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, &otherPid, 1);
    setProperty(bravo, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, "Bravo \xe9", 7);
    setProperty(bravo, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, "bravo\0Bravo\0", 12);
    setWindows(m_root, atom("_NET_CLIENT_LIST"), {alpha, bravo});

    LogCapture log;
    NativeDesktop desktop;
    QCOMPARE(log.count("over a connection of its own"), ownConnection ? 1 : 0);
    QVERIFY(!desktop.seesActivations()); // no window manager yet
    Activations seen;
    desktop.addActivationListener(&seen, [&](int code, OsDesktop::WindowId w) {
        seen.append({code, w});
    });
    const QString blind = "automatic colour modes cannot see the window in front";
    QCOMPARE(log.count(blind), 1);

    // Without a window manager an active window is not an activation; once one announces
    // itself, every change is.
    setWindows(m_root, active, {alpha});
    const xcb_window_t manager = createWindow();
    setWindows(manager, check, {manager});
    setWindows(m_root, check, {manager});
    QTRY_VERIFY(desktop.seesActivations());
    QVERIFY(seen.isEmpty());
    setWindows(m_root, active, {bravo});
    QTRY_COMPARE(seen, (Activations{{OsDesktop::WindowActivated, bravo}}));
    QCOMPARE(desktop.foregroundWindow(), OsDesktop::WindowId(bravo));

    // A full-screen window comes with the shell's full-screen code; writing the same window
    // again is no activation; no window in front is one. (The desktop reads the value when it
    // sees the change, so each change is awaited before the next.)
    setProperty(alpha, state, XCB_ATOM_ATOM, 32, &fullScreen, 1);
    setWindows(m_root, active, {alpha});
    setWindows(m_root, active, {alpha});
    QTRY_COMPARE(seen.size(), 2);
    setWindows(m_root, active, {XCB_WINDOW_NONE});
    QTRY_COMPARE(seen.size(), 3);
    QCOMPARE(seen, (Activations{{OsDesktop::WindowActivated, bravo},
                                {OsDesktop::RudeAppActivated, alpha},
                                {OsDesktop::WindowActivated, 0}}));
    QCOMPARE(desktop.foregroundWindow(), 0u);
    QCOMPARE(log.count(blind), 1);

    // The windows as the automatic colour modes ask for them, from any thread. A server that
    // knows its clients' processes knows better than what a window claims.
    QCOMPARE(desktop.windowProcessId(alpha), qint64(ownPid));
    QCOMPARE(desktop.windowProcessId(bravo), qint64(serverKnowsClients() ? ownPid : otherPid));
    QCOMPARE(QFileInfo(NativeProcessControl().imagePath(desktop.windowProcessId(alpha))),
             QFileInfo(QCoreApplication::applicationFilePath()));
    QCOMPARE(desktop.windowTitle(alpha), QStringLiteral(u"Ærø – alpha"));
    QCOMPARE(desktop.windowClass(alpha), QStringLiteral("Alpha"));
    QString bravoTitle;
    QString bravoClass;
    std::thread worker([&] {
        bravoTitle = desktop.windowTitle(bravo);
        bravoClass = desktop.windowClass(bravo);
    });
    worker.join();
    QCOMPARE(bravoTitle, QStringLiteral(u"Bravo é"));
    QCOMPARE(bravoClass, QStringLiteral("Bravo"));
    const QList<OsDesktop::TopLevelWindow> windows = desktop.topLevelWindows();
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows.at(0).id, OsDesktop::WindowId(alpha));
    QVERIFY(windows.at(0).visible);
    QCOMPARE(windows.at(1).id, OsDesktop::WindowId(bravo));
    QVERIFY(!windows.at(1).visible);

    // A window that is gone answers nothing, and no X error reaches Qt's event handling.
    xcb_destroy_window(m_c, bravo);
    sync();
    QCOMPARE(desktop.windowProcessId(bravo), 0);
    QCOMPARE(desktop.windowTitle(bravo), QString());
    QCOMPARE(desktop.topLevelWindows().size(), 1);
    QCoreApplication::processEvents();
    QVERIFY(!log.contains("XCB error"));

    // A removed listener hears nothing more.
    Activations later;
    desktop.addActivationListener(&later, [&](int code, OsDesktop::WindowId w) {
        later.append({code, w});
    });
    desktop.removeActivationListener(&seen);
    setWindows(m_root, active, {manager});
    QTRY_COMPARE(later, (Activations{{OsDesktop::WindowActivated, manager}}));
    QCOMPARE(seen.size(), 3);
}

void TestOsDesktop::windowIdGivenAgain()
{
    if (withoutX11)
        QSKIP("runs in tst_osdesktop, on an X server");
    if (!serverStarted)
        QSKIP("no X server could be started (Xvfb)");
    const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t manager = createWindow();
    setWindows(manager, check, {manager});
    setWindows(m_root, check, {manager});
    LogCapture log;
    NativeDesktop desktop;
    QTRY_VERIFY(desktop.seesActivations());
    Activations seen;
    desktop.addActivationListener(&seen, [&](int code, OsDesktop::WindowId w) {
        seen.append({code, w});
    });

    // Each program is an X client of its own; the first one's window is in front.
    const auto program = [this](xcb_connection_t **c) {
        *c = xcb_connect(g_display.constData(), nullptr);
        const xcb_window_t w = xcb_generate_id(*c);
        xcb_create_window(*c, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 64, 48, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(*c, w);
        std::free(xcb_get_input_focus_reply(*c, xcb_get_input_focus(*c), nullptr));
        return w;
    };
    xcb_connection_t *first = nullptr;
    const xcb_window_t firstWindow = program(&first);
    setWindows(m_root, active, {firstWindow});
    QTRY_COMPARE(seen, (Activations{{OsDesktop::WindowActivated, firstWindow}}));

    // It ends (its window goes with its connection); the server gives its client slot, and so
    // the window's id, to the next program. No event is read meanwhile.
    const quint32 structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_c, firstWindow, XCB_CW_EVENT_MASK, &structure);
    sync();
    xcb_disconnect(first);
    bool gone = false;
    while (!gone) {
        xcb_generic_event_t *event = xcb_wait_for_event(m_c);
        if (!event)
            break;
        gone = (event->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
               reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window == firstWindow;
        std::free(event);
    }
    QVERIFY(gone);
    QCOMPARE(seen.size(), 1);
    xcb_connection_t *second = nullptr;
    const xcb_window_t secondWindow = program(&second);
    QCOMPARE(secondWindow, firstWindow);
    // As a window manager does: nothing in front, then the new window.
    setWindows(m_root, active, {XCB_WINDOW_NONE});
    setWindows(m_root, active, {secondWindow});
    QTRY_COMPARE(seen, (Activations{{OsDesktop::WindowActivated, firstWindow},
                                    {OsDesktop::WindowActivated, secondWindow}}));
    xcb_disconnect(second);
    QVERIFY(!log.contains("XCB error"));
}

void TestOsDesktop::windowProcesses()
{
    if (withoutX11)
        QSKIP("runs on an X server");
    if (!serverStarted)
        QSKIP("no X server could be started (Xvfb)");
    const bool knows = serverKnowsClients();
    QTemporaryDir dir;
    const QString top = QDir(dir.path()).canonicalPath();
    const QString prefix = top + "/home/.wine";
    const QString exe = prefix + "/drive_c/Games/Game.exe";
    QVERIFY(QDir().mkpath(prefix + "/dosdevices") && QDir().mkpath(QFileInfo(exe).path()));
    QVERIFY(QFile::link("../drive_c", prefix + "/dosdevices/c:"));
    QFile file(exe);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString loader = top + "/proton/files/bin/wine64-preloader";
    QVERIFY(TestGame::install(loader));

    NativeDesktop desktop;
    NativeProcessControl processes;

    // A Proton game's window: its process is the game's, its program file the game's.
    TestGame game;
    QVERIFY(game.start(
        {loader, {loader, "C:\\Games\\game.exe"}, {"WINEPREFIX=" + prefix}, {}, true, 0, true}));
    QCOMPARE(desktop.windowProcessId(game.window()), game.pid());
    QCOMPARE(processes.imagePath(desktop.windowProcessId(game.window())), exe);

    // A window that claims the id it has inside a sandbox.
    TestGame sandboxed;
    QVERIFY(sandboxed.start(
        {loader, {loader, "C:\\Games\\game.exe"}, {"WINEPREFIX=" + prefix}, {}, true, 2, false}));
    QCOMPARE(desktop.windowProcessId(sandboxed.window()), knows ? sandboxed.pid() : 2);
    if (knows)
        QCOMPARE(processes.imagePath(desktop.windowProcessId(sandboxed.window())), exe);

    // In a process-id namespace of its own, as Flatpak runs a program, the window claims its
    // id there; the server has the id here.
    const QString unshare = QStandardPaths::findExecutable("unshare");
    QProcess probe;
    probe.start(unshare, {"--pid", "--fork", "true"});
    if (unshare.isEmpty() || !probe.waitForFinished(20000) || probe.exitCode() != 0)
        QSKIP("no process-id namespaces here (unshare --pid)");
    TestGame inside;
    QVERIFY(
        inside.start({unshare,
                      {"unshare", "--pid", "--fork", "--kill-child", loader, "C:\\Games\\game.exe"},
                      {"WINEPREFIX=" + prefix},
                      {},
                      true,
                      0,
                      false}));
    qint64 hostPid = 0;
    for (const OsProcessControl::ProcessEntry &e : processes.processes()) {
        if (e.parentPid == inside.pid())
            hostPid = e.pid;
    }
    QVERIFY(hostPid > 0);
    QCOMPARE(desktop.windowProcessId(inside.window()), knows ? hostPid : 1);
    if (knows)
        QCOMPARE(processes.imagePath(hostPid), exe);
}

void TestOsDesktop::virtualDesktop_data()
{
    // Wine's explorer's arguments after its program; whether it shows a virtual desktop.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("virtualDesktop");
    QTest::newRow("explorer /desktop=<name>,<size>")
        << QStringList{"C:\\windows\\system32\\explorer.exe", "/desktop=Harbor,800x600",
                       "harbor.exe"}
        << true;
    // winecfg's "Emulate a virtual desktop", the name and size in the registry.
    QTest::newRow("explorer /desktop")
        << QStringList{"C:\\windows\\system32\\explorer.exe", "/desktop"} << true;
    QTest::newRow("letter case as Windows takes it")
        << QStringList{"c:\\WINDOWS\\system32\\Explorer.EXE", "/Desktop=Harbor,800x600"} << true;
    // Wine's file manager is no desktop: what is inside its window is its own.
    QTest::newRow("explorer's file manager")
        << QStringList{"C:\\windows\\system32\\explorer.exe", "/n,C:\\"} << false;
    QTest::newRow("another program's /desktop=")
        << QStringList{"C:\\Games\\Harbor.exe", "/desktop=Harbor,800x600"} << false;
}

void TestOsDesktop::virtualDesktop()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, virtualDesktop);
    if (withoutX11)
        QSKIP("runs on an X server");
    if (!serverStarted)
        QSKIP("no X server could be started (Xvfb)");
    QTemporaryDir dir;
    const QString loader = QDir(dir.path()).canonicalPath() + "/wine/wine64-preloader";
    QVERIFY(TestGame::install(loader));
    const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
    const xcb_window_t manager = createWindow();
    setWindows(manager, atom("_NET_SUPPORTING_WM_CHECK"), {manager});
    setWindows(m_root, atom("_NET_SUPPORTING_WM_CHECK"), {manager});
    setWindows(m_root, active, {XCB_WINDOW_NONE});

    LogCapture log;
    NativeDesktop desktop;
    QTRY_VERIFY(desktop.seesActivations());
    Activations seen;
    desktop.addActivationListener(&seen, [&](int code, OsDesktop::WindowId w) {
        seen.append({code, w});
    });

    // Wine's explorer with its one window, which the window manager puts in front.
    TestGame explorer;
    QVERIFY(explorer.start({loader, QStringList{loader} + arguments, {}, {}, true, 0, true}));
    const OsDesktop::WindowId top = explorer.window();
    setWindows(m_root, active, {quint32(top)});
    QTRY_COMPARE(seen, (Activations{{OsDesktop::WindowActivated, top}}));

    // A program starts inside it and Wine gives its window the focus.
    const auto inside = [&](TestGame &game) {
        return game.start({loader,
                           {loader, "C:\\Games\\Harbor\\Harbor.exe"},
                           {},
                           {},
                           true,
                           0,
                           true,
                           quint32(top)});
    };
    TestGame harbor;
    QVERIFY(inside(harbor));
    if (!virtualDesktop) {
        // Nothing inside counts: the next activation is the next window the manager puts in
        // front.
        QCOMPARE(desktop.foregroundWindow(), top);
        setWindows(m_root, active, {manager});
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.last(), (Activation{OsDesktop::WindowActivated, manager}));
        return;
    }
    const OsDesktop::WindowId game = harbor.window();
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen.last(), (Activation{OsDesktop::WindowActivated, game}));
    QCOMPARE(desktop.foregroundWindow(), game);
    QCOMPARE(desktop.windowProcessId(game), harbor.pid());

    // A second program inside, then the user clicks the first again: from one window inside
    // to another.
    TestGame second;
    QVERIFY(inside(second));
    QTRY_COMPARE(seen.size(), 3);
    QCOMPARE(seen.last(), (Activation{OsDesktop::WindowActivated, second.window()}));
    xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_PARENT, quint32(game), XCB_CURRENT_TIME);
    sync();
    QTRY_COMPARE(seen.size(), 4);
    QCOMPARE(seen.last(), (Activation{OsDesktop::WindowActivated, game}));

    // It ends: its window goes, the focus goes back to the desktop.
    harbor.stop();
    QTRY_COMPARE(seen.size(), 5);
    QCOMPARE(seen.last(), (Activation{OsDesktop::WindowActivated, top}));
    QCOMPARE(desktop.foregroundWindow(), top);

    // Another window in front: the desktop is no longer followed.
    setWindows(m_root, active, {manager});
    QTRY_COMPARE(seen.size(), 6);
    xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_PARENT, quint32(second.window()), XCB_CURRENT_TIME);
    sync();
    QCOMPARE(desktop.foregroundWindow(), OsDesktop::WindowId(manager));
    setWindows(m_root, active, {XCB_WINDOW_NONE});
    QTRY_COMPARE(seen.size(), 7);
    QCOMPARE(seen.mid(5),
             (Activations{{OsDesktop::WindowActivated, manager}, {OsDesktop::WindowActivated, 0}}));
    QCoreApplication::processEvents();
    QVERIFY(!log.contains("XCB error"));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("PRISMLANE_TEST_NO_X11")) {
        // Neither Qt nor the desktop finds an X server.
        qunsetenv("DISPLAY");
        QCoreApplication app(argc, argv);
        TestOsDesktop test;
        test.withoutX11 = true;
        QTEST_SET_MAIN_SOURCE_PATH
        return QTest::qExec(&test, argc, argv);
    }
    const QByteArray mode = qgetenv("PRISMLANE_TEST_DESKTOP");
    const bool ownConnection = mode == "own";
    const bool started = startServer(mode == "noclientids");
    // Qt Test leaves by exit() for some options (-functions): the server goes then too.
    std::atexit(stopServer);
    if (started) {
        qputenv("DISPLAY", g_display);
        qputenv("QT_QPA_PLATFORM", ownConnection ? "offscreen" : "xcb");
    }
    int result;
    {
        QGuiApplication app(argc, argv);
        TestOsDesktop test;
        test.serverStarted = started;
        test.ownConnection = ownConnection;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    stopServer();
    return result;
}

#include "tst_osdesktop.moc"
