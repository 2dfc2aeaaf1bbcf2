#include "manualclock.h"

#include <native/nativeclock.h>
#include <os.h>

ManualClock::ManualClock()
    : m_monotonic(NativeClock().monotonicMs()), m_wall(NativeClock().wallMs())
{}

ManualClock::ManualClock(qint64 monotonicMs, qint64 wallMs)
    : m_monotonic(monotonicMs), m_wall(wallMs)
{}

void ManualClock::advance(qint64 ms)
{
    if (ms <= 0)
        return;
    m_monotonic.fetch_add(ms);
    m_wall.fetch_add(ms);
    Os::notifyTimeChanged();
}

void ManualClock::setWallMs(qint64 wallMs)
{
    m_wall.store(wallMs);
    Os::notifyTimeChanged();
}
