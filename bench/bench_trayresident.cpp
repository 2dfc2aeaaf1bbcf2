// The program hidden in the notification area and shown again, round after round, as the user
// does it: the title bar's close hides the window (a notification area runs, and the question
// of the first close was answered before), and the area's "Open" shows it. The program runs as a
// child process of this benchmark (the same executable) on an X server of its own
// (cmake/xvfbrun.sh) with OpenGL through Mesa, on a private home where the licence and the
// data-collection question are answered, and with the built-in simulated monitor, so that only
// the main window is up.
//
// Rows, each a ratio of one run:
// - the worst of 20 rounds of 5 s hidden: the anonymous memory hidden against shown just before;
// - the slowest first frame after a show against a one-button Controls window's first show;
// - the first show after a log-on start (started hidden) against the first frame of a normal
//   start, from the process's start.
#include "benchcomputer.h"
#include "benchratio.h"
#include "x11trayhost.h"

#include <context.h>
#include <mccsqmlmodules.h>
#include <prismlaneversion.h>
#include <startup.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <functional>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

const char *const kChildMode = "--resident-child";
const char *const kControlsMode = "--controls-child";
const char *const kFirstStart = "first-start";
const char *const kRounds = "rounds";
const char *const kLogOn = "logon";
// After the splash (3000 ms) and what the start-up does next.
constexpr int kSettleMs = 8000;
// BENCH_TRAY_ROUNDS gives another count, to look at what changes over many rounds.
const int kRoundCount = qEnvironmentVariableIntValue("BENCH_TRAY_ROUNDS") > 0
                            ? qEnvironmentVariableIntValue("BENCH_TRAY_ROUNDS")
                            : 20;
constexpr int kHiddenMs = 5000;
// What the window shown again is given to settle before the next close.
constexpr int kShownMs = 1500;
constexpr int kControlsRuns = 5;
constexpr double kMiB = 1024.0 * 1024.0;

QElapsedTimer g_sinceStart;

// The process's anonymous memory in bytes (/proc/self/smaps_rollup).
double anonymous()
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.first() == "Anonymous:")
            return fields.value(1).toDouble() * 1024;
    }
    return 0;
}

void report(const QByteArray &what, double value)
{
    std::printf("%s %.3f\n", what.constData(), value);
    std::fflush(stdout);
}

// The shallowest shown item of that name under item.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    QList<QQuickItem *> level{item};
    while (!level.isEmpty()) {
        QList<QQuickItem *> next;
        for (QQuickItem *each : level) {
            if (!each || !each->isVisible())
                continue;
            if (each->objectName() == name)
                return each;
            next += each->childItems();
        }
        level = next;
    }
    return nullptr;
}

// The processor time of all the process's threads so far, in ms.
double processorMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Times a window's next frame after a show: done(ms, processor ms of all threads meanwhile) on
// the main thread. The render loop may swap on a thread of its own. The processor time tells
// work that grows from a machine that is busy elsewhere.
class NextFrame : public QObject
{
public:
    NextFrame(QQuickWindow *window, std::function<void(double, double)> done)
        : m_done(std::move(done))
    {
        connect(
            window, &QQuickWindow::frameSwapped, this,
            [this] {
                if (m_armed.exchange(false)) {
                    const double ms = double(m_timer.nsecsElapsed()) / 1e6;
                    const double cpu = processorMs() - m_processor;
                    QMetaObject::invokeMethod(
                        this, [this, ms, cpu] { m_done(ms, cpu); }, Qt::QueuedConnection);
                }
            },
            Qt::DirectConnection);
    }
    void arm()
    {
        m_processor = processorMs();
        m_timer.start();
        m_armed = true;
    }

private:
    std::function<void(double, double)> m_done;
    QElapsedTimer m_timer;
    double m_processor = 0;
    std::atomic<bool> m_armed{false};
};

