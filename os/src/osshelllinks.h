#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The start-menu shortcuts: on Windows shell link files, here the desktop entries of the
// application folders (OsDesktopEntry). The simulated world keeps its shortcuts as desktop
// entries in its fixture folders, so both read the same format.
class OsShellLinks
{
public:
    struct Link
    {
        QString target;        // the program: a path, or a bare name found through the search path
        QStringList arguments; // as the program gets them
        QString workingDir;    // empty: none given
        // What starting the shortcut runs, when that is not the target with its arguments: a
        // Wine entry's Exec items, as written (the target is then the Windows program Wine
        // starts). Empty for every other shortcut.
        QStringList command;
        QString displayName;
        QString description;
        QString icon;        // as the shortcut names it (a theme icon or a file); may be empty
        bool hidden = false; // the shortcut is not to be shown (deleted or kept out of menus)
    };

    virtual ~OsShellLinks();

    // The file-name patterns of shortcut files.
    virtual QStringList nameFilters() const = 0;
    // The shortcut in a file; nullopt when it cannot be read or names no program.
    virtual std::optional<Link> readLink(const QString &path) const = 0;
};
