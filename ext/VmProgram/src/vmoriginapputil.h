#pragma once

#include <vmgameapputil.h>

// The games of Origin / EA: its publisher's uninstall entries, with the executables their
// anti-cheat launcher files name.
class VmOriginAppUtil : public VmGameAppUtil
{
    Q_OBJECT

public:
    VmOriginAppUtil();

    QList<VmAppSetting *> getInstalledApps(const QString &launcherPath,
                                           const QList<VmGameAppInfo *> &knownGames) override;

    // The executable an anti-cheat launcher file names, from the file's bytes; empty when it
    // names none. path is for the log lines.
    static QString parseAntiCheatFile(const QByteArray &data, const QString &path);

private:
    QString getExecutableFromAnitCheater(const QString &jsonPath);
};
