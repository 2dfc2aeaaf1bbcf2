#include "osprocesscontrol.h"

OsProcessHandle::~OsProcessHandle() = default;

OsProcessControl::~OsProcessControl() = default;
