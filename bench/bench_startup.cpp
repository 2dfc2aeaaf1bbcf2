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
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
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

// The process's peak resident memory so far, in KiB.
long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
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
                    std::printf("frame %ld\n", peakResidentKb());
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
// The plain start's figures, for the starts with a crafted settings store.
double g_plainSeconds = 0;
double g_plainPeakMb = 0;

// What a store holds before each start, made by the start before where empty.
using StoreText = QByteArray (*)();

QByteArray noStore()
{
    return {};
}

// As many keys as fit below the bound the program reads (400,000).
QByteArray storeOfManyKeys()
{
    QByteArray text = "[General]\n";
    for (int i = 0; i < 400000; ++i)
        text += 'k' + QByteArray::number(100000 + i) + "=1\n";
    return text;
}

// One value of 3.9 MB of commas, a list of 3.9 million empty texts.
QByteArray storeOfCommas()
{
    return "[General]\neulaVersion=2\nv=" + QByteArray(3900000, ',') + '\n';
}

void firstFrame(benchmark::State &state, const char *mode, StoreText store = noStore)
{
    const QByteArray text = store();
    const QString storePath = g_computer->path(QStringLiteral("config/Velmar/Arcwell.conf"));
    double seconds = 0;
    double peakMb = 0;
    for (auto _ : state) {
        if (!text.isEmpty()) {
            QDir().mkpath(QFileInfo(storePath).absolutePath());
            QFile file(storePath);
            if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
                state.SkipWithError("the store was not written");
                break;
            }
        }
        QProcess child;
        child.setProcessEnvironment(g_computer->env);
        QElapsedTimer timer;
        timer.start();
        child.start(g_self,
                    {QString::fromLatin1(mode), g_computer->root.filePath(QStringLiteral("app"))});
        // Until the whole line "frame <peak KiB>" is there (the child goes on to quit, which
        // is no part of the time).
        QByteArray out;
        const auto frameLine = [&out] {
            const qsizetype at = out.indexOf("frame ");
            return at >= 0 && out.indexOf('\n', at) > at;
        };
        while (!frameLine() && child.waitForReadyRead(30000))
            out += child.readAllStandardOutput();
        const double elapsed = double(timer.nsecsElapsed()) / 1e9;
        const qsizetype frame = out.indexOf("frame ");
        if (!frameLine()) {
            state.SkipWithError("the child showed no frame");
            break;
        }
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        peakMb += out.mid(frame + 6).split('\n').value(0).toDouble() / 1024;
        child.waitForFinished(30000);
    }
    if (state.iterations() == 0)
        return;
    seconds /= double(state.iterations());
    peakMb /= double(state.iterations());
    state.counters["peak_MB"] = peakMb;
    if (store == noStore && std::strcmp(mode, kProgramMode) == 0) {
        g_plainSeconds = seconds;
        g_plainPeakMb = peakMb;
    } else if (store != noStore && g_plainSeconds > 0) {
        // The goal: under a second and under 100 MB more than the plain start.
        state.counters["more_ms"] = (seconds - g_plainSeconds) * 1000;
        state.counters["more_MB"] = peakMb - g_plainPeakMb;
    }
    QFile::remove(storePath);
}

void BM_ProgramFirstFrame(benchmark::State &state)
{
    firstFrame(state, kProgramMode);
}
BENCHMARK(BM_ProgramFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The program with a crafted store at the bound it reads: 400,000 keys, or a value of 3.9 MB
// of commas. Run after the plain start, which they are held against.
void BM_ProgramFirstFrameStoreOfManyKeys(benchmark::State &state)
{
    firstFrame(state, kProgramMode, storeOfManyKeys);
}
BENCHMARK(BM_ProgramFirstFrameStoreOfManyKeys)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_ProgramFirstFrameStoreOfCommas(benchmark::State &state)
{
    firstFrame(state, kProgramMode, storeOfCommas);
}
BENCHMARK(BM_ProgramFirstFrameStoreOfCommas)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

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
    // The crafted stores' rows say their cost over the plain start (more_ms, more_MB).
    return runBenchmarksWithRatios(argc, argv,
                                   {{"BM_ProgramFirstFrame", "BM_ControlsWindowFirstFrame", 1.25},
                                    {"BM_ProgramFirstFrame", "BM_EmptyWindowFirstFrame"},
                                    {"BM_ProgramFirstFrameStoreOfManyKeys", "BM_ProgramFirstFrame"},
                                    {"BM_ProgramFirstFrameStoreOfCommas", "BM_ProgramFirstFrame"},
                                    {"BM_ControlsWindowFirstFrame", "BM_EmptyWindowFirstFrame"}});
}
