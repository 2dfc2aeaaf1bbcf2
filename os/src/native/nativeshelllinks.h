#pragma once

#include <osshelllinks.h>

struct OsWineCommand;

// Shortcuts as desktop entries: an entry of type Application (or without a type) with an
// Exec line; the Exec line's first item is the target and the rest its arguments, field codes
// dropped. Hidden=true or NoDisplay=true marks the link hidden.
//
// An Exec line that runs Wine (OsWineCommand) names the Windows program Wine starts, as the
// Linux file in the prefix the line sets (else the default prefix, $WINEPREFIX or ~/.wine):
// a shell link file's target (Wine's menu builder starts the link its entry was made from),
// the ".exe" file the line names, else the file named StartupWMClass in the entry's Path
// (the window class Wine gives a program is its file name in lower case). That is the target,
// with the link's or the line's arguments; the Exec items are what starting it runs. An entry
// whose Windows program cannot be found is not read: every one would be the same program.
class NativeShellLinks : public OsShellLinks
{
public:
    QStringList nameFilters() const override;
    std::optional<Link> readLink(const QString &path) const override;

    // The Linux file of the Windows program a Wine command starts; workingDir is the entry's
    // Path and windowClass its StartupWMClass. Empty when there is none.
    static QString wineProgram(const OsWineCommand &command, const QString &workingDir,
                               const QString &windowClass, QStringList *arguments = nullptr);
};
