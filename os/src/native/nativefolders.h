#pragma once

#include <osfolders.h>

#include <QList>
#include <QPair>

// The Windows folders on Linux: the known folders that have an XDG equivalent map to it
// (the profile to the home folder, roaming AppData to the config folder, local AppData to the
// data folder, the start menus to the XDG applications folders). Every other Windows path,
// ProgramData and Program Files included, is where Wine keeps it: in the default Wine prefix
// (NativeWinePrefix), drive C in its "drive_c" and other drives through its "dosdevices"
// links; without a prefix it has nothing behind it here. Every other prefix of the user
// (NativeWinePrefixes) is a Windows system of its own, whose folders are all in it.
class NativeFolders : public OsFolders
{
public:
    NativeFolders();
    // The folders of a Wine prefix other than the default one: every Windows path, the known
    // folders' too, is in it, and no start menu is of it.
    explicit NativeFolders(const QString &winePrefix);

    QString knownFolder(KnownFolder folder) const override;
    QString localPath(const QString &windowsPath) const override;
    // The all-users start menu is every applications folder of the XDG data folders.
    QStringList localFolders(KnownFolder folder) const override;
    QString findInSearchPath(const QString &name) const override;
    // Where Steam keeps its data on Linux: each of $XDG_DATA_HOME/Steam (~/.local/share/Steam),
    // ~/.steam/steam (a link; Debian's installation is behind it) and the Flatpak install's
    // ~/.var/app/com.valvesoftware.Steam/.local/share/Steam that holds a library list
    // ("config/libraryfolders.vdf"), whichever client starts it: canonical, each folder once,
    // in that order. A Windows client keeps its data beside itself, as on Windows.
    QStringList steamFolders(const QString &clientPath) const override;
    // For the Flatpak install's folder, a library below the home folder is below
    // ~/.var/app/com.valvesoftware.Steam when that holds it ("steamapps"): Flatpak gives that
    // Steam the application's folder as its home.
    QString steamLibraryPath(const QString &steamFolder, const QString &library) const override;
    // The folders of the prefix at folder, when it is one (NativeWinePrefixes::isPrefix).
    std::shared_ptr<OsFolders> otherSystem(const QString &folder) const override;

    // Every folder where Steam keeps its data on Linux that holds a library list, as
    // steamFolders gives them for a client that is not a Windows program.
    static QStringList steamDataFolders();
    // steamLibraryPath, for callers without an instance.
    static QString steamLibraryOf(const QString &steamFolder, const QString &library);
    // The Flatpak Steam's own folder, which it sees as its home.
    static QString flatpakSteamHome();

private:
    // The local path in the Wine prefix behind a drive path; empty without one.
    QString winePrefixPath(const QString &path) const;

    // The default Wine prefix when there was one at the start, or the one prefix of another
    // system.
    QString m_winePrefix;
    QString m_profile;
    QStringList m_commonApps;
    // Windows prefix -> local folder, longest prefix first.
    QList<QPair<QString, QString>> m_map;
};
