#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Every Wine prefix the user has beside the default one (NativeWinePrefix): the prefixes the
// Linux game managers make, each a Windows system of its own. A prefix is a folder that holds
// system.reg, user.reg and drive_c; one is looked for
// - one level below the places the managers make them in: Lutris's ~/Games/<name>; Heroic's
//   ~/Games/Heroic/Prefixes/default and each <name> in it; Bottles'
//   $XDG_DATA_HOME/bottles/bottles/<name> and its Flatpak's
//   ~/.var/app/com.usebottles.bottles/data/bottles/bottles/<name>; Proton's
//   <library>/steamapps/compatdata/<id>/pfx of every library that a Steam data folder's
//   config/libraryfolders.vdf names (NativeFolders::steamDataFolders);
// - where a manager's own game file names one: Lutris's $XDG_DATA_HOME/lutris/games/*.yml and
//   its Flatpak's ~/.var/app/net.lutris.Lutris/data/lutris/games/*.yml (the "prefix" under
//   "game"), Heroic's $XDG_CONFIG_HOME/heroic/GamesConfig/*.json (a game's "winePrefix").
// Nothing else of the home is walked. The managers' files are outside input: each is read
// whole through OsFileOps up to kMaxManagerFile, and one that cannot be read names nothing.
namespace NativeWinePrefixes {

// Far above any game file or library list a manager writes (a few kilobytes).
constexpr qint64 kMaxManagerFile = 4 * 1024 * 1024;

// Every prefix but defaultPrefix, in the order above, each once (by its folder with links
// resolved: the first path met names it); a folder that is no prefix (yet) is left out.
QStringList others(const QString &defaultPrefix);

// Whether folder holds system.reg and user.reg (files) and drive_c (a folder).
bool isPrefix(const QString &folder);
// The prefix whose drive C holds the local file path (below its drive_c); empty for a file of
// no prefix.
QString prefixOf(const QString &path);

// The prefix a Lutris game file (YAML) names: the value of "prefix" directly below the
// top-level "game" (plain, single- or double-quoted), "~" standing for home; empty when it
// names none or no absolute folder.
QString lutrisPrefix(QByteArrayView yaml, const QString &home);
// The prefixes a Heroic game file (JSON: an object of games by name, each an object) names:
// each game's "winePrefix" text, "~" standing for home, that is an absolute folder.
QStringList heroicPrefixes(QByteArrayView json, const QString &home);
// The library folders of the Steam install at steamFolder whose library list
// (libraryfolders.vdf) is vdf, as OsSteamLibraryList::libraries reads them, that are absolute
// local paths, cleaned: in the older form of the list, steamFolder first.
QStringList steamLibraries(QByteArrayView vdf, const QString &steamFolder);

} // namespace NativeWinePrefixes
