/*
 * Keeps the one virtual member not inline or pure here, anchoring the vtable.
 */
#include "osdisplaysettings.h"

OsDisplaySettings::~OsDisplaySettings() = default;
