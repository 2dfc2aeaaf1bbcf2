// The catalogue's game detection: the three built-in lists, the tool filter, the launcher
// scanners and the marking of installed games and tools that have stored entries.
#include "vmprogramcontext.h"

#include <os.h>
#include <osfolders.h>
#include <osregistry.h>
#include <programinfo.h>
#include <vmappsetting.h>
#include <vmbattlenetapputil.h>
#include <vmbsgapputil.h>
#include <vmepicapputil.h>
#include <vmgameappinfo.h>
#include <vmoriginapputil.h>
#include <vmriotapputil.h>
#include <vmsteamapputil.h>
#include <vmubisoftapputil.h>
#include <vmwegameapputil.h>
#include <xdispatch.h>
#include <xs.h>

#include <QFileInfo>
#include <QStringMatcher>
#include <QtDebug>
#include <QThread>
#include <QUrl>
#include <QVariant>
#include <QXmlStreamReader>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Finds the games and tools installed on this machine and keeps an entry for each in m_gameApps or
// m_toolApps. Three built-in XML lists are loaded first, since the tool filter and the game scan
// both match against them. Tools are picked from the programs already known in m_allApps. Games
// come from launcher scanners in three steps: planning collects the launcher clients, running lets
// the scanners read each Windows system, and finishing keeps the preloaded games and emits the
// signal. The last functions mark entries that have a stored setting for a given model.
const QString kGameList = QStringLiteral(":/VmProgram/schema/applist/game_apps.xml");
const QString kPreloadList = QStringLiteral(":/VmProgram/schema/applist/preload_game_apps.xml");
const QString kToolList = QStringLiteral(":/VmProgram/schema/applist/tool_apps.xml");

// Every "APP" start tag of a list, wherever it stands, until the end or the first fault.
void readRows(const QByteArray &data, const std::function<void(const QXmlStreamAttributes &)> &row)
{
    QXmlStreamReader reader(data);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"APP") {
            row(reader.attributes());
            reader.readNext(); // the end tag of the empty element
        }
    }
}

// The match is exact and case-sensitive: "Steam" gives Steam, while "steam" or a missing attribute
// gives None.
VmGameAppInfo::AppPlatform platformOf(QStringView name)
{
    static const std::pair<const char16_t *, VmGameAppInfo::AppPlatform> platforms[] = {
        {u"Steam", VmGameAppInfo::Steam},     {u"Epic", VmGameAppInfo::Epic},
        {u"Ubisoft", VmGameAppInfo::Ubisoft}, {u"Origin", VmGameAppInfo::Origin},
        {u"Riot", VmGameAppInfo::Riot},       {u"WeGame", VmGameAppInfo::WeGame},
    };
    for (const auto &[text, platform] : platforms) {
        if (name == QStringView(text))
            return platform;
    }
    return VmGameAppInfo::None;
}

QString fileNameOf(const QString &path)
{
    return path.mid(
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
}

} // namespace

// The games are made without a parent, so they belong to the caller.
QList<VmGameAppInfo *> VmProgramContext::readGameAppList(const QByteArray &data)
{
    QList<VmGameAppInfo *> games;
    readRows(data, [&games](const QXmlStreamAttributes &a) {
        auto *game = new VmGameAppInfo(nullptr);
        game->setName(a.value(QLatin1String("Name")).toString());
        game->setPlatform(platformOf(a.value(QLatin1String("Platform"))));
        game->setExecutable(a.value(QLatin1String("Executable")).toString());
        // QVariant reads an empty string, "0" and "false" as false and other text as true, so a
        // row without the attribute gets false.
        game->setIgnoreExeFullPath(
            QVariant(a.value(QLatin1String("IgnoreExeFullPath")).toString()).toBool());
        games.append(game);
    });
    return games;
}

// A row with an Executable is matched by that alone and its Name is ignored; a row without one is
// matched by Name. Executables are lowered because keepGameApps compares lowered file names, while
// names keep their case. Both lists are appended to, not replaced.
void VmProgramContext::readPreloadList(const QByteArray &data, QStringList *executables,
                                       QStringList *names)
{
    readRows(data, [&](const QXmlStreamAttributes &a) {
        if (a.hasAttribute(QLatin1String("Executable")))
            executables->append(a.value(QLatin1String("Executable")).toString().toLower());
        else
            names->append(a.value(QLatin1String("Name")).toString());
    });
}

