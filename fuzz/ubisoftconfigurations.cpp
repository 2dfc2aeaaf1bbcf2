// Ubisoft Connect's cached game configurations, searched for a game's executables as the
// Ubisoft scanner searches them.
#include "fuzzing.h"

#include <vmubisoftapputil.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VmUbisoftAppUtil::parseConfigurations(Fuzzing::bytes(data, size),
                                          QStringLiteral("Example Siege"));
    return 0;
}
