/*
 * Looks up a display's monitors, screen, colour state and EDID, and switches HDR and colour
 * management through the operating-system bus. The path-based calls turn a display handle into its
 * GDI device name, take a snapshot of the active paths and visit those whose source carries that
 * name. Device ids take another route: they are split at backslashes, and the hardware id and
 * driver key together select an instance key in the registry. Nothing is kept between calls, so
 * each one sees the configuration as it is at that moment.
 */
#include "windowsutils.h"

#include <os.h>
#include <osregistry.h>
#include <ossleeper.h>

#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QtDebug>

#include <cstdlib>
#include <functional>

namespace {

using Path = OsMonitorBus::DisplayConfigPath;
using Mode = OsMonitorBus::DisplayConfigMode;

// Bytes reserved per record. The buffers are then used as Path and Mode arrays, so these must not
// fall below sizeof(Path) and sizeof(Mode).
constexpr std::size_t kPathRecordSize = 72;
constexpr std::size_t kModeRecordSize = 64;
constexpr int kTargetAttempts = 4;
constexpr int kTargetRetryMs = 500;

// The active paths of the display configuration, in buffers that are freed with it.
class ActivePaths
{
public:
    // Each early return leaves m_ok false; the destructor still releases whatever was allocated by
    // then.
    ActivePaths()
    {
        OsMonitorBus &bus = Os::monitorBus();
        quint32 pathCount = 0;
        quint32 modeCount = 0;
        if (!bus.displayConfigBufferSizes(&pathCount, &modeCount))
            return;
        m_paths = static_cast<Path *>(WindowsUtils::allocateBuffer(pathCount * kPathRecordSize));
        m_modes = static_cast<Mode *>(WindowsUtils::allocateBuffer(modeCount * kModeRecordSize));
        if (!m_paths || !m_modes)
            return;
        if (!bus.queryDisplayConfig(&pathCount, m_paths, &modeCount, m_modes))
            return;
        // Taken after the query, which receives the address of pathCount and can change it.
        m_count = pathCount;
        m_ok = true;
    }
    ~ActivePaths()
    {
        std::free(m_paths);
        std::free(m_modes);
    }
    // A copy would free the same two buffers a second time.
    ActivePaths(const ActivePaths &) = delete;
    ActivePaths &operator=(const ActivePaths &) = delete;

    bool ok() const { return m_ok; }
    quint32 count() const { return m_count; }
    const Path &at(quint32 i) const { return m_paths[i]; }

    // Calls fn for every path whose source is the named display, in order, until fn
    // returns false. False when the configuration could not be read.
    bool forEachMatching(const QString &gdiDeviceName,
                         const std::function<bool(const Path &)> &fn) const
    {
        if (!m_ok)
            return false;
        OsMonitorBus &bus = Os::monitorBus();
        for (quint32 i = 0; i < m_count; ++i) {
            const Path &p = m_paths[i];
            QString source;
            // A path whose source name cannot be read is passed over like one of another display.
            // The comparison is case-sensitive.
            if (!bus.sourceDeviceName(p.sourceAdapterId, p.sourceId, &source) ||
                source != gdiDeviceName)
                continue;
            if (!fn(p))
                break;
        }
        // True means only that the configuration was read, even if no path matched or fn stopped
        // the walk. Callers that need a result collect it in the lambda's captures.
        return true;
    }

private:
    Path *m_paths = nullptr;
    Mode *m_modes = nullptr;
    quint32 m_count = 0;
    bool m_ok = false;
};

// Resolves a handle to the device name that path sources are compared with. On failure name is
// left untouched.
bool gdiName(WindowsUtils::DisplayHandle display, QString *name)
{
    OsMonitorBus::MonitorInfo info;
    if (!Os::monitorBus().monitorInfo(display, &info))
        return false;
    *name = info.device;
    return true;
}

QString displayEnumKey(const QString &hardwareId)
{
    return QLatin1String(WindowsUtils::kDisplayEnumKey) + QLatin1Char('\\') + hardwareId;
}

// The instance key below DISPLAY\<hardware id> whose "Driver" is the driver key; empty
// when none is.
QString findInstance(const QString &hardwareId, const QString &driverKey)
{
    OsRegistry &registry = Os::registry();
    const QString base = displayEnumKey(hardwareId);
    // The first match wins. Callers reject an empty driver key beforehand, so an instance whose
    // "Driver" reads as empty text cannot match.
    for (const QString &instance : registry.subKeys(base)) {
        if (registry.value(base + QLatin1Char('\\') + instance, QStringLiteral("Driver"))
                .toString() == driverKey)
            return instance;
    }
    return {};
}

} // namespace

