#include <appfixture.h>
#include <logcapture.h>
#include <monitorworld.h>

#include <context.h>
#include <mccsmonitormanager.h>
#include <sim/simdesktop.h>
#include <sim/simmonitorbus.h>
#include <sim/simprocesscontrol.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

using namespace MonitorWorld;
using WindowId = OsDesktop::WindowId;

namespace {

constexpr int kTimeout = 10000;
constexpr int kPictureMode = 0xDC;
const QString kModelA = QStringLiteral("KX271K");
const QString kModelB = QStringLiteral("KX241K");

// The picture-mode codes of both models' colour-mode schemas.
QString modeOfCode(quint32 code)
{
    static const std::map<quint32, QString> names{
        {0x00, "Standard"}, {0x15, "FPS1"},   {0x16, "FPS2"},   {0x1B, "FPS3"},
        {0x18, "Gamer1"},   {0x19, "Gamer2"}, {0x1A, "Gamer3"}, {0x03, "Movie"},
    };
    const auto it = names.find(code);
    return it == names.end() ? QString::number(code, 16) : it->second;
}

// Holds the "background" thread at a chosen desktop query: the nth query of that kind the
// thread makes once armed waits there until released.
class Gate
{
public:
    void hook(SimDesktop::Query query)
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            return;
        std::unique_lock lock(m_mutex);
        if (m_left == 0 || query != m_query || --m_left > 0)
            return;
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        m_held = false;
    }
    void arm(SimDesktop::Query query, int nth)
    {
        std::lock_guard lock(m_mutex);
        m_query = query;
        m_left = nth;
        m_open = false;
    }
    bool waitHeld()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kTimeout),
                                  [this] { return m_held; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_left = 0;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    SimDesktop::Query m_query = SimDesktop::ProcessId;
    int m_left = 0;
    bool m_held = false;
    bool m_open = true;
};

} // namespace

// Auto game mode on a simulated desktop, simulated processes and three simulated monitors
// (two of model A, one of model B): each row is a script of what the user and the system do,
// and what the context signalled, how many foreground checks ran and the monitors' final
// colour modes.
class TestAutoGameMode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scenarios_data();
    void scenarios();
    void programContext_data();
    void programContext();

private:
    static void addColumns();
    void useContext(Context *context);
    void play();
    void step(const QString &line);
    SimDesktop &desktop() { return m_app.os.world->desktop(); }
    SimProcessControl &processes() { return m_app.os.world->processControl(); }

    AppFixture m_app;
    // The row's own context, unless the row runs on the program's.
    std::unique_ptr<Context> m_ownContext;
    // The context the row runs on.
    Context *m_context = nullptr;
    std::unique_ptr<ContextRecorder> m_recorder;
    std::unique_ptr<LogCapture> m_log;
    std::shared_ptr<Gate> m_gate;
    std::map<QString, WindowId> m_windows;
    std::map<QString, qint64> m_pids;
    int m_completionsAwaited = 0;
    std::map<QString, int> m_queuedAwaited;
};

void TestAutoGameMode::initTestCase()
{
    // The colour switch marks the program's own context busy: it exists before any check.
    QVERIFY(m_app.start());
}

void TestAutoGameMode::init()
{
    m_app.reset();
    m_log = std::make_unique<LogCapture>();
    m_completionsAwaited = 0;
    m_queuedAwaited.clear();

    // Every monitor starts in Gamer2, which no row asks for.
    QList<SimMonitor> monitors = {kx(kModelA, "4b11", "A-1", 1), kx(kModelA, "4b11", "A-2", 2),
                                  kx(kModelB, "4b01", "B-1", 3)};
    for (SimMonitor &m : monitors)
        m.setFeature(kPictureMode, 0x19, m.feature(kPictureMode)->maximum);
    QCOMPARE(m_app.connectMonitors(monitors), 3);

    const auto program = [this](const QString &name, const QString &path, const QString &title,
                                bool visible = true) {
        const AppFixture::Program p = m_app.addProgram(path, title, visible);
        m_pids[name] = p.pid;
        m_windows[name] = p.window;
    };
    // Program files as the process list gives them: '/'-separated, in their own case.
    program("ui", "C:/Program Files/Prismlane/Prismlane.exe", "Prismlane");
    program("game", "C:/Games/Shooter/Shooter.exe", "Shooter");
    program("tool", "C:/Tools/Editor.exe", "Editor - notes.txt");
    program("other", "C:/Windows/notes.exe", "notes");
    program("wegame", "C:/WeGame/wegame.exe", "WeGame", false);
    program("valorant", "C:/Riot Games/VALORANT/live/VALORANT-Win64-Shipping.exe", "VALORANT",
            false);
    desktop().setForeground(m_windows["ui"]);
    m_gate = std::make_shared<Gate>();
    desktop().setQueryHook(
        [gate = m_gate](SimDesktop::Query query, WindowId) { gate->hook(query); });

    m_ownContext.reset(Context::createContext());
    useContext(m_ownContext.get());
}