// The result keeps the order of the rows, which matters because filterToolApps takes the first
// tool that matches. Rows X=a.exe, Y=b.exe, X=c.exe give X=c.exe, then Y=b.exe.
VmProgramContext::ToolMap VmProgramContext::readToolList(const QByteArray &data)
{
    ToolMap tools;
    readRows(data, [&tools](const QXmlStreamAttributes &a) {
        const QString name = a.value(QLatin1String("Name")).toString();
        const QString executable = a.value(QLatin1String("Executable")).toString();
        // A later row of the same name replaces the earlier one in its place.
        for (auto &tool : tools) {
            if (tool.first == name) {
                tool.second = executable;
                return;
            }
        }
        tools.append({name, executable});
    });
    return tools;
}

QList<VmProgramContext::LinuxTool> VmProgramContext::readLinuxToolList(const QByteArray &data)
{
    QList<LinuxTool> tools;
    readRows(data, [&tools](const QXmlStreamAttributes &a) {
        LinuxTool tool;
        tool.name = a.value(QLatin1String("Name")).toString();
        // Blank parts are dropped and the rest trimmed: "foo, ,bar" gives "foo" and "bar".
        const QStringList names = a.value(QLatin1String("LinuxExecutable"))
                                      .toString()
                                      .split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &name : names) {
            if (!name.trimmed().isEmpty())
                tool.executables.append(name.trimmed());
        }
        tool.flatpakId = a.value(QLatin1String("FlatpakId")).toString().trimmed();
        // A later row of the same name replaces the whole earlier tool, its Flatpak id included,
        // without moving it.
        for (auto &known : tools) {
            if (known.name == tool.name) {
                known = tool;
                return;
            }
        }
        tools.append(tool);
    });
    // Rows that name nothing for Linux go only after all rows are read, so such a row can still
    // override an earlier one of the same name and remove that tool.
    tools.removeIf(
        [](const LinuxTool &t) { return t.executables.isEmpty() && t.flatpakId.isEmpty(); });
    return tools;
}

void VmProgramContext::loadGameAppsInfo()
{
    const QByteArray data = XS::readData(kGameList);
    // When the list can't be read, the games loaded before stay as they are.
    if (data.isEmpty()) {
        qWarning().noquote() << "[VmProgramContext] load game info file error";
        return;
    }
    m_knownGames = readGameAppList(data);
}

void VmProgramContext::loadPreloadGameApps()
{
    const QByteArray data = XS::readData(kPreloadList);
    if (data.isEmpty()) {
        qWarning().noquote() << "[VmProgramContext] load game preload file error";
        return;
    }
    readPreloadList(data, &m_preloadExecutables, &m_preloadNames);
}

void VmProgramContext::loadToolAppsFilter()
{
    const QByteArray data = XS::readData(kToolList);
    if (data.isEmpty()) {
        qWarning().noquote() << "[VmProgramContext] load common filter file error";
        return;
    }
    // The same rows are read twice: once for the names looked for in program paths, once for the
    // Linux executables and Flatpak ids.
    m_toolMap = readToolList(data);
    m_linuxTools = readLinuxToolList(data);
}

// The pointer returned leads into m_linuxTools and holds only until that list changes.
const VmProgramContext::LinuxTool *VmProgramContext::linuxToolOf(const ProgramInfo *app) const
{
    // Windows programs are matched by the Windows rows alone.
    const QString path = app->desktopTarget();
    if (path.isEmpty() || OsFolders::isDrivePath(path))
        return nullptr;
    const QString flatpak = app->flatpakApplication();
    const QString name = fileNameOf(path);
    for (const LinuxTool &tool : m_linuxTools) {
        // A Flatpak program is recognised by its application id alone, since its target is the
        // program that starts it. Any other is recognised by its exact, case-sensitive file name.
        if (flatpak.isEmpty() ? tool.executables.contains(name) : tool.flatpakId == flatpak)
            return &tool;
    }
    return nullptr;
}

