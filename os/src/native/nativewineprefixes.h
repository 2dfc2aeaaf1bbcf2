#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Every Wine prefix the user has beside the default one (NativeWinePrefix): the prefixes the
// Linux game managers make, each a Windows system of its own. A prefix is a folder that holds
// system.reg, user.reg and drive_c; one is looked for
// - one level below the places the managers make them in: Lutris's ~/Games/<name>; Heroic's
//   ~/Games/Heroic/Prefixes/default and each <name> in it, and each ~/Games/Heroic/Prefixes/<name>
//   of older Heroic; Bottles' $XDG_DATA_HOME/bottles/bottles/<name>, its Flatpak's
//   ~/.var/app/com.usebottles.bottles/data/bottles/bottles/<name>, and <folder>/<name> of the
//   bottles folder the user chose ("custom_bottles_path" in each one's bottles/data.yml);
//   Proton's <library>/steamapps/compatdata/<id>/pfx of every library that a Steam data
//   folder's config/libraryfolders.vdf names (NativeFolders::steamDataFolders);
// - where a manager's own game file names one: Lutris's games/*.yml (the "prefix" under
//   "game") in $XDG_CONFIG_HOME/lutris, $XDG_DATA_HOME/lutris and its Flatpak's
//   ~/.var/app/net.lutris.Lutris/config/lutris and .../data/lutris (Lutris keeps them in the
//   first where it is there, else in the second: both are read), Heroic's
//   heroic/GamesConfig/*.json (a game's "winePrefix") in $XDG_CONFIG_HOME and its Flatpak's
//   ~/.var/app/com.heroicgameslauncher.hgl/config.
// Nothing else of the home is walked. The managers' files are outside input: each is read
// whole through OsFileOps up to kMaxManagerFile, and one that cannot be read names nothing.
// The YAML files are read with libyaml, as the managers' own PyYAML reads them (a long value
// folded over lines, quoted, escaped), taking only the one value asked for; aliases are never
// followed.
namespace NativeWinePrefixes {

// Far above any game file or library list a manager writes (a few kilobytes).
constexpr qint64 kMaxManagerFile = 4 * 1024 * 1024;

// Where prefixes are looked for, as the home is now.
struct Places
{
    // The folders looked in, whether they are there or not: those prefixes are made in (the
    // places above, Proton's compatdata) and those of the managers' files.
    QStringList folders;
    // Every folder that may be a prefix, in the order above, each once as first met, prefix
    // or not (yet).
    QStringList candidates;
};
Places places();

// Every prefix but defaultPrefix, in the order above, each once (by its folder with links
// resolved: the first path met names it); a folder that is no prefix (yet) is left out.
QStringList others(const QString &defaultPrefix);

// Whether folder holds system.reg and user.reg (files) and drive_c (a folder).
bool isPrefix(const QString &folder);
// The prefix whose drive C holds the local file path (below its drive_c); empty for a file of
// no prefix.
QString prefixOf(const QString &path);

// The prefix a Lutris game file (YAML) names: the text "prefix" of the top-level mapping
// "game" (the last one, as PyYAML keeps it), "~" standing for home; empty when it names none
// or no absolute folder, and for a file that is no YAML document, or more than one, or nests
// deeper than any game file does.
QString lutrisPrefix(QByteArrayView yaml, const QString &home);
// The bottles folder that Bottles' data file (data.yml) names: its top-level
// "custom_bottles_path" text, read as lutrisPrefix reads "prefix"; empty also for a path of the
// document portal (below /run/user/<uid>/doc/), which only a sandbox sees.
QString bottlesFolder(QByteArrayView yaml, const QString &home);
// The prefixes a Heroic game file (JSON: an object of games by name, each an object) names:
// each game's "winePrefix" text, "~" standing for home, that is an absolute folder.
QStringList heroicPrefixes(QByteArrayView json, const QString &home);
// The library folders of the Steam install at steamFolder whose library list
// (libraryfolders.vdf) is vdf, as OsSteamLibraryList::libraries reads them, that are absolute
// local paths, cleaned: in the older form of the list, steamFolder first.
QStringList steamLibraries(QByteArrayView vdf, const QString &steamFolder);

} // namespace NativeWinePrefixes
