#pragma once

#include <native/nativeddc.h>
#include <native/nativedrm.h>
#include <tablemonitorbus.h>

#include <QHash>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The monitor bus of a Linux desktop: one display with one physical monitor per connected
// DRM connector, its EDID and name from sysfs, DDC/CI over the connector's I2C bus. The
// identities, the display enumeration key and the display configuration are derived as for
// simulated monitors, so the monitor layer walks them unchanged; only VCP requests reach
// hardware. Advanced colour is not supported (the reports say so, the switches fail).
//
// A display's rectangle and logical origin are those of the screen showing its connector,
// looked up at each request (screens come and go). Screens are named after their outputs,
// as the display settings take them too; NativeDrm::screensOfOutputs pairs the names. A
// connector no screen shows keeps its monitor and its path, placed beside the screens where
// no screen is.
//
// Only buses named by a connector are opened: other I2C buses can reach EEPROMs and sensors.
// A bus is opened and probed (Get VCP of 0xDF) at its first request; requests on one bus
// run one at a time.
class NativeMonitorBus : public TableMonitorBus
{
public:
    // Opens /dev/i2c-<bus> for the DDC/CI address; null when that fails.
    using DeviceOpener = std::function<std::unique_ptr<NativeI2cDevice>(int bus)>;

    // A screen of the desktop: its name, its rectangle in pixels and where the windowing
    // system puts it among the screens (the origin of its device-independent geometry).
    struct Screen
    {
        QString name;
        QRect pixels;
        QPoint origin;
    };
    using ScreenLister = std::function<QList<Screen>()>;

    explicit NativeMonitorBus(const QList<NativeDrmConnector> &connectors,
                              DeviceOpener opener = &NativeMonitorBus::openDevice,
                              ScreenLister screens = &NativeMonitorBus::qtScreens);
    ~NativeMonitorBus() override;

    static std::unique_ptr<NativeI2cDevice> openDevice(int bus);
    // The application's screens (none without a GUI application). Read from whichever
    // thread asks, as the monitor layer reads them itself.
    static QList<Screen> qtScreens();
    // The start-up choice: the connected connectors when the DDC/CI bus of one of them can be
    // opened (its node in devRoot exists and the opener opens it), else none, so a machine
    // the program cannot reach a monitor on shows no monitor. The bus says at its first
    // enumeration which it is, and names the buses that are missing or refused with what to
    // do: the choice is made before the log exists.
    static std::shared_ptr<NativeMonitorBus>
    choose(const QList<NativeDrmConnector> &connectors,
           const QString &devRoot = QStringLiteral("/dev"),
           DeviceOpener opener = &NativeMonitorBus::openDevice);

    void enumDisplayMonitors(const std::function<bool(DisplayHandle)> &callback) override;

    bool monitorInfo(DisplayHandle display, MonitorInfo *info) override;
    DisplayHandle displayAtLogicalOrigin(const QPoint &origin) override;
    bool getVcpFeature(PhysicalMonitorHandle monitor, quint8 code, VcpCodeType *type,
                       quint32 *current, quint32 *maximum) override;
    bool setVcpFeature(PhysicalMonitorHandle monitor, quint8 code, quint32 value) override;

private:
    struct Bus
    {
        int number = -1;
        QString connector;
        std::mutex mutex; // one transaction at a time
        bool opened = false;
        std::unique_ptr<NativeI2cDevice> device;
    };

    // The bus of a physical monitor, opened and probed at first use; null without one.
    Bus *busOf(PhysicalMonitorHandle monitor, std::unique_lock<std::mutex> *lock);
    // Places every display where the screen showing its connector is now.
    void place();

    DeviceOpener m_opener;
    ScreenLister m_screens;
    QList<std::shared_ptr<Bus>> m_buses; // by monitor index; null for no bus
    QStringList m_connectors;            // by display index
    QStringList m_outputs;               // by display index
    std::mutex m_placeMutex;
    // By display index, for the log when a connector moves; none before the first placing.
    QList<std::optional<QString>> m_shownScreens;
    // What choose found, said at the first enumeration: (warning, text).
    QList<std::pair<bool, QString>> m_choiceNotes;
    std::once_flag m_choiceSaid;
};
