// An anti-cheat launcher settings file below an installed Steam game's "EasyAntiCheat" folder,
// as the Steam scanner reads the executable it names (single backslashes of Windows paths
// doubled before the JSON is read).
#include "fuzzing.h"

#include <vmsteamapputil.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString executable = VmSteamAppUtil::parseAntiCheatFile(
        Fuzzing::bytes(data, size), QStringLiteral("common/Game/EasyAntiCheat/Settings.json"));
    // Joined to the install folder as the scanner does.
    const QString path = QStringLiteral("/steamapps/common/Game/") + executable;
    Q_UNUSED(path)
    return 0;
}
