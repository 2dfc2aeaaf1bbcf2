#pragma once

#include <native/nativeddc.h>
#include <native/nativedrm.h>
#include <sim/simmonitorbus.h>

#include <QHash>

#include <functional>
#include <memory>
#include <mutex>

// The monitor bus of a Linux desktop: one display with one physical monitor per connected
// DRM connector, its EDID and name from sysfs, DDC/CI over the connector's I2C bus. The
// identities, the display enumeration key and the display configuration are derived as for
// simulated monitors, so the monitor layer walks them unchanged; only VCP requests reach
// hardware. Advanced colour is not supported (the reports say so, the switches fail).
//
// Only buses named by a connector are opened: other I2C buses can reach EEPROMs and sensors.
// A bus is opened and probed (Get VCP of 0xDF) at its first request; requests on one bus
// run one at a time.
class NativeMonitorBus : public SimMonitorBus
{
public:
    // Opens /dev/i2c-<bus> for the DDC/CI address; null when that fails.
    using DeviceOpener = std::function<std::unique_ptr<NativeI2cDevice>(int bus)>;

    explicit NativeMonitorBus(const QList<NativeDrmConnector> &connectors,
                              DeviceOpener opener = &NativeMonitorBus::openDevice);
    ~NativeMonitorBus() override;

    static std::unique_ptr<NativeI2cDevice> openDevice(int bus);
    // The start-up choice: a native bus when a connected connector has a DDC bus whose
    // device node can be opened, else null (the simulated world's bus stays). Logs which and
    // why; logs once when the device nodes are missing or not accessible.
    static std::shared_ptr<NativeMonitorBus>
    choose(const QList<NativeDrmConnector> &connectors,
           const QString &devRoot = QStringLiteral("/dev"),
           DeviceOpener opener = &NativeMonitorBus::openDevice);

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

    DeviceOpener m_opener;
    QList<std::shared_ptr<Bus>> m_buses; // by monitor index; null for no bus
};
