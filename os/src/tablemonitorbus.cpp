/*
 * Plays the part of a machine's monitors from a table in memory: displays with their monitors,
 * plus monitors that are known but absent. A monitor is named by a flat index that runs through
 * the displays in order and then the absent ones; physical handles and target ids both lead back
 * to that index. A caller goes from display handle to physical handles to VCP requests, or from
 * display paths to target ids to names and color state. The table, the handles and the call log
 * share one mutex, which the public requests take and the small lookup helpers expect to be held.
 * Requests can be told to fail, and each is logged with its outcome.
 */
#include "tablemonitorbus.h"

#include <os.h>
#include <osregistry.h>
#include <osregistrynode.h>
#include <ossleeper.h>
#include <sim/edidbuilder.h>

namespace {

const char *const kMonitorClass = "{4d36e96e-e325-11ce-bfc1-08002be10318}";
// Ends the device path that derive() builds.
const char *const kMonitorInterface = "{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
// Not zero, so that the handle of display 0 differs from the 0 that displayAtLogicalOrigin returns
// when nothing matches.
constexpr OsMonitorBus::DisplayHandle kDisplayHandleBase = 0x10001;
constexpr quint32 kInvalidParameter = 87;

} // namespace

TableMonitorBus::TableMonitorBus() = default;
TableMonitorBus::~TableMonitorBus() = default;

// Fills in the identifiers that were left empty and keeps those given. The order matters:
// hardwareId and driver come first because the device id, key and path are put together from them.
// The caller holds the mutex.
void TableMonitorBus::derive(SimMonitor &m)
{
    // A number is used up even if all identifiers were given. The first monitor gets 0, so its
    // driver ends in \0000 and its instance id in UID4352; the second gets \0001 and UID4353.
    const int k = m_nextOrdinal++;
    if (m.hardwareId.isEmpty()) {
        m.hardwareId = EdidBuilder::hardwareId(m.edid);
        if (m.hardwareId.isEmpty())
            m.hardwareId = QStringLiteral("Default_Monitor");
    }
    if (m.driver.isEmpty())
        m.driver =
            QLatin1String(kMonitorClass) + QStringLiteral("\\%1").arg(k, 4, 10, QLatin1Char('0'));
    if (m.instanceId.isEmpty())
        m.instanceId = QStringLiteral("5&2c5e0b1f&0&UID%1").arg(4352 + k);
    if (m.deviceId.isEmpty())
        m.deviceId = QStringLiteral("MONITOR\\") + m.hardwareId + QLatin1Char('\\') + m.driver;
    if (m.deviceKey.isEmpty())
        m.deviceKey =
            QStringLiteral("\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Class\\") +
            m.driver;
    if (m.devicePath.isEmpty())
        m.devicePath = QStringLiteral("\\\\?\\DISPLAY#") + m.hardwareId + QLatin1Char('#') +
                       m.instanceId + QLatin1Char('#') + QLatin1String(kMonitorInterface);
}

int TableMonitorBus::addDisplay(SimDisplay display)
{
    std::lock_guard lock(m_mutex);
    const int index = int(m_displays.size());
    if (display.device.isEmpty())
        display.device = QStringLiteral("\\\\.\\DISPLAY%1").arg(index + 1);
    // A rectangle without area is replaced as a whole, its position included. QRect::right() is
    // the last column inside, hence the + 1: after a display at 0 that is 2560 wide, right() is
    // 2559 and the next starts at 2560.
    if (display.geometry.isEmpty()) {
        const int x = m_displays.isEmpty() ? 0 : m_displays.last().geometry.right() + 1;
        display.geometry = QRect(x, 0, 2560, 1440);
    }
    // Must follow the geometry default, since it copies the corner chosen there.
    if (!display.logicalOrigin)
        display.logicalOrigin = display.geometry.topLeft();
    for (SimMonitor &m : display.monitors)
        derive(m);
    m_displays.append(std::move(display));
    return index;
}

// An absent monitor has no display, so it gets no physical handle and no path, but it still shows
// in displayEnumTree() unless its inRegistry is off.
void TableMonitorBus::addAbsentMonitor(SimMonitor monitor)
{
    std::lock_guard lock(m_mutex);
    derive(monitor);
    m_absent.append(std::move(monitor));
}

