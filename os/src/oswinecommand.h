#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What a command runs through Wine, read from its items (a desktop entry's Exec line split by
// its rules). Wine's menu builder writes its entries so:
//   env WINEPREFIX="/home/u/.wine" wine-stable C:\\ProgramData\\...\\Game.lnk
//   env WINEPREFIX="/home/u/.wine" wine C:\\windows\\command\\start.exe /Unix /home/u/...lnk
// and users and other tools write "wine /home/u/Games/game.exe" or "wine C:\\Games\\game.exe".
// The command runs Wine when its program (after "env" with its options and NAME=value words)
// is named wine, wine64, wine-stable or wine-development, in any folder.
struct OsWineCommand
{
    QString prefix;        // the WINEPREFIX the command sets; empty: none (Wine's default)
    QString program;       // what Wine starts, as written; empty: nothing named
    bool unixPath = false; // program is a Unix path (start.exe /Unix, or it starts with '/')
    QStringList arguments; // the items after program

    // Whether a program path names Wine's command, by its file name.
    static bool isWine(const QString &path);
    // The Wine command of items; nullopt when they do not run Wine.
    static std::optional<OsWineCommand> parse(const QStringList &items);
    // Whether program is a Windows shell link file (".lnk"), or a program file (".exe"), by
    // its extension in any letter case.
    bool startsLink() const;
    bool startsProgramFile() const;
};
