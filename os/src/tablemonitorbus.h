#pragma once

#include <osmonitorbus.h>
#include <sim/simdisplay.h>

#include <QHash>
#include <QList>

#include <memory>
#include <mutex>

class OsRegistryNode;

// A monitor bus answered from a table of displays with their monitors, as the program
// expects of Windows: the simulated world's bus and the native one, which fills the table
// from the machine's connectors and sends only VCP requests to hardware. One lock guards the
// state; latencies are slept through the os sleeper outside it, so the bus may be used from
// any thread. The ordered log of every request, the scheduled failures of the display
// configuration and the absent monitors are for the simulated world (SimMonitorBus).
//
// Identities derived when a monitor is added: the adapter of display i is its GDI name with
// the monitor devices "<GDI name>\Monitor<j>"; all paths share one adapter id; monitor k
// (counted over the whole bus) has target id 0x1100 + k, driver key "<monitor class>\000k",
// instance id "5&2c5e0b1f&0&UID<4352 + k>".
class TableMonitorBus : public OsMonitorBus
{
public:
    enum Request {
        DisplayDevice,
        DisplayMonitors,
        MonitorInfoRequest,
        LogicalOrigin,
        NumberOfPhysicalMonitors,
        GetPhysicalMonitors,
        DestroyPhysicalMonitors,
        GetVcp,
        SetVcp,
        BufferSizes,
        QueryDisplayConfig,
        SourceName,
        TargetName,
        AdvancedColorInfo,
        AdvancedColorInfo2,
        SetAdvancedColorState,
        SetHdrState,
        SetWideColorGamutState,
    };

    struct Call
    {
        Request request;
        int display = -1; // display index, when the request names one
        int monitor = -1; // monitor index, when the request names one
        int code = -1;    // VCP code
        quint32 value = 0;
        bool ok = false;
    };

    static constexpr quint64 kAdapterId = 0x0000'0001'0000'7A10ull;
    static constexpr quint32 kTargetIdBase = 0x1100;
    static constexpr quint32 kGenFailure = 31; // the system error of a failed fetch

    TableMonitorBus();
    ~TableMonitorBus() override;

    // Adds a display with its monitors; returns its index. Monitor indices count on from
    // the monitors already added.
    int addDisplay(SimDisplay display);

    int displayCount() const;
    int monitorCount() const;
    SimDisplay display(int index) const;
    // A copy of monitor index (displays' monitors in order, then the absent ones).
    SimMonitor monitor(int index) const;
    void updateDisplay(int index, const std::function<void(SimDisplay &)> &change);
    void updateMonitor(int index, const std::function<void(SimMonitor &)> &change);
    DisplayHandle displayHandle(int index) const;

    // The display enumeration key's tree (DISPLAY\<hardware id>\<instance id> with "Driver"
    // and "Device Parameters"\"EDID") for the monitors as they are now.
    std::unique_ptr<OsRegistryNode> displayEnumTree() const;

    // OsMonitorBus
    bool enumDisplayDevice(const QString &adapterName, quint32 index,
                           OsMonitorBus::DisplayDevice *device) override;
    void enumDisplayMonitors(const std::function<bool(DisplayHandle)> &callback) override;
    bool monitorInfo(DisplayHandle display, MonitorInfo *info) override;
    DisplayHandle displayAtLogicalOrigin(const QPoint &origin) override;
    bool numberOfPhysicalMonitors(DisplayHandle display, quint32 *count) override;
    bool physicalMonitors(DisplayHandle display, quint32 count, PhysicalMonitor *monitors,
                          quint32 *error) override;
    bool destroyPhysicalMonitors(quint32 count, PhysicalMonitor *monitors) override;
    bool getVcpFeature(PhysicalMonitorHandle monitor, quint8 code, VcpCodeType *type,
                       quint32 *current, quint32 *maximum) override;
    bool setVcpFeature(PhysicalMonitorHandle monitor, quint8 code, quint32 value) override;
    bool displayConfigBufferSizes(quint32 *pathCount, quint32 *modeCount) override;
    bool queryDisplayConfig(quint32 *pathCount, DisplayConfigPath *paths, quint32 *modeCount,
                            DisplayConfigMode *modes) override;
    bool sourceDeviceName(quint64 adapterId, quint32 sourceId, QString *gdiName) override;
    bool targetDeviceName(quint64 adapterId, quint32 targetId, TargetDeviceName *name) override;
    bool advancedColorInfo(quint64 adapterId, quint32 targetId, quint32 *value) override;
    bool advancedColorInfo2(quint64 adapterId, quint32 targetId, quint32 *value) override;
    bool setAdvancedColorState(quint64 adapterId, quint32 targetId, bool enable) override;
    bool setHdrState(quint64 adapterId, quint32 targetId, bool enable) override;
    bool setWideColorGamutState(quint64 adapterId, quint32 targetId, bool enable) override;

protected:
    // The monitor index of a live physical-monitor handle, -1 for none.
    int monitorOfHandle(PhysicalMonitorHandle handle) const;
    // The call log is off at first: a bus standing for real hardware keeps none (it would
    // grow for the whole run).
    void setRecordsCalls(bool record);

    // For the simulated world (SimMonitorBus makes them public).
    // A monitor Windows saw before: present only below the display enumeration key.
    void addAbsentMonitor(SimMonitor monitor);
    void clear();
    // Buffer-size and query requests of the display configuration fail from now on.
    void setDisplayConfigFails(bool bufferSizes, bool query);
    QList<Call> calls() const;
    QList<Call> calls(Request request) const;
    void clearCalls();

private:
    struct Location
    {
        int display = -1;
        int slot = -1; // index in the display's monitor list
    };

    void derive(SimMonitor &m);
    SimMonitor *monitorAt(int index);
    const SimMonitor *monitorAt(int index) const;
    Location locate(int index) const;
    int indexOf(int display, int slot) const;
    int displayIndex(DisplayHandle handle) const;
    int monitorOfTarget(quint64 adapterId, quint32 targetId) const;
    QList<DisplayConfigPath> paths() const;
    void log(const Call &call);
    // A target's colour state changed by a switch request; false when refused.
    bool colorSwitch(Request request, quint64 adapterId, quint32 targetId, bool enable);
    bool vcpRequest(Request request, PhysicalMonitorHandle handle, quint8 code, quint32 value,
                    VcpCodeType *type, quint32 *current, quint32 *maximum);

    mutable std::mutex m_mutex;
    QList<SimDisplay> m_displays;
    QList<SimMonitor> m_absent;
    QHash<PhysicalMonitorHandle, int> m_handles; // live physical monitors -> monitor index
    PhysicalMonitorHandle m_nextHandle = 0x20001;
    int m_nextOrdinal = 0;
    bool m_bufferSizesFail = false;
    bool m_queryFails = false;
    bool m_recordsCalls = false;
    QList<Call> m_calls;
};
