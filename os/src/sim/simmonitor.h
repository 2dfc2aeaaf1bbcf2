#pragma once

#include <osmonitorbus.h>

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// One virtual monitor of a simulated world: its EDID and device identity, its VCP features
// with a failure schedule per code, and the colour state of its display-configuration
// target. A plain value: the bus holds the live copy (SimMonitorBus::updateMonitor).
class SimMonitor
{
public:
    enum Direction { Read = 1, Write = 2, ReadWrite = Read | Write };

    struct Feature
    {
        quint32 current = 0;
        quint32 maximum = 0;
        OsMonitorBus::VcpCodeType type = OsMonitorBus::SetParameter;
    };

    // The target's friendly name ("" for none) and the EDID bytes.
    QString friendlyName;
    QByteArray edid;

    // Device identity; left empty, each is derived when the monitor joins a bus, in the
    // shape Windows uses (hardware id from the EDID, a monitor-class driver key, an instance
    // id, the device id, device key and device-interface path built from them).
    QString hardwareId;
    QString instanceId;
    QString driver;
    QString deviceId;
    QString deviceKey;
    QString devicePath;

    bool hasTarget = true;      // has an active display-configuration path
    bool hasDevice = true;      // listed as a monitor device of its display's adapter
    bool deviceActive = true;   // that device's active flag
    bool inRegistry = true;     // has an entry below the display enumeration key
    bool edidInRegistry = true; // that entry holds "Device Parameters"\"EDID"
    int targetNameFailures = 0; // the next n target-name requests fail; -1: all

    // DDC/CI. A monitor without DDC/CI answers no request.
    bool ddc = true;
    QMap<int, Feature> features;
    int readLatencyMs = 0; // slept through the os sleeper before every request
    int writeLatencyMs = 0;
    bool blanked = false; // VCP 0xF6 set to 1
    // Run after a successful write of the code, with the value written, under the bus's
    // lock: it may change this monitor only.
    QMap<int, std::function<void(SimMonitor &, quint32)>> sideEffects;

    // Colour state of the target.
    bool hdrSupported = false;
    bool hdrEnabled = false;
    bool wcgSupported = false;
    bool wcgEnabled = false;
    bool modernColorRequests = true;  // the driver knows request types 15, 16 and 17
    bool legacyColorRequests = true;  // and 9 and 10
    bool refuseColorSwitches = false; // every switch request fails

    // A monitor with a built EDID (manufacturer "VLM") and that name as friendly name.
    static SimMonitor withEdid(const QString &name, const QString &productCode,
                               const QString &serial = {}, quint32 serialNumber = 0);
    // The VCP table of a KX-series monitor: picture settings, picture mode, VCP version 2.2,
    // input source DisplayPort, controller and blanking codes.
    void addDefaultFeatures();

    void setFeature(int code, quint32 current, quint32 maximum = 0,
                    OsMonitorBus::VcpCodeType type = OsMonitorBus::SetParameter);
    std::optional<Feature> feature(int code) const;
    // The current value of a code, 0 when the monitor lacks it.
    quint32 value(int code) const;

    // The next times requests of the code in the direction fail; times < 0: always.
    void fail(int code, int times = -1, Direction direction = ReadWrite);
    void clearFailures();
    // Counts one request against the schedule; true when it must fail.
    bool takeFailure(int code, Direction direction);

    // JSON form:
    //   {"name": "KX271K" (default: the EDID's name), "edid": "hex" or {"manufacturer",
    //    "product", "name", "serial", "serialNumber"}, "defaultFeatures": bool,
    //    "vcp": {"0x10": 50 | [current, maximum] | {"current", "maximum", "momentary"}},
    //    "failures": [{"code": "0xdf", "times": n (default always), "direction":
    //    "read"|"write"|"both"}], "ddc", "readLatencyMs", "writeLatencyMs",
    //    "hdr": {"supported", "enabled"}, "acm": {"supported", "enabled"},
    //    "modernColorRequests", "legacyColorRequests", "refuseColorSwitches",
    //    "target", "device", "deviceActive", "registry", "edidInRegistry",
    //    "targetNameFailures", "hardwareId", "instanceId", "driver", "deviceId",
    //    "deviceKey", "devicePath"}
    static std::optional<SimMonitor> fromJson(const QJsonObject &object, QString *error);

private:
    struct Failure
    {
        int reads = 0;
        int writes = 0;
    };
    QMap<int, Failure> m_failures;
};
