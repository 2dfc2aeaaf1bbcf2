#pragma once

#include <vmgameapputil.h>

// The games of Ubisoft Connect: the machine-wide uninstall entries of Ubisoft, with the
// executables the launcher's cached game configurations name. The launcher path is the
// launcher's executable.
class VmUbisoftAppUtil : public VmGameAppUtil
{
    Q_OBJECT

public:
    VmUbisoftAppUtil();

    QList<VmAppSetting *> getInstalledApps(const QString &launcherPath,
                                           const QList<VmGameAppInfo *> &knownGames) override;

    // Paths relative to the install folder that the launcher's cached configurations name for
    // the game.
    QStringList getExecutablePathByConfig(const QString &launcherFolder, const QString &gameName);
    // The same from the configurations' bytes.
    static QStringList parseConfigurations(const QByteArray &data, const QString &gameName);
    static bool isUbisoftCenterApp(const QString &fileName);
};
