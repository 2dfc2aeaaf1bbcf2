/*
 * Reads the C++ steady and system clocks and returns their time since the epoch in whole
 * milliseconds or nanoseconds, dropping any finer remainder.
 */
#include "nativeclock.h"

#include <chrono>

qint64 NativeClock::monotonicMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

qint64 NativeClock::monotonicNs() const
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

qint64 NativeClock::wallMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
