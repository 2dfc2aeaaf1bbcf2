/*
 * Changes one holder's bit in the shared word atomically, then runs that holder's callback.
 */
#include "monitorbusyhold.h"

#include <utility>

MonitorBusyHold::MonitorBusyHold(std::atomic<int> &state, int bit, std::function<void()> changed)
    : m_state(state), m_bit(bit), m_changed(std::move(changed))
{}

void MonitorBusyHold::take()
{
    m_state.fetch_or(m_bit);
    m_changed();
}

void MonitorBusyHold::release()
{
    m_state.fetch_and(~m_bit);
    m_changed();
}

void MonitorBusyHold::handTo(MonitorBusyHold &next)
{
    int state = m_state.load();
    // A failed exchange reloads state, keeping other holders' changes; moving bit 1 to 2 turns 5
    // into 6.
    while ((state & m_bit) &&
           !m_state.compare_exchange_weak(state, (state & ~m_bit) | next.m_bit)) {
    }
    m_changed();
}

bool MonitorBusyHold::held() const
{
    return (m_state.load() & m_bit) != 0;
}
