#pragma once

#include <QtGlobal>

// Every designed sleep (retries, delays, start-up waits) goes through one sleeper, so tests
// can record the sleeps and return at once.
class OsSleeper
{
public:
    virtual ~OsSleeper();
    virtual void sleepMs(qint64 ms) = 0;
};