// The row runs on that context from now on: it records it, gives it the entries and the
// desktop colour mode of every row, and registers its shell hook.
void TestAutoGameMode::useContext(Context *context)
{
    m_context = context;
    m_recorder = std::make_unique<ContextRecorder>(m_context);
    m_context->setDesktopColorMode(VmAppSetting::ModeStandard);
    const auto add = [this](const QString &model, const QString &mode, const QString &exe,
                            const QString &type, const QVariantMap &more = {}) {
        QVariantMap props{
            {"modelName", model}, {"colorMode", mode}, {"executable", exe}, {"appType", type}};
        props.insert(more);
        m_context->addNewAppSetting(props);
    };
    add(kModelA, "FPS2", "C:/Games/Shooter/Shooter.exe", "game");
    add(kModelB, "Gamer3", "C:/Games/Shooter/Shooter.exe", "game");
    add(kModelA, "Movie", "C:/Tools/Editor.exe", "tool");
    // A WeGame game: known by its window title, not by the program in front.
    add(kModelA, "Gamer1", "C:/WeGame/apps/valorant/valorant.exe", "game",
        {{"displayName", "VALORANT"}, {"platform", 5}});
    m_context->registerHookFunction(nullptr);
}

void TestAutoGameMode::cleanup()
{
    if (m_context) {
        m_context->unregisterHookFunction(nullptr);
        m_context->clearSettings();
    }
    m_recorder.reset();
    m_context = nullptr;
    m_ownContext.reset();
    desktop().setQueryHook({});
    m_gate->release();
    QCoreApplication::processEvents();
    m_log.reset();
}

void TestAutoGameMode::step(const QString &line)
{
    const QString verb = line.section(' ', 0, 0);
    const QString arg = line.section(' ', 1);
    if (verb == "sync") {
        m_context->syncColorMode(arg == "A" ? kModelA : kModelB);
    } else if (verb == "front") {
        desktop().activate(m_windows.at(arg));
    } else if (verb == "done") {
        // The next completed check.
        ++m_completionsAwaited;
        QTRY_VERIFY_WITH_TIMEOUT(m_recorder->completions() >= m_completionsAwaited, kTimeout);
    } else if (verb == "queued") {
        // The next check queued with that delay, before the clock moves on to it.
        const int wanted = ++m_queuedAwaited[arg];
        const QString text = "wait to checkForegroundApp:  " + arg;
        QTRY_VERIFY_WITH_TIMEOUT(m_log->count(text) >= wanted, kTimeout);
    } else if (verb == "advance") {
        m_app.os.advance(arg.toLongLong());
    } else if (verb == "busy") {
        m_context->setMonitorBusy(arg == "on");
    } else if (verb == "switch") {
        // A colour switch the user started: "switch <model A or B> <mode>".
        MCCSMonitorManager *manager = MCCSMonitorManager::instance();
        // A check's own switch reports its end to this thread before the check counts as
        // done, and "done" does not wait for the report to arrive: delivered now, it cannot
        // be taken for the end of this switch.
        QCoreApplication::sendPostedEvents();
        QSignalSpy switched(manager, &MCCSMonitorManager::setColorModeCompleted);
        manager->setColorMode(arg.section(' ', 0, 0) == "A" ? kModelA : kModelB,
                              MCCSMonitorManager::colorModeMapping(arg.section(' ', 1)));
        QVERIFY(switched.wait(kTimeout) || !switched.isEmpty());
    } else if (verb == "is-busy") {
        QCOMPARE(m_context->isMonitorBusy(), arg == "yes");
    } else if (verb == "focus") {
        m_context->setSetting("focusMode", arg == "on");
    } else if (verb == "desktop") {
        m_context->setDesktopColorMode(MCCSMonitorManager::colorModeMapping(arg));
    } else if (verb == "show") {
        desktop().setVisible(m_windows.at(arg), true);
    } else if (verb == "hide") {
        desktop().setVisible(m_windows.at(arg), false);
    } else if (verb == "kill") {
        // Gone entirely: not even openable.
        processes().endProcess(m_pids.at(arg), 0);
        processes().removeProcess(m_pids.at(arg));
    } else if (verb == "end") {
        // The program closes: its window goes, the one below comes to the front unreported,
        // its process ends.
        desktop().removeWindow(m_windows.at(arg));
        desktop().setForeground(m_windows.at("ui"));
        QVERIFY(processes().endProcess(m_pids.at(arg), 0));
    } else if (verb == "hold") {
        m_gate->arm(SimDesktop::ProcessId, arg.toInt());
    } else if (verb == "hold-fg") {
        m_gate->arm(SimDesktop::Foreground, 1);
    } else if (verb == "held") {
        QVERIFY(m_gate->waitHeld());
    } else if (verb == "release") {
        m_gate->release();
    } else if (verb == "shutdown") {
        // The check goes on as the context is destroyed; neither waits for the other for ever.
        m_gate->release();
        QVERIFY(m_ownContext);
        m_context = nullptr;
        m_ownContext.reset();
    } else {
        QFAIL(qPrintable("unknown step: " + line));
    }
}