// MONITOR\ABC1234\{guid}\0001 gives ABC1234; an id without a backslash gives an empty string.
QString WindowsUtils::getHardwareId(const QString &deviceId)
{
    const QStringList parts = deviceId.split(QLatin1Char('\\'));
    return parts.size() < 2 ? QString() : parts.at(1);
}

// Needs at least four parts: MONITOR\ABC1234\{guid}\0001 gives {guid}\0001. A shorter id is logged
// and gives an empty string, which callers treat as a failure.
QString WindowsUtils::getDriverKey(const QString &deviceId)
{
    const QStringList parts = deviceId.split(QLatin1Char('\\'));
    if (parts.size() > 3)
        return parts.at(2) + QLatin1Char('\\') + parts.at(3);
    qWarning() << "[WindowsUtils] Unable to get driver key for device id:" << deviceId;
    return {};
}

// The device id holds no instance id, so it is looked up in the registry through the driver key.
// Hardware id ABC1234 with instance 5&1a2b gives DISPLAY#ABC1234#5&1a2b, the form
// instancePathFromDevicePath cuts out of a device path.
QString WindowsUtils::getInstancePathOfDevice(const QString &deviceId)
{
    const QString hardwareId = getHardwareId(deviceId);
    const QString driverKey = getDriverKey(deviceId);
    if (hardwareId.isEmpty() || driverKey.isEmpty()) {
        qWarning() << "[WindowsUtils] No hardware Id or driver key:" << deviceId;
        return {};
    }
    const QString instance = findInstance(hardwareId, driverKey);
    if (instance.isEmpty()) {
        qWarning() << "[WindowsUtils] No instance-specific Id:" << deviceId;
        return {};
    }
    return QStringLiteral("DISPLAY#") + hardwareId + QLatin1Char('#') + instance;
}

// Keeps what lies between the last backslash and the last hash. For
// \\?\DISPLAY#ABC1234#5&1a2b#{guid} these are at 3 and 26, so 22 characters from position 4
// remain: DISPLAY#ABC1234#5&1a2b. If either is absent, or the backslash comes after the hash, the
// result is empty.
QString WindowsUtils::instancePathFromDevicePath(const QString &devicePath)
{
    const qsizetype backslash = devicePath.lastIndexOf(QLatin1Char('\\'));
    const qsizetype hash = devicePath.lastIndexOf(QLatin1Char('#'));
    if (backslash < 0 || hash < 0 || backslash > hash)
        return {};
    return devicePath.mid(backslash + 1, hash - backslash - 1);
}

QList<WindowsUtils::TargetDeviceName> WindowsUtils::getMonitorTargets(const QString &gdiDeviceName)
{
    QList<TargetDeviceName> targets;
    const ActivePaths paths;
    if (!paths.ok() || paths.count() == 0)
        return targets;
    OsMonitorBus &bus = Os::monitorBus();
    paths.forEachMatching(gdiDeviceName, [&](const Path &p) {
        int attempts = 0;
        // The retries count per path, and the wait also follows the last failure. A path that
        // never answers blocks the calling thread for 4 * 500 = 2000 ms and is then left out of
        // the list.
        while (attempts < kTargetAttempts) {
            ++attempts;
            TargetDeviceName name;
            if (bus.targetDeviceName(p.sourceAdapterId, p.targetId, &name)) {
                targets.append(name);
                // Goes on to the next path, since a mirrored display has one path for each of its
                // monitors.
                return true;
            }
            qInfo() << "[WindowsUtils] Get monitor targets failed, waiting for retry";
            Os::sleeper().sleepMs(kTargetRetryMs);
        }
        qWarning() << "[WindowsUtils] Get monitor targets failed:" << attempts << "times tried";
        return true;
    });
    return targets;
}

QList<WindowsUtils::TargetDeviceName> WindowsUtils::getMonitorTargets(DisplayHandle display)
{
    QString name;
    if (!gdiName(display, &name))
        return {};
    return getMonitorTargets(name);
}

