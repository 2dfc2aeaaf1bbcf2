/*
 * Switches call recording on from construction; the remaining behaviour comes from
 * TableMonitorBus.
 */
#include "simmonitorbus.h"

SimMonitorBus::SimMonitorBus()
{
    setRecordsCalls(true);
}

SimMonitorBus::~SimMonitorBus() = default;