// Empties the table and lifts the display configuration failures. The call log and its on/off
// setting stay, and m_nextHandle goes on counting, so handles given out earlier are not issued
// again for new monitors.
void TableMonitorBus::clear()
{
    std::lock_guard lock(m_mutex);
    m_displays.clear();
    m_absent.clear();
    m_handles.clear();
    m_nextOrdinal = 0;
    m_bufferSizesFail = false;
    m_queryFails = false;
}

int TableMonitorBus::displayCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_displays.size());
}

int TableMonitorBus::monitorCount() const
{
    std::lock_guard lock(m_mutex);
    int n = int(m_absent.size());
    for (const SimDisplay &d : m_displays)
        n += int(d.monitors.size());
    return n;
}

// Returns a copy; an index out of range gives a default SimDisplay.
SimDisplay TableMonitorBus::display(int index) const
{
    std::lock_guard lock(m_mutex);
    return m_displays.value(index);
}

// Turns a flat index into display and slot by taking off each display's monitor count in turn.
// With displays of 2 and 1 monitors and one absent monitor, index 2 gives {1, 0}, index 3 gives
// {-2, 0}, where -2 marks the absent list, and index 4 gives the default Location.
TableMonitorBus::Location TableMonitorBus::locate(int index) const
{
    if (index < 0)
        return {};
    int i = index;
    for (int d = 0; d < m_displays.size(); ++d) {
        if (i < m_displays.at(d).monitors.size())
            return {d, i};
        i -= int(m_displays.at(d).monitors.size());
    }
    if (i < m_absent.size())
        return {-2, i};
    return {};
}

// The reverse of locate() for monitors on a display: with 2 monitors on display 0, display 1 slot
// 0 is index 2. The display must exist, as it is not checked here.
int TableMonitorBus::indexOf(int display, int slot) const
{
    int index = 0;
    for (int d = 0; d < display; ++d)
        index += int(m_displays.at(d).monitors.size());
    return index + slot;
}

SimMonitor *TableMonitorBus::monitorAt(int index)
{
    // as_const selects the const overload; without it this method would call itself without end.
    // Casting the const away is allowed because the object is not const here.
    return const_cast<SimMonitor *>(std::as_const(*this).monitorAt(index));
}

// The pointer leads into the lists, so it may be used only while the mutex is held and the lists
// keep their size.
const SimMonitor *TableMonitorBus::monitorAt(int index) const
{
    const Location l = locate(index);
    if (l.display >= 0)
        return &m_displays.at(l.display).monitors.at(l.slot);
    if (l.display == -2)
        return &m_absent.at(l.slot);
    return nullptr;
}

SimMonitor TableMonitorBus::monitor(int index) const
{
    std::lock_guard lock(m_mutex);
    const SimMonitor *m = monitorAt(index);
    return m ? *m : SimMonitor();
}

// The change runs under the mutex, so it should touch just the record it is given and not call
// back into the bus. Identifiers are not derived again afterwards. Adding or removing monitors
// shifts the flat indexes after them, and with these what open handles and target ids refer to.
void TableMonitorBus::updateDisplay(int index, const std::function<void(SimDisplay &)> &change)
{
    std::lock_guard lock(m_mutex);
    if (index >= 0 && index < m_displays.size())
        change(m_displays[index]);
}

void TableMonitorBus::updateMonitor(int index, const std::function<void(SimMonitor &)> &change)
{
    std::lock_guard lock(m_mutex);
    if (SimMonitor *m = monitorAt(index))
        change(*m);
}

// Plain arithmetic without a range check: index 1 gives 0x10002. Whether a handle is good is
// decided by displayIndex() when it is used.
OsMonitorBus::DisplayHandle TableMonitorBus::displayHandle(int index) const
{
    return kDisplayHandleBase + DisplayHandle(index);
}

void TableMonitorBus::setDisplayConfigFails(bool bufferSizes, bool query)
{
    std::lock_guard lock(m_mutex);
    m_bufferSizesFail = bufferSizes;
    m_queryFails = query;
}

QList<TableMonitorBus::Call> TableMonitorBus::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

QList<TableMonitorBus::Call> TableMonitorBus::calls(Request request) const
{
    std::lock_guard lock(m_mutex);
    QList<Call> out;
    for (const Call &c : m_calls) {
        if (c.request == request)
            out.append(c);
    }
    return out;
}

void TableMonitorBus::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