// A request for 0 bytes is logged but still passed to malloc, which may return null or a pointer
// that can only be freed.
void *WindowsUtils::allocateBuffer(std::size_t bytes)
{
    if (bytes == 0)
        qWarning("Allocating 0 bytes is broken behavior.");
    void *buffer = std::malloc(bytes);
    if (!buffer) {
        qWarning().noquote()
            << QStringLiteral("Out of memory while trying to allocate %1 bytes.").arg(bytes);
    }
    return buffer;
}

// Matches by top-left corner alone, in two passes: first the geometry Qt reports, then the display
// found at each screen's logical origin. Null when neither pass finds a screen; the pointer
// belongs to Qt.
QScreen *WindowsUtils::screenForMonitor(DisplayHandle display)
{
    OsMonitorBus &bus = Os::monitorBus();
    OsMonitorBus::MonitorInfo info;
    const QPoint origin = bus.monitorInfo(display, &info) ? info.rcMonitor.topLeft() : QPoint();
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (screen->geometry().topLeft() == origin)
            return screen;
    }
    // A scaled screen's logical geometry need not start at its display's pixel origin: ask
    // which display each screen shows and compare that display's rectangle.
    for (QScreen *screen : screens) {
        const DisplayHandle shown = bus.displayAtLogicalOrigin(screen->geometry().topLeft());
        OsMonitorBus::MonitorInfo shownInfo;
        if (shown && bus.monitorInfo(shown, &shownInfo) && shownInfo.rcMonitor.topLeft() == origin)
            return screen;
    }
    return nullptr;
}

bool WindowsUtils::isMirrored(DisplayHandle display)
{
    // Paths that share a source show the same picture, so a source with more than one path is
    // mirrored. Two cloned monitors on source 0 give {0: 2} and true; two extended ones give {0:
    // 1, 1: 1} and false for both.
    QHash<quint32, int> pathsPerSource;
    {
        const ActivePaths paths;
        if (!paths.ok())
            return false;
        // Only the low 16 bits are the grouping key. The lookup below has to apply the same mask,
        // or it would miss the counts.
        for (quint32 i = 0; i < paths.count(); ++i)
            ++pathsPerSource[paths.at(i).sourceModeInfoIdx & 0xFFFF];
    }
    QString name;
    if (!gdiName(display, &name))
        return false;
    const ActivePaths paths;
    OsMonitorBus &bus = Os::monitorBus();
    bool found = false;
    quint32 source = 0;
    paths.forEachMatching(name, [&](const Path &p) {
        TargetDeviceName target;
        // A path whose target name cannot be read is passed over; the first readable one supplies
        // the source and ends the walk.
        if (!bus.targetDeviceName(p.sourceAdapterId, p.targetId, &target))
            return true;
        found = true;
        source = p.sourceModeInfoIdx & 0xFFFF;
        return false;
    });
    // Without a path of its own the display is not counted as mirrored.
    return found && pathsPerSource.value(source) > 1;
}

bool WindowsUtils::isAdvancedColorEnabled(DisplayHandle display)
{
    QString name;
    return gdiName(display, &name) && queryAdvancedColor(name, false);
}

bool WindowsUtils::isAdvancedColorSupported(DisplayHandle display)
{
    QString name;
    return gdiName(display, &name) && queryAdvancedColor(name, true);
}

// The first matching path that answers either query decides the result; it stays false when none
// does. With supportedOnly the enabled bit is ignored, otherwise both bits must be set.
bool WindowsUtils::queryAdvancedColor(const QString &gdiDeviceName, bool supportedOnly)
{
    OsMonitorBus &bus = Os::monitorBus();
    bool result = false;
    const ActivePaths paths;
    paths.forEachMatching(gdiDeviceName, [&](const Path &p) {
        quint32 value = 0;
        // The newer query goes first because it reports HDR by itself, in bits 0x10 (supported)
        // and 0x20 (enabled): 0x30 is enabled, 0x10 only supported. The older one below uses 0x1
        // and 0x2 and is asked only when this one fails.
        if (bus.advancedColorInfo2(p.sourceAdapterId, p.targetId, &value)) {
            const bool supported = value & 0x10;
            result = supportedOnly ? supported : supported && (value & 0x20);
            return false;
        }
        if (bus.advancedColorInfo(p.sourceAdapterId, p.targetId, &value)) {
            const bool supported = value & 0x1;
            result = supportedOnly ? supported : supported && (value & 0x2);
            return false;
        }
        return true;
    });
    return result;
}

bool WindowsUtils::isColorManagementEnabled(DisplayHandle display)
{
    QString name;
    return gdiName(display, &name) && queryColorManagement(name, false);
}

