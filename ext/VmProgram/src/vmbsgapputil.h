#pragma once

#include <vmgameapputil.h>

// The games of the Battlestate Games launcher: its publisher's uninstall entries.
class VmBSGAppUtil : public VmGameAppUtil
{
    Q_OBJECT

public:
    VmBSGAppUtil();

    QList<VmAppSetting *> getInstalledApps(const QString &launcherPath,
                                           const QList<VmGameAppInfo *> &knownGames) override;
};