void TestAutoGameMode::addColumns()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("colours");  // colorModeChanged in order
    QTest::addColumn<QStringList>("statuses"); // gameAppStatusChanged in order
    QTest::addColumn<QStringList>("final");    // the monitors' colour modes: A, A, B
    QTest::addColumn<int>("checks");           // foreground checks that ran
    QTest::addColumn<int>("running");          // isGameRunning at the end; -1: not asked
}

void TestAutoGameMode::scenarios_data()
{
    addColumns();
    const QString start = "start FPS2 shooter.exe 0";
    QTest::newRow("game in front: its mode on every monitor of the model")
        << QStringList{"sync A", "done", "front game", "done", "is-busy no"}
        << QStringList{"KX271K:Standard", "KX271K:FPS2"} << QStringList{start}
        << QStringList{"FPS2", "FPS2", "Gamer2"} << 2 << 1;
    QTest::newRow("tool in front")
        << QStringList{"sync A", "done", "front tool", "done"}
        << QStringList{"KX271K:Standard", "KX271K:Movie"} << QStringList{}
        << QStringList{"Movie", "Movie", "Gamer2"} << 2 << 0;
    QTest::newRow("WeGame game by its window title")
        << QStringList{"sync A", "done", "show valorant", "front valorant", "done"}
        << QStringList{"KX271K:Standard", "KX271K:Gamer1"} << QStringList{"start Gamer1 VALORANT 0"}
        << QStringList{"Gamer1", "Gamer1", "Gamer2"} << 2 << 1;
    QTest::newRow("WeGame game ends: title and process gone, desktop mode after 2 s")
        << QStringList{"sync A",      "done",          "show valorant", "front valorant",
                       "done",        "advance 30000", "hide valorant", "kill valorant",
                       "front other", "queued 2000",   "advance 2000",  "queued 500",
                       "advance 500", "done"}
        << QStringList{"KX271K:Standard", "KX271K:Gamer1", "KX271K:Standard"}
        << QStringList{"start Gamer1 VALORANT 0", "stop Gamer1 VALORANT 30"}
        << QStringList{"Standard", "Standard", "Gamer2"} << 5 << 0;
    QTest::newRow("unknown program after a tool: desktop mode")
        << QStringList{"sync A", "done", "front tool", "done", "front other", "done"}
        << QStringList{"KX271K:Standard", "KX271K:Movie", "KX271K:Standard"} << QStringList{}
        << QStringList{"Standard", "Standard", "Gamer2"} << 3 << 0;
    QTest::newRow("unknown program in desktop mode: nothing")
        << QStringList{"sync A", "done", "front other", "done"} << QStringList{"KX271K:Standard"}
        << QStringList{} << QStringList{"Standard", "Standard", "Gamer2"} << 2 << 0;
    QTest::newRow("desktop mode OFF: nothing switches back")
        << QStringList{"desktop OFF", "sync A", "done", "front tool", "done", "front other", "done"}
        << QStringList{"KX271K:Movie"} << QStringList{} << QStringList{"Movie", "Movie", "Gamer2"}
        << 3 << 0;
    QTest::newRow("busy monitor: the activation is dropped")
        << QStringList{"sync A", "done", "busy on", "front game", "busy off", "front tool", "done"}
        << QStringList{"KX271K:Standard", "KX271K:Movie"} << QStringList{}
        << QStringList{"Movie", "Movie", "Gamer2"} << 2 << 0;
    QTest::newRow("busy monitor during a check: switch skipped, the next check makes it")
        << QStringList{"sync A",     "done",    "hold 1",    "front game",  "held",
                       "busy on",    "release", "done",      "is-busy yes", "busy off",
                       "front game", "done",    "is-busy no"}
        << QStringList{"KX271K:Standard", "KX271K:FPS2"} << QStringList{start}
        << QStringList{"FPS2", "FPS2", "Gamer2"} << 3 << 1;
    // The check has switched and has yet to end when the user starts and ends an operation
    // of their own: the release of theirs leaves the check's mark.
    QTest::newRow("manual operation during a check's switch: the check still holds the monitors")
        << QStringList{"sync A",   "done",        "hold 2",  "front game", "held",      "busy on",
                       "busy off", "is-busy yes", "release", "done",       "is-busy no"}
        << QStringList{"KX271K:Standard", "KX271K:FPS2"} << QStringList{start}
        << QStringList{"FPS2", "FPS2", "Gamer2"} << 2 << 1;
    // The other way round: the check's end leaves the user's operation its hold.
    QTest::newRow("check ends during a manual operation: the operation still holds the monitors")
        << QStringList{"sync A",  "done", "hold 2",      "front game", "held",      "busy on",
                       "release", "done", "is-busy yes", "busy off",   "is-busy no"}
        << QStringList{"KX271K:Standard", "KX271K:FPS2"} << QStringList{start}
        << QStringList{"FPS2", "FPS2", "Gamer2"} << 2 << 1;
    QTest::newRow("game exits: played time, then the desktop mode")
        << QStringList{"sync A",   "done",        "front game",   "done", "advance 30000",
                       "end game", "queued 2000", "advance 2000", "done"}
        << QStringList{"KX271K:Standard", "KX271K:FPS2", "KX271K:Standard"}
        << QStringList{start, "stop FPS2 shooter.exe 30"}
        << QStringList{"Standard", "Standard", "Gamer2"} << 4 << 0;
    QTest::newRow("rapid activations during a check: one re-check 500 ms after it")
        << QStringList{"sync A",  "done",        "hold 1",      "front tool",
                       "held",    "front other", "front game",  "front tool",
                       "release", "queued 500",  "advance 500", "done"}
        << QStringList{"KX271K:Standard", "KX271K:Movie"} << QStringList{}
        << QStringList{"Movie", "Movie", "Gamer2"} << 3 << 0;
    QTest::newRow("requests while a check waits to start: the newest replaces the others")
        << QStringList{"sync A",     "done",       "hold-fg", "sync A", "held", "front other",
                       "front game", "front tool", "release", "done",   "done"}
        << QStringList{"KX271K:Standard", "KX271K:Movie"} << QStringList{}
        << QStringList{"Movie", "Movie", "Gamer2"} << 3 << 0;
    QTest::newRow("model change during a check: served after it, on the new model")
        << QStringList{"sync A", "done",    "hold 1",     "front other", "held",
                       "sync B", "release", "queued 500", "advance 500", "done"}
        << QStringList{"KX271K:Standard", "KX241K:Standard"} << QStringList{}
        << QStringList{"Standard", "Standard", "Standard"} << 3 << 0;
    QTest::newRow("focus mode: a tool does not interrupt the game")
        << QStringList{"focus on", "sync A", "done", "front game", "done", "front tool", "done"}
        << QStringList{"KX271K:Standard", "KX271K:FPS2"} << QStringList{start}
        << QStringList{"FPS2", "FPS2", "Gamer2"} << 3 << 1;
    QTest::newRow("game, a tool after the 2 s follow-up, the game again: a new start")
        << QStringList{"sync A",        "done",         "front game",  "done",
                       "advance 10000", "front tool",   "queued 2000", "advance 2000",
                       "done",          "advance 5000", "front game",  "done"}
        << QStringList{"KX271K:Standard", "KX271K:FPS2", "KX271K:Movie", "KX271K:FPS2"}
        << QStringList{start, start} << QStringList{"FPS2", "FPS2", "Gamer2"} << 5 << 1;
    QTest::newRow("shut-down during a check")
        << QStringList{"sync A", "done", "hold 2", "front game", "held", "shutdown"}
        << QStringList{"KX271K:Standard", "KX271K:FPS2"} << QStringList{start}
        << QStringList{"FPS2", "FPS2", "Gamer2"} << 2 << -1;
}