// Called with the mutex held. The entries give the request, display, monitor index, VCP code, a
// number that depends on the request, and the outcome; -1 stands where a field does not apply or
// nothing was found.
void TableMonitorBus::log(const Call &call)
{
    if (m_recordsCalls)
        m_calls.append(call);
}

// Gives -1 for a handle that was never issued or has been destroyed.
int TableMonitorBus::monitorOfHandle(PhysicalMonitorHandle handle) const
{
    std::lock_guard lock(m_mutex);
    return m_handles.value(handle, -1);
}

void TableMonitorBus::setRecordsCalls(bool record)
{
    std::lock_guard lock(m_mutex);
    m_recordsCalls = record;
}

// Builds a fresh tree of hardware id, then instance id, which the caller owns. It is a snapshot:
// later changes to the table do not reach it.
std::unique_ptr<OsRegistryNode> TableMonitorBus::displayEnumTree() const
{
    auto root = std::make_unique<OsRegistryNode>();
    std::lock_guard lock(m_mutex);
    auto add = [&](const SimMonitor &m) {
        if (!m.inRegistry)
            return;
        OsRegistryNode *instance = root->ensure({m.hardwareId, m.instanceId});
        instance->setValue(QStringLiteral("Driver"), m.driver);
        instance->setValue(QStringLiteral("HardwareID"),
                           QStringList{QStringLiteral("MONITOR\\") + m.hardwareId});
        // Without this flag the instance has no Device Parameters from here, so a reader finds the
        // monitor but no EDID.
        if (m.edidInRegistry)
            instance->ensureChild(QStringLiteral("Device Parameters"))
                ->setValue(QStringLiteral("EDID"), m.edid);
    };
    for (const SimDisplay &d : m_displays) {
        for (const SimMonitor &m : d.monitors)
            add(m);
    }
    for (const SimMonitor &m : m_absent)
        add(m);
    return root;
}

// --- display devices and displays ------------------------------------------------------------

bool TableMonitorBus::enumDisplayDevice(const QString &adapterName, quint32 index,
                                        OsMonitorBus::DisplayDevice *device)
{
    std::lock_guard lock(m_mutex);
    bool ok = false;
    int display = -1;
    // An empty name lists the adapters, detached ones included; any other name lists the monitors
    // of the adapter with exactly that name. The device is left untouched when the call fails,
    // which is how a caller finds the end of the list.
    if (adapterName.isEmpty()) {
        if (index < quint32(m_displays.size())) {
            display = int(index);
            const SimDisplay &d = m_displays.at(display);
            device->deviceName = d.device;
            device->deviceString = QStringLiteral("Simulated Graphics Adapter");
            device->stateFlags =
                (d.adapterAttached ? AttachedToDesktop : 0u) | (index == 0 ? PrimaryDevice : 0u);
            device->deviceId = QStringLiteral("PCI\\VEN_0000&DEV_0001&SUBSYS_00000000&REV_00");
            device->deviceKey = QStringLiteral("\\Registry\\Machine\\System\\CurrentControlSet\\"
                                               "Control\\Video\\{5f3b0c2e-0000-4000-8000-"
                                               "000000000001}\\%1")
                                    .arg(index, 4, 10, QLatin1Char('0'));
            ok = true;
        }
    } else {
        for (int d = 0; d < m_displays.size() && !ok; ++d) {
            if (m_displays.at(d).device != adapterName)
                continue;
            display = d;
            // Counts just the monitors that have a device, so the numbering has no gaps: if slot 0
            // has none and slot 1 has one, index 0 returns slot 1 under the name Monitor0.
            quint32 j = 0;
            for (const SimMonitor &m : m_displays.at(d).monitors) {
                if (!m.hasDevice)
                    continue;
                if (j == index) {
                    device->deviceName = adapterName + QStringLiteral("\\Monitor%1").arg(j);
                    device->deviceString = QStringLiteral("Generic Monitor");
                    device->stateFlags = m.deviceActive ? (Active | Attached) : Attached;
                    device->deviceId = m.deviceId;
                    device->deviceKey = m.deviceKey;
                    ok = true;
                    break;
                }
                ++j;
            }
            // The first adapter with the name settles the search, even if it has no monitor at
            // this index.
            break;
        }
    }
    log({DisplayDevice, display, -1, -1, index, ok});
    return ok;
}

