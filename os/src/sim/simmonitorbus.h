#pragma once

#include <tablemonitorbus.h>

// The monitor bus of a simulated world: displays with their virtual monitors, with an ordered
// log of every request, scheduled failures and monitors Windows saw before.
class SimMonitorBus : public TableMonitorBus
{
public:
    SimMonitorBus();
    ~SimMonitorBus() override;

    using TableMonitorBus::addAbsentMonitor;
    using TableMonitorBus::calls;
    using TableMonitorBus::clear;
    using TableMonitorBus::clearCalls;
    using TableMonitorBus::setDisplayConfigFails;
};
