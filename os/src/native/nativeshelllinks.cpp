/*
 * Turns desktop entries into links with a target, arguments and a working folder. readLink()
 * splits the Exec line; a plain command gives its first item as the target, while a Wine command
 * goes to wineProgram(), which looks for the Windows program's file in the prefix. A Wine entry
 * whose program cannot be found is no link at all.
 */
#include "nativeshelllinks.h"

#include "nativeshelllinkfile.h"
#include "nativewineprefix.h"
#include "nativewineprogram.h"

#include <oscommandline.h>
#include <osdesktopentry.h>
#include <oswinecommand.h>

#include <QDir>
#include <QFileInfo>

namespace {

// The file a Windows path or a Unix path names in view's prefix (drive letters, letter case as
// Windows ignores it); empty when that is no file.
QString fileIn(const QString &path, const NativeWineProgram::View &view)
{
    const QString file = NativeWineProgram::linuxFile(path, view);
    return !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

} // namespace

QStringList NativeShellLinks::nameFilters() const
{
    return {QStringLiteral("*.desktop")};
}

std::optional<OsShellLinks::Link> NativeShellLinks::readLink(const QString &path) const
{
    const std::optional<OsDesktopEntry> entry = OsDesktopEntry::read(path);
    // An entry without a type is let through; one of another type, such as Link, is not.
    if (!entry || (!entry->type.isEmpty() && entry->type != QLatin1String("Application")))
        return std::nullopt;
    QStringList items = OsDesktopEntry::execItems(entry->exec);
    if (items.isEmpty() || items.first().isEmpty())
        return std::nullopt;
    Link link;
    if (const std::optional<OsWineCommand> wine = OsWineCommand::parse(items)) {
        link.target = wineProgram(*wine, entry->path, entry->startupWMClass, &link.arguments);
        if (link.target.isEmpty())
            return std::nullopt;
        // The whole command is kept, because the target is the Windows program's file and does not
        // tell how Wine was started. The move has to wait until the parsing above is done with
        // items.
        link.command = std::move(items);
    } else {
        link.target = items.takeFirst();
        link.arguments = std::move(items);
    }
    link.workingDir = entry->path;
    link.displayName = entry->name;
    link.description = entry->comment;
    link.icon = entry->icon;
    link.hidden = entry->hidden || entry->noDisplay;
    return link;
}

// Finds the program by the command first, through a shell link if it starts one, and by the window
// class last. The result is empty when no file is found, and arguments is then left as it was.
QString NativeShellLinks::wineProgram(const OsWineCommand &command, const QString &workingDir,
                                      const QString &windowClass, QStringList *arguments)
{
    NativeWineProgram::View view;
    // Wine refuses a prefix that is not an absolute path.
    if (command.prefix.isEmpty())
        view.prefix = NativeWinePrefix::defaultPath();
    else if (command.prefix.startsWith(QLatin1Char('/')))
        view.prefix = QDir::cleanPath(command.prefix);
    // Still empty here when the command names a relative prefix, so no file is looked for.
    if (view.prefix.isEmpty())
        return {};
    // Wine started in the entry's Path finds a relative program there.
    if (workingDir.startsWith(QLatin1Char('/')))
        view.currentFolder = workingDir;
    QStringList found;
    QString program;
    if (command.startsLink()) {
        const QString linkFile = fileIn(command.program, view);
        const std::optional<NativeShellLinkFile> link =
            linkFile.isEmpty() ? std::nullopt : NativeShellLinkFile::read(linkFile);
        if (link) {
            if (!link->localPath.isEmpty())
                program = fileIn(link->localPath, view);
            // The local path goes first; the relative one is tried only when that names no
            // existing file.
            if (program.isEmpty() && !link->relativePath.isEmpty()) {
                NativeWineProgram::View beside = view;
                // The relative path counts from the link's own folder, not from the entry's
                // working folder.
                beside.currentFolder = QFileInfo(linkFile).path();
                program = fileIn(link->relativePath, beside);
            }
            if (!link->arguments.isEmpty())
                found = OsCommandLine::split(QStringLiteral("x ") + link->arguments).mid(1);
            // Arguments from the command line follow those stored in the link.
            found += command.arguments;
        }
    } else if (command.startsProgramFile()) {
        program = fileIn(command.program, view);
        found = command.arguments;
    }
    // The window class Wine gives a program is its file name, in lower case.
    if (program.isEmpty() && !view.currentFolder.isEmpty() && !windowClass.isEmpty() &&
        !windowClass.contains(QLatin1Char('/')) && !windowClass.contains(QLatin1Char('\\'))) {
        // The class is a bare name, as those with a slash or backslash were ruled out, so it is
        // looked for in the working folder. Arguments gathered for the program that was not found
        // are dropped.
        program = fileIn(windowClass, view);
        found.clear();
    }
    if (!program.isEmpty() && arguments)
        *arguments = found;
    return program;
}
