#include "monitormanager.h"

#include "windowsutils.h"

#include <os.h>
#include <ossleeper.h>

#include <QHash>
#include <QStringList>
#include <QtDebug>

#include <new>
#include <utility>
#include <vector>

namespace {

using PhysicalMonitor = OsMonitorBus::PhysicalMonitor;

constexpr int kPhysicalAttempts = 4;
constexpr int kPhysicalRetryMs = 500;

// What the last enumeration found: one process-wide copy, touched only under the
// manager's mutex.
struct EnumerationState
{
    QStringList names;
    QStringList deviceKeys;
    QList<OsMonitorBus::DisplayHandle> displays;
    QList<OsMonitorBus::PhysicalMonitorHandle> physicalMonitors;
    QHash<QString, QString> instancePaths; // instance path -> device key
    int deviceNumber = 0;
    // The physical-monitor arrays, released by the next enumeration.
    std::vector<std::pair<PhysicalMonitor *, quint32>> arrays;
    QList<QSharedPointer<MonitorInfo>> infoList;

    // At exit only the memory goes; the system releases the monitors with the process.
    ~EnumerationState()
    {
        for (auto &[monitors, count] : arrays)
            delete[] monitors;
    }
};

EnumerationState &state()
{
    static EnumerationState s;
    return s;
}

const QStringList &vendorWords()
{
    static const QStringList words{QStringLiteral("Velmar"), QStringLiteral("Torvik")};
    return words;
}

bool getMonitorListCallback(OsMonitorBus::DisplayHandle display)
{
    EnumerationState &s = state();
    OsMonitorBus &bus = Os::monitorBus();
    QList<OsMonitorBus::TargetDeviceName> targets = WindowsUtils::getMonitorTargets(display);

    quint32 count = 0;
    const bool counted = bus.numberOfPhysicalMonitors(display, &count);
    qInfo() << "[MonitorModel][getMonitorListCallback] number of monitors for current monitor "
               "handle: "
            << count;
    if (!counted)
        return true;

    auto *monitors = new (std::nothrow) PhysicalMonitor[count];
    if (!monitors)
        return true;
    int attempts = 0;
    bool fetched = false;
    while (attempts < kPhysicalAttempts) {
        ++attempts;
        quint32 error = 0;
        if (bus.physicalMonitors(display, count, monitors, &error)) {
            fetched = true;
            break;
        }
        qInfo() << "[MonitorManager] Get physical monitors failed, waiting for retry" << error;
        Os::sleeper().sleepMs(kPhysicalRetryMs);
    }
    if (!fetched) {
        qWarning() << "[MonitorManager] Get physical monitors failed:" << attempts << "times tried";
        delete[] monitors;
        return true;
    }
    s.arrays.emplace_back(monitors, count);

    for (quint32 i = 0; i < count; ++i) {
        ++s.deviceNumber;
        // The first physical monitor of a display goes with its last target.
        OsMonitorBus::TargetDeviceName target;
        if (!targets.isEmpty())
            target = targets.takeLast();
        QString name = target.monitorFriendlyDeviceName;
        for (const QString &word : vendorWords())
            name.remove(word, Qt::CaseInsensitive);
        name = name.trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Device %1").arg(s.deviceNumber);
        const QString key = WindowsUtils::instancePathFromDevicePath(target.monitorDevicePath);
        // Taken out, so two monitors never share a device key.
        const QString deviceKey = key.isEmpty() ? QString() : s.instancePaths.take(key);
        if (deviceKey.isEmpty())
            qWarning() << "[MonitorManager] No associated deivce key";
        s.deviceKeys.append(deviceKey);
        s.names.append(name);
        s.displays.append(display);
        s.physicalMonitors.append(monitors[i].handle);
    }
    return true;
}

} // namespace

MonitorManager::MonitorManager() = default;

MonitorManager::~MonitorManager() = default;

bool MonitorManager::updateMonitorModel()
{
    {
        std::lock_guard lock(m_mutex);
        EnumerationState &s = state();
        OsMonitorBus &bus = Os::monitorBus();
        s.deviceNumber = 0;
        s.names.clear();
        s.displays.clear();
        s.physicalMonitors.clear();
        s.instancePaths.clear();
        s.deviceKeys.clear();
        for (auto &[monitors, count] : s.arrays) {
            bus.destroyPhysicalMonitors(count, monitors);
            delete[] monitors;
        }
        s.arrays.clear();

        OsMonitorBus::DisplayDevice adapter;
        for (quint32 i = 0; bus.enumDisplayDevice({}, i, &adapter); ++i) {
            if (!(adapter.stateFlags & OsMonitorBus::AttachedToDesktop))
                continue;
            OsMonitorBus::DisplayDevice monitor;
            for (quint32 j = 0; bus.enumDisplayDevice(adapter.deviceName, j, &monitor); ++j) {
                if (!(monitor.stateFlags & OsMonitorBus::Active))
                    continue;
                const QString path = WindowsUtils::getInstancePathOfDevice(monitor.deviceId);
                // A device without instance path is matched by no target.
                if (!path.isEmpty())
                    s.instancePaths.insert(path, monitor.deviceKey);
            }
        }
        bus.enumDisplayMonitors(&getMonitorListCallback);
    }
    // Outside the lock: a directly connected receiver may ask for the new list.
    emit updateMonitorModelFinished();
    return true;
}

QList<QSharedPointer<MonitorInfo>> MonitorManager::monitorInfoList()
{
    std::lock_guard lock(m_mutex);
    EnumerationState &s = state();
    s.infoList.clear();
    for (qsizetype j = 0; j < s.physicalMonitors.size(); ++j) {
        s.infoList.append(QSharedPointer<MonitorInfo>(new MonitorInfo(
            s.names.at(j), s.physicalMonitors.at(j), s.deviceKeys.at(j), s.displays.at(j))));
    }
    // A list of its own rather than a shared one: the next call clears the kept list on
    // another thread, and only the records' own reference counts order that safely.
    QList<QSharedPointer<MonitorInfo>> copy;
    copy.reserve(s.infoList.size());
    for (const QSharedPointer<MonitorInfo> &info : std::as_const(s.infoList))
        copy.append(info);
    return copy;
}