// Turns a handle back into a display index, or -1. The subtraction is signed so that a handle
// below the base, such as 0, comes out negative and is refused. A detached display is refused too,
// although its handle can be computed.
int TableMonitorBus::displayIndex(DisplayHandle handle) const
{
    const qint64 i = qint64(handle) - qint64(kDisplayHandleBase);
    if (i < 0 || i >= m_displays.size() || !m_displays.at(int(i)).adapterAttached)
        return -1;
    return int(i);
}

void TableMonitorBus::enumDisplayMonitors(const std::function<bool(DisplayHandle)> &callback)
{
    QList<DisplayHandle> handles;
    {
        std::lock_guard lock(m_mutex);
        for (int d = 0; d < m_displays.size(); ++d) {
            if (m_displays.at(d).adapterAttached)
                handles.append(displayHandle(d));
        }
        log({DisplayMonitors, -1, -1, -1, quint32(handles.size()), true});
    }
    // The callbacks run after the mutex is released, so they can call monitorInfo() and the like
    // on this bus. A display detached in the meantime is still passed on, but its handle is then
    // refused.
    for (DisplayHandle h : handles) {
        if (!callback(h))
            break;
    }
}

bool TableMonitorBus::monitorInfo(DisplayHandle display, MonitorInfo *info)
{
    std::lock_guard lock(m_mutex);
    const int d = displayIndex(display);
    const bool ok = d >= 0 && !m_displays.at(d).monitorInfoFails;
    if (ok) {
        info->rcMonitor = m_displays.at(d).geometry;
        info->device = m_displays.at(d).device;
    }
    log({MonitorInfoRequest, d, -1, -1, 0, ok});
    return ok;
}

// Needs an exact match with the logical origin, which may differ from the corner of the geometry
// that monitorInfo() reports. The first attached display wins.
OsMonitorBus::DisplayHandle TableMonitorBus::displayAtLogicalOrigin(const QPoint &origin)
{
    std::lock_guard lock(m_mutex);
    for (int d = 0; d < m_displays.size(); ++d) {
        const SimDisplay &display = m_displays.at(d);
        if (display.adapterAttached && display.logicalOrigin == origin) {
            log({LogicalOrigin, d, -1, -1, 0, true});
            return displayHandle(d);
        }
    }
    log({LogicalOrigin, -1, -1, -1, 0, false});
    return 0;
}

bool TableMonitorBus::numberOfPhysicalMonitors(DisplayHandle display, quint32 *count)
{
    std::lock_guard lock(m_mutex);
    const int d = displayIndex(display);
    const bool ok = d >= 0 && !m_displays.at(d).physicalCountFails;
    if (ok)
        *count = quint32(m_displays.at(d).monitors.size());
    // The count is read for the log only after success, because on failure it was never written
    // and may hold anything.
    log({NumberOfPhysicalMonitors, d, -1, -1, ok ? *count : 0, ok});
    return ok;
}

bool TableMonitorBus::physicalMonitors(DisplayHandle display, quint32 count,
                                       PhysicalMonitor *monitors, quint32 *error)
{
    std::lock_guard lock(m_mutex);
    const int d = displayIndex(display);
    quint32 code = 0;
    if (d < 0) {
        code = kInvalidParameter;
    } else {
        SimDisplay &sd = m_displays[d];
        // A positive number fails that many calls, so 2 means two failures and then success; a
        // negative number is never counted down and fails every call. This comes before the check
        // of count, so a wrong count also uses up a failure.
        if (sd.physicalMonitorFailures != 0) {
            if (sd.physicalMonitorFailures > 0)
                --sd.physicalMonitorFailures;
            code = kGenFailure;
        } else if (count != quint32(sd.monitors.size()) || (count > 0 && !monitors)) {
            // The count must equal the number of monitors exactly, as numberOfPhysicalMonitors()
            // gives it. For a display without monitors, 0 with a null array is accepted.
            code = kInvalidParameter;
        }
    }
    if (code == 0) {
        const SimDisplay &sd = m_displays.at(d);
        for (int slot = 0; slot < sd.monitors.size(); ++slot) {
            PhysicalMonitor &pm = monitors[slot];
            pm = PhysicalMonitor();
            // Each call issues new handles, so asking twice gives two handles for one monitor, and
            // each stays valid until it is destroyed or the table is cleared.
            pm.handle = m_nextHandle++;
            // The loop below writes no terminator, so long names are cut to leave room for one.
            const QString text = sd.monitors.at(slot).friendlyName.left(127);
            for (int i = 0; i < text.size(); ++i)
                pm.description[i] = text.at(i).unicode();
            m_handles.insert(pm.handle, indexOf(d, slot));
        }
    }
    if (error)
        *error = code;
    log({GetPhysicalMonitors, d, -1, -1, count, code == 0});
    return code == 0;
}

