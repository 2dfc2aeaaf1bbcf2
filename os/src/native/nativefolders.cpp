#include "nativefolders.h"

#include <native/nativesession.h>
#include <native/nativewineprefix.h>
#include <native/nativewineprefixes.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace {
const char *const kStartMenu = "/Microsoft/Windows/Start Menu/Programs";

QString profileFolder()
{
    return QStringLiteral("C:/Users/") +
           NativeSession().consoleUserName().value_or(QStringLiteral("user"));
}

// Where Steam keeps its data on Linux, whichever client starts it: $XDG_DATA_HOME/Steam,
// ~/.steam/steam (a link; Debian's installation is behind it) and the Flatpak's.
QStringList steamCandidates()
{
    const QString home = QDir::homePath();
    return {
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            QStringLiteral("/Steam"),
        home + QStringLiteral("/.steam/steam"),
        NativeFolders::flatpakSteamHome() + QStringLiteral("/.local/share/Steam"),
    };
}
} // namespace

NativeFolders::NativeFolders(const QString &winePrefix)
    : m_winePrefix(QDir::cleanPath(winePrefix)), m_profile(profileFolder())
{}

NativeFolders::NativeFolders() : m_winePrefix(NativeWinePrefix::defaultFolder())
{
    m_profile = profileFolder();

    const QString userApps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    for (const QString &folder :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        if (folder != userApps && QFileInfo(folder).isDir())
            m_commonApps.append(QDir::cleanPath(folder));
    }
    const QString commonApps = m_commonApps.value(0);
    auto add = [this](KnownFolder folder, const QString &local) {
        if (!local.isEmpty())
            m_map.append({knownFolder(folder), QDir::cleanPath(local)});
    };
    add(UserPrograms, userApps);
    add(CommonPrograms, commonApps);
    add(RoamingAppData, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    add(LocalAppData, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    add(UserProfile, QDir::homePath());
    std::sort(m_map.begin(), m_map.end(),
              [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
}

QString NativeFolders::knownFolder(KnownFolder folder) const
{
    const QString roaming = m_profile + QStringLiteral("/AppData/Roaming");
    switch (folder) {
    case ProgramData:
        return QStringLiteral("C:/ProgramData");
    case ProgramFiles:
        return QStringLiteral("C:/Program Files");
    case ProgramFilesX86:
        return QStringLiteral("C:/Program Files (x86)");
    case CommonPrograms:
        return QStringLiteral("C:/ProgramData") + QLatin1String(kStartMenu);
    case UserProfile:
        return m_profile;
    case RoamingAppData:
        return roaming;
    case LocalAppData:
        return m_profile + QStringLiteral("/AppData/Local");
    case UserPrograms:
        return roaming + QLatin1String(kStartMenu);
    }
    return {};
}

QString NativeFolders::localPath(const QString &windowsPath) const
{
    if (!isDrivePath(windowsPath))
        return windowsPath;
    const QString p = cleanPath(windowsPath);
    for (const auto &[prefix, local] : m_map) {
        if (p.compare(prefix, Qt::CaseInsensitive) == 0)
            return local;
        if (p.size() > prefix.size() && p.at(prefix.size()) == QLatin1Char('/') &&
            p.startsWith(prefix, Qt::CaseInsensitive))
            return resolveBelow(local, p.mid(prefix.size() + 1));
    }
    return winePrefixPath(windowsPath);
}

QString NativeFolders::winePrefixPath(const QString &windowsPath) const
{
    // The letter and the rest apart, so ".." never leaves the drive's folder.
    const QString p = fromWindowsSeparators(windowsPath);
    // A prefix Wine makes while the program runs is there from then on.
    const QString prefix =
        m_winePrefix.isEmpty() ? NativeWinePrefix::defaultFolder() : m_winePrefix;
    const QString drive = NativeWinePrefix::driveFolder(prefix, p.at(0));
    if (drive.isEmpty())
        return {};
    // A drive at the root (Wine's Z:) resolves from the root itself.
    if (drive == u"/") {
        const QString local = resolveBelow(QString(), p.mid(2));
        return local.isEmpty() ? drive : local;
    }
    return resolveBelow(drive, p.mid(2));
}

QStringList NativeFolders::localFolders(KnownFolder folder) const
{
    if (folder == CommonPrograms)
        return m_commonApps;
    return OsFolders::localFolders(folder);
}

QString NativeFolders::findInSearchPath(const QString &name) const
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return {};
    return QStandardPaths::findExecutable(name);
}

QStringList NativeFolders::steamFolders(const QString &clientPath) const
{
    if (isDrivePath(clientPath))
        return OsFolders::steamFolders(clientPath);
    return steamDataFolders();
}

QString NativeFolders::steamLibraryPath(const QString &steamFolder, const QString &library) const
{
    return steamLibraryOf(steamFolder, library);
}

QString NativeFolders::steamLibraryOf(const QString &steamFolder, const QString &library)
{
    const QString sandbox = QFileInfo(flatpakSteamHome()).canonicalFilePath();
    const QString folder = QFileInfo(steamFolder).canonicalFilePath();
    if (sandbox.isEmpty() || !folder.startsWith(sandbox + QLatin1Char('/')))
        return library;
    // Flatpak's Steam keeps its whole home in the application's own folder, so its list names
    // its libraries there by their paths in the home folder; a library it was given from the
    // real home keeps its path.
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString path = QDir::cleanPath(library);
    if (path != home && !path.startsWith(home + QLatin1Char('/')))
        return library;
    const QString kept = sandbox + path.mid(home.size());
    return QFileInfo(kept + QStringLiteral("/steamapps")).isDir() ? kept : library;
}

QString NativeFolders::flatpakSteamHome()
{
    return QDir::homePath() + QStringLiteral("/.var/app/com.valvesoftware.Steam");
}

QStringList NativeFolders::steamDataFolders()
{
    // Removing one install leaves its folder behind, and ~/.steam/steam links to another: a
    // folder counts by its library list, and once.
    QStringList folders;
    for (const QString &folder : steamCandidates()) {
        // Whatever is there is read as the list it should be, and refused if it is none.
        if (!QFileInfo::exists(folder + QStringLiteral("/config/libraryfolders.vdf")))
            continue;
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty() && !folders.contains(canonical))
            folders.append(canonical);
    }
    return folders;
}

std::shared_ptr<OsFolders> NativeFolders::otherSystem(const QString &folder) const
{
    if (!NativeWinePrefixes::isPrefix(folder))
        return nullptr;
    return std::make_shared<NativeFolders>(folder);
}
