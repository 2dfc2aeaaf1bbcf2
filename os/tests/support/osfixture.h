#pragma once

#include <os.h>
#include <sim/manualclock.h>
#include <sim/recordingsleeper.h>
#include <sim/simworld.h>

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
};
