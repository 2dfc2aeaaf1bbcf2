#pragma once

#include <osclock.h>

#include <atomic>

// A clock that moves only when told to. Advancing it tells the time listeners (the
// dispatchers re-run their due checks), so delayed work fires without waiting.
class ManualClock : public OsClock
{
public:
    // Starts at the current real time, so swapping clocks keeps time roughly continuous.
    ManualClock();
    ManualClock(qint64 monotonicMs, qint64 wallMs);

    qint64 monotonicMs() const override { return m_monotonic.load(); }
    qint64 wallMs() const override { return m_wall.load(); }
    bool isManual() const override { return true; }

    // Moves both clocks forward, the wall clock first.
    void advance(qint64 ms);
    // Sets the wall clock alone (a change of the system time); monotonic time stays.
    void setWallMs(qint64 wallMs);
    void setWallTime(const QDateTime &time) { setWallMs(time.toMSecsSinceEpoch()); }

private:
    std::atomic<qint64> m_monotonic;
    std::atomic<qint64> m_wall;
};
