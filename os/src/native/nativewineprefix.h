#pragma once

#include <QChar>
#include <QString>

// The user's default Wine prefix: the folder where Windows programs run through Wine keep
// their drives and their registry (system.reg, user.reg).
class NativeWinePrefix
{
public:
    // $WINEPREFIX when set, else ~/.wine; empty when that folder does not exist or
    // $WINEPREFIX is not an absolute path (Wine refuses those).
    static QString defaultFolder();
    // The folder defaultFolder names, there or not; empty for a $WINEPREFIX that is not an
    // absolute path.
    static QString defaultPath();
    // The local folder behind a drive of the prefix at prefix: drive C is its "drive_c", and
    // every drive (C too without "drive_c") is what the link "dosdevices/<letter>:" points at;
    // empty when the prefix has no folder for the letter. root is put before every path
    // looked at, for a process that sees another file system (its /proc/<pid>/root); the
    // folder is given as that process sees it.
    static QString driveFolder(const QString &prefix, QChar letter, const QString &root = {});
};
