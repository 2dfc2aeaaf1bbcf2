/*
 * Builds the app entries of the installed Ubisoft games in two steps. The uninstall registry gives
 * one record per game with its name and install folder; the launcher's configuration cache,
 * searched by that name, then gives paths that are joined to the folder. A matching known game
 * adds its ignore flag before the entry is filled. The records are working data of
 * getInstalledApps and die there, while the entries go to the caller.
 */
#include "vmubisoftapputil.h"

#include <osfolders.h>
#include <vmappsetting.h>

#include <QFileInfo>
#include <QtDebug>
#include <QTextStream>

namespace {
const QString kTag = QStringLiteral("[VmUbisoftAppUtil]");
} // namespace

VmUbisoftAppUtil::VmUbisoftAppUtil() = default;

bool VmUbisoftAppUtil::isUbisoftCenterApp(const QString &fileName)
{
    // The comparison is exact and case-sensitive, so the caller has to pass the bare file name in
    // lower case.
    return fileName == QLatin1String("ubisoftconnect.exe");
}

QStringList VmUbisoftAppUtil::getExecutablePathByConfig(const QString &launcherFolder,
                                                        const QString &gameName)
{
    const QString path = launcherFolder + QStringLiteral("/cache/configuration/configurations");
    if (!folders().isFile(path)) {
        qWarning().noquote() << kTag + QStringLiteral(" load file error ") + path;
        return {};
    }
    return parseConfigurations(readLauncherFile(path, kTag), gameName);
}

// Works as a two-state scan over tokens: one that holds both "shortcut_name" and the game's name
// arms it, and the next one with "relative" gives a path and disarms it. Paths that follow without
// a new match belong to other games and are passed over.
QStringList VmUbisoftAppUtil::parseConfigurations(const QByteArray &data, const QString &gameName)
{
    QString text = QString::fromUtf8(data);
    // The stream reads through a pointer to text, so text has to outlive the loop.
    QTextStream stream(&text);
    QStringList result;
    bool armed = false;
    for (;;) {
        const QString token = getNextToken(stream, true);
        if (token.isEmpty())
            break;
        const bool matches =
            token.contains(QLatin1String("shortcut_name")) && token.contains(gameName);
        // A single token may hold the name and the path together; it then counts without arming
        // first.
        if (token.contains(QLatin1String("relative")) && (armed || matches)) {
            const QString last = token.split(QLatin1Char(' ')).last();
            if (!result.contains(last))
                result.append(last);
            armed = false;
        } else if (matches) {
            armed = true;
        }
    }
    return result;
}

QList<VmAppSetting *> VmUbisoftAppUtil::getInstalledApps(const QString &launcherPath,
                                                         const QList<VmGameAppInfo *> &knownGames)
{
    debugLine(kTag + QStringLiteral(" getInstalledUbisoftApps: ") + launcherPath);
    debugLine(separator(kTag));
    // A drive path is split as text by OsFolders, since QFileInfo follows the rules of the host
    // system.
    const QString launcherFolder = OsFolders::isDrivePath(launcherPath)
                                       ? OsFolders::parentPath(OsFolders::cleanPath(launcherPath))
                                       : QFileInfo(launcherPath).absolutePath();
    QList<VmGameAppInfo *> records;
    getInstalledAppsFromUninstallRegistry(records, QStringLiteral("Ubisoft"),
                                          QStringLiteral("UbisoftConnect.exe"), uninstallKey32());
    OsFolders &folders = this->folders();
    QList<VmAppSetting *> entries;
    for (VmGameAppInfo *record : std::as_const(records)) {
        QStringList executables;
        // The two parts are joined without a separator, so one of them has to bring it.
        for (const QString &relative : getExecutablePathByConfig(launcherFolder, record->name()))
            executables.append(OsFolders::fromWindowsSeparators(record->installDir() + relative));
        // With no path from the cache the record keeps its own list, which the log lines and the
        // icon fallback below still use.
        if (!executables.isEmpty())
            record->setExecutableList(executables);
        for (const VmGameAppInfo *known : knownGames) {
            if (known && known->platform() == VmGameAppInfo::Ubisoft &&
                known->name() == record->name()) {
                record->setIgnoreExeFullPath(known->ignoreExeFullPath());
                break;
            }
        }
        debugLine(kTag + QStringLiteral(" displayName ") + record->name());
        debugLine(kTag + QStringLiteral(" installLocation ") + record->installDir());
        debugLine(kTag + QStringLiteral(" displayIcon ") + record->clientIcon());
        for (const QString &path : record->executableList())
            debugLine(kTag + QStringLiteral(" executable: ") + path);
        debugLine(kTag + QStringLiteral(" ignoreExeFullPath ") +
                  (record->ignoreExeFullPath() ? QStringLiteral("true") : QStringLiteral("false")));
        debugLine(separator(kTag));
        auto *entry = new VmAppSetting;
        entry->setIgnoreExeFullPath(record->ignoreExeFullPath());
        entry->setDisplayName(record->name());
        entry->setExecutableList(executables);
        const QString icon = record->clientIcon();
        // An icon path that names no existing file is dropped in favour of the record's
        // executable.
        entry->setIconFile(!icon.isEmpty() && folders.isFile(icon) ? icon : record->executable());
        entries.append(entry);
    }
    qDeleteAll(records);
    return entries;
}
