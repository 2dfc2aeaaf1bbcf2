#pragma once

#include <osclock.h>

// The real clocks: CLOCK_MONOTONIC for durations, the system time for the wall.
class NativeClock : public OsClock
{
public:
    qint64 monotonicMs() const override;
    qint64 monotonicNs() const override;
    qint64 wallMs() const override;
};
