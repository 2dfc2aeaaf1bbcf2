#include "osprocesscontrol.h"

OsProcessControl::~OsProcessControl() = default;
