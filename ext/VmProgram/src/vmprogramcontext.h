#pragma once

#include <osfolders.h>
#include <qmlsingleton.h>

#include <QHash>
#include <QJsonValue>
#include <QJSValue>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QQmlListProperty>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class OsFolderWatch;
class ProgramInfo;
class VmAppSetting;
class VmGameAppInfo;
class VmGameAppUtil;
class VmRegistrySpy;
class XDispatch;

// The catalogue of the programs the user at the console can start (the two start menus, the
// packaged apps and the programs of an optional metadata file) and the driver of game
// detection. A load runs four loaders on the thread pool; their entries are merged by target
// (a "flatpak run <id>" entry by its target and the application id, as a URL fragment) on
// the main thread. The launcher scanners then run on the thread pool, once for each Windows
// system of the machine (the program's own, then natively every other Wine prefix: an entry
// found there holds the local paths of its files), and the catalogue is published on the main
// thread in one go, sorted, with the installed tools and games derived from it. A load that
// is cancelled or superseded publishes nothing. It loads again an hour after each load, and
// 15 s after installations change: the registry keys where programs register, and the folders
// where installations show natively (the applications folders, Steam's libraries, the Wine
// prefixes).
//
// One per process (instance()); QML singleton "VmProgramContext" of module "VmProgram".
class VmProgramContext : public QObject, public QmlSingleton<VmProgramContext>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged FINAL)
    Q_PROPERTY(
        QQmlListProperty<ProgramInfo> allApps READ allAppsProperty NOTIFY allAppsChanged FINAL)
    Q_PROPERTY(QQmlListProperty<ProgramInfo> meetingApps READ meetingAppsProperty NOTIFY
                   meetingAppsChanged FINAL)
    Q_PROPERTY(QQmlListProperty<ProgramInfo> shortcuts READ shortcutsProperty NOTIFY
                   shortcutsChanged FINAL)
    Q_PROPERTY(
        QQmlListProperty<VmAppSetting> gameApps READ gameAppsProperty NOTIFY gameAppsChanged FINAL)
    Q_PROPERTY(
        QQmlListProperty<VmAppSetting> toolApps READ toolAppsProperty NOTIFY toolAppsChanged FINAL)