// The steps the child goes through once the program runs.
class Steps : public QObject
{
public:
    explicit Steps(const QByteArray &mode) : m_mode(mode)
    {
        // A normal start's first frame, from the process's start.
        QTimer::singleShot(0, this, [this] {
            m_window = Context::instance()->window();
            if (!m_window)
                return;
            m_frame = std::make_unique<NextFrame>(
                m_window, [this](double ms, double cpu) { framed(ms, cpu); });
            m_startFrame = m_mode != kLogOn;
            m_frame->arm();
        });
        QTimer::singleShot(kSettleMs, this, &Steps::settled);
    }

private:
    void framed(double ms, double cpu)
    {
        if (m_startFrame) {
            m_startFrame = false;
            report("start_frame_ms", double(g_sinceStart.nsecsElapsed()) / 1e6);
            return;
        }
        if (m_mode == kLogOn) {
            report("logon_frame_ms", ms);
            QCoreApplication::exit(0);
            return;
        }
        report("frame_ms", ms);
        report("frame_cpu_ms", cpu);
        QTimer::singleShot(kShownMs, this, &Steps::close);
    }
    void settled()
    {
        if (!m_window || !m_frame) {
            report("error", 0);
            QCoreApplication::exit(1);
            return;
        }
        if (m_mode == kLogOn) {
            if (m_window->isVisible()) {
                report("error", 1);
                QCoreApplication::exit(1);
                return;
            }
            show();
            return;
        }
        if (!m_window->isVisible()) {
            report("error", 2);
            QCoreApplication::exit(1);
            return;
        }
        if (m_mode == kFirstStart) {
            report("settled", 0);
            QCoreApplication::exit(0);
            return;
        }
        close();
    }
    // The title bar's close.
    void close()
    {
        if (m_round == kRoundCount) {
            report("done", 0);
            QCoreApplication::exit(0);
            return;
        }
        QQuickItem *button = findItem(findItem(m_window->contentItem(), QStringLiteral("titleBar")),
                                      QStringLiteral("closeButton"));
        if (!button) {
            report("error", 3);
            QCoreApplication::exit(1);
            return;
        }
        report("shown", anonymous());
        // Its clicked signal, as its mouse area gives it: a synthetic click under Xvfb is taken
        // by what covers the title bar at a start without a monitor.
        QMetaObject::invokeMethod(button, "clicked");
        QTimer::singleShot(kHiddenMs, this, &Steps::hidden);
    }
    void hidden()
    {
        if (m_window->isVisible()) {
            report("error", 4);
            QCoreApplication::exit(1);
            return;
        }
        report("hidden", anonymous());
        ++m_round;
        show();
    }
    // As the notification area's "Open" shows it.
    void show()
    {
        m_frame->arm();
        QMetaObject::invokeMethod(m_window, "showFromTray");
    }

    const QByteArray m_mode;
    QQuickWindow *m_window = nullptr;
    std::unique_ptr<NextFrame> m_frame;
    bool m_startFrame = false;
    int m_round = 0;
};

int childMain(int argc, char **argv)
{
    g_sinceStart.start();
    // The desktop's notification area, so that the close hides the window.
    X11TrayHost tray;
    if (!tray.start())
        return 2;
    QApplication app(argc, argv);
    Steps steps(argc > 3 ? QByteArray(argv[3]) : QByteArray());
    return runApplication(QUrl(QStringLiteral("qrc:///qml/Mccs/main.qml")),
                          QString::fromLocal8Bit(argv[2]));
}

// A Qt Quick Controls window with one button, made hidden and then shown: its first frame.
int controlsMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nimport QtQuick.Controls.Basic\n"
                    "ApplicationWindow { visible: false; width: 1280; height: 800\n"
                    "    Button { text: \"Start\" } }\n");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    NextFrame frame(window, [](double ms, double cpu) {
        report("controls_frame_ms", ms);
        report("controls_cpu_ms", cpu);
        QCoreApplication::exit(0);
    });
    QTimer::singleShot(500, window, [&] {
        frame.arm();
        window->show();
    });
    return QCoreApplication::exec();
}

BenchComputer *g_computer = nullptr;
QString g_self;

