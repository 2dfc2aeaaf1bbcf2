/*
 * Turns the current user's Riot Games uninstall entries into app settings for the caller. The base
 * class fills a temporary list of records from the registry, each record gets an executable, and
 * its fields are then copied into a new entry. The records are freed at the end, while the
 * returned entries pass to the caller.
 */
#include "vmriotapputil.h"

#include <osfolders.h>
#include <vmappsetting.h>

namespace {
const QString kTag = QStringLiteral("[VmRiotAppUtil]");
} // namespace

VmRiotAppUtil::VmRiotAppUtil() = default;

QString VmRiotAppUtil::getExecutablePathByInstallLocation(const QString &installFolder)
{
    return executableByInstallLocation(installFolder, kTag);
}

QList<VmAppSetting *> VmRiotAppUtil::getInstalledApps(const QString &,
                                                      const QList<VmGameAppInfo *> &knownGames)
{
    debugLine(kTag + QStringLiteral(" getInstalledRiotApps"));
    debugLine(separator(kTag));
    QList<VmGameAppInfo *> records;
    getInstalledAppsFromUninstallRegistry(
        records, QStringLiteral("Riot Games"), {},
        QStringLiteral(
            "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    QList<VmAppSetting *> entries;
    for (VmGameAppInfo *record : std::as_const(records)) {
        QString executable = OsFolders::fromWindowsSeparators(
            getExecutablePathByInstallLocation(record->installDir()));
        if (executable.isEmpty()) {
            // Fallback when the install folder yields no executable: the first known Riot game
            // with the same name, or whose name occurs in the install path, supplies one. An
            // install folder "D:/Games/Abc" matches a known game "Abc" even if the uninstall
            // entry's display name differs.
            for (const VmGameAppInfo *known : knownGames) {
                if (!known || known->platform() != VmGameAppInfo::Riot ||
                    (known->name() != record->name() &&
                     !record->installDir().contains(known->name())))
                    continue;
                debugLine(kTag + QStringLiteral(" load executable from preload: ") +
                          known->executable());
                // The known executable is taken as relative to the install folder: "D:/Games/Abc"
                // and "bin/abc.exe" give "D:/Games/Abc/bin/abc.exe".
                executable = OsFolders::fromWindowsSeparators(
                    record->installDir() + QLatin1Char('/') + known->executable());
                break;
            }
        }
        // Still empty when neither source had one; the entry is listed all the same.
        record->setExecutable(executable);
        debugLine(kTag + QStringLiteral(" displayName ") + record->name());
        debugLine(kTag + QStringLiteral(" installLocation ") + record->installDir());
        debugLine(kTag + QStringLiteral(" displayIcon ") + record->clientIcon());
        debugLine(kTag + QStringLiteral(" executable ") + record->executable());
        debugLine(separator(kTag));
        auto *entry = new VmAppSetting;
        entry->setDisplayName(record->name());
        entry->setExecutable(record->executable());
        entry->setIconFile(record->clientIcon());
        entries.append(entry);
    }
    qDeleteAll(records);
    return entries;
}