bool WindowsUtils::isColorManagementSupported(DisplayHandle display)
{
    QString name;
    return gdiName(display, &name) && queryColorManagement(name, true);
}

// Reads the wide-colour bits, 0x40 for supported and 0x80 for enabled, so 0xC0 is enabled and 0x40
// only supported. The older query has no such bits, hence no fallback: where the newer one fails
// on each path the answer is false.
bool WindowsUtils::queryColorManagement(const QString &gdiDeviceName, bool supportedOnly)
{
    OsMonitorBus &bus = Os::monitorBus();
    bool result = false;
    const ActivePaths paths;
    paths.forEachMatching(gdiDeviceName, [&](const Path &p) {
        quint32 value = 0;
        if (!bus.advancedColorInfo2(p.sourceAdapterId, p.targetId, &value))
            return true;
        const bool supported = value & 0x40;
        result = supportedOnly ? supported : supported && (value & 0x80);
        return false;
    });
    return result;
}

// A handle that cannot be resolved to a name changes nothing and logs nothing.
void WindowsUtils::setAdvancedColor(DisplayHandle display, bool enable)
{
    QString name;
    if (gdiName(display, &name))
        setAdvancedColor(name, enable);
}

void WindowsUtils::setAdvancedColor(const QString &gdiDeviceName, bool enable)
{
    OsMonitorBus &bus = Os::monitorBus();
    const ActivePaths paths;
    // Switches every path of the display, so mirrored monitors change together. The older call is
    // made only when the HDR call fails, and a path on which both fail does not stop the rest.
    // Failures are only logged, so a caller has to query the state to learn the outcome.
    paths.forEachMatching(gdiDeviceName, [&](const Path &p) {
        if (!bus.setHdrState(p.sourceAdapterId, p.targetId, enable) &&
            !bus.setAdvancedColorState(p.sourceAdapterId, p.targetId, enable))
            qInfo() << "[FAIL] set HDR fail";
        return true;
    });
}

void WindowsUtils::setColorManagement(DisplayHandle display, bool enable)
{
    QString name;
    if (gdiName(display, &name))
        setColorManagement(name, enable);
}

void WindowsUtils::setColorManagement(const QString &gdiDeviceName, bool enable)
{
    OsMonitorBus &bus = Os::monitorBus();
    const ActivePaths paths;
    // Visits the paths as setAdvancedColor does, but with a single call and no older one to fall
    // back on.
    paths.forEachMatching(gdiDeviceName, [&](const Path &p) {
        if (!bus.setWideColorGamutState(p.sourceAdapterId, p.targetId, enable))
            qInfo() << "[FAIL] set ACM fail";
        return true;
    });
}

// Enumerates on two levels: an empty name lists the adapters, an adapter's name lists its
// monitors. Each level ends at the first index that is refused. Adapters outside the desktop and
// inactive monitors are skipped.
QString WindowsUtils::getDeviceIdOfKey(const QString &deviceKey)
{
    OsMonitorBus &bus = Os::monitorBus();
    OsMonitorBus::DisplayDevice adapter;
    for (quint32 i = 0; bus.enumDisplayDevice({}, i, &adapter); ++i) {
        if (!(adapter.stateFlags & OsMonitorBus::AttachedToDesktop))
            continue;
        OsMonitorBus::DisplayDevice monitor;
        for (quint32 j = 0; bus.enumDisplayDevice(adapter.deviceName, j, &monitor); ++j) {
            if ((monitor.stateFlags & OsMonitorBus::Active) && monitor.deviceKey == deviceKey)
                return monitor.deviceId;
        }
    }
    return {};
}

// Finds the instance key as getInstancePathOfDevice does, then reads the value "EDID" from its
// "Device Parameters" subkey.
QByteArray WindowsUtils::getEDID(const QString &deviceId)
{
    const QString hardwareId = getHardwareId(deviceId);
    const QString driverKey = getDriverKey(deviceId);
    if (hardwareId.isEmpty() || driverKey.isEmpty()) {
        qWarning() << "[WindowsUtils] No hardware Id or driver key:" << deviceId;
        return {};
    }
    const QString instance = findInstance(hardwareId, driverKey);
    if (instance.isEmpty())
        return {};
    return Os::registry()
        .value(displayEnumKey(hardwareId) + QLatin1Char('\\') + instance +
                   QStringLiteral("\\Device Parameters"),
               QStringLiteral("EDID"))
        .toByteArray();
}
