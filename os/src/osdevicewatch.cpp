/*
 * Defines the destructor out of line, giving the vtable one home.
 */
#include "osdevicewatch.h"

OsDeviceWatch::~OsDeviceWatch() = default;
