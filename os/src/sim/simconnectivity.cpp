#include "simconnectivity.h"

SimConnectivity::SimConnectivity(quint32 flags) : m_flags(flags) {}

quint32 SimConnectivity::flags() const
{
    std::lock_guard lock(m_mutex);
    return m_flags;
}

void SimConnectivity::setListener(std::function<void(quint32)> listener)
{
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

void SimConnectivity::setFlags(quint32 flags)
{
    // Called under the lock, so no report is in flight once setListener returned.
    std::lock_guard lock(m_mutex);
    m_flags = flags;
    if (m_listener)
        m_listener(flags);
}