// Runs a child to its end; what it printed, as name and values in order.
std::multimap<QByteArray, double>
runChild(const QStringList &arguments, std::vector<std::pair<QByteArray, double>> *order = nullptr)
{
    QProcess child;
    child.setProcessEnvironment(g_computer->env);
    // A profiler to run the rounds under (BENCH_CHILD_WRAP="heaptrack -o /tmp/rounds", "perf
    // record -e cpu-clock -g -o /tmp/rounds.perf"); its figures then say what the profiler costs.
    QStringList wrap;
    if (arguments.contains(QString::fromLatin1(kRounds)))
        wrap = qEnvironmentVariable("BENCH_CHILD_WRAP").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    child.start(QStringLiteral("sh"), QStringList{QStringLiteral(PRISMLANE_XVFBRUN)} + wrap +
                                          QStringList{g_self} + arguments);
    child.waitForFinished(kSettleMs + kRoundCount * (kHiddenMs + kShownMs + 5000) + 30000);
    if (!qEnvironmentVariableIsEmpty("BENCH_CHILD_LOG")) {
        QFile log(qEnvironmentVariable("BENCH_CHILD_LOG"));
        if (log.open(QIODevice::Append))
            log.write(child.readAllStandardError());
    }
    std::multimap<QByteArray, double> values;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 2)
            continue;
        values.emplace(fields[0], fields[1].toDouble());
        if (order)
            order->emplace_back(fields[0], fields[1].toDouble());
    }
    return values;
}

