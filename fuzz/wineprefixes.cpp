// The game managers' files that name Wine prefixes: a Lutris game file and Bottles' data file
// (YAML), a Heroic game file (JSON) and a Steam library list (text key-values), each read as
// the search for the user's prefixes reads it. Whatever they hold, what comes out is an absolute,
// clean folder.
#include "fuzzing.h"

#include <native/nativewineprefixes.h>

#include <QDir>

#include <cstdlib>

namespace {

const QString kHome = QStringLiteral("/home/player");
const QString kSteam = kHome + QStringLiteral("/.local/share/Steam");

void checkFolder(const QString &folder)
{
    if (!folder.startsWith(QLatin1Char('/')) || QDir::cleanPath(folder) != folder)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Fuzzing::bytes(data, size);
    const QString lutris = NativeWinePrefixes::lutrisPrefix(bytes, kHome);
    if (!lutris.isEmpty())
        checkFolder(lutris);
    const QString bottles = NativeWinePrefixes::bottlesFolder(bytes, kHome);
    if (!bottles.isEmpty())
        checkFolder(bottles);
    for (const QString &folder : NativeWinePrefixes::heroicPrefixes(bytes, kHome))
        checkFolder(folder);
    for (const QString &folder : NativeWinePrefixes::steamLibraries(bytes, kSteam))
        checkFolder(folder);
    return 0;
}
