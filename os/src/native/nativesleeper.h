#pragma once

#include <ossleeper.h>

// Real sleeps: the calling thread sleeps for the time asked.
class NativeSleeper : public OsSleeper
{
public:
    void sleepMs(qint64 ms) override;
};
