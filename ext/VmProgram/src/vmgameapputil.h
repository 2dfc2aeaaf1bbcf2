#pragma once

#include <vmgameappinfo.h>

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class OsFolders;
class OsRegistry;
class QTextStream;
class VmAppSetting;

// Base of the launcher scanners: each finds the games one launcher installed and returns
// them as new game entries. Scanners never fail towards the caller; a missing key, file or
// value only means fewer entries, with a log line.
//
// Windows paths (fixed ones, and those read from the registry and from launcher files) are
// opened through the os folders interface, so the simulated world reaches its fixture tree
// the same way the program reaches real folders. A scanner reads one Windows system: the
// program's own registry and folders, or another system's (natively another Wine prefix) that
// setSystem gives it.
class VmGameAppUtil : public QObject
{
    Q_OBJECT

public:
    VmGameAppUtil();
    ~VmGameAppUtil() override;

    QString appDataPath() const { return m_appDataPath; }
    void setAppDataPath(const QString &path) { m_appDataPath = path; }
    // The system read from now on: its registry and the folders behind its Windows paths
    // (null: the program's own, Os::registry() and Os::folders()).
    void setSystem(std::shared_ptr<OsRegistry> registry, std::shared_ptr<OsFolders> folders);
    OsRegistry &registry() const;
    OsFolders &folders() const;

    // The installed games as new entries without a parent, owned by the caller, in the order
    // found. knownGames: the built-in list of known games. The base finds none.
    virtual QList<VmAppSetting *> getInstalledApps(const QString &launcherPath,
                                                   const QList<VmGameAppInfo *> &knownGames);

    // Launcher files larger than this are not read: they come from other programs.
    static constexpr qint64 kMaxLauncherFileSize = 16 * 1024 * 1024;

protected:
    // Appends one record (owned by the caller) per subkey of registryPath whose "Publisher"
    // contains publisher, except the launcher's own entry (its "DisplayIcon" contains
    // launcherExe, when that is not empty).
    void getInstalledAppsFromUninstallRegistry(QList<VmGameAppInfo *> &out,
                                               const QString &publisher, const QString &launcherExe,
                                               const QString &registryPath) const;
    // The next run of printable characters; separators before it are skipped. With
    // stopAtLineEnd a CR LF ends the token at once, even an empty one. Empty at the end.
    static QString getNextToken(QTextStream &stream, bool stopAtLineEnd);
    // The whole launcher file behind a Windows path; empty when it is missing or unreadable,
    // and empty with a warning (tag first) when it is larger than kMaxLauncherFileSize or
    // not UTF-8.
    QByteArray readLauncherFile(const QString &windowsPath, const QString &tag) const;
    // The entries of the uninstall records of one publisher, with the scan log of the BSG
    // and Battle.net scanners (tag first): one entry per record, its executable and icon
    // the record's "DisplayIcon".
    QList<VmAppSetting *> uninstallEntries(const QString &tag, const QString &startLine,
                                           const QString &publisher, const QString &launcherExe,
                                           const QString &registryPath) const;
    // The executable below an install folder that Windows recorded (the game configuration
    // store, then the MuiCache), empty when there is none. Shared by the Riot and WeGame
    // scanners; tag starts its log lines.
    QString executableByInstallLocation(const QString &installFolder, const QString &tag) const;
    // The machine-wide 32-bit uninstall key.
    static QString uninstallKey32();
    // A registry text with its double quotes removed and '/' separators.
    static QString cleanRegistryPath(const QString &text);
    // The separator line of the scan logs: the tag, a blank and 45 '='.
    static QString separator(const QString &tag);
    // One debug line, as is.
    static void debugLine(const QString &text);

private:
    QString m_appDataPath;
    std::shared_ptr<OsRegistry> m_registry;
    std::shared_ptr<OsFolders> m_folders;
};
