/*
 * Builds the files and folders that Wine, Steam, Lutris, Heroic and Bottles would leave in a home
 * folder, as input for code that looks for Wine prefixes. The constructor fixes the paths and
 * points the environment at them; the add and choose methods then write one manager's file each
 * below those paths. Prefixes are made separately by the static makePrefix, so a manager's file
 * can also name a prefix that does not exist. Most writers return whether the file was written,
 * and a test should check that.
 */
#include "wineprefixhome.h"

#include "testfiles.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

QByteArray escaped(const QString &text)
{
    // Backslashes are doubled first; the other way round, the backslash put before a quote would
    // be doubled too. C:\a becomes C:\\a.
    return text.toUtf8().replace("\\", "\\\\").replace("\"", "\\\"");
}

} // namespace

// The fields are initialised in the order the header declares them, so each can build on the one
// before: with /t as root, dataHome is /t/home/player/.local/share.
WinePrefixHome::WinePrefixHome(const QString &r)
    : root(r), home(r + "/home/player"), dataHome(home + "/.local/share"),
      configHome(home + "/.config")
{
    QDir().mkpath(home);
    m_environment.set("HOME", home);
    m_environment.set("XDG_DATA_HOME", dataHome);
    m_environment.set("XDG_CONFIG_HOME", configHome);
    m_environment.set("WINEPREFIX", "");
}

QByteArray WinePrefixHome::systemReg(const QByteArray &sections)
{
    return "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n" +
           sections;
}

QByteArray WinePrefixHome::userReg(const QByteArray &sections)
{
    return "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
           "#arch=win64\n" +
           sections;
}

QByteArray WinePrefixHome::uninstallSection(const QByteArray &list, const QString &key,
                                            const QString &publisher, const QString &displayName,
                                            const QString &displayIcon)
{
    // Four backslashes in the source are two in the file, which stand for one separator in a
    // section name. With Wow6432Node the name begins Software\\Wow6432Node\\Microsoft; an empty
    // list adds no separator. The list is not escaped here, so one of several keys must bring its
    // own doubled backslashes.
    const QByteArray below = list.isEmpty() ? QByteArray() : list + "\\\\";
    return "\n[Software\\\\" + below + "Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\" +
           escaped(key) + "] 1700000000\n#time=1d9a0b0c0d0e0f0\n\"DisplayIcon\"=\"" +
           escaped(displayIcon) + "\"\n\"DisplayName\"=\"" + escaped(displayName) +
           "\"\n\"Publisher\"=\"" + escaped(publisher) + "\"\n";
}

QByteArray WinePrefixHome::uninstall32(const QString &key, const QString &publisher,
                                       const QString &displayName, const QString &displayIcon)
{
    return uninstallSection("Wow6432Node", key, publisher, displayName, displayIcon);
}

bool WinePrefixHome::saveAsWine(const QString &file, const QByteArray &text)
{
    // The temporary file lies beside the target, so the rename stays within one folder and
    // replaces the old file in one step. QFile::rename would refuse a target that exists, hence
    // the C function.
    return TestFiles::write(file + ".tmp", text) &&
           ::rename(QFile::encodeName(file + ".tmp").constData(),
                    QFile::encodeName(file).constData()) == 0;
}

bool WinePrefixHome::makePrefix(const QString &folder, const QByteArray &systemSections,
                                const QByteArray &userSections)
{
    if (!TestFiles::write(folder + "/system.reg", systemReg(systemSections)) ||
        !TestFiles::write(folder + "/user.reg", userReg(userSections)) ||
        !QDir().mkpath(folder + "/drive_c/windows") || !QDir().mkpath(folder + "/dosdevices"))
        return false;
    // The link text is kept as given, so ../drive_c is resolved from dosdevices. The results are
    // not checked: when the links exist already, these calls fail and leave them as they are.
    QFile::link("../drive_c", folder + "/dosdevices/c:");
    QFile::link("/", folder + "/dosdevices/z:");
    return true;
}

bool WinePrefixHome::addSteamLibraries(const QStringList &libraries) const
{
    QByteArray list = "\"libraryfolders\"\n{\n\t\"contentstatsid\"\t\t\"-1\"\n";
    // Entries are numbered from 0 in the order of the list. An empty list still gives a complete
    // file, with no library in it.
    for (int i = 0; i < libraries.size(); ++i) {
        list +=
            "\t\"" + QByteArray::number(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" +
            escaped(libraries.at(i)) +
            "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"10\"\t\t\"1\"\n\t\t}\n\t}\n";
        QDir().mkpath(libraries.at(i) + "/steamapps");
    }
    return TestFiles::write(steam() + "/config/libraryfolders.vdf", list + "}\n");
}

QString WinePrefixHome::lutrisGames(LutrisFolder folder) const
{
    const QString flatpak = home + "/.var/app/net.lutris.Lutris";
    // Without a default label the compiler can warn when a new folder kind is not handled here;
    // LutrisData leaves the switch for the return below.
    switch (folder) {
    case LutrisConfig:
        return configHome + "/lutris/games";
    case LutrisFlatpakData:
        return flatpak + "/data/lutris/games";
    case LutrisFlatpakConfig:
        return flatpak + "/config/lutris/games";
    case LutrisData:
        break;
    }
    return dataHome + "/lutris/games";
}

// The prefix goes into the YAML unquoted, so it must not hold text with a meaning there, such as a
// colon followed by a blank. The second prefix line, below system, catches a reader that does not
// keep to the game section: it would get /not/this.
bool WinePrefixHome::addLutrisGame(const QString &name, const QString &prefix,
                                   LutrisFolder folder) const
{
    // As Lutris writes a game's configuration: the game's section with its executable and
    // prefix, then the runner's and the system's.
    return TestFiles::write(
        lutrisGames(folder) + "/" + name + ".yml",
        "game:\n  arch: win64\n  exe: " + prefix.toUtf8() +
            "/drive_c/Program Files (x86)/Game/game.exe\n  prefix: " + prefix.toUtf8() +
            "\nsystem:\n  disable_runtime: false\n  prefix: /not/this\nwine:\n"
            "  version: lutris-7.2-2-x86_64\n");
}

QString WinePrefixHome::heroicGames(bool flatpak) const
{
    return (flatpak ? home + "/.var/app/com.heroicgameslauncher.hgl/config" : configHome) +
           "/heroic/GamesConfig";
}

bool WinePrefixHome::addHeroicGame(const QString &name, const QString &prefix, bool flatpak) const
{
    // As Heroic writes a game's settings: an object under the game's name.
    return TestFiles::write(
        heroicGames(flatpak) + "/" + name + ".json",
        "{\n  \"" + escaped(name) +
            "\": {\n    \"autoInstallDxvk\": true,\n    \"winePrefix\": \"" + escaped(prefix) +
            "\",\n    \"wineVersion\": {\n      \"bin\": \"/usr/bin/wine\",\n"
            "      \"name\": \"Wine Default\",\n      \"type\": \"wine\"\n    }\n  },\n"
            "  \"version\": \"v0\",\n  \"explicit\": true\n}\n");
}

bool WinePrefixHome::chooseBottlesFolder(const QString &folder, bool flatpak) const
{
    // Inside single quotes YAML needs only the quote itself escaped, by doubling it: /a/it's is
    // written as '/a/it''s'.
    const QString data =
        flatpak ? home + "/.var/app/com.usebottles.bottles/data/bottles" : dataHome + "/bottles";
    // Single-quoted, as PyYAML writes a text that needs it.
    return TestFiles::write(data + "/data.yml",
                            "custom_bottles_path: '" + folder.toUtf8().replace("'", "''") + "'\n");
}
