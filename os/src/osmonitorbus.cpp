/*
 * Defines the base destructor, which itself releases no physical monitor handles.
 */
#include "osmonitorbus.h"

OsMonitorBus::~OsMonitorBus() = default;
