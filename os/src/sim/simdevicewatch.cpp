#include "simdevicewatch.h"

void SimDeviceWatch::setListener(std::function<void(const Change &)> listener)
{
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

void SimDeviceWatch::report(const Change &change)
{
    // Called under the lock, so no report is in flight once setListener returned.
    std::lock_guard lock(m_mutex);
    if (m_listener)
        m_listener(change);
}