public:
    // The metadata file's objects, by what they are for.
    struct Metadata
    {
        QList<QVariantMap> ignoreFilters;
        QList<QVariantMap> entries; // objects with a "target"
        QList<QVariantMap> meetingFilters;
    };
    // The tool list: launcher name (a text a target path contains) and the tool's executable,
    // in file order.
    using ToolMap = QList<QPair<QString, QString>>;
    // The Linux side of a tool list row: the file names of the same tool's program on Linux
    // (a desktop entry's target) and its Flatpak application id ("flatpak run <id>").
    struct LinuxTool
    {
        QString name; // the row's launcher name
        QStringList executables;
        QString flatpakId;
    };

    // The user's shortcuts fill at most this many slots, kept as values of the console user's
    // registry and read again whenever they change there.
    static constexpr int kMaxShortcuts = 7;

    static VmProgramContext *instance();
    // Deletes the catalogue (at exit; tests start afresh with it).
    static void destroyInstance();
    ~VmProgramContext() override;

    bool isEmpty() const { return m_allApps.isEmpty(); }
    QList<ProgramInfo *> allApps() const { return m_allApps; }
    QList<ProgramInfo *> meetingApps() const { return m_meetingApps; }
    QList<ProgramInfo *> shortcuts() const { return m_shortcuts; }
    QList<VmAppSetting *> gameApps() const { return m_gameApps; }
    QList<VmAppSetting *> toolApps() const { return m_toolApps; }
    QQmlListProperty<ProgramInfo> allAppsProperty();
    QQmlListProperty<ProgramInfo> meetingAppsProperty();
    QQmlListProperty<ProgramInfo> shortcutsProperty();
    QQmlListProperty<VmAppSetting> gameAppsProperty();
    QQmlListProperty<VmAppSetting> toolAppsProperty();
    // Whether scanning is on (startScan until stopScan).
    bool isScanning() const { return m_scanning; }

    Q_INVOKABLE bool addShortcut(ProgramInfo *app);
    Q_INVOKABLE bool removeShortcut(ProgramInfo *app);
    Q_INVOKABLE bool removeShortcutAt(int index);
    Q_INVOKABLE void startScan();
    Q_INVOKABLE void stopScan();
    // Marks the installed games and tools that have a stored entry for model.
    void updateInstalledAppListByModel(const QString &model,
                                       const QList<VmAppSetting *> &gameAppSettings,
                                       const QList<VmAppSetting *> &toolAppSettings);
    // The same for QML, whose lists (list properties such as Context.gameAppSettings, and
    // arrays) do not convert to a list of entries.
    Q_INVOKABLE void updateInstalledAppListByModel(const QString &model,
                                                   const QJSValue &gameAppSettings,
                                                   const QJSValue &toolAppSettings);
    // Marks (or unmarks) the first installed game or tool with this lower-case executable.
    void updateInstalledAppListStatus(const QString &executable, bool isGame, bool selected);

    // The published entry of a target URL, else fallback.
    ProgramInfo *findTarget(const QUrl &url, ProgramInfo *fallback = nullptr) const;

    // Admission tests of the loaders' entries (any thread; they only read).
    bool isLaunchable(const ProgramInfo *app) const;
    bool isMeetingApp(const ProgramInfo *app) const;
    static bool isUninstaller(const ProgramInfo *app);
    static bool isMatched(const ProgramInfo *app, const QVariantMap &filter);

    // A copy sorted by display name, locale-aware; entries without a name last.
    static QList<ProgramInfo *> sortApps(const QList<ProgramInfo *> &list);

    // Where a program named by a path that may be relative is installed: the shell's
    // registered program paths ("App Paths", the console user's, then the machine's), the
    // two Program Files folders, and natively the search path; empty when not found.
    static QString appInstalledPath(const QString &path);
    // The strings of a file's version resource in the user's interface language (else its
    // first translation); every standard name when names is empty. Empty when it has none.
    static QMap<QString, QString> appVersionInfo(const QString &path, const QStringList &names);
    // The file's "ProductVersion", or empty.
    static QString appVersionNumber(const QString &path);

    // The readers of the built-in lists and of the metadata file, on their bytes. Rows read
    // before a fault in the XML count; the known games are new objects owned by the caller.
    static QList<VmGameAppInfo *> readGameAppList(const QByteArray &data);
    static void readPreloadList(const QByteArray &data, QStringList *executables,
                                QStringList *names);
    static ToolMap readToolList(const QByteArray &data);
    // The rows of the tool list that name the tool on Linux ("LinuxExecutable", file names
    // separated by commas, and "FlatpakId"), in file order; a later row of a name replaces
    // the earlier one.
    static QList<LinuxTool> readLinuxToolList(const QByteArray &data);
    static Metadata parseMetadata(const QJsonValue &document);

signals:
    void isEmptyChanged();
    void allAppsChanged();
    void meetingAppsChanged();
    void shortcutsChanged();
    void gameAppsChanged();
    void toolAppsChanged();

