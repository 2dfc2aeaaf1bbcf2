#pragma once

#include <vmgameapputil.h>

#include <QByteArrayView>
#include <QDir>
#include <QHash>

class QTextStream;
class VmAppSetting;
class VmGameAppInfo;

// Finds the games installed through the Steam client: the library list names the library
// folders (each scanned once), whose app manifests name the installed apps; the app-info
// reader program (built into the resources, copied below the home data folder and run with
// the Steam folder and the ids of those apps) names the ones Steam's cache holds with their
// icons and launch executables. An installed app the reader knows (by the manifest's app id;
// by its name only for a manifest without one) becomes an entry under the manifest's name;
// its executables come from its anti-cheat launcher settings, else from the known-game list
// or the reader.
//
// The Steam folders are OsFolders::steamFolders of the client's path (on Linux every install,
// native and Flatpak, each read with its own list and its own reader run), and every Steam
// path (the folder, the libraries the library list names, through
// OsFolders::steamLibraryPath) is opened through OsFolders::localPath: the entries keep the
// paths as Steam names them, Windows paths in the simulated world.
class VmSteamAppUtil : public VmGameAppUtil
{
    Q_OBJECT

public:
    VmSteamAppUtil();
    ~VmSteamAppUtil() override;

    QList<VmAppSetting *> getInstalledApps(const QString &launcherPath,
                                           const QList<VmGameAppInfo *> &knownGames) override;

    static bool isSteamCenterApp(const QString &fileName);
    // The Steam client's own desktop entry on Linux: the program "steam" (a local path, as the
    // search path gives it) or Flatpak's "flatpak run com.valvesoftware.Steam";
    // flatpakApplication is the entry's Flatpak application id (empty for other entries).
    static bool isLinuxSteamClient(const QString &target, const QString &flatpakApplication);

    // The local "steamapps" folders of the libraries that the last scan read, in the library
    // list's order, each folder once: where Steam adds and removes app manifests.
    QStringList libraryFolders() const { return m_libraryFolders; }

    // The library folders of the Steam folder whose library list ("libraryfolders.vdf") is
    // list, as OsSteamLibraryList::libraries reads them: unescaped, the Steam folder itself
    // first where the list is of the older form.
    static QStringList readLibraryFolders(QByteArrayView list, const QString &steamFolder);
    struct Manifest
    {
        QString appId;
        QString name;
        QString installDir;
    };
    // The values of the first keys that contain "appid", "name" and "installdir" of an app
    // manifest (".acf"), without their double quotes; a value (a home path with "name" in it)
    // is never taken for a key.
    static Manifest readManifest(QTextStream &in);

    // The executable an anti-cheat launcher settings file names, from the file's bytes; empty
    // when it names none. path is for the log lines.
    static QString parseAntiCheatFile(const QByteArray &data, const QString &path);

    // The reader's records: every one by its app id ("AppId", a whole number from 1 on,
    // written as manifests write it), and the same records by name for the manifests that
    // name no app id; of two with one id the later wins, and by name the later of those left.
    struct ReaderApps
    {
        QHash<QString, VmGameAppInfo *> byId;
        QHash<QString, VmGameAppInfo *> byName;
    };
    // The reader's output (its JSON array) as records with parent as their QObject parent; an
    // object without an app id gives none, nor does one that a later one of its id replaces.
    // Warns and gives none when the output is not JSON.
    static ReaderApps readParserOutput(const QByteArray &output, QObject *parent);

    // Where the reader is copied to and run from.
    QString parserPath() const { return m_parserPath; }

    // For tests: the reader program to copy (the built-in one when empty), and the limits
    // for its start and its run in milliseconds (3000 and 30000 unless set; 0 restores).
    static void setParserSource(const QString &path);
    static void setParserLimits(int startMs, int finishMs);

private:
    // Calls take(key, value) for every key of Steam's text key-value form that has a value,
    // in file order, until it returns false; the key of a block has none.
    template <typename Take>
    static void readKeyValues(QTextStream &in, Take take);
    void getAllSteamApps(const QString &steamFolder, const QStringList &appIds);
    void migrateSteamParser();
    QStringList parseSteamAppsFolderPath(const QString &steamFolder);
    // The manifests of a library's "steamapps" folder, in name order ignoring case.
    static QList<Manifest> readManifests(const QString &steamApps);
    void parseSteamAppsFromFolders(const QString &steamApps, const QString &steamFolder,
                                   const QList<Manifest> &manifests, QList<VmGameAppInfo *> &out,
                                   const QList<VmGameAppInfo *> &knownGames);
    QString getExecutableFromAnitCheater(const QString &path);
    static bool isSteamGameApp(const VmGameAppInfo *app);

    ReaderApps m_apps;
    QString m_parserPath;
    QStringList m_libraryFolders;
};
