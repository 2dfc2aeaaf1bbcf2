/*
 * Emits the clock watch interface's virtual destructor once, out of line.
 */
#include "osclockwatch.h"

OsClockWatch::~OsClockWatch() = default;
