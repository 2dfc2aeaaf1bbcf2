/*
 * Blocks the calling thread for ms milliseconds; zero or less returns immediately.
 */
#include "nativesleeper.h"

#include <chrono>
#include <thread>

void NativeSleeper::sleepMs(qint64 ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
