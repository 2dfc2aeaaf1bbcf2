#pragma once

#include <os.h>
#include <sim/manualclock.h>
#include <sim/recordingsleeper.h>
#include <sim/simworld.h>

#include <functional>
#include <memory>

// A fresh simulated computer for one test: a manual clock, a recording sleeper and an empty
// simulated world, all installed. Build it in init() so every test starts clean.
struct OsFixture
{
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<RecordingSleeper> sleeper;
    std::shared_ptr<SimWorld> world;

    // sleeperAdvancesClock: every recorded sleep also moves the manual clock.
    static OsFixture install(bool sleeperAdvancesClock = false);

    // Moves the manual clock and lets the event loop deliver what became due.
    void advance(qint64 ms) const;
    // Lets the work on real threads end: waits until Qt's global thread pool has run every
    // task (loaders and the like), then delivers what they posted to this thread. False when
    // the pool is still busy after timeoutMs.
    bool settle(int timeoutMs = 30000) const;
    // Settles, then moves the clock by stepMs, and again, until done() holds; false when it
    // still does not after maxMs of clock time, or the pool does not settle.
    bool advanceUntil(const std::function<bool()> &done, qint64 stepMs, qint64 maxMs) const;
};
