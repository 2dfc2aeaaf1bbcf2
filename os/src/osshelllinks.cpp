/*
 * Defining the destructor here lets links be deleted through the base.
 */
#include "osshelllinks.h"

OsShellLinks::~OsShellLinks() = default;
