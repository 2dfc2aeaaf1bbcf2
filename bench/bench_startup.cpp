// Time from starting the program to its first frame (the splash, which the root window opens
// as it completes), against a Qt Quick Controls window with one button: what the controls and
// the first text cost by themselves before any of the program's own work. A minimal Qt Quick
// program that shows an empty window of the same size is measured too. All run as child
// processes of this benchmark (the same executable, so all load the same libraries),
// offscreen, each on a private home; a child reports its first frame on its standard output
// and quits.
#include "benchcomputer.h"
#include "benchratio.h"

#include <mccsqmlmodules.h>
#include <startup.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char *const kProgramMode = "--program-child";
const char *const kEmptyWindowMode = "--empty-window-child";
const char *const kControlsWindowMode = "--controls-window-child";

bool isChildMode(const char *arg)
{
    for (const char *mode : {kProgramMode, kEmptyWindowMode, kControlsWindowMode}) {
        if (std::strcmp(arg, mode) == 0)
            return true;
    }
    return false;
}

// Reports the first frame of the first window shown, then ends the event loop.
class FirstFrameReporter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QQuickWindow *>(watched);
        if (window && event->type() == QEvent::Show && !m_watching) {
            m_watching = true;
            // The render loop may swap on a thread of its own.
            connect(
                window, &QQuickWindow::frameSwapped, window,
                [] {
                    static std::atomic<bool> reported{false};
                    if (reported.exchange(true))
                        return;
                    std::fputs("frame\n", stdout);
                    std::fflush(stdout);
                    QMetaObject::invokeMethod(
                        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
                },
                Qt::DirectConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_watching = false;
};

int childMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    FirstFrameReporter reporter;
    app.installEventFilter(&reporter);
    if (std::strcmp(argv[1], kProgramMode) == 0)
        return runApplication(QUrl(QStringLiteral("qrc:///qml/Mccs/main.qml")),
                              QString::fromLocal8Bit(argv[2]));
    QQmlApplicationEngine engine;
    if (std::strcmp(argv[1], kControlsWindowMode) == 0)
        engine.loadData("import QtQuick\nimport QtQuick.Controls.Basic\n"
                        "ApplicationWindow { visible: true; width: 1280; height: 800\n"
                        "    Button { text: \"Start\" } }\n");
    else
        engine.loadData("import QtQuick\nWindow { visible: true; width: 1280; height: 800 }\n");
    return QCoreApplication::exec();
}

BenchComputer *g_computer = nullptr;
QString g_self;

void firstFrame(benchmark::State &state, const char *mode)
{
    for (auto _ : state) {
        QProcess child;
        child.setProcessEnvironment(g_computer->env);
        QElapsedTimer timer;
        timer.start();
        child.start(g_self,
                    {QString::fromLatin1(mode), g_computer->root.filePath(QStringLiteral("app"))});
        QByteArray out;
        while (!out.contains("frame\n") && child.waitForReadyRead(30000))
            out += child.readAllStandardOutput();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!out.contains("frame\n")) {
            state.SkipWithError("the child showed no frame");
            break;
        }
        state.SetIterationTime(seconds);
        child.waitForFinished(30000);
    }
}

void BM_ProgramFirstFrame(benchmark::State &state)
{
    firstFrame(state, kProgramMode);
}
BENCHMARK(BM_ProgramFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_EmptyWindowFirstFrame(benchmark::State &state)
{
    firstFrame(state, kEmptyWindowMode);
}
BENCHMARK(BM_EmptyWindowFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_ControlsWindowFirstFrame(benchmark::State &state)
{
    firstFrame(state, kControlsWindowMode);
}
BENCHMARK(BM_ControlsWindowFirstFrame)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && isChildMode(argv[1]))
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    BenchComputer computer;
    g_computer = &computer;
    g_self = QCoreApplication::applicationFilePath();
    // The program's first frame (its splash) at most 1.25 times the one-button controls
    // window's: what a first frame with Qt Quick Controls takes at least, and all the program
    // may add to it before the splash shows. Against the empty window, for reference: no floor.
    return runBenchmarksWithRatios(argc, argv,
                                   {{"BM_ProgramFirstFrame", "BM_ControlsWindowFirstFrame", 1.25},
                                    {"BM_ProgramFirstFrame", "BM_EmptyWindowFirstFrame"},
                                    {"BM_ControlsWindowFirstFrame", "BM_EmptyWindowFirstFrame"}});
}
