/*
 * Gives the interface's virtual destructor its single definition, outside the header.
 */
#include "osfileversions.h"

OsFileVersions::~OsFileVersions() = default;