bool TableMonitorBus::destroyPhysicalMonitors(quint32 count, PhysicalMonitor *monitors)
{
    std::lock_guard lock(m_mutex);
    bool ok = count == 0 || monitors;
    // Stops at the first handle that is not open. For open, unknown, open, the first is closed,
    // the third stays open and the result is false; a handle listed twice fails the same way.
    for (quint32 i = 0; ok && i < count; ++i)
        ok = m_handles.remove(monitors[i].handle) && ok;
    log({DestroyPhysicalMonitors, -1, -1, -1, count, ok});
    return ok;
}

// --- DDC/CI ----------------------------------------------------------------------------------

bool TableMonitorBus::vcpRequest(Request request, PhysicalMonitorHandle handle, quint8 code,
                                 quint32 value, VcpCodeType *type, quint32 *current,
                                 quint32 *maximum)
{
    int latency = 0;
    {
        std::lock_guard lock(m_mutex);
        if (const SimMonitor *m = monitorAt(m_handles.value(handle, -1)))
            latency = request == GetVcp ? m->readLatencyMs : m->writeLatencyMs;
    }
    // Sleeps without the mutex, so a slow monitor does not hold up requests from other threads.
    if (latency > 0)
        Os::sleeper().sleepMs(latency);

    std::lock_guard lock(m_mutex);
    // Looks the handle up again, because it may have been destroyed or the table changed during
    // the sleep; a pointer kept from before could be dangling.
    const int index = m_handles.value(handle, -1);
    SimMonitor *m = monitorAt(index);
    const SimMonitor::Direction direction =
        request == GetVcp ? SimMonitor::Read : SimMonitor::Write;
    // The order counts: takeFailure() is asked only for a monitor that exists and speaks DDC, and
    // before the feature is looked up, so a planned failure applies to codes the monitor lacks as
    // well.
    bool ok = m && m->ddc && !m->takeFailure(code, direction) && m->features.contains(code);
    if (ok && request == GetVcp) {
        const SimMonitor::Feature f = m->features.value(code);
        *type = f.type;
        *current = f.current;
        *maximum = f.maximum;
        // Puts the value read into the log; a failed read logs the 0 passed in by getVcpFeature().
        value = f.current;
    } else if (ok) {
        // The value is stored as given, without comparing it to the maximum.
        m->features[code].current = value;
        // Exactly 1 blanks the monitor; any other value written to this code unblanks it.
        if (code == 0xF6)
            m->blanked = value == 1;
        // Runs after the new value is stored, so an effect sees it and can change it again. It
        // works on a copy of the function, so it may even alter the effects table, but it runs
        // under the mutex and must not call the bus.
        if (auto effect = m->sideEffects.value(code))
            effect(*m, value);
    }
    log({request, locate(index).display, m ? index : -1, code, value, ok});
    return ok;
}

bool TableMonitorBus::getVcpFeature(PhysicalMonitorHandle monitor, quint8 code, VcpCodeType *type,
                                    quint32 *current, quint32 *maximum)
{
    return vcpRequest(GetVcp, monitor, code, 0, type, current, maximum);
}

bool TableMonitorBus::setVcpFeature(PhysicalMonitorHandle monitor, quint8 code, quint32 value)
{
    return vcpRequest(SetVcp, monitor, code, value, nullptr, nullptr, nullptr);
}

// --- display configuration --------------------------------------------------------------------

