/*
 * Finds the two WeGame games by fixed registry keys and recognises their windows by fixed titles.
 * For each key with an install folder, getInstalledApps makes a temporary record, picks the
 * executable (the known game's, else the one found from the folder) and copies the result into an
 * entry for the caller. The window checks need no registry and share just the title list with the
 * scan, so a changed title affects both.
 */
#include "vmwegameapputil.h"

#include <osfolders.h>
#include <osregistry.h>
#include <vmappsetting.h>

namespace {

const QString kTag = QStringLiteral("[VmWeGameAppUtil]");

const QStringList &gameTitles()
{
    static const QStringList titles{QStringLiteral("VALORANT"),
                                    QStringLiteral("League of Legends")};
    return titles;
}

const QStringList &gameKeys()
{
    // Runs parallel to gameTitles: the same index means the same game, as "LOL" and "League of
    // Legends" at index 1. A new game needs its place in both lists.
    static const QStringList keys{QStringLiteral("valorant.live"), QStringLiteral("LOL")};
    return keys;
}

} // namespace

VmWeGameAppUtil::VmWeGameAppUtil() = default;

QString VmWeGameAppUtil::getExecutablePathByInstallLocation(const QString &installFolder)
{
    return executableByInstallLocation(installFolder, kTag);
}

void VmWeGameAppUtil::getInstalledAppsFromRegistry(QList<VmGameAppInfo *> &out,
                                                   const QString &baseKey,
                                                   const QStringList &subKeys,
                                                   const QStringList &names) const
{
    OsRegistry &registry = this->registry();
    // The shorter list sets the bound, so a key without a name is left out instead of being read
    // past the end.
    for (qsizetype i = 0; i < subKeys.size() && i < names.size(); ++i) {
        // The base key may come with or without its closing backslash; either way exactly one is
        // put before the subkey.
        const QString key = baseKey.endsWith(QLatin1Char('\\'))
                                ? baseKey + subKeys.at(i)
                                : baseKey + QLatin1Char('\\') + subKeys.at(i);
        QString folder =
            cleanRegistryPath(registry.value(key, QStringLiteral("InstallLocation")).toString());
        // "InstallPath" is asked for when "InstallLocation" is missing or empty after cleaning. A
        // game with neither counts as not installed and gets no record.
        if (folder.isEmpty())
            folder =
                cleanRegistryPath(registry.value(key, QStringLiteral("InstallPath")).toString());
        if (folder.isEmpty())
            continue;
        out.append(new VmGameAppInfo(nullptr, names.at(i), {}, {}, {}, folder));
    }
}

QList<VmAppSetting *> VmWeGameAppUtil::getInstalledApps(const QString &,
                                                        const QList<VmGameAppInfo *> &knownGames)
{
    debugLine(kTag + QStringLiteral(" getInstalledWeGameApps"));
    debugLine(separator(kTag));
    QList<VmGameAppInfo *> records;
    getInstalledAppsFromRegistry(records, QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Tencent\\"),
                                 gameKeys(), gameTitles());
    QList<VmAppSetting *> entries;
    for (VmGameAppInfo *record : std::as_const(records)) {
        // This is the fallback found from the install folder; it stands when no known game matches
        // below.
        QString executable = OsFolders::fromWindowsSeparators(
            getExecutablePathByInstallLocation(record->installDir()));
        // The known game wins over what Windows recorded.
        for (const VmGameAppInfo *known : knownGames) {
            if (!known || known->platform() != VmGameAppInfo::WeGame ||
                known->name() != record->name())
                continue;
            debugLine(kTag + QStringLiteral(" load executable from preload: ") +
                      known->executable());
            // The known executable is relative to the install folder: "D:/LOL" and "Client/a.exe"
            // give "D:/LOL/Client/a.exe".
            executable = OsFolders::fromWindowsSeparators(record->installDir() + QLatin1Char('/') +
                                                          known->executable());
            // The first known game with this platform and name decides; later duplicates are not
            // looked at.
            break;
        }
        record->setExecutable(executable);
        debugLine(kTag + QStringLiteral(" displayName ") + record->name());
        debugLine(kTag + QStringLiteral(" installLocation ") + record->installDir());
        debugLine(kTag + QStringLiteral(" displayIcon ") + record->clientIcon());
        debugLine(kTag + QStringLiteral(" executable ") + executable);
        debugLine(separator(kTag));
        auto *entry = new VmAppSetting;
        entry->setPlatform(VmAppSetting::WeGame);
        entry->setDisplayName(record->name());
        entry->setExecutable(executable);
        // The executable doubles as the icon source, because these records are created without an
        // icon.
        entry->setIconFile(executable);
        entries.append(entry);
    }
    // The records were allocated for this scan and are owned here; the entries must be filled
    // before this point.
    qDeleteAll(records);
    return entries;
}

bool VmWeGameAppUtil::isWeGameAppWindow(const QString &title)
{
    // A part of the title is enough here, so "WeGame Store" matches too, unlike the exact title
    // that getRunningWeGameAppTitle asks for.
    if (title.contains(QLatin1String("WeGame")))
        return true;
    for (const QString &game : gameTitles()) {
        if (title.contains(game))
            return true;
    }
    return false;
}

QString VmWeGameAppUtil::getRunningWeGameAppTitle(const QStringList &titles,
                                                  const QList<bool> &visible)
{
    // This compares whole list items, not substrings, and WeGame's own window may be hidden: its
    // flag is not looked at.
    if (!titles.contains(QLatin1String("WeGame")))
        return {};
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // A title without its flag counts as not visible.
        if (!visible.value(i, false))
            continue;
        for (const QString &game : gameTitles()) {
            // The window's full title is returned, not the game's name from the list; with several
            // matches the first in the order of titles wins.
            if (titles.at(i).contains(game))
                return titles.at(i);
        }
    }
    return {};
}
