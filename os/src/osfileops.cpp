#include "osfileops.h"

OsFileOps::~OsFileOps() = default;
