// A preview of a full "mode_3" setting file on a simulated monitor whose DDC/CI reads take
// 40 ms and writes 50 ms (the protocol's own waits), against those waits plus the delays
// after the written codes slept on their own. The difference is the program's overhead:
// thread hand-overs, file reading, logging, the queued completion signal.
#include "benchratio.h"

#include <context.h>
#include <mccsmonitormanager.h>
#include <monitorworld.h>
#include <os.h>
#include <ossleeper.h>
#include <sim/simmonitorbus.h>
#include <sim/simworld.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int kReadMs = 40;
constexpr int kWriteMs = 50;
constexpr int kGamerSlot = 24;
const QString kFile = QStringLiteral("bench_mode_3");

// The codes of "mode_3" in order; 0x4F and 0x4E are listed by no model and never written.
const int kMode3[] = {0xF3, 0xD5, 0x4D, 0x4F, 0x4E, 0x7A, 0x89, 0x19, 0x10, 0x12,
                      0x87, 0x72, 0x16, 0x18, 0x1A, 0x14, 0x59, 0x5A, 0x5B, 0x5C,
                      0x5D, 0x5E, 0xF0, 0xEA, 0xFE, 0xFF, 0xFD, 0x86, 0xFB};
// The waits after writing a code of a setting file.
const std::map<int, int> kDelays = {{0x86, 2000}, {0xDC, 1000}, {0x72, 150},
                                    {0x7A, 100},  {0xD5, 100},  {0xF6, 100},
                                    {0x4D, 200},  {0x4E, 200},  {0x4F, 200}};

MCCSMonitorManager *g_manager = nullptr;
SimMonitorBus *g_bus = nullptr;
// What a preview must wait: blank, select the slot, each code with its delay, restore.
QList<qint64> g_waits;

void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

template <typename Signal>
bool waitFor(Signal done)
{
    QEventLoop loop;
    bool ok = false;
    QObject::connect(g_manager, done, &loop, [&] {
        ok = true;
        loop.quit();
    });
    QObject::connect(g_manager, &MCCSMonitorManager::monitorHandleError, &loop, &QEventLoop::quit);
    QObject::connect(g_manager, &MCCSMonitorManager::fileDamaged, &loop, &QEventLoop::quit);
    loop.exec();
    return ok;
}

void BM_Preview(benchmark::State &state)
{
    for (auto _ : state) {
        g_manager->preview(kFile + QStringLiteral(".mccs"), kGamerSlot, 0);
        if (!waitFor(&MCCSMonitorManager::previewCompleted)) {
            state.SkipWithError("the preview failed");
            return;
        }
    }
}

void BM_PreviewWaits(benchmark::State &state)
{
    for (auto _ : state) {
        for (qint64 ms : std::as_const(g_waits))
            Os::sleeper().sleepMs(ms);
    }
}

// One preview outside the timing: it must make exactly the requests the waits stand for.
bool checkRequests()
{
    g_bus->clearCalls();
    g_manager->preview(kFile + QStringLiteral(".mccs"), kGamerSlot, 0);
    if (!waitFor(&MCCSMonitorManager::previewCompleted))
        return false;
    const int writes = int(g_bus->calls(SimMonitorBus::SetVcp).size());
    const int reads = int(g_bus->calls(SimMonitorBus::GetVcp).size());
    qint64 total = 0;
    for (qint64 ms : std::as_const(g_waits))
        total += ms;
    std::printf("one preview: %d writes, %d reads; waits %lld ms\n", writes, reads,
                static_cast<long long>(total));
    return writes == 27 + 3 && reads == 0;
}

} // namespace

BENCHMARK(BM_Preview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PreviewWaits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);

    auto world = std::make_shared<SimWorld>();
    SimMonitor monitor = MonitorWorld::kx(QStringLiteral("KX271K"), QStringLiteral("4b11"),
                                          QStringLiteral("VLM0000001"), 1);
    monitor.readLatencyMs = kReadMs;
    monitor.writeLatencyMs = kWriteMs;
    MonitorWorld::addDisplay(*world, {monitor});
    Os::installWorld(world); // the real clock and sleeper stay
    g_bus = &world->monitorBus();

    g_waits = {kWriteMs, kWriteMs}; // blank, slot
    for (int code : kMode3) {
        if (code == 0x4F || code == 0x4E)
            continue;
        g_waits.append(kWriteMs);
        if (kDelays.count(code))
            g_waits.append(kDelays.at(code));
    }
    g_waits.append(kWriteMs); // restore

    const QString folder = Context::settingFilesPath();
    const bool madeFolder = !QDir(folder).exists();
    QDir().mkpath(folder);

    MCCSMonitorManager::loadModelMappingTable();
    MCCSMonitorManager::loadSupportModelList();
    int result = 1;
    {
        MCCSMonitorManager manager(nullptr);
        g_manager = &manager;
        manager.requestDisplayInfo();
        if (waitFor(&MCCSMonitorManager::displayInfoCompleted) && manager.getDisplayNumber() == 1) {
            manager.exportMCCS(folder + QLatin1Char('/') + kFile, 0);
            if (!manager.getExportedData().isEmpty() && checkRequests())
                result = runBenchmarksWithRatios(argc, argv, {{"BM_Preview", "BM_PreviewWaits"}});
            else
                std::printf("the export or the check preview failed\n");
        }
        g_manager = nullptr;
    }
    QFile::remove(folder + QLatin1Char('/') + kFile + QStringLiteral(".mccs"));
    if (madeFolder)
        QDir(folder).removeRecursively();
    return result;
}
