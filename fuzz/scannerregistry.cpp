// The registry values that the launcher scanners read, as the programs in a Wine prefix (or on
// Windows) write them: the uninstall records of the Battle.net, BSG, Origin, Ubisoft and Riot
// scanners, the install folders of the WeGame scanner, and what Windows recorded of the
// programs it ran (the game configuration store and the MuiCache) that the Riot and WeGame
// scanners take executables from. Each scanner runs as the catalogue runs it, through
// getInstalledApps, twice: the same registry gives the same entries.
//
// Input: texts separated by NUL bytes, given in turn to the values below (a missing text
// leaves its value unset).
#include "fuzzing.h"

#include <os.h>
#include <osregistry.h>
#include <sim/recordingsleeper.h>
#include <sim/simworld.h>
#include <vmappsetting.h>
#include <vmbattlenetapputil.h>
#include <vmbsgapputil.h>
#include <vmgameappinfo.h>
#include <vmoriginapputil.h>
#include <vmriotapputil.h>
#include <vmubisoftapputil.h>
#include <vmwegameapputil.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const QString kUninstall32 = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
const QString kUninstallUser =
    QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
const QString kGameConfigStore =
    QStringLiteral("HKEY_CURRENT_USER\\System\\GameConfigStore\\Children");
const QString kMuiCache = QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\Local "
                                         "Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache");
const QString kTencent = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Tencent");

std::shared_ptr<SimWorld> g_world;
std::vector<std::unique_ptr<VmGameAppInfo>> g_owned;
QList<VmGameAppInfo *> g_known;

void addKnown(const QString &name, const QString &executable, VmGameAppInfo::AppPlatform platform)
{
    g_owned.push_back(std::make_unique<VmGameAppInfo>(nullptr, name, QString(), executable,
                                                      QString(), QString()));
    g_owned.back()->setPlatform(platform);
    g_known.append(g_owned.back().get());
}

// What a scanner found, as text: one line per entry.
QStringList entries(VmGameAppUtil &scanner)
{
    // A launcher path on a drive the world does not have: the scanners that also read the
    // launcher's files find none.
    const QList<VmAppSetting *> found = scanner.getInstalledApps(
        QStringLiteral("C:/Program Files (x86)/Launcher/launcher.exe"), g_known);
    QStringList out;
    for (VmAppSetting *entry : found) {
        if (entry->parent())
            std::abort();
        out.append(entry->displayName() + QLatin1Char('|') +
                   entry->executableList().join(QLatin1Char(',')) + QLatin1Char('|') +
                   entry->icon());
        delete entry;
    }
    return out;
}

// Runs a scanner twice; it finds at most `most` entries.
QStringList scanTwice(VmGameAppUtil &scanner, qsizetype most)
{
    const QStringList first = entries(scanner);
    if (first.size() > most || entries(scanner) != first)
        std::abort();
    return first;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzzing::quietLogs();
    Fuzzing::application(argc, argv);
    Os::setSleeper(std::make_shared<RecordingSleeper>());
    g_world = std::make_shared<SimWorld>();
    Os::installWorld(g_world);
    addKnown(QStringLiteral("VALORANT"), QStringLiteral("live/VALORANT.exe"), VmGameAppInfo::Riot);
    addKnown(QStringLiteral("League of Legends"), QStringLiteral("Game/LoL.exe"),
             VmGameAppInfo::WeGame);
    addKnown(QStringLiteral("Fleet Commander"), QString(), VmGameAppInfo::Origin);
    addKnown(QStringLiteral("Harbor Siege"), QString(), VmGameAppInfo::Ubisoft);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = Fuzzing::bytes(data, size).split('\0');
    qsizetype next = 0;
    OsRegistry &registry = g_world->registry();
    for (const QString &key : {kUninstall32, kUninstallUser, kGameConfigStore, kMuiCache, kTencent})
        registry.removeKey(key);
    const auto set = [&](const QString &key, const QString &name) {
        if (next < parts.size())
            registry.setValue(key, name, QString::fromUtf8(parts.at(next++)));
    };
    const QStringList record{QStringLiteral("Publisher"), QStringLiteral("DisplayName"),
                             QStringLiteral("InstallLocation"), QStringLiteral("DisplayIcon")};
    for (const QString &sub :
         {QStringLiteral("{A}"), QStringLiteral("{B}"), QStringLiteral("{C}")}) {
        for (const QString &name : record)
            set(kUninstall32 + QLatin1Char('\\') + sub, name);
    }
    for (const QString &sub : {QStringLiteral("Riot Game valorant.live"),
                               QStringLiteral("Riot Game league_of_legends.live")}) {
        for (const QString &name : record)
            set(kUninstallUser + QLatin1Char('\\') + sub, name);
    }
    for (const QString &child : {QStringLiteral("1"), QStringLiteral("2")})
        set(kGameConfigStore + QLatin1Char('\\') + child, QStringLiteral("MatchedExeFullPath"));
    for (const QString &key : {kMuiCache, kMuiCache + QStringLiteral("\\1")}) {
        if (next < parts.size())
            registry.setValue(key, QString::fromUtf8(parts.at(next++)), QStringLiteral("Game"));
    }
    for (const QString &game : {QStringLiteral("LOL"), QStringLiteral("valorant.live")}) {
        set(kTencent + QLatin1Char('\\') + game, QStringLiteral("InstallLocation"));
        set(kTencent + QLatin1Char('\\') + game, QStringLiteral("InstallPath"));
    }

    VmBattleNetAppUtil battleNet;
    scanTwice(battleNet, 3);
    VmBSGAppUtil bsg;
    scanTwice(bsg, 3);
    VmOriginAppUtil origin;
    scanTwice(origin, 3);
    VmUbisoftAppUtil ubisoft;
    scanTwice(ubisoft, 3);
    VmRiotAppUtil riot;
    scanTwice(riot, 2);
    VmWeGameAppUtil weGame;
    // Only the two games it knows, by their titles.
    for (const QString &line : scanTwice(weGame, 2)) {
        if (!line.startsWith(QLatin1String("VALORANT|")) &&
            !line.startsWith(QLatin1String("League of Legends|")))
            std::abort();
    }
    // An executable Windows recorded for an install folder is one of the paths it recorded.
    const QString folder = QString::fromUtf8(parts.value(next));
    for (VmGameAppUtil *scanner : std::initializer_list<VmGameAppUtil *>{&riot, &weGame}) {
        const QString exe = scanner == &riot ? riot.getExecutablePathByInstallLocation(folder)
                                             : weGame.getExecutablePathByInstallLocation(folder);
        if (exe.isEmpty())
            continue;
        bool recorded = false;
        for (const QString &child : registry.subKeys(kGameConfigStore)) {
            recorded = recorded || registry.value(kGameConfigStore + QLatin1Char('\\') + child,
                                                  QStringLiteral("MatchedExeFullPath"))
                                           .toString() == exe;
        }
        for (const QString &key : {kMuiCache, kMuiCache + QStringLiteral("\\1")}) {
            for (const QString &name : registry.valueNames(key))
                recorded =
                    recorded || (name.startsWith(exe) && exe.endsWith(QLatin1String(".exe")));
        }
        if (!recorded)
            std::abort();
    }
    return 0;
}
