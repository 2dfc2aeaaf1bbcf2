/*
 * Keeps a table of known folders and maps Windows drive paths onto a folder tree on the local
 * disk. The constructor fills the table with defaults, which setKnownFolder replaces one at a
 * time. localPath places a drive path below the root given to setDriveRoot and hands other paths
 * back as they are. One mutex guards both the root and the table.
 */
#include "simfolders.h"

#include <QDir>

namespace {
const std::pair<const char *, OsFolders::KnownFolder> kNames[] = {
    {"ProgramData", OsFolders::ProgramData},         {"ProgramFiles", OsFolders::ProgramFiles},
    {"ProgramFilesX86", OsFolders::ProgramFilesX86}, {"CommonPrograms", OsFolders::CommonPrograms},
    {"UserProfile", OsFolders::UserProfile},         {"RoamingAppData", OsFolders::RoamingAppData},
    {"LocalAppData", OsFolders::LocalAppData},       {"UserPrograms", OsFolders::UserPrograms},
};
} // namespace

SimFolders::SimFolders()
{
    const QString profile = QStringLiteral("C:/Users/player");
    const QString startMenu = QStringLiteral("/Microsoft/Windows/Start Menu/Programs");
    m_known = {
        {ProgramData, QStringLiteral("C:/ProgramData")},
        {ProgramFiles, QStringLiteral("C:/Program Files")},
        {ProgramFilesX86, QStringLiteral("C:/Program Files (x86)")},
        {CommonPrograms, QStringLiteral("C:/ProgramData") + startMenu},
        {UserProfile, profile},
        {RoamingAppData, profile + QStringLiteral("/AppData/Roaming")},
        {LocalAppData, profile + QStringLiteral("/AppData/Local")},
        {UserPrograms, profile + QStringLiteral("/AppData/Roaming") + startMenu},
    };
}

QString SimFolders::knownFolder(KnownFolder folder) const
{
    std::lock_guard lock(m_mutex);
    return m_known.value(folder);
}

QString SimFolders::localPath(const QString &windowsPath) const
{
    if (!isDrivePath(windowsPath))
        return windowsPath;
    QString root;
    {
        // Only the copy needs the lock, so the walk below runs without holding up other callers.
        std::lock_guard lock(m_mutex);
        root = m_root;
    }
    if (root.isEmpty())
        return {};
    // The drive's folder and the path below it in one walk, so a path that exists as
    // written takes one look.
    const QString p = fromWindowsSeparators(windowsPath);
    // For "c:/ProgramData/a" this builds "C/ProgramData/a": the letter in upper case, then the
    // text from index 2, which drops the colon and keeps the slash. The result is one character
    // shorter than p.
    QString rest;
    rest.reserve(p.size() - 1);
    rest.append(p.at(0).toUpper()).append(QStringView(p).mid(2));
    return resolveBelow(root, rest, 1);
}

void SimFolders::setDriveRoot(const QString &folder)
{
    std::lock_guard lock(m_mutex);
    // An empty folder clears the root; QDir would otherwise turn it into the current directory.
    m_root = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

QString SimFolders::driveRoot() const
{
    std::lock_guard lock(m_mutex);
    return m_root;
}

void SimFolders::setKnownFolder(KnownFolder folder, const QString &windowsPath)
{
    std::lock_guard lock(m_mutex);
    m_known[folder] = cleanPath(windowsPath);
}

// The comparison is case-sensitive, and *folder stays untouched when no name matches.
bool SimFolders::knownFolderFromName(const QString &name, KnownFolder *folder)
{
    for (const auto &[text, value] : kNames) {
        if (name == QLatin1String(text)) {
            *folder = value;
            return true;
        }
    }
    return false;
}
