/*
 * Tracks wall time minus monotonic time and calls the listener when a time notification finds that
 * difference changed on the same clock.
 */
#include "simclockwatch.h"

#include <os.h>
#include <osclock.h>

SimClockWatch::~SimClockWatch()
{
    Os::removeTimeListener(this);
}

void SimClockWatch::setListener(std::function<void()> listener)
{
    const bool listening = bool(listener);
    {
        // The reference is taken before check() is registered, so the first notification compares
        // with the offset as of now.
        std::lock_guard lock(m_mutex);
        m_listener = std::move(listener);
        const OsClock &clock = Os::clock();
        m_clock = &clock;
        m_offset = clock.wallMs() - clock.monotonicMs();
    }
    if (listening)
        Os::addTimeListener(this, [this] { check(); });
    else
        Os::removeTimeListener(this);
}

void SimClockWatch::check()
{
    std::lock_guard lock(m_mutex);
    const OsClock &clock = Os::clock();
    const qint64 offset = clock.wallMs() - clock.monotonicMs();
    const bool sameClock = m_clock == &clock;
    // Wall 5000 and monotonic 1000 give 4000; both gaining 500 keeps it, while setting the wall to
    // 9000 changes it and reports.
    const bool set = sameClock && offset != m_offset;
    m_clock = &clock;
    m_offset = offset;
    if (set && m_listener)
        m_listener();
}
