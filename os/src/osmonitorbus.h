#pragma once

#include <QRect>
#include <QString>
#include <QtGlobal>

#include <functional>

// The monitors as the program sees them on Windows: display devices (adapters and their
// monitor devices), displays (desktop monitors), the physical monitors of a display and
// their DDC/CI VCP features, and the display configuration (active paths, source and target
// names, advanced-colour and colour-management state and switches).
//
// Every call is one attempt; retry policies belong to the callers. Records keep the sizes
// the program allocates for them (a path is 72 bytes, a mode 64, a physical monitor 264).
// Implementations may be called from any thread.
class OsMonitorBus
{
public:
    // A display (desktop monitor); 0 is no display.
    using DisplayHandle = quintptr;
    // A physical monitor for DDC/CI; valid until destroyPhysicalMonitors releases it.
    using PhysicalMonitorHandle = quintptr;

    // State flags of display devices.
    enum DisplayDeviceFlag : quint32 {
        AttachedToDesktop = 0x1, // adapters
        Active = 0x1,            // monitor devices
        Attached = 0x2,          // monitor devices
        PrimaryDevice = 0x4,     // adapters
    };

    struct DisplayDevice
    {
        QString deviceName;   // adapter: \\.\DISPLAY1; monitor: \\.\DISPLAY1\Monitor0
        QString deviceString; // the adapter's or the monitor's description
        quint32 stateFlags = 0;
        QString deviceId;  // monitor: MONITOR\<hardware id>\<class GUID>\<instance number>
        QString deviceKey; // registry path of the device's class key
    };

    struct MonitorInfo
    {
        QRect rcMonitor; // the display's rectangle on the desktop, in pixels
        QString device;  // the GDI device name, \\.\DISPLAY1
    };

    struct PhysicalMonitor
    {
        PhysicalMonitorHandle handle = 0;
        char16_t description[128] = {};
    };

    enum VcpCodeType { Momentary = 0, SetParameter = 1 };

    struct DisplayConfigPath
    {
        quint64 sourceAdapterId = 0;
        quint32 sourceId = 0;
        // Low 16 bits: index of the source mode in the mode array.
        quint32 sourceModeInfoIdx = 0;
        quint64 targetAdapterId = 0;
        quint32 targetId = 0;
        quint32 flags = 0;
        quint8 reserved[40] = {};
    };

    struct DisplayConfigMode
    {
        quint32 infoType = 0; // 1 source, 2 target
        quint32 id = 0;
        quint64 adapterId = 0;
        quint8 reserved[48] = {};
    };

    struct TargetDeviceName
    {
        QString monitorFriendlyDeviceName;
        QString monitorDevicePath;
    };

    virtual ~OsMonitorBus();

    // Display devices. adapterName empty: the adapters; else the monitors of that adapter.
    // False when there is no device at index.
    virtual bool enumDisplayDevice(const QString &adapterName, quint32 index,
                                   DisplayDevice *device) = 0;

    // Calls callback for every display in the order the system reports them, until it
    // returns false.
    virtual void enumDisplayMonitors(const std::function<bool(DisplayHandle)> &callback) = 0;
    virtual bool monitorInfo(DisplayHandle display, MonitorInfo *info) = 0;
    // The display whose screen the windowing system places at this logical origin (the
    // position of a screen's geometry), or 0. Scaled screens may have a logical origin that
    // differs from their pixel rectangle.
    virtual DisplayHandle displayAtLogicalOrigin(const QPoint &origin) = 0;

    // Physical monitors of a display. error receives the system error code of a failure.
    virtual bool numberOfPhysicalMonitors(DisplayHandle display, quint32 *count) = 0;
    virtual bool physicalMonitors(DisplayHandle display, quint32 count, PhysicalMonitor *monitors,
                                  quint32 *error) = 0;
    virtual bool destroyPhysicalMonitors(quint32 count, PhysicalMonitor *monitors) = 0;

    // DDC/CI, one request each.
    virtual bool getVcpFeature(PhysicalMonitorHandle monitor, quint8 code, VcpCodeType *type,
                               quint32 *current, quint32 *maximum) = 0;
    virtual bool setVcpFeature(PhysicalMonitorHandle monitor, quint8 code, quint32 value) = 0;

    // The display configuration, active paths only. queryDisplayConfig fails when the
    // arrays are too small for the configuration; on success the counts are the used ones.
    virtual bool displayConfigBufferSizes(quint32 *pathCount, quint32 *modeCount) = 0;
    virtual bool queryDisplayConfig(quint32 *pathCount, DisplayConfigPath *paths,
                                    quint32 *modeCount, DisplayConfigMode *modes) = 0;
    // Device information requests; the number is the request type they stand for.
    virtual bool sourceDeviceName(quint64 adapterId, quint32 sourceId, QString *gdiName) = 0; // 1
    virtual bool targetDeviceName(quint64 adapterId, quint32 targetId,
                                  TargetDeviceName *name) = 0; // 2
    // Bit 0 advanced colour supported, bit 1 enabled.
    virtual bool advancedColorInfo(quint64 adapterId, quint32 targetId, quint32 *value) = 0; // 9
    // Bit 4 HDR supported, 5 HDR enabled, 6 wide colour supported, 7 wide colour enabled.
    virtual bool advancedColorInfo2(quint64 adapterId, quint32 targetId, quint32 *value) = 0; // 15
    virtual bool setAdvancedColorState(quint64 adapterId, quint32 targetId, bool enable) = 0; // 10
    virtual bool setHdrState(quint64 adapterId, quint32 targetId, bool enable) = 0;           // 16
    virtual bool setWideColorGamutState(quint64 adapterId, quint32 targetId,
                                        bool enable) = 0; // 17
};

static_assert(sizeof(OsMonitorBus::DisplayConfigPath) == 72);
static_assert(sizeof(OsMonitorBus::DisplayConfigMode) == 64);
static_assert(sizeof(OsMonitorBus::PhysicalMonitor) == 264);
