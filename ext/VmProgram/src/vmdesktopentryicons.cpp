/*
 * Finds the icon that a desktop entry gives for a program file. iconOf holds the mutex while it
 * rebuilds the cached map if needed and looks the file up by its fileIdentity. read fills both
 * that map and the folder times that isStale later compares with the disk.
 */
#include "vmdesktopentryicons.h"

#include "programinfo.h"

#include <os.h>
#include <osdesktopentry.h>
#include <osfolders.h>
#include <osshelllinks.h>
#include <oswinecommand.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

// User folders come first, so their entries win over common ones with the same id or program.
QStringList applicationFolders()
{
    OsFolders &folders = Os::folders();
    return folders.localFolders(OsFolders::UserPrograms) +
           folders.localFolders(OsFolders::CommonPrograms);
}

// An invalid time stands for a missing folder, so its later creation or removal counts as a
// change.
QDateTime folderModified(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() ? info.lastModified() : QDateTime();
}

} // namespace

QString VmDesktopEntryIcons::iconOf(const QString &programFile)
{
    const QStringList roots = applicationFolders();
    std::lock_guard lock(m_mutex);
    if (!m_read || isStale(roots))
        read(roots);
    return m_iconByFile.value(Os::folders().fileIdentity(programFile));
}

bool VmDesktopEntryIcons::isStale(const QStringList &roots) const
{
    if (roots != m_roots)
        return true;
    // Adding, removing or renaming a file changes only its direct folder's time, hence subfolders
    // are recorded too.
    return std::any_of(m_folders.cbegin(), m_folders.cend(), [](const Folder &folder) {
        return folderModified(folder.path) != folder.modified;
    });
}

void VmDesktopEntryIcons::read(const QStringList &roots)
{
    m_read = true;
    m_roots = roots;
    m_folders.clear();
    m_iconByFile.clear();
    OsFolders &folders = Os::folders();
    // Desktop file ids met so far: the first folder's entry of an id is the one that counts.
    QSet<QString> ids;
    for (const QString &root : roots) {
        // Recorded even when missing, so that creating the root later makes the cache stale.
        m_folders.append({root, folderModified(root)});
        if (!m_folders.last().modified.isValid())
            continue;
        QDirIterator below(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (below.hasNext()) {
            const QString folder = below.next();
            m_folders.append({folder, folderModified(folder)});
        }
        QStringList files;
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        // Directory iteration has no fixed order; sorting keeps the winner among entries for one
        // program the same on each read.
        files.sort();
        const QDir base(root);
        for (const QString &file : std::as_const(files)) {
            // The path below the root gives the id: "kde/app.desktop" becomes "kde-app.desktop".
            const QString id =
                base.relativeFilePath(file).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (ids.contains(id))
                continue;
            // Taken before the entry is checked, so a hidden user entry also masks the common
            // entry with its id.
            ids.insert(id);
            const std::optional<OsDesktopEntry> entry = OsDesktopEntry::read(file);
            if (!entry || entry->hidden || entry->icon.isEmpty() ||
                (!entry->type.isEmpty() && entry->type != QLatin1String("Application")))
                continue;
            const QStringList items = OsDesktopEntry::execItems(entry->exec);
            if (items.isEmpty() || items.first().isEmpty())
                continue;
            QString path;
            if (OsWineCommand::parse(items)) {
                // A Wine entry runs the Windows program its shortcut names.
                if (const std::optional<OsShellLinks::Link> link = Os::shellLinks().readLink(file))
                    path = link->target;
            } else {
                path = ProgramInfo::programPath(items.first());
            }
            if (path.isEmpty())
                continue;
            const QString identity = folders.fileIdentity(path);
            if (!m_iconByFile.contains(identity))
                m_iconByFile.insert(identity, entry->icon);
        }
    }
}
