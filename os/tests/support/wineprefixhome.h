#pragma once

#include "environmentoverride.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A home folder as the Linux game managers lay it out, below one root, for the Wine prefixes a
// user has: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME point at it and WINEPREFIX is unset while
// it lives (make the native parts after it). A prefix is made as Wine makes one: system.reg and
// user.reg (Wine's first lines, then the sections given), drive C in drive_c, and the
// dosdevices links c: and z:.
class WinePrefixHome
{
public:
    explicit WinePrefixHome(const QString &root);
    WinePrefixHome(const WinePrefixHome &) = delete;
    WinePrefixHome &operator=(const WinePrefixHome &) = delete;

    static bool makePrefix(const QString &folder, const QByteArray &systemSections = {},
                           const QByteArray &userSections = {});
    // A registry file as Wine writes it, with these sections.
    static QByteArray systemReg(const QByteArray &sections);
    static QByteArray userReg(const QByteArray &sections);
    // An uninstall record's section in a registry file: the uninstall list of Software, or of
    // the key list names below Software (system.reg's 32-bit list is "Wow6432Node").
    static QByteArray uninstallSection(const QByteArray &list, const QString &key,
                                       const QString &publisher, const QString &displayName,
                                       const QString &displayIcon);
    static QByteArray uninstall32(const QString &key, const QString &publisher,
                                  const QString &displayName, const QString &displayIcon);
    // Saves text as the registry file at file the way Wine saves one: a new file renamed over
    // the old, which a watch of the prefix's folder sees. Whether it was saved.
    static bool saveAsWine(const QString &file, const QByteArray &text);

    // Where each manager makes its prefixes.
    QString defaultPrefix() const { return home + "/.wine"; }
    QString lutris(const QString &name) const { return home + "/Games/" + name; }
    QString heroicDefault() const { return home + "/Games/Heroic/Prefixes/default"; }
    QString heroic(const QString &name) const { return heroicDefault() + "/" + name; }
    // Where older Heroic made them.
    QString heroicOlder(const QString &name) const
    {
        return home + "/Games/Heroic/Prefixes/" + name;
    }
    QString bottles(const QString &name) const { return dataHome + "/bottles/bottles/" + name; }
    QString bottlesFlatpak(const QString &name) const
    {
        return home + "/.var/app/com.usebottles.bottles/data/bottles/bottles/" + name;
    }
    static QString proton(const QString &library, const QString &id)
    {
        return library + "/steamapps/compatdata/" + id + "/pfx";
    }
    // Steam's data folder ($XDG_DATA_HOME/Steam) with a library list naming these libraries.
    QString steam() const { return dataHome + "/Steam"; }
    bool addSteamLibraries(const QStringList &libraries) const;
    // The folders Lutris keeps its game files in: natively in the config folder where that
    // is there, else in the data folder, and so its Flatpak in its own.
    enum LutrisFolder { LutrisData, LutrisConfig, LutrisFlatpakData, LutrisFlatpakConfig };
    QString lutrisGames(LutrisFolder folder) const;
    // A Lutris game file (file name without ".yml") whose game lies in prefix.
    bool addLutrisGame(const QString &name, const QString &prefix,
                       LutrisFolder folder = LutrisData) const;
    // Heroic's game files' folder, its own or its Flatpak's.
    QString heroicGames(bool flatpak = false) const;
    // A Heroic game file for the game name whose prefix is prefix.
    bool addHeroicGame(const QString &name, const QString &prefix, bool flatpak = false) const;
    // Bottles' data file, its own or its Flatpak's, naming folder as the bottles folder the
    // user chose.
    bool chooseBottlesFolder(const QString &folder, bool flatpak = false) const;

    const QString root;
    const QString home;
    const QString dataHome;   // XDG_DATA_HOME
    const QString configHome; // XDG_CONFIG_HOME

private:
    EnvironmentOverride m_environment;
};
