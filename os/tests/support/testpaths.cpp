/*
 * Reads each path from its own environment variable through fromEnvironment, where an unset or
 * empty variable ends the process in qFatal, so callers do not get an empty path.
 */
#include "testpaths.h"

#include <QtGlobal>

namespace TestPaths {

QString fromEnvironment(const char *variable)
{
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty())
        qFatal("%s is not set: run the test through ctest, which sets it", variable);
    return value;
}

QString data()
{
    return fromEnvironment("PRISMLANE_TEST_DATA");
}

QString binary()
{
    return fromEnvironment("PRISMLANE_TEST_BINARY_DIR");
}

QString supportData()
{
    return fromEnvironment("PRISMLANE_TESTSUPPORT_DATA");
}

QString testGame()
{
    return fromEnvironment("PRISMLANE_TESTGAME");
}

} // namespace TestPaths
