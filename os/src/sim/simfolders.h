#pragma once

#include <osfolders.h>

#include <QMap>

#include <mutex>

// The simulated machine's folders: every drive letter X is the folder "X" below the drive
// root (a fixture tree), so "C:/ProgramData/a" is "<root>/C/ProgramData/a". Without a drive
// root no Windows path has anything behind it. The known folders are Windows' defaults for
// the user "player" until set otherwise.
class SimFolders : public OsFolders
{
public:
    SimFolders();

    QString knownFolder(KnownFolder folder) const override;
    QString localPath(const QString &windowsPath) const override;

    void setDriveRoot(const QString &folder);
    QString driveRoot() const;
    void setKnownFolder(KnownFolder folder, const QString &windowsPath);

    // The known folder of a name such as "ProgramData"; false for an unknown name.
    static bool knownFolderFromName(const QString &name, KnownFolder *folder);

private:
    mutable std::mutex m_mutex;
    QString m_root;
    QMap<KnownFolder, QString> m_known;
};
