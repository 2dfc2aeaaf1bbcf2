// The daily log: the cost of one info line on the calling thread, and 100,000 lines from 4
// threads until they are on disk, against writing the same formatted lines with a plain
// buffered QFile from one thread. Both format their lines with qFormatLogMessage, most of a
// line's cost; it holds one lock of Qt's for the whole process (and asks the time zone file
// for the time), so four threads take turns at it.
#include "benchratio.h"

#include <xenvironment.h>
#include <xenvironment_p.h>
#include <xlogger.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <thread>
#include <vector>

namespace {

constexpr int kLines = 100000;
constexpr int kThreads = 4;

QString g_folder;

void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

// The line the logger writes for qInfo("bench line %d", n).
QByteArray formattedLine(int n)
{
    const QMessageLogContext context(__FILE__, __LINE__, Q_FUNC_INFO, "default");
    return qFormatLogMessage(QtInfoMsg, context, QStringLiteral("bench line %1").arg(n)).toUtf8() +
           '\n';
}

// Everything logged so far is on disk when this returns.
void waitForLog()
{
    XLogger *logger = XEnvironmentPrivate::instance()->logger.get();
    logger->dispatch()->flush(nullptr, [logger] { logger->flush(); });
}

void BM_XLoggerInfoLine(benchmark::State &state)
{
    int n = 0;
    for (auto _ : state)
        qInfo("bench line %d", ++n);
    waitForLog(); // outside the timed loop
}

void BM_QFileInfoLine(benchmark::State &state)
{
    QFile file(g_folder + QStringLiteral("/plain-line.log"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        state.SkipWithError("cannot open the file");
        return;
    }
    int n = 0;
    for (auto _ : state)
        file.write(formattedLine(++n));
    file.flush();
}

void BM_XLogger100kFrom4Threads(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int n = t; n < kLines; n += kThreads)
                    qInfo("bench line %d", n);
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        waitForLog();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_QFile100kFromOneThread(benchmark::State &state)
{
    for (auto _ : state) {
        QFile file(g_folder + QStringLiteral("/plain-100k.log"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            state.SkipWithError("cannot open the file");
            return;
        }
        for (int n = 0; n < kLines; ++n)
            file.write(formattedLine(n));
        file.flush();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

} // namespace

BENCHMARK(BM_XLoggerInfoLine)->UseRealTime();
BENCHMARK(BM_QFileInfoLine)->UseRealTime();
BENCHMARK(BM_XLogger100kFrom4Threads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QFile100kFromOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // The log goes to a folder of its own, never into the user's home.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    g_folder = home.path();

    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietHandler); // what the logger passes lines on to
    XEnvironment::initialize(QStringLiteral("benchlog"), QStringLiteral("BenchLog"),
                             QStringLiteral("1.0"));
    const int result = runBenchmarksWithRatios(
        argc, argv,
        {{"BM_XLoggerInfoLine", "BM_QFileInfoLine", 1.0},
         {"BM_XLogger100kFrom4Threads", "BM_QFile100kFromOneThread", 1.25}});
    XEnvironmentPrivate::destroy();
    return result;
}
