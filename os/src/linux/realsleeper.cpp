/*
 * Blocks the calling thread; zero or negative times return at once.
 */
#include "realsleeper.h"

#include <chrono>
#include <thread>

void RealSleeper::sleepMs(qint64 ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
