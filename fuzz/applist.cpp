// A game, preload or tool list in the built-in lists' XML form, read by each of the readers
// (the tool list's Windows and Linux sides apart) as the catalogue reads them, then used as
// the catalogue uses them.
#include "fuzzing.h"

#include <vmgameappinfo.h>
#include <vmprogramcontext.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzzing::bytes(data, size);
    const QList<VmGameAppInfo *> games = VmProgramContext::readGameAppList(input);
    for (const VmGameAppInfo *game : games)
        (void)game->executable().split(QLatin1Char(','));
    qDeleteAll(games);
    QStringList executables;
    QStringList names;
    VmProgramContext::readPreloadList(input, &executables, &names);
    const VmProgramContext::ToolMap tools = VmProgramContext::readToolList(input);
    const QString path = QStringLiteral("C:/Users/u/AppData/Local/Discord/Update.exe");
    for (const auto &[name, exe] : tools) {
        if (!name.isEmpty() && path.contains(name))
            (void)QString(path).replace(name, exe);
    }
    const QList<VmProgramContext::LinuxTool> linuxTools =
        VmProgramContext::readLinuxToolList(input);
    for (const VmProgramContext::LinuxTool &tool : linuxTools)
        (void)tool.executables.contains(QStringLiteral("firefox"));
    return 0;
}
