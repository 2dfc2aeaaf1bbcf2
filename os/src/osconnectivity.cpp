/*
 * Emits the connectivity interface's virtual destructor once, out of line.
 */
#include "osconnectivity.h"

OsConnectivity::~OsConnectivity() = default;
