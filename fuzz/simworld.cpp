// A simulated world file (PRISMLANE_SIM_WORLD), read as the program reads it, then its
// monitors asked what the monitor layer asks: displays, physical monitors, every VCP code
// they carry, the display paths and the display enumeration key built from their EDIDs; then
// its package catalogue as the packaged-app loader walks it.
#include "fuzzing.h"

#include <os.h>
#include <osregistry.h>
#include <sim/recordingsleeper.h>
#include <sim/simdisplayenumprovider.h>
#include <sim/simmonitorbus.h>
#include <sim/simpackages.h>
#include <sim/simworld.h>

#include <algorithm>
#include <vector>

namespace {

// Shared by the installed sleeper and the end of each input, which empties its record.
std::shared_ptr<RecordingSleeper> g_sleeper;

// Reads every value of a key, then calls itself on each child key, joining the names with a
// backslash.
void walk(OsRegistry &registry, const QString &key, int depth)
{
    // The starting key is depth 0, so keys down to eight levels below it are read and a ninth
    // returns at once. This bounds the recursion however deep the input nests its keys.
    if (depth > 8)
        return;
    for (const QString &name : registry.valueNames(key))
        registry.value(key, name);
    for (const QString &child : registry.subKeys(key))
        walk(registry, key + QLatin1Char('\\') + child, depth + 1);
}

void askMonitors(SimWorld &world)
{
    SimMonitorBus &bus = world.monitorBus();
    std::vector<OsMonitorBus::DisplayHandle> displays;
    // The handles are gathered first, so the queries below run after the enumeration has ended.
    bus.enumDisplayMonitors([&](OsMonitorBus::DisplayHandle d) {
        displays.push_back(d);
        return true;
    });
    // Every code any monitor of the world carries, asked of each monitor.
    QList<int> codes;
    for (int i = 0; i < bus.monitorCount(); ++i)
        codes += bus.monitor(i).features.keys();
    // std::unique drops only neighbouring duplicates, so the sort must come first: 16, 18, 16
    // becomes 16, 16, 18 and then 16, 18.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    for (OsMonitorBus::DisplayHandle display : displays) {
        OsMonitorBus::MonitorInfo info;
        bus.monitorInfo(display, &info);
        bus.displayAtLogicalOrigin(info.rcMonitor.topLeft());
        quint32 count = 0;
        // The count comes from the input's world, so it is checked before it sizes the vector; a
        // display with more than 64 monitors is passed over.
        if (!bus.numberOfPhysicalMonitors(display, &count) || count > 64)
            continue;
        std::vector<OsMonitorBus::PhysicalMonitor> monitors(count);
        quint32 error = 0;
        if (!bus.physicalMonitors(display, count, monitors.data(), &error))
            continue;
        for (const OsMonitorBus::PhysicalMonitor &m : monitors) {
            // The codes are pooled from all monitors, so a monitor is also asked for codes that
            // only another one carries.
            for (int code : std::as_const(codes)) {
                OsMonitorBus::VcpCodeType type{};
                quint32 current = 0;
                quint32 maximum = 0;
                // Only a code that could be read is written, and with the value just read.
                if (bus.getVcpFeature(m.handle, quint8(code), &type, &current, &maximum))
                    bus.setVcpFeature(m.handle, quint8(code), current);
            }
        }
        // Reached only when the handles were obtained; both earlier exits from the loop come
        // before there are any to release.
        bus.destroyPhysicalMonitors(count, monitors.data());
    }
    quint32 paths = 0;
    quint32 modes = 0;
    // Both counts are bounded before they size the arrays.
    if (bus.displayConfigBufferSizes(&paths, &modes) && paths <= 256 && modes <= 512) {
        std::vector<OsMonitorBus::DisplayConfigPath> p(paths);
        std::vector<OsMonitorBus::DisplayConfigMode> md(modes);
        // The call takes the counts by pointer, so the loop below uses the path count as it stands
        // afterwards.
        if (bus.queryDisplayConfig(&paths, p.data(), &modes, md.data())) {
            for (quint32 i = 0; i < paths; ++i) {
                QString name;
                bus.sourceDeviceName(p[i].sourceAdapterId, p[i].sourceId, &name);
            }
        }
    }
    walk(world.registry(), QLatin1String(SimDisplayEnumProvider::kKey), 0);
}

void askPackages(SimPackages &packages)
{
    packages.users();
    for (const OsPackages::Scope scope :
         {OsPackages::Scope::AllUsers, OsPackages::Scope::CurrentUser}) {
        const auto list = packages.packages(scope);
        // A scope that fails has no list to read; the other one is still asked.
        if (!list.ok())
            continue;
        for (const OsPackages::Package &p : *list.value) {
            p.version.toString();
            packages.findPackage(p.fullName, scope);
            packages.appListEntries(p.fullName, scope);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    // A world may give a monitor any latency: sleeps only count.
    g_sleeper = std::make_shared<RecordingSleeper>();
    // Installed once, before the first input, and kept for the whole run.
    Os::setSleeper(g_sleeper);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path =
        Fuzzing::inputFile(QStringLiteral("world.json"), Fuzzing::bytes(data, size));
    QString error;
    // A file that gives no world is skipped; otherwise the world lives until the end of this
    // block.
    if (const std::shared_ptr<SimWorld> world = SimWorld::fromFile(path, &error)) {
        askMonitors(*world);
        askPackages(world->packages());
    }
    // One process runs many inputs, so the record is emptied after each, whether or not its world
    // loaded.
    g_sleeper->clear();
    return 0;
}
