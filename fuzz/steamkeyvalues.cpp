// Steam's text key-value files: a library list ("libraryfolders.vdf") and an app manifest
// (".acf"), read as the Steam scanner reads them.
#include "fuzzing.h"

#include <vmsteamapputil.h>

#include <QTextStream>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Fuzzing::bytes(data, size);
    {
        QTextStream in(bytes);
        VmSteamAppUtil::readLibraryFolders(in);
    }
    {
        QTextStream in(bytes);
        VmSteamAppUtil::readManifest(in);
    }
    return 0;
}