QList<OsMonitorBus::DisplayConfigPath> TableMonitorBus::paths() const
{
    // Per display its source mode, then the target modes of its paths.
    QList<DisplayConfigPath> out;
    // Runs in step with the list queryDisplayConfig() builds: if one order changes, the other must
    // too. Two attached displays with 2 and 1 targets take modes 0 (source), 1, 2, then 3
    // (source), 4, so the second display's sourceModeInfoIdx is 0x30001.
    quint32 mode = 0;
    for (int d = 0; d < m_displays.size(); ++d) {
        const SimDisplay &display = m_displays.at(d);
        if (!display.adapterAttached)
            continue;
        const quint32 sourceMode = mode++;
        // Paths come out from the last slot to the first, so a path's position does not tell the
        // slot; targetId does.
        for (int slot = int(display.monitors.size()) - 1; slot >= 0; --slot) {
            if (!display.monitors.at(slot).hasTarget)
                continue;
            DisplayConfigPath p;
            p.sourceAdapterId = kAdapterId;
            p.sourceId = quint32(d);
            // The clone group in the low half, the source mode's index in the high half.
            p.sourceModeInfoIdx = (sourceMode << 16) | quint32(d);
            p.targetAdapterId = kAdapterId;
            // Built from the flat index, which makes it unique across displays and lets
            // monitorOfTarget() undo it.
            p.targetId = kTargetIdBase + quint32(indexOf(d, slot));
            p.flags = 0x1; // active
            out.append(p);
            ++mode;
        }
    }
    return out;
}

bool TableMonitorBus::displayConfigBufferSizes(quint32 *pathCount, quint32 *modeCount)
{
    std::lock_guard lock(m_mutex);
    const bool ok = !m_bufferSizesFail;
    if (ok) {
        // One mode per path plus one per attached display, even one without targets: 3 paths on 2
        // displays need 5 modes.
        const QList<DisplayConfigPath> p = paths();
        quint32 sources = 0;
        for (const SimDisplay &d : m_displays)
            sources += d.adapterAttached ? 1 : 0;
        *pathCount = quint32(p.size());
        *modeCount = quint32(p.size()) + sources;
    }
    log({BufferSizes, -1, -1, -1, ok ? *pathCount : 0, ok});
    return ok;
}

// The counts come in as the room in the arrays and go out as the entries written. If either is too
// small the call fails and leaves counts and arrays as they were.
bool TableMonitorBus::queryDisplayConfig(quint32 *pathCount, DisplayConfigPath *paths,
                                         quint32 *modeCount, DisplayConfigMode *modes)
{
    std::lock_guard lock(m_mutex);
    const QList<DisplayConfigPath> p = this->paths();
    QList<DisplayConfigMode> m;
    for (int d = 0; d < m_displays.size(); ++d) {
        if (!m_displays.at(d).adapterAttached)
            continue;
        DisplayConfigMode source;
        source.infoType = 1;
        source.id = quint32(d);
        source.adapterId = kAdapterId;
        m.append(source);
        // Keeps the order of the paths, so that each target lands on the index that paths()
        // counted for it.
        for (const DisplayConfigPath &path : p) {
            if (path.sourceId != quint32(d))
                continue;
            DisplayConfigMode target;
            target.infoType = 2;
            target.id = path.targetId;
            target.adapterId = kAdapterId;
            m.append(target);
        }
    }
    const bool ok = !m_queryFails && pathCount && modeCount && *pathCount >= quint32(p.size()) &&
                    *modeCount >= quint32(m.size()) && (p.isEmpty() || paths) &&
                    (m.isEmpty() || modes);
    if (ok) {
        for (int i = 0; i < p.size(); ++i)
            paths[i] = p.at(i);
        for (int i = 0; i < m.size(); ++i)
            modes[i] = m.at(i);
        *pathCount = quint32(p.size());
        *modeCount = quint32(m.size());
    }
    log({QueryDisplayConfig, -1, -1, -1, quint32(p.size()), ok});
    return ok;
}

bool TableMonitorBus::sourceDeviceName(quint64 adapterId, quint32 sourceId, QString *gdiName)
{
    std::lock_guard lock(m_mutex);
    // A sourceId too large for int turns negative, which the d >= 0 test below catches.
    const int d = int(sourceId);
    const bool ok = adapterId == kAdapterId && d >= 0 && d < m_displays.size() &&
                    m_displays.at(d).adapterAttached && !m_displays.at(d).sourceNameFails;
    if (ok)
        *gdiName = m_displays.at(d).device;
    log({SourceName, ok ? d : -1, -1, -1, sourceId, ok});
    return ok;
}

// Accepts the same targets that paths() lists: the display is attached and the monitor has a
// target. Absent monitors give -1, since locate() returns -2 as their display. The caller holds
// the mutex.
int TableMonitorBus::monitorOfTarget(quint64 adapterId, quint32 targetId) const
{
    if (adapterId != kAdapterId || targetId < kTargetIdBase)
        return -1;
    const int index = int(targetId - kTargetIdBase);
    const Location l = locate(index);
    if (l.display < 0 || !m_displays.at(l.display).adapterAttached ||
        !m_displays.at(l.display).monitors.at(l.slot).hasTarget)
        return -1;
    return index;
}

