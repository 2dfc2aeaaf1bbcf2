// Steam's text key-value files: a library list ("libraryfolders.vdf", either form) and an app
// manifest (".acf"), read as the Steam scanner reads them. A library list names no empty
// folder; the Steam folder is one more, first, or none (the older form, or the current one).
#include "fuzzing.h"

#include <vmsteamapputil.h>

#include <QTextStream>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Fuzzing::bytes(data, size);
    {
        const QString steam = QStringLiteral("C:/Program Files (x86)/Steam");
        const QStringList folders = VmSteamAppUtil::readLibraryFolders(bytes, steam);
        const QStringList listed = VmSteamAppUtil::readLibraryFolders(bytes, QString());
        if (listed.contains(QString()) ||
            (folders != listed && folders != QStringList{steam} + listed))
            std::abort();
    }
    {
        QTextStream in(bytes);
        VmSteamAppUtil::readManifest(in);
    }
    return 0;
}
