#pragma once

#include <vmgameapputil.h>

// The two games of the WeGame launcher, "VALORANT" and "League of Legends": their install
// folders in the current user's registry. Auto game mode also knows them by window title.
class VmWeGameAppUtil : public VmGameAppUtil
{
    Q_OBJECT

public:
    VmWeGameAppUtil();

    QList<VmAppSetting *> getInstalledApps(const QString &launcherPath,
                                           const QList<VmGameAppInfo *> &knownGames) override;

    QString getExecutablePathByInstallLocation(const QString &installFolder);

    // Whether a window with this title may be WeGame's or one of its games'.
    static bool isWeGameAppWindow(const QString &title);
    // The title of the WeGame game that runs: WeGame's own window (titled exactly "WeGame")
    // exists and the game's window is visible. visible holds one flag per title.
    static QString getRunningWeGameAppTitle(const QStringList &titles, const QList<bool> &visible);

private:
    void getInstalledAppsFromRegistry(QList<VmGameAppInfo *> &out, const QString &baseKey,
                                      const QStringList &subKeys, const QStringList &names) const;
};