bool TableMonitorBus::targetDeviceName(quint64 adapterId, quint32 targetId, TargetDeviceName *name)
{
    std::lock_guard lock(m_mutex);
    const int index = monitorOfTarget(adapterId, targetId);
    SimMonitor *m = monitorAt(index);
    bool ok = m != nullptr;
    // Counts like physicalMonitorFailures: positive for a number of failures, negative for failing
    // every time.
    if (ok && m->targetNameFailures != 0) {
        if (m->targetNameFailures > 0)
            --m->targetNameFailures;
        ok = false;
    }
    if (ok) {
        name->monitorFriendlyDeviceName = m->friendlyName;
        name->monitorDevicePath = m->devicePath;
    }
    log({TargetName, ok ? locate(index).display : -1, index, -1, targetId, ok});
    return ok;
}

bool TableMonitorBus::advancedColorInfo(quint64 adapterId, quint32 targetId, quint32 *value)
{
    std::lock_guard lock(m_mutex);
    const int index = monitorOfTarget(adapterId, targetId);
    const SimMonitor *m = monitorAt(index);
    // The older and the newer color requests are switched on separately, so a monitor may answer
    // one, both or neither. Supported and enabled HDR gives 3 here.
    const bool ok = m && m->legacyColorRequests;
    if (ok)
        *value = (m->hdrSupported ? 0x1u : 0u) | (m->hdrEnabled ? 0x2u : 0u);
    log({AdvancedColorInfo, -1, index, -1, ok ? *value : 0, ok});
    return ok;
}

bool TableMonitorBus::advancedColorInfo2(quint64 adapterId, quint32 targetId, quint32 *value)
{
    std::lock_guard lock(m_mutex);
    const int index = monitorOfTarget(adapterId, targetId);
    const SimMonitor *m = monitorAt(index);
    const bool ok = m && m->modernColorRequests;
    // HDR on and wide color supported but off gives 0x10 + 0x20 + 0x40 = 0x70.
    if (ok) {
        *value = (m->hdrSupported ? 0x10u : 0u) | (m->hdrEnabled ? 0x20u : 0u) |
                 (m->wcgSupported ? 0x40u : 0u) | (m->wcgEnabled ? 0x80u : 0u);
    }
    log({AdvancedColorInfo2, -1, index, -1, ok ? *value : 0, ok});
    return ok;
}

// Both HDR requests set the same hdrEnabled, so a switch made through one shows in the answers of
// the other. Support is required for switching off as well as on, and a refused switch leaves the
// state unchanged.
bool TableMonitorBus::colorSwitch(Request request, quint64 adapterId, quint32 targetId, bool enable)
{
    std::lock_guard lock(m_mutex);
    const int index = monitorOfTarget(adapterId, targetId);
    SimMonitor *m = monitorAt(index);
    bool ok = m && !m->refuseColorSwitches;
    if (ok) {
        switch (request) {
        case SetAdvancedColorState:
            ok = m->legacyColorRequests && m->hdrSupported;
            if (ok)
                m->hdrEnabled = enable;
            break;
        case SetHdrState:
            ok = m->modernColorRequests && m->hdrSupported;
            if (ok)
                m->hdrEnabled = enable;
            break;
        // Takes SetWideColorGamutState. It changes wcgEnabled alone and leaves HDR as it is.
        default:
            ok = m->modernColorRequests && m->wcgSupported;
            if (ok)
                m->wcgEnabled = enable;
            break;
        }
    }
    log({request, -1, index, -1, enable ? 1u : 0u, ok});
    return ok;
}

bool TableMonitorBus::setAdvancedColorState(quint64 adapterId, quint32 targetId, bool enable)
{
    return colorSwitch(SetAdvancedColorState, adapterId, targetId, enable);
}

bool TableMonitorBus::setHdrState(quint64 adapterId, quint32 targetId, bool enable)
{
    return colorSwitch(SetHdrState, adapterId, targetId, enable);
}

bool TableMonitorBus::setWideColorGamutState(quint64 adapterId, quint32 targetId, bool enable)
{
    return colorSwitch(SetWideColorGamutState, adapterId, targetId, enable);
}