// Each program gives at most one entry. The list rows are tried first and the Linux rows only when
// none of them matches. Entries are added to m_toolApps, which is not cleared here.
void VmProgramContext::filterToolApps()
{
    // Each tool's name is looked for in every program's path: its search table made once.
    QList<QStringMatcher> names;
    names.reserve(m_toolMap.size());
    for (const auto &t : std::as_const(m_toolMap))
        names.append(QStringMatcher(t.first));
    for (const ProgramInfo *app : std::as_const(m_allApps)) {
        const QString path = app->desktopTarget();
        if (path.isEmpty())
            continue;
        // The name may stand anywhere in the path, folders included, and its case counts. When
        // several tools match, the first in the list wins.
        const auto found = std::find_if(names.cbegin(), names.cend(),
                                        [&path](const auto &n) { return n.indexIn(path) >= 0; });
        // The matchers were made in the order of m_toolMap, so a position in one is a position in
        // the other, and no match lands on m_toolMap.cend().
        const auto tool = m_toolMap.cbegin() + (found - names.cbegin());
        if (tool == m_toolMap.cend()) {
            if (const LinuxTool *linuxTool = linuxToolOf(app)) {
                auto *entry = new VmAppSetting();
                entry->setDisplayName(app->displayName());
                entry->setIcon(app->iconUrl().toString());
                entry->setLauncherName(linuxTool->name);
                // A program's links resolved: the file the system shows as the running
                // tool's program. A Flatpak tool runs inside its sandbox, as its application:
                // the program that starts it, then what stands for that application.
                QString executable = path;
                const QString flatpak = app->flatpakApplication();
                if (flatpak.isEmpty()) {
                    // canonicalFilePath() is empty for a file that doesn't exist; the path then
                    // stays as the program gave it.
                    const QString resolved = QFileInfo(path).canonicalFilePath();
                    if (!resolved.isEmpty())
                        executable = resolved;
                }
                entry->setExecutable(executable);
                if (!flatpak.isEmpty())
                    entry->setExecutableList(
                        {executable, VmAppSetting::sandboxExecutable(flatpak)});
                m_toolApps.append(entry);
            }
            continue;
        }
        const QString &name = tool->first;
        const QString &exe = tool->second;
        auto *entry = new VmAppSetting();
        entry->setDisplayName(app->displayName());
        QString executable;
        // A path that already ends in the tool's executable is used as it stands. Otherwise the
        // program only leads to the tool, and the executable is worked out from it.
        if (path.endsWith(exe)) {
            entry->setIcon(app->iconUrl().toString());
            executable = path;
        } else {
            // Discord's executable is taken from the working directory. For the others the name is
            // swapped within the path: with name "Start.exe" and executable "Tool.exe",
            // "C:/Apps/Start.exe" becomes "C:/Apps/Tool.exe". replace() changes every occurrence
            // of the name.
            if (name.contains(QLatin1String("Discord")))
                executable = app->workingDir() + QLatin1Char('/') + exe;
            else
                executable = QString(path).replace(name, exe);
            // The icon comes from the file worked out above, not from the program that leads to
            // it.
            entry->setIconFile(executable);
        }
        entry->setLauncherName(name);
        entry->setExecutable(executable);
        m_toolApps.append(entry);
    }
    emit toolAppsChanged();
}

// Carries one scan from planGameScan through runGameScan to finishGameScan or dropGameScan. It
// owns the entries in found: whoever takes them must clear the list, or the destructor deletes
// them a second time.
struct VmProgramContext::GameScan
{
    // The catalogue's launchers, in its order: every Ubisoft client (the first of each system
    // is scanned), the first Steam client.
    QStringList ubisoftClients;
    QString steamClient;
    // What each scanner found, scanner by scanner, until finishGameScan takes it.
    QList<QList<VmAppSetting *>> found;
    QStringList steamLibraries;

    ~GameScan()
    {
        for (const QList<VmAppSetting *> &entries : std::as_const(found))
            qDeleteAll(entries);
    }
};

