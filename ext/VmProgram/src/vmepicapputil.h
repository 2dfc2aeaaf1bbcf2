#pragma once

#include <vmgameapputil.h>

// The games of the Epic Games launcher: the installations it lists in its
// "LauncherInstalled.dat" that the known-game list names.
class VmEpicAppUtil : public VmGameAppUtil
{
    Q_OBJECT

public:
    VmEpicAppUtil();

    QList<VmAppSetting *> getInstalledApps(const QString &launcherPath,
                                           const QList<VmGameAppInfo *> &knownGames) override;

    // The games named in the launcher's list of installations that the known-game list
    // knows, from the file's bytes.
    static QList<VmAppSetting *> parseInstalledList(const QByteArray &data,
                                                    const QList<VmGameAppInfo *> &knownGames);
};