void TestAutoGameMode::scenarios()
{
    play();
}

void TestAutoGameMode::programContext_data()
{
    addColumns();
    // Each row ends as it began, the game gone and the desktop mode back: the context is the
    // same for every row.
    const QString start = "start FPS2 shooter.exe 0";
    const QString stop = "stop FPS2 shooter.exe 0";
    const QStringList gameEnds{"end game", "queued 2000", "advance 2000", "done", "is-busy no"};
    QTest::newRow("the checks' own switches: freed at their end")
        << (QStringList{"sync A", "done", "is-busy no", "front game", "done", "is-busy no"} +
            gameEnds)
        << QStringList{"KX271K:Standard", "KX271K:FPS2", "KX271K:Standard"}
        << QStringList{start, stop} << QStringList{"Standard", "Standard", "Gamer2"} << 4 << 0;
    QTest::newRow("a switch the user started during a check: held, the check's switch skipped")
        << (QStringList{"sync A", "done", "hold 1", "front game", "held", "switch B Movie",
                        "release", "done", "is-busy yes", "busy off", "front game", "done",
                        "is-busy no"} +
            gameEnds)
        << QStringList{"KX271K:Standard", "KX271K:FPS2", "KX271K:Standard"}
        << QStringList{start, stop} << QStringList{"Standard", "Standard", "Movie"} << 5 << 0;
    QTest::newRow("a manual operation during a check's switch: the check's mark stays")
        << (QStringList{"sync A", "done", "hold 2", "front game", "held", "busy on", "busy off",
                        "is-busy yes", "release", "done", "is-busy no"} +
            gameEnds)
        << QStringList{"KX271K:Standard", "KX271K:FPS2", "KX271K:Standard"}
        << QStringList{start, stop} << QStringList{"Standard", "Standard", "Gamer2"} << 4 << 0;
}