namespace {

// One Windows system the scanners read: the program's own (null parts) or another.
struct WindowsSystem
{
    QString folder;
    std::shared_ptr<OsRegistry> registry;
    std::shared_ptr<OsFolders> folders;
};

// Index 0 is the program's own system, with an empty folder and null parts. systemOf and
// runGameScan both depend on that place.
QList<WindowsSystem> windowsSystems()
{
    QList<WindowsSystem> systems{{}};
    for (const OsRegistry::OtherSystem &other : Os::registry().otherSystems()) {
        // A system whose folders can't be had is left out, so each one after the first has its
        // folders set.
        if (std::shared_ptr<OsFolders> folders = Os::folders().otherSystem(other.folder))
            systems.append({other.folder, other.registry, std::move(folders)});
    }
    return systems;
}

// The system a launcher's path lies in: the other system whose folder holds it (either with
// links resolved), else the program's own.
qsizetype systemOf(const QList<WindowsSystem> &systems, const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The search starts at 1 because 0, the program's own system, is the answer when no other
    // folder holds the path.
    for (qsizetype i = 1; i < systems.size(); ++i) {
        const QString &folder = systems.at(i).folder;
        const QString real = QFileInfo(folder).canonicalFilePath();
        // The added slash keeps "/home/u/.wine2/a.exe" from counting as inside "/home/u/.wine". An
        // empty real folder has to be ruled out, since with the slash it would be "/" and match
        // every absolute path.
        if (path.startsWith(folder + QLatin1Char('/')) ||
            (!canonical.isEmpty() && !real.isEmpty() &&
             canonical.startsWith(real + QLatin1Char('/'))))
            return i;
    }
    return 0;
}

// An entry made from another system's record names its files by their local paths, links
// resolved as the process running one shows it: a Windows path would be taken as the
// program's own system's. A drive that system has no folder for names no file.
void toLocalPaths(VmAppSetting *entry, const OsFolders &folders)
{
    const auto local = [&folders](const QString &path) {
        // Paths without a drive letter are already local and pass unchanged.
        if (!OsFolders::isDrivePath(path))
            return path;
        const QString file = folders.localPath(path);
        // A file that doesn't exist has no canonical path, so its plain local path is kept.
        const QString canonical = QFileInfo(file).canonicalFilePath();
        return canonical.isEmpty() ? file : canonical;
    };
    QStringList executables;
    for (const QString &path : entry->executableList()) {
        const QString file = local(path);
        // A drive path that became empty has no folder in that system and is dropped, while a path
        // that was empty from the start stays.
        if (!file.isEmpty() || path.isEmpty())
            executables.append(file);
    }
    if (executables.size() == 1 && !entry->fileName().isEmpty())
        entry->setExecutable(executables.first());
    else
        entry->setExecutableList(executables);
    // The path of a file URL starts with a slash before the drive: "/C:/Games/a.ico" becomes
    // "C:/Games/a.ico", which isDrivePath can then test. Icons without a drive path are left
    // alone.
    const QString icon = QUrl(entry->icon()).path(QUrl::FullyDecoded).mid(1);
    if (OsFolders::isDrivePath(icon))
        entry->setIconFile(local(icon));
}

} // namespace

// Runs all three steps at once on the calling thread. The programs, the known games and the
// preload lists must be loaded by then.
void VmProgramContext::findGameApps()
{
    const std::shared_ptr<GameScan> scan = planGameScan(m_allApps);
    runGameScan(*scan);
    finishGameScan(*scan);
}

// The program objects are read only in this step. It copies the paths it needs, so runGameScan can
// work without touching the ProgramInfo objects.
std::shared_ptr<VmProgramContext::GameScan>
VmProgramContext::planGameScan(const QList<ProgramInfo *> &apps)
{
    auto scan = std::make_shared<GameScan>();
    for (const ProgramInfo *app : apps) {
        const QString target = app->desktopTarget();
        const QString name = fileNameOf(target).toLower();
        // Every Ubisoft client is kept, because which system each lies in is worked out only in
        // runGameScan. For Steam the first client found is enough.
        if (VmUbisoftAppUtil::isUbisoftCenterApp(name))
            scan->ubisoftClients.append(target);
        if (scan->steamClient.isEmpty() &&
            (VmSteamAppUtil::isSteamCenterApp(name) ||
             VmSteamAppUtil::isLinuxSteamClient(target, app->flatpakApplication())))
            scan->steamClient = target;
    }
    return scan;
}