private:
    friend class TestVmProgramContext;

    // QmlSingleton: the engine must not be able to make one of its own.
    explicit VmProgramContext(QObject *parent);

    void loadApps();
    // Sets the cancel flag and drops the dispatch's tasks, under the cancel mutex.
    void cancelLoad();
    void runLoader(void (VmProgramContext::*loader)());
    void loadCommonStartMenu();
    void loadUserStartMenu();
    void loadAppsFromStartMenuPrograms(const QString &folder);
    void loadAppsFromPackageManager();
    void loadAppsFromMetadata();
    void onLoadApp(ProgramInfo *app);
    void onLoadCompleted();
    void postMerge(qint64 delayMs);
    void mergePendingApps();
    // Deletes apps once control returns to the event loop, as deleteLater each (QML may still
    // hold them).
    void releaseLater(const QList<ProgramInfo *> &apps);
    // Starts the launcher scanners on the thread pool; publishLoad publishes what they and
    // the loaders found.
    void completeLoad();
    struct GameScan;
    void publishLoad(GameScan &scan);
    // A scan that is not published: its entries live on the main thread and go there.
    static void dropGameScan(GameScan &scan);

    void loadMetadata();
    void loadPreloadGameApps();
    void loadGameAppsInfo();
    void loadToolAppsFilter();
    void filterToolApps();
    const LinuxTool *linuxToolOf(const ProgramInfo *app) const;
    // The scanners of apps (the catalogue in its order) for every system, run and kept, all at
    // once; the three steps below.
    void findGameApps();
    // The launchers apps holds (main thread).
    static std::shared_ptr<GameScan> planGameScan(const QList<ProgramInfo *> &apps);
    // Runs the scanners of every system (any thread; the registry takes in what Wine wrote
    // first). What they find is handed to the main thread.
    void runGameScan(GameScan &scan) const;
    // Keeps the games of a scan and tells of them (main thread).
    void finishGameScan(GameScan &scan);
    void parseGameApps(const QList<VmGameAppUtil *> &utils);
    // What each scanner found, scanner by scanner: the entries kept go to gameApps, the
    // others are deleted.
    void keepGameApps(const QList<QList<VmAppSetting *>> &found);

    void refreshShortcuts();
    void saveShortcuts();
    void reloadAppsOnRegistryChanged(const QString &key);
    void postInstallationReload();
    // Watches the folders where installations show natively (the start menus' local folders
    // with their subfolders, the last Steam scan's libraries, the folders of the registry's
    // files, and the places where other systems may come): new ones are bound, ones that
    // failed are tried again, and ones no longer wanted are let go. An awaited folder that is a
    // system by the time it is watched reloads the catalogue.
    void watchInstallationFolders();
    void onInstallationFolderChanged(const QString &folder);
    void reloadShortcutOnRegistryChanged();

    QSharedPointer<XDispatch> m_dispatch;
    QList<VmRegistrySpy *> m_watchers;
    // What a folder is watched for.
    enum FolderRole {
        InstallFolder = 1, // a change may be an installation: the catalogue reloads
        MenuTree = 2,      // so, with every folder below it
        SystemPlace = 4,   // a system may come there: the awaited folders are looked for again
        AwaitedSystem = 8, // may become a system: the catalogue reloads once it is one
    };
    struct FolderWatch
    {
        OsFolderWatch *watch = nullptr; // the one that gave the id
        quint64 id = 0;
        int roles = 0;
        bool tree = false;     // watched with the folders below it
        bool reported = false; // a failure to bind it was logged
    };
    QMap<QString, FolderWatch> m_folderWatches; // by local folder
    QStringList m_steamLibraries;
    QList<ProgramInfo *> m_allApps;
    QList<ProgramInfo *> m_meetingApps;
    QList<ProgramInfo *> m_shortcuts;
    QHash<QUrl, ProgramInfo *> m_targets;
    QList<VmAppSetting *> m_gameApps;
    QList<VmAppSetting *> m_toolApps;
    ToolMap m_toolMap;
    QList<LinuxTool> m_linuxTools;
    QList<VmGameAppInfo *> m_knownGames;
    QStringList m_preloadExecutables;
    QStringList m_preloadNames;
    Metadata m_metadata;
    QMutex m_pendingMutex;
    QList<ProgramInfo *> m_pending;
    qint64 m_lastArrivalMs = 0; // under the pending mutex, as the merge flag
    bool m_mergePosted = false;
    QList<ProgramInfo *> m_merged;
    QHash<QUrl, ProgramInfo *> m_mergeIndex;
    // The merged list the completion sorted (shared, so any change to m_merged detaches from
    // it), and its sorted order: the publication takes that order unless the list changed.
    QList<ProgramInfo *> m_completedMerged;
    QList<ProgramInfo *> m_completedSorted;
    // Replaced entries waiting for their deferred deletion, a list to each object here.
    QList<QObject *> m_releases;
    std::atomic<int> m_jobs{0};
    std::atomic<bool> m_cancel{false};
    // Held to set the cancel flag and cancel the dispatch's tasks, and by a pool thread to
    // check the flag and post what it finished: a stop either comes first and is seen, or
    // comes after the post and removes the posted task.
    std::mutex m_cancelMutex;
    // Test seam, set before a scan starts: called on the pool thread when the launcher scan
    // has run, before its publication is decided and after it was posted (or dropped).
    enum class ScanStage { Deciding, Decided };
    std::function<void(ScanStage)> m_scanStageHook;
    bool m_scanning = false;
    // The folders the running load's targets lie in, resolved once per load.
    OsFolders::FolderCache m_folderCache;
    // The end of every loader job, so the catalogue is never destroyed under a running one.
    std::mutex m_jobMutex;
    std::condition_variable m_jobsDone;
};
