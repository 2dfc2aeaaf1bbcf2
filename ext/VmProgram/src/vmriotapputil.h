#pragma once

#include <vmgameapputil.h>

// The current user's games of the Riot launcher: the uninstall entries of Riot Games, with the
// executables Windows recorded below their install folders, or those of the known games.
class VmRiotAppUtil : public VmGameAppUtil
{
    Q_OBJECT

public:
    VmRiotAppUtil();

    QList<VmAppSetting *> getInstalledApps(const QString &launcherPath,
                                           const QList<VmGameAppInfo *> &knownGames) override;

    QString getExecutablePathByInstallLocation(const QString &installFolder);
};