// Writes its results to the scan alone, but reads m_knownGames throughout, so that list must not
// change meanwhile. Cancelling is checked before each system and each scanner; what was found
// until then stays in the scan.
void VmProgramContext::runGameScan(GameScan &scan) const
{
    // What Wine wrote since the last load (its files are not watched keys), and the prefixes
    // made since.
    Os::registry().refresh();
    const QList<WindowsSystem> systems = windowsSystems();
    // The thread the entries are handed to, which may differ from the one scanning.
    QThread *thread = m_dispatch->thread();
    for (qsizetype i = 0; i < systems.size() && !m_cancel; ++i) {
        const WindowsSystem &system = systems.at(i);
        if (i > 0)
            qInfo().noquote() << "[APPS] scan:" << system.folder;
        std::vector<std::unique_ptr<VmGameAppUtil>> utils;
        utils.emplace_back(new VmWeGameAppUtil);
        utils.emplace_back(new VmBattleNetAppUtil);
        utils.emplace_back(new VmBSGAppUtil);
        utils.emplace_back(new VmOriginAppUtil);
        utils.emplace_back(new VmRiotAppUtil);
        utils.emplace_back(new VmEpicAppUtil);
        // Takes the first client lying in this system. A client outside every other system's
        // folder counts for index 0.
        const auto ubisoft =
            std::find_if(scan.ubisoftClients.cbegin(), scan.ubisoftClients.cend(),
                         [&](const QString &client) { return systemOf(systems, client) == i; });
        if (ubisoft != scan.ubisoftClients.cend()) {
            qDebug() << "[VmProgramContext] ubisoft center app found: " << *ubisoft;
            utils.emplace_back(new VmUbisoftAppUtil)->setAppDataPath(*ubisoft);
        }
        VmSteamAppUtil *steam = nullptr;
        // Steam is scanned once, with the program's own system, whichever client was found.
        if (i == 0 && !scan.steamClient.isEmpty()) {
            qDebug() << "[VmProgramContext] steam center app found: " << scan.steamClient;
            steam = new VmSteamAppUtil;
            steam->setAppDataPath(scan.steamClient);
            utils.emplace_back(steam);
        }
        for (const std::unique_ptr<VmGameAppUtil> &util : utils) {
            if (m_cancel)
                break;
            // The system must be set before the scanner is asked for its data path and its apps in
            // the next statement.
            util->setSystem(system.registry, system.folders);
            QList<VmAppSetting *> entries =
                util->getInstalledApps(util->appDataPath(), m_knownGames);
            for (VmAppSetting *entry : std::as_const(entries)) {
                // Only another system has folders set; the program's own entries keep their paths.
                if (system.folders)
                    toLocalPaths(entry, *system.folders);
                // Qt lets an object be moved only from the thread it lives in, so this is done
                // here, where the entries were made, and not by the receiver.
                entry->moveToThread(thread);
            }
            // From here on the scan owns the entries. Each scanner adds its own list, so their
            // order is still known when duplicates are sorted out.
            scan.found.append(entries);
        }
        // The libraries are copied now because utils owns the Steam scanner and deletes it at the
        // end of this pass.
        if (steam)
            scan.steamLibraries = steam->libraryFolders();
    }
}

// For a scan whose results are not wanted. The entries were moved to another object's thread, so
// deleteLater() leaves their deletion to that thread's event loop, and clearing the list keeps the
// destructor from deleting them again.
void VmProgramContext::dropGameScan(GameScan &scan)
{
    for (const QList<VmAppSetting *> &entries : std::as_const(scan.found)) {
        for (VmAppSetting *entry : entries)
            entry->deleteLater();
    }
    scan.found.clear();
}

void VmProgramContext::finishGameScan(GameScan &scan)
{
    keepGameApps(scan.found);
    // keepGameApps has kept or disposed of every entry, so the scan must let go of them before its
    // destructor runs.
    scan.found.clear();
    m_steamLibraries = scan.steamLibraries;
    emit gameAppsChanged();
}

