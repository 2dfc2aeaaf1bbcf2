#pragma once

#include <ossleeper.h>

class NativeSleeper : public OsSleeper
{
public:
    void sleepMs(qint64 ms) override;
};
