// An anti-cheat launcher file ("Settings.json" below a game's EasyAntiCheat folder), as the
// Origin and Steam scanners read the executable it names.
#include "fuzzing.h"

#include <vmoriginapputil.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VmOriginAppUtil::parseAntiCheatFile(Fuzzing::bytes(data, size),
                                        QStringLiteral("EasyAntiCheat/Settings.json"));
    return 0;
}
