#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Steam's library list ("config/libraryfolders.vdf" in a Steam folder), as far as the program
// reads one: the folders of the install's libraries. The one reader of such lists, for the
// Steam scanner and for the search for Proton's prefixes.
//
// The file is text key-values: quoted texts (with the escapes \\ \" \n \t; a backslash before
// anything else is itself), bare words, braces and "//" comments; a bare word in brackets is a
// condition, which is skipped. A token is a key or a value by its place, never by what it
// holds. Clients since 2021 write a block per library, "0" being the install's own folder:
//
//     "libraryfolders" { "0" { "path" "C:\\Program Files (x86)\\Steam" "label" "" ... } ... }
//
// Older clients wrote a numbered key per library the user added, the install's own folder
// going without saying; a folder that such a client left behind still holds that form:
//
//     "LibraryFolders" { "TimeNextStatsReport" "1700000000" "1" "D:\\SteamLibrary" }
class OsSteamLibraryList
{
public:
    // Far above any list Steam writes (a few kilobytes).
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

    // The library folders of the install at steamFolder whose list is vdf, in the list's
    // order, unescaped and otherwise as the list writes them (Windows paths too): the "path"
    // (in any letter case) of each numbered block in the list's block, and the value of each
    // numbered key of the list's block itself. A list with no numbered block is of the older
    // form: steamFolder comes first. A brace out of place ends what is read; text that opens
    // no list (an empty file) names no folder at all.
    static QStringList libraries(QByteArrayView vdf, const QString &steamFolder);
};
