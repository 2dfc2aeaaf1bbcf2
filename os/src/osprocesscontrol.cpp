/*
 * Holds the out-of-line destructors and a default that reports no sandbox.
 */
#include "osprocesscontrol.h"

OsProcessHandle::~OsProcessHandle() = default;

OsProcessControl::~OsProcessControl() = default;

QString OsProcessControl::sandboxApplication(qint64)
{
    return {};
}
