#pragma once

#include <atomic>
#include <functional>

// One holder's part of the monitors' busy state: a bit of a state word that several holders
// share, set and cleared only through this hold, so the end of one holder's operation never
// frees what another holds. The monitors are busy while any bit is set. Used from any thread.
class MonitorBusyHold
{
public:
    // changed runs after every change of this hold (also after a take or release that finds
    // it as it was).
    MonitorBusyHold(std::atomic<int> &state, int bit, std::function<void()> changed);
    MonitorBusyHold(const MonitorBusyHold &) = delete;
    MonitorBusyHold &operator=(const MonitorBusyHold &) = delete;

    void take();
    void release();
    // This hold, when held, passes to next in one step: the monitors are not free in between.
    // Both holds share the state word.
    void handTo(MonitorBusyHold &next);
    bool held() const;

private:
    std::atomic<int> &m_state;
    const int m_bit;
    const std::function<void()> m_changed;
};