// The program's own context, the one the user's colour switches mark busy:
// what a check's switch marked, the check's end frees; what the user's marked stays until the
// interface frees it, and no check switches meanwhile.
void TestAutoGameMode::programContext()
{
    m_context->unregisterHookFunction(nullptr);
    m_recorder.reset();
    m_ownContext.reset();
    // What an earlier test of the program held.
    m_app.context->setMonitorBusy(false);
    useContext(m_app.context);
    play();
}

void TestAutoGameMode::play()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, colours);
    QFETCH(QStringList, statuses);
    QFETCH(QStringList, final);
    QFETCH(int, checks);
    QFETCH(int, running);

    for (const QString &line : std::as_const(steps)) {
        step(line);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(m_recorder->colours(), colours);
    QCOMPARE(m_recorder->statuses(), statuses);
    QCOMPARE(m_log->count("checkFgApp curApp checkLater:"), checks);
    QStringList modes;
    for (int i = 0; i < 3; ++i)
        modes.append(modeOfCode(m_app.os.world->monitorBus().monitor(i).value(kPictureMode)));
    QCOMPARE(modes, final);
    if (running >= 0)
        QCOMPARE(m_context->isGameRunning(), running == 1);
}

QTEST_MAIN(TestAutoGameMode)
#include "tst_autogamemode.moc"
