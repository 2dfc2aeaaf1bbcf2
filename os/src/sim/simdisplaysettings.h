#pragma once

#include <osdisplaysettings.h>

#include <QHash>
#include <QList>
#include <QPair>

#include <memory>
#include <mutex>

class SimMonitorBus;

// The display settings of a simulated world: a table by GDI device name. A display of the
// world's monitor bus that the table does not list yet starts with its geometry's size and
// the default orientation.
class SimDisplaySettings : public OsDisplaySettings
{
public:
    explicit SimDisplaySettings(std::shared_ptr<SimMonitorBus> bus);

    bool current(const QString &device, Mode *mode) override;
    int change(const QString &device, const Mode &mode) override;

    void setMode(const QString &device, const Mode &mode);
    // Reads of the device fail from now on (or no longer).
    void setReadFails(const QString &device, bool fails);
    // What changes of the device return from now on; Successful applies them.
    void setChangeResult(const QString &device, int result);
    // Every change asked for, applied or not, in order.
    QList<QPair<QString, Mode>> changes() const;

private:
    struct Entry
    {
        Mode mode;
        bool readFails = false;
        int changeResult = Successful;
    };
    Entry *entry(const QString &device);

    std::shared_ptr<SimMonitorBus> m_bus;
    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
    QList<QPair<QString, Mode>> m_changes;
};
