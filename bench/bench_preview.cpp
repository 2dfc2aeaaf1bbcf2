// A preview of a full "mode_3" setting file, against the waits it must make slept on their
// own: the protocol's (40 ms before a Get VCP reply is read, 50 ms after a Set VCP) and the
// delays after the written codes. The difference is the program's overhead: thread
// hand-overs, file reading, logging, the queued completion signal; on the native bus also
// the DDC/CI framing. Two buses: the simulated one, whose monitor takes the protocol's time
// per request, and the native one over a fake I2C device, where the DDC/CI layer sleeps the
// protocol's waits itself.
#include "benchratio.h"

#include <context.h>
#include <fakei2cdevice.h>
#include <mccsmonitormanager.h>
#include <monitorworld.h>
#include <native/nativedrm.h>
#include <native/nativemonitorbus.h>
#include <os.h>
#include <osregistry.h>
#include <ossleeper.h>
#include <sim/simdisplayenumprovider.h>
#include <sim/simmonitorbus.h>
#include <sim/simworld.h>
#include <vcpcode.h>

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
const QString kFile = QStringLiteral("bench_mode_3");

// The codes of "mode_3" in order; 0x4F and 0x4E are listed by no model and never written.
const int kMode3[] = {0xF3, 0xD5, 0x4D, 0x4F, 0x4E, 0x7A, 0x89, 0x19, 0x10, 0x12,
                      0x87, 0x72, 0x16, 0x18, 0x1A, 0x14, 0x59, 0x5A, 0x5B, 0x5C,
                      0x5D, 0x5E, 0xF0, 0xEA, 0xFE, 0xFF, 0xFD, 0x86, 0xFB};
// The waits after writing a code of a setting file.
const std::map<int, int> kDelays = {{0x86, 2000}, {0xDC, 1000}, {0x72, 150},
                                    {0x7A, 100},  {0xD5, 100},  {0xF6, 100},
                                    {0x4D, 200},  {0x4E, 200},  {0x4F, 200}};

enum class BusKind { Simulated, Native };

// The monitor on the bus in use, with the manager that found it.
struct Bench
{
    BusKind kind = BusKind::Simulated;
    std::unique_ptr<MCCSMonitorManager> manager;
    SimMonitorBus *simBus = nullptr;
    std::shared_ptr<FakeI2cDevice> device; // the native bus's
};

Bench g_bench;
// What a preview must wait: blank, select the slot, each code with its delay, restore.
QList<qint64> g_waits;
// The writes those waits stand for.
int g_writes = 0;

void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

template <typename Signal>
bool waitFor(Signal done)
{
    QEventLoop loop;
    bool ok = false;
    MCCSMonitorManager *manager = g_bench.manager.get();
    QObject::connect(manager, done, &loop, [&] {
        ok = true;
        loop.quit();
    });
    QObject::connect(manager, &MCCSMonitorManager::monitorHandleError, &loop, &QEventLoop::quit);
    QObject::connect(manager, &MCCSMonitorManager::fileDamaged, &loop, &QEventLoop::quit);
    loop.exec();
    return ok;
}

bool preview()
{
    g_bench.manager->preview(kFile + QStringLiteral(".mccs"), GamerSlot::First, 0);
    return waitFor(&MCCSMonitorManager::previewCompleted);
}

void installBus(BusKind kind)
{
    auto world = std::make_shared<SimWorld>();
    SimMonitor monitor = MonitorWorld::kx(QStringLiteral("KX271K"), QStringLiteral("4b11"),
                                          QStringLiteral("VLM0000001"), 1);
    g_bench = Bench();
    g_bench.kind = kind;
    if (kind == BusKind::Simulated) {
        monitor.readLatencyMs = kReadMs;
        monitor.writeLatencyMs = kWriteMs;
        MonitorWorld::addDisplay(*world, {monitor});
        Os::installWorld(world); // the real clock and sleeper stay
        g_bench.simBus = &world->monitorBus();
        return;
    }
    Os::installWorld(world);
    // The same monitor at the byte level, behind a DRM connector.
    auto device = std::make_shared<FakeI2cDevice>();
    device->setFeatures(monitor);
    NativeDrmConnector connector;
    connector.name = QStringLiteral("card0-DP-1");
    connector.outputName = QStringLiteral("DP-1");
    connector.edid = monitor.edid;
    connector.i2cBus = 4;
    auto bus =
        std::make_shared<NativeMonitorBus>(QList<NativeDrmConnector>{connector},
                                           [device](int) { return FakeI2cDevice::shared(device); });
    Os::registry().mount(QLatin1String(SimDisplayEnumProvider::kKey),
                         std::make_shared<SimDisplayEnumProvider>(bus));
    Os::setMonitorBus(bus);
    g_bench.device = device;
}