QStringList programArguments(const char *mode)
{
    return {QString::fromLatin1(kChildMode), g_computer->path(QStringLiteral("app")),
            QString::fromLatin1(mode)};
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures
{
    std::vector<double> ratios;      // hidden / shown anonymous, per round
    std::vector<double> hiddenMb;    // per round
    std::vector<double> shownMb;     // per round, just before its close
    std::vector<double> framesMs;    // a show's first frame, per round
    std::vector<double> framesCpuMs; // the processor time of all threads meanwhile
    std::vector<double> controlsMs;
    std::vector<double> controlsCpuMs;
    double startFrameMs = 0;
    double logOnFrameMs = 0;
};
Figures g_figures;

void BM_TrayRounds(benchmark::State &state)
{
    if (!runChild(programArguments(kFirstStart)).count("settled")) {
        state.SkipWithError("the program's first start did not settle");
        return;
    }
    for (auto _ : state) {
        Figures &f = g_figures;
        for (int i = 0; i < kControlsRuns; ++i) {
            const auto c = runChild({QString::fromLatin1(kControlsMode)});
            if (c.count("controls_frame_ms"))
                f.controlsMs.push_back(c.find("controls_frame_ms")->second);
            if (c.count("controls_cpu_ms"))
                f.controlsCpuMs.push_back(c.find("controls_cpu_ms")->second);
        }
        std::vector<std::pair<QByteArray, double>> order;
        const auto rounds = runChild(programArguments(kRounds), &order);
        if (!rounds.count("done")) {
            const auto e = rounds.find("error");
            std::fprintf(stderr, "rounds child: error %g\n", e == rounds.end() ? -1.0 : e->second);
            state.SkipWithError("the program did not go through its rounds");
            return;
        }
        double shown = 0;
        for (const auto &[name, value] : order) {
            if (name == "shown") {
                shown = value;
                f.shownMb.push_back(value / kMiB);
            } else if (name == "hidden") {
                f.hiddenMb.push_back(value / kMiB);
                f.ratios.push_back(shown > 0 ? value / shown : 0);
            } else if (name == "frame_ms") {
                f.framesMs.push_back(value);
            } else if (name == "frame_cpu_ms") {
                f.framesCpuMs.push_back(value);
            } else if (name == "start_frame_ms") {
                f.startFrameMs = value;
            }
        }
        const auto logOn = runChild(programArguments(kLogOn) << QStringLiteral("--autostart"));
        if (logOn.count("logon_frame_ms"))
            f.logOnFrameMs = logOn.find("logon_frame_ms")->second;
        state.SetIterationTime(median(f.framesMs) / 1000);
        state.counters["worst_ratio"] = *std::max_element(f.ratios.begin(), f.ratios.end());
        state.counters["first_ratio"] = f.ratios.front();
    }
}
BENCHMARK(BM_TrayRounds)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void printSeries(const char *name, const std::vector<double> &v)
{
    std::printf("%s:", name);
    for (double x : v)
        std::printf(" %.3g", x);
    std::printf("\n");
}

// Prints each row's ratio with its floor.
class TrayReporter : public benchmark::ConsoleReporter
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const Figures &f = g_figures;
        if (f.ratios.empty())
            return;
        std::printf("\n");
        printSeries("shown anonymous MB per round", f.shownMb);
        printSeries("hidden anonymous MB per round", f.hiddenMb);
        printSeries("hidden/shown per round", f.ratios);
        printSeries("show's first frame ms per round", f.framesMs);
        printSeries("show's first frame, processor ms of all threads, per round", f.framesCpuMs);
        printSeries("Controls window first show ms", f.controlsMs);
        printSeries("Controls window first show, processor ms", f.controlsCpuMs);
        const auto worst = std::max_element(f.ratios.begin(), f.ratios.end()) - f.ratios.begin();
        printBenchRatio("hidden (worst round)", f.hiddenMb[worst], "shown", f.shownMb[worst],
                        f.ratios[worst], 0.7, "(anonymous MB; worst of the rounds)");
        const double slowest = *std::max_element(f.framesMs.begin(), f.framesMs.end());
        const double controls = median(f.controlsMs);
        const double controlsMin = *std::min_element(f.controlsMs.begin(), f.controlsMs.end());
        std::printf("show's first frame ms: min %.1f median %.1f max %.1f; Controls window: "
                    "min %.1f median %.1f\n",
                    *std::min_element(f.framesMs.begin(), f.framesMs.end()), median(f.framesMs),
                    slowest, controlsMin, controls);
        printBenchRatio("show's first frame (median)", median(f.framesMs),
                        "Controls window's first show (median)", controls,
                        median(f.framesMs) / controls, 1.0, "(ms)");
        printBenchRatio("show's first frame (slowest)", slowest,
                        "Controls window's first show (median)", controls, slowest / controls, 1.0,
                        "(ms)");
        if (f.logOnFrameMs > 0 && f.startFrameMs > 0)
            printBenchRatio("first show after a log-on start", f.logOnFrameMs,
                            "first frame of a normal start", f.startFrameMs,
                            f.logOnFrameMs / f.startFrameMs, 1.0, "(ms)");
        else
            std::printf("first show after a log-on start: not measured (%g, %g)\n", f.logOnFrameMs,
                        f.startFrameMs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], kChildMode) == 0)
        return childMain(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], kControlsMode) == 0)
        return controlsMain(argc, argv);
    QCoreApplication app(argc, argv);
    BenchComputer computer;
    // On an X server of its own with the OpenGL scene graph (Mesa's software rasteriser without
    // a graphics card), which holds what the software one does not.
    computer.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    computer.env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    // The notification area is the XEmbed one the child runs, not a desktop bus's.
    computer.env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // A monitor to work on, as the program starts on a machine without a bus it may open: with
    // none, "Monitor not found" stays open over the main screen, a window of its own with the
    // graphics of its own through every round, and a user could not reach the title bar.
    computer.env.insert(QStringLiteral("PRISMLANE_SIM_WORLD"), QStringLiteral("builtin"));
    g_computer = &computer;
    g_self = QCoreApplication::applicationFilePath();
    {
        // Answered before: no licence, consent or close question.
        QSettings settings(computer.path(QStringLiteral("config/Velmar/Arcwell.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("eulaVersion"), 1);
        settings.setValue(QStringLiteral("gdprVersion"), 1);
        settings.setValue(QStringLiteral("membership"), 1);
        settings.setValue(QStringLiteral("announcement/dataCollectConfirm"), true);
        settings.setValue(QStringLiteral("appAbandonVersion"), QStringLiteral(PRISMLANE_VERSION));
    }
    benchmark::Initialize(&argc, argv);
    TrayReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
