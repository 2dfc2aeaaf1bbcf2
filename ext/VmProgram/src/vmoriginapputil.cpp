/*
 * Lists the EA games from the publisher's 32-bit uninstall records and replaces a record's
 * executable where anti-cheat launcher files name better ones. For each record with an install
 * folder, getInstalledApps goes through the JSON files in its EasyAntiCheat folder;
 * getExecutableFromAnitCheater reads one and parseAntiCheatFile takes the program name out of it.
 * A file that can't be read or names nothing is passed over, and the record's own executable
 * remains the fallback.
 */
#include "vmoriginapputil.h"

#include <osfolders.h>
#include <vmappsetting.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

namespace {
const QString kTag = QStringLiteral("[VmOriginAppUtil]");
} // namespace

VmOriginAppUtil::VmOriginAppUtil() = default;

QList<VmAppSetting *> VmOriginAppUtil::getInstalledApps(const QString &,
                                                        const QList<VmGameAppInfo *> &knownGames)
{
    debugLine(kTag + QStringLiteral(" getInstalledOriginApps"));
    debugLine(separator(kTag));
    QList<VmGameAppInfo *> records;
    getInstalledAppsFromUninstallRegistry(records, QStringLiteral("Electronic Arts"),
                                          QStringLiteral("OriginUninstall.exe"), uninstallKey32());
    OsFolders &folders = this->folders();
    QList<VmAppSetting *> entries;
    for (VmGameAppInfo *record : std::as_const(records)) {
        // Without an install folder the path below would start at the root, and an executable
        // named there could not be placed, so the record gives no entry.
        if (record->installDir().isEmpty())
            continue;
        QStringList found;
        const QString folder = record->installDir() + QStringLiteral("/EasyAntiCheat/Launcher/");
        const bool folderExists = folders.isDir(folder);
        debugLine(kTag + QStringLiteral(" jsonFolder path: ") + OsFolders::cleanPath(folder) +
                  (folderExists ? QStringLiteral(" true") : QStringLiteral(" false")));
        if (folderExists) {
            // QDir needs the local path, whereas readLauncherFile translates a Windows path
            // itself; that is why folder keeps its Windows form for the call in the loop.
            const QStringList names = QDir(folders.localPath(folder))
                                          .entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
            for (const QString &name : names) {
                debugLine(kTag + QStringLiteral(" jsonPath: ") + name);
                if (!name.contains(QLatin1String(".json")))
                    continue;
                const QString exe = getExecutableFromAnitCheater(folder + name);
                if (exe.isEmpty())
                    continue;
                // The file names its program relative to the install folder, not to its own:
                // "C:/Games/Foo" and "Bin/Foo.exe" give "C:/Games/Foo/Bin/Foo.exe".
                const QString path =
                    OsFolders::cleanPath(record->installDir() + QLatin1Char('/') + exe);
                debugLine(kTag + QStringLiteral(" getExecutableFromAnitCheater: ") + path);
                found.append(path);
            }
        }
        // Only the flag is taken from the known game; an unknown game still gets an entry, with
        // the flag false. If several known games share the name, the last one decides.
        for (const VmGameAppInfo *known : knownGames) {
            if (known && known->platform() == VmGameAppInfo::Origin &&
                known->name() == record->name())
                record->setIgnoreExeFullPath(known->ignoreExeFullPath());
        }
        auto *entry = new VmAppSetting;
        entry->setDisplayName(record->name());
        if (found.isEmpty())
            entry->setExecutable(record->executable());
        else
            entry->setExecutableList(found);
        // The icon comes from the uninstall record even when the anti-cheat files supplied the
        // executables.
        entry->setIconFile(record->executable());
        entry->setIgnoreExeFullPath(record->ignoreExeFullPath());
        debugLine(kTag + QStringLiteral(" displayName ") + record->name());
        debugLine(kTag + QStringLiteral(" installLocation ") + record->installDir());
        debugLine(kTag + QStringLiteral(" displayIcon ") + record->clientIcon());
        for (const QString &path : record->executableList())
            debugLine(kTag + QStringLiteral(" executable: ") + path);
        debugLine(kTag + QStringLiteral(" ignoreExeFullPath: ") +
                  (record->ignoreExeFullPath() ? QStringLiteral("true") : QStringLiteral("false")));
        debugLine(separator(kTag));
        entries.append(entry);
    }
    // Freed after the loop, so that records skipped for lack of an install folder are released
    // too.
    qDeleteAll(records);
    return entries;
}

QString VmOriginAppUtil::getExecutableFromAnitCheater(const QString &jsonPath)
{
    const QByteArray data = readLauncherFile(jsonPath, kTag);
    if (data.isEmpty())
        return {};
    return parseAntiCheatFile(data, jsonPath);
}

QString VmOriginAppUtil::parseAntiCheatFile(const QByteArray &data, const QString &path)
{
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    // Text that fails to parse also gives a null document, so damaged JSON ends here.
    if (doc.isNull()) {
        qWarning().noquote() << kTag +
                                    QStringLiteral(" JsonDocument is empty. Cannot read file: ") +
                                    path;
        return {};
    }
    if (!doc.isObject()) {
        qWarning().noquote() << kTag + QStringLiteral(" Document is not an object: ") + path;
        return {};
    }
    const QJsonObject root = doc.object();
    if (!root.contains(QLatin1String("executable")))
        return {};
    // A value that is not a string becomes empty text, which the caller treats like a missing
    // name.
    return root.value(QLatin1String("executable")).toString().remove(QLatin1Char('"'));
}
