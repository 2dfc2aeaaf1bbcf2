// Resident memory of the program while its window is shown, once it has been hidden in the
// notification area for a minute, and once shown again. The program runs as a child process of
// this benchmark (the same executable) on an X server of its own (cmake/xvfbrun.sh) with OpenGL
// through Mesa, on a private home where the licence and the
// data-collection question are answered, so that only the main window is up: it settles after
// the splash, the window is hidden as closing it hides it, and shown again as the notification
// area's icon shows it. The child reports its resident bytes at each step and how long the
// shown window took to its next frame; hidden is to be at least 20 % below shown.
#include "benchcomputer.h"
#include "benchratio.h"

#include <context.h>
#include <mccsqmlmodules.h>
#include <startup.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char *const kChildMode = "--resident-child";
const char *const kFirstStart = "first-start";
// After the splash (3000 ms) and what the start-up does next.
constexpr int kSettleMs = 8000;
// The minute hidden, and what the window shown again is given to settle.
constexpr int kHiddenMs = 60000;
constexpr int kShownAgainMs = 3000;
constexpr double kMiB = 1024.0 * 1024.0;

// The process's resident bytes: all, anonymous memory and mapped files (/proc/self/status).
struct Resident
{
    double all = 0;
    double anonymous = 0;
    double files = 0;
};

Resident resident()
{
    Resident r;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return r;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        const double bytes = fields.value(1).toDouble() * 1024;
        if (fields.first() == "VmRSS:")
            r.all = bytes;
        else if (fields.first() == "RssAnon:")
            r.anonymous = bytes;
        else if (fields.first() == "RssFile:")
            r.files = bytes;
    }
    return r;
}

void report(const QByteArray &what, double value)
{
    std::printf("%s %.3f\n", what.constData(), value);
    std::fflush(stdout);
}

void report(const QByteArray &what, const Resident &r)
{
    report(what, r.all);
    report(what + "_anonymous", r.anonymous);
    report(what + "_files", r.files);
}

// The steps the child goes through once the program runs: shown, hidden, shown again.
class Steps : public QObject
{
public:
    // A first start only settles: it leaves what a program's first start makes (the font map,
    // the shader cache) for the start measured.
    explicit Steps(bool firstStart) : m_firstStart(firstStart)
    {
        QTimer::singleShot(kSettleMs, this, &Steps::shown);
    }

private:
    void shown()
    {
        m_window = Context::instance()->window();
        if (!m_window || !m_window->isVisible()) {
            report("error", 0);
            QCoreApplication::exit(1);
            return;
        }
        if (m_firstStart) {
            report("settled", 0);
            QCoreApplication::exit(0);
            return;
        }
        report("shown", resident());
        m_window->hide();
        QTimer::singleShot(kHiddenMs, this, &Steps::hidden);
    }
    void hidden()
    {
        report("hidden", resident());
        // The render loop may swap on a thread of its own.
        connect(
            m_window, &QQuickWindow::frameSwapped, this,
            [this] {
                if (m_framed)
                    return;
                m_framed = true;
                report("frame_ms", double(m_showing.nsecsElapsed()) / 1e6);
                QTimer::singleShot(kShownAgainMs, this, &Steps::shownAgain);
            },
            Qt::QueuedConnection);
        m_showing.start();
        m_window->show();
    }
    void shownAgain()
    {
        report("shown_again", resident());
        QCoreApplication::exit(0);
    }

    const bool m_firstStart;
    QQuickWindow *m_window = nullptr;
    QElapsedTimer m_showing;
    bool m_framed = false;
};

int childMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    Steps steps(argc > 3 && std::strcmp(argv[3], kFirstStart) == 0);
    return runApplication(QUrl(QStringLiteral("qrc:///qml/Mccs/main.qml")),
                          QString::fromLocal8Bit(argv[2]));
}

BenchComputer *g_computer = nullptr;
QString g_self;

// Runs the program to its end (or a minute and a half past its settling); what it printed.
QByteArray runChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessEnvironment(g_computer->env);
    child.start(QStringLiteral("sh"), QStringList{QStringLiteral(PRISMLANE_XVFBRUN), g_self,
                                                  QString::fromLatin1(kChildMode),
                                                  g_computer->path(QStringLiteral("app"))} +
                                          arguments);
    child.waitForFinished(kSettleMs + kHiddenMs + 30000);
    return child.readAllStandardOutput();
}

void BM_TrayResident(benchmark::State &state)
{
    if (!runChild({QString::fromLatin1(kFirstStart)}).contains("settled")) {
        state.SkipWithError("the program's first start did not settle");
        return;
    }
    for (auto _ : state) {
        const QByteArray out = runChild({});
        std::map<QByteArray, double> values;
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 2)
                values[fields[0]] = fields[1].toDouble();
        }
        if (!values.count("shown_again")) {
            state.SkipWithError("the child did not go through showing, hiding, showing again");
            break;
        }
        state.SetIterationTime(values["frame_ms"] / 1000);
        state.counters["shown_MB"] = values["shown"] / kMiB;
        state.counters["hidden_MB"] = values["hidden"] / kMiB;
        state.counters["shown_again_MB"] = values["shown_again"] / kMiB;
        // What a hidden window cannot give back lies in the mapped files: the libraries' and
        // the program's code.
        state.counters["hidden_anon_MB"] = values["hidden_anonymous"] / kMiB;
        state.counters["hidden_files_MB"] = values["hidden_files"] / kMiB;
        state.counters["frame_after_show_ms"] = values["frame_ms"];
    }
}
BENCHMARK(BM_TrayResident)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Prints hidden against shown, with the floor, from the benchmark's counters.
class ResidentReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            m_shown = run.counters.at("shown_MB");
            m_hidden = run.counters.at("hidden_MB");
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (m_shown <= 0)
            return;
        std::printf("\n");
        printBenchRatio("hidden", m_hidden, "shown", m_shown, m_hidden / m_shown, 0.8,
                        "(resident MB; hidden at least 20 % below shown)");
    }

private:
    double m_shown = 0;
    double m_hidden = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], kChildMode) == 0)
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    BenchComputer computer;
    // On an X server of its own with the OpenGL scene graph (Mesa's software rasteriser without
    // a graphics card), which holds what the software one does not.
    computer.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    computer.env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    g_computer = &computer;
    g_self = QCoreApplication::applicationFilePath();
    {
        // Answered before: no licence or consent dialog stays open beside the window.
        QSettings settings(computer.path(QStringLiteral("config/Velmar/Arcwell.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("eulaVersion"), 1);
        settings.setValue(QStringLiteral("gdprVersion"), 1);
        settings.setValue(QStringLiteral("membership"), 1);
        settings.setValue(QStringLiteral("announcement/dataCollectConfirm"), true);
    }
    benchmark::Initialize(&argc, argv);
    ResidentReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
