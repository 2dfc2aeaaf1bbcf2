// The Epic Games launcher's list of installations ("LauncherInstalled.dat"), matched against a
// few known games as the Epic scanner matches it.
#include "fuzzing.h"

#include <vmappsetting.h>
#include <vmepicapputil.h>
#include <vmgameappinfo.h>

#include <QList>

#include <memory>
#include <vector>

namespace {
std::vector<std::unique_ptr<VmGameAppInfo>> g_owned;
QList<VmGameAppInfo *> g_known;

void addKnown(const QString &name, const QString &executable)
{
    g_owned.push_back(std::make_unique<VmGameAppInfo>(nullptr, name, QString(), executable,
                                                      QString(), QString()));
    // The scanner matches only the known games of its own launcher.
    g_owned.back()->setPlatform(VmGameAppInfo::Epic);
    g_known.append(g_owned.back().get());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzzing::quietLogs();
    Fuzzing::application(argc, argv);
    addKnown(QStringLiteral("Fortnite"), QStringLiteral("FortniteGame/Binaries/Win64/Game.exe"));
    addKnown(QStringLiteral("RocketExample"), QStringLiteral("a.exe,b/c.exe"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<VmAppSetting *> found =
        VmEpicAppUtil::parseInstalledList(Fuzzing::bytes(data, size), g_known);
    qDeleteAll(found);
    return 0;
}
