/*
 * Serves display modes from m_entries, which entry() fills from the monitor bus the first time a
 * device is asked for. Reads and changes then work on that entry, and the setters decide
 * beforehand how they turn out. One mutex guards both the table and the log of changes.
 */
#include "simdisplaysettings.h"

#include <sim/simmonitorbus.h>

SimDisplaySettings::SimDisplaySettings(std::shared_ptr<SimMonitorBus> bus) : m_bus(std::move(bus))
{}

// Call with m_mutex held. The pointer goes into the hash, so use it before the next insertion.
// Null means that neither the table nor the bus knows the device.
SimDisplaySettings::Entry *SimDisplaySettings::entry(const QString &device)
{
    auto it = m_entries.find(device);
    if (it != m_entries.end())
        return &it.value();
    if (!m_bus)
        return nullptr;
    for (int i = 0; i < m_bus->displayCount(); ++i) {
        const SimDisplay display = m_bus->display(i);
        if (display.device == device) {
            // The size is copied once; later changes of the bus geometry do not reach an entry
            // that exists.
            Entry e;
            e.mode.width = quint32(display.geometry.width());
            e.mode.height = quint32(display.geometry.height());
            return &m_entries.insert(device, e).value();
        }
    }
    return nullptr;
}

bool SimDisplaySettings::current(const QString &device, Mode *mode)
{
    std::lock_guard lock(m_mutex);
    const Entry *e = entry(device);
    if (!e || e->readFails)
        return false;
    if (mode)
        *mode = e->mode;
    return true;
}

int SimDisplaySettings::change(const QString &device, const Mode &mode)
{
    std::lock_guard lock(m_mutex);
    // Logged before any check, so refused changes and those of unknown devices are listed too.
    m_changes.append({device, mode});
    Entry *e = entry(device);
    if (!e)
        return BadMode;
    if (e->changeResult != Successful)
        return e->changeResult;
    e->mode = mode;
    return Successful;
}

void SimDisplaySettings::setMode(const QString &device, const Mode &mode)
{
    std::lock_guard lock(m_mutex);
    // The whole mode is replaced, so the bus need not be asked for a starting size.
    m_entries[device].mode = mode;
}

void SimDisplaySettings::setReadFails(const QString &device, bool fails)
{
    std::lock_guard lock(m_mutex);
    // entry() goes first so that a 2560 x 1440 display keeps that size for when reads work again;
    // operator[] alone would start it with a default mode. A device the bus does not know gets
    // such a default entry.
    if (Entry *e = entry(device))
        e->readFails = fails;
    else
        m_entries[device].readFails = fails;
}

void SimDisplaySettings::setChangeResult(const QString &device, int result)
{
    std::lock_guard lock(m_mutex);
    if (Entry *e = entry(device))
        e->changeResult = result;
    else
        m_entries[device].changeResult = result;
}

QList<QPair<QString, OsDisplaySettings::Mode>> SimDisplaySettings::changes() const
{
    std::lock_guard lock(m_mutex);
    return m_changes;
}