// Puts the given scanners' results through the same filter as a full scan, but sets no system on
// them and emits no gameAppsChanged.
void VmProgramContext::parseGameApps(const QList<VmGameAppUtil *> &utils)
{
    QList<QList<VmAppSetting *>> found;
    for (VmGameAppUtil *util : utils)
        found.append(util->getInstalledApps(util->appDataPath(), m_knownGames));
    keepGameApps(found);
}

// Takes over every entry: those that pass go to m_gameApps, the rest are deleted.
void VmProgramContext::keepGameApps(const QList<QList<VmAppSetting *>> &found)
{
    QList<VmAppSetting *> kept;
    for (const QList<VmAppSetting *> &entries : found) {
        for (VmAppSetting *entry : entries) {
            // Only an entry with this flag is checked for a duplicate name, and only against
            // entries kept earlier in this call. If one scanner gave "Game A" and it was kept, a
            // flagged "Game A" from a later scanner is dropped, while an unflagged one goes on to
            // the preload test.
            if (entry->ignoreExeFullPath() &&
                std::any_of(kept.cbegin(), kept.cend(), [entry](const VmAppSetting *k) {
                    return k->displayName() == entry->displayName();
                })) {
                entry->deleteLater();
                continue;
            }
            // The folder doesn't matter: "D:/Games/Foo.EXE" is looked up as "foo.exe". An entry
            // also passes when its display name is in the preload list exactly as written, case
            // included.
            const QString exe = fileNameOf(entry->executable()).toLower();
            if (m_preloadExecutables.contains(exe) || m_preloadNames.contains(entry->displayName()))
                kept.append(entry);
            else
                delete entry;
        }
    }
    m_gameApps.append(kept);
}

void VmProgramContext::updateInstalledAppListByModel(const QString &model,
                                                     const QList<VmAppSetting *> &gameAppSettings,
                                                     const QList<VmAppSetting *> &toolAppSettings)
{
    qDebug().noquote() << QStringLiteral("updateInstalledAppListByModel: ") + model;
    const auto mark = [&model](const QList<VmAppSetting *> &installed,
                               const QList<VmAppSetting *> &stored) {
        for (VmAppSetting *app : installed) {
            // Decided first and set once, so a mark that stays sends no signal.
            const QString executable = app->executable().toLower();
            // An app without a stored entry for this model is set to false, which clears the mark
            // left by the model shown before.
            app->setHasSelected(
                std::any_of(stored.cbegin(), stored.cend(), [&](const VmAppSetting *s) {
                    // Only the installed side is lowered, so a stored executable matches only if
                    // it was stored in lower case.
                    return s && s->executable() == executable && s->monitorModel() == model;
                }));
        }
    };
    mark(m_gameApps, gameAppSettings);
    mark(m_toolApps, toolAppSettings);
}

// Takes the two lists as script arrays, turns them into C++ lists and hands them to the overload
// above.
void VmProgramContext::updateInstalledAppListByModel(const QString &model,
                                                     const QJSValue &gameAppSettings,
                                                     const QJSValue &toolAppSettings)
{
    const auto entries = [](const QJSValue &list) {
        QList<VmAppSetting *> out;
        // A value that is no array has no length, which reads as 0 and gives an empty list.
        const int length = list.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < length; ++i) {
            // Elements that are null or not a VmAppSetting are skipped.
            if (auto *entry = qobject_cast<VmAppSetting *>(list.property(quint32(i)).toQObject()))
                out.append(entry);
        }
        return out;
    };
    updateInstalledAppListByModel(model, entries(gameAppSettings), entries(toolAppSettings));
}

// Changes a single mark without going through the stored settings. The executable must be given in
// lower case; only the first app that has it changes, and nothing happens when none does.
void VmProgramContext::updateInstalledAppListStatus(const QString &executable, bool isGame,
                                                    bool selected)
{
    for (VmAppSetting *app : isGame ? m_gameApps : m_toolApps) {
        if (app->executable().toLower() == executable) {
            app->setHasSelected(selected);
            return;
        }
    }
}
