#pragma once

#include <vmgameapputil.h>

// The games of Battle.net: its publisher's uninstall entries.
class VmBattleNetAppUtil : public VmGameAppUtil
{
    Q_OBJECT

public:
    VmBattleNetAppUtil();

    QList<VmAppSetting *> getInstalledApps(const QString &launcherPath,
                                           const QList<VmGameAppInfo *> &knownGames) override;
};
