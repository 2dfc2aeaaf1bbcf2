/*
 * Emits the clock interface's virtual destructor here, out of line.
 */
#include "osclock.h"

OsClock::~OsClock() = default;
