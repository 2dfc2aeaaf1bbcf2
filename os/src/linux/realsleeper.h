/*
 * An OsSleeper whose waits take real time.
 */
#pragma once

#include "../ossleeper.h"

class RealSleeper : public OsSleeper
{
public:
    void sleepMs(qint64 ms) override;
};
