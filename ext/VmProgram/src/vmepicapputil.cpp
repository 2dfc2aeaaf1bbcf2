/*
 * Turns the Epic launcher's JSON list of installations into game entries, keeping those that the
 * known-game list names. getInstalledApps reads the file below the ProgramData folder and hands
 * its bytes to the static parseInstalledList, which touches neither registry nor folders. A
 * failure on the way gives an empty list, so the caller can't tell a missing file from a launcher
 * without games.
 */
#include "vmepicapputil.h"

#include <osfolders.h>
#include <vmappsetting.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

namespace {
const QString kTag = QStringLiteral("[VmEpicAppUtil]");
} // namespace

VmEpicAppUtil::VmEpicAppUtil() = default;

QList<VmAppSetting *> VmEpicAppUtil::getInstalledApps(const QString &,
                                                      const QList<VmGameAppInfo *> &knownGames)
{
    debugLine(kTag + QStringLiteral(" getInstalledEpicApps"));
    debugLine(separator(kTag));
    const QString path = folders().knownFolder(OsFolders::ProgramData) +
                         QStringLiteral("/Epic/UnrealEngineLauncher/LauncherInstalled.dat");
    // Empty bytes stand for a missing, oversized or non-UTF-8 file as well as an empty one, so a
    // single test covers them.
    const QByteArray data = readLauncherFile(path, kTag);
    if (data.isEmpty()) {
        qInfo().noquote() << QStringLiteral("Error: Cannot read file: ") + path;
        return {};
    }
    return parseInstalledList(data, knownGames);
}

QList<VmAppSetting *> VmEpicAppUtil::parseInstalledList(const QByteArray &data,
                                                        const QList<VmGameAppInfo *> &knownGames)
{
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (doc.isNull()) {
        qInfo().noquote() << kTag + QStringLiteral(" JsonDocument is empty. Cannot read file");
        return {};
    }
    if (!doc.isObject()) {
        qInfo().noquote() << kTag + QStringLiteral(" Document is not an object");
        return {};
    }
    const QJsonObject root = doc.object();
    if (!root.contains(QLatin1String("InstallationList")))
        return {};
    QList<VmAppSetting *> entries;
    const QJsonArray list = root.value(QLatin1String("InstallationList")).toArray();
    for (const QJsonValue &item : list) {
        const QJsonObject installation = item.toObject();
        const QString location = OsFolders::fromWindowsSeparators(
            installation.value(QLatin1String("InstallLocation")).toString());
        const QString appName = installation.value(QLatin1String("AppName")).toString();
        // The name must match exactly, letter case included. The loop goes on after a match, so
        // two known Epic games of one name give two entries for the same installation.
        for (const VmGameAppInfo *known : knownGames) {
            if (!known || known->platform() != VmGameAppInfo::Epic || known->name() != appName ||
                known->executable().isEmpty())
                continue;
            // The known game's executable is relative to the install folder: "D:/Games/Foo" and
            // "Bin/Foo.exe" give "D:/Games/Foo/Bin/Foo.exe". Whether that file exists is not
            // checked here.
            const QString path = location + QLatin1Char('/') + known->executable();
            debugLine(kTag + QStringLiteral(" displayName: ") + appName);
            debugLine(kTag + QStringLiteral(" installLocation: ") + location);
            debugLine(kTag + QStringLiteral(" displayIcon: ") + path);
            debugLine(kTag + QStringLiteral(" executable: ") + path);
            auto *entry = new VmAppSetting;
            entry->setDisplayName(appName);
            entry->setExecutable(path);
            entry->setIconFile(path);
            entries.append(entry);
            debugLine(separator(kTag));
        }
    }
    return entries;
}
