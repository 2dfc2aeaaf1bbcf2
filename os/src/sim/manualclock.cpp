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
    // Wall time first: code that reads the wall time (a time window) and then waits by the
    // monotonic clock must never see the monotonic step without the wall step, or it would
    // wait a whole step too long. The other way round it wakes early and looks again.
    m_wall.fetch_add(ms);
    m_monotonic.fetch_add(ms);
    Os::notifyTimeChanged();
}

void ManualClock::setWallMs(qint64 wallMs)
{
    m_wall.store(wallMs);
    Os::notifyTimeChanged();
}