// The requests of one preview: writes and reads.
std::pair<int, int> requestsOfPreview()
{
    if (g_bench.kind == BusKind::Simulated) {
        g_bench.simBus->clearCalls();
        if (!preview())
            return {-1, -1};
        return {int(g_bench.simBus->calls(SimMonitorBus::SetVcp).size()),
                int(g_bench.simBus->calls(SimMonitorBus::GetVcp).size())};
    }
    g_bench.device->clearLog();
    if (!preview())
        return {-1, -1};
    int writes = 0;
    int reads = 0;
    // Set VCP frames carry opcode 0x03, Get VCP requests 0x01.
    for (const QByteArray &frame : g_bench.device->writes()) {
        if (frame.size() > 2 && frame.at(2) == 0x03)
            ++writes;
        else if (frame.size() > 2 && frame.at(2) == 0x01)
            ++reads;
    }
    return {writes, reads};
}

// Puts the monitor on a bus of that kind, finds it, exports its setting file and checks
// that one preview makes exactly the requests the waits stand for. Nothing of it is timed.
bool setUp(BusKind kind)
{
    if (g_bench.manager && g_bench.kind == kind)
        return true;
    g_bench.manager.reset();
    installBus(kind);
    g_bench.manager = std::make_unique<MCCSMonitorManager>(nullptr);
    g_bench.manager->requestDisplayInfo();
    if (!waitFor(&MCCSMonitorManager::displayInfoCompleted) ||
        g_bench.manager->getDisplayNumber() != 1) {
        std::printf("the monitor was not found\n");
        return false;
    }
    g_bench.manager->exportMCCS(Context::settingFilesPath() + QLatin1Char('/') + kFile, 0);
    if (g_bench.manager->getExportedData().isEmpty()) {
        std::printf("the export failed\n");
        return false;
    }
    const auto [writes, reads] = requestsOfPreview();
    qint64 total = 0;
    for (qint64 ms : std::as_const(g_waits))
        total += ms;
    std::printf("one preview on the %s bus: %d writes, %d reads; waits %lld ms\n",
                kind == BusKind::Simulated ? "simulated" : "native", writes, reads,
                static_cast<long long>(total));
    return writes == g_writes && reads == 0;
}

void runPreviews(benchmark::State &state, BusKind kind)
{
    if (!setUp(kind)) {
        state.SkipWithError("the set-up failed");
        return;
    }
    for (auto _ : state) {
        if (!preview()) {
            state.SkipWithError("the preview failed");
            return;
        }
    }
}

void BM_Preview(benchmark::State &state)
{
    runPreviews(state, BusKind::Simulated);
}

void BM_NativePreview(benchmark::State &state)
{
    runPreviews(state, BusKind::Native);
}

void BM_PreviewWaits(benchmark::State &state)
{
    for (auto _ : state) {
        for (qint64 ms : std::as_const(g_waits))
            Os::sleeper().sleepMs(ms);
    }
}

} // namespace

BENCHMARK(BM_Preview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_NativePreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PreviewWaits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);

    g_waits = {kWriteMs, kWriteMs}; // blank, slot
    for (int code : kMode3) {
        if (code == 0x4F || code == 0x4E)
            continue;
        g_waits.append(kWriteMs);
        if (kDelays.count(code))
            g_waits.append(kDelays.at(code));
        ++g_writes;
    }
    g_waits.append(kWriteMs); // restore
    g_writes += 3;

    const QString folder = Context::settingFilesPath();
    const bool madeFolder = !QDir(folder).exists();
    QDir().mkpath(folder);

    MCCSMonitorManager::loadModelMappingTable();
    MCCSMonitorManager::loadSupportModelList();
    const int result = runBenchmarksWithRatios(
        argc, argv, {{"BM_Preview", "BM_PreviewWaits"}, {"BM_NativePreview", "BM_PreviewWaits"}});
    g_bench = Bench();

    QFile::remove(folder + QLatin1Char('/') + kFile + QStringLiteral(".mccs"));
    if (madeFolder)
        QDir(folder).removeRecursively();
    return result;
}
