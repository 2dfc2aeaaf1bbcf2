// The catalogue: the singleton, the load cycle with its loaders, admission, merge and
// completion, the reloads and the shortcut slots.
#include "vmprogramcontext.h"

#include <os.h>
#include <osclock.h>
#include <osfolders.h>
#include <osfolderwatch.h>
#include <osregistry.h>
#include <osshelllinks.h>
#include <programinfo.h>
#include <vmappsetting.h>
#include <vmgameappinfo.h>
#include <vmregistryspy.h>
#include <xdispatch.h>
#include <xenvironment.h>
#include <xs.h>
#include <xsingleton.h>

#include <QCollator>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonArray>
#include <QtDebug>
#include <QThread>
#include <QVersionNumber>

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace {

const QString kMergeTag = QStringLiteral("merge");
const QString kCompletedTag = QStringLiteral("completed");
const QString kReloadTag = QStringLiteral("reload");
const QString kPublishTag = QStringLiteral("publish");
constexpr qint64 kMergeDelayMs = 100;
constexpr qint64 kCompletedDelayMs = 200;
constexpr qint64 kRetryDelayMs = 100;
constexpr qint64 kInstallReloadMs = 15000;
constexpr qint64 kHourlyReloadMs = 3600000;

const QString kShortcutKey = QStringLiteral("@HKCU\\Software\\Velmar\\Velmar Launcher\\ExtraInfo");

QString shortcutValuePath(int slot)
{
    return kShortcutKey + QStringLiteral("\\shortcut%1").arg(slot, 3, 10, QLatin1Char('0'));
}

QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QUrl mergeKey(const ProgramInfo *app)
{
    if (app->type() == ProgramInfo::TypeManaged)
        return QUrl(app->productName(), QUrl::TolerantMode);
    QUrl key = app->targetUrl();
    // Every Flatpak program's entry starts the same program, flatpak: its id tells them apart.
    const QString flatpak = app->flatpakApplication();
    if (!flatpak.isEmpty())
        key.setFragment(flatpak, QUrl::DecodedMode);
    return key;
}

// Entries deleted together when this object's own deferred deletion comes due, when
// deleteLater would have deleted each: one posted event for a list of them rather than one
// each (every post also wakes the event loop). The catalogue deletes what is still waiting
// before its children go.
class LaterRelease : public QObject
{
public:
    LaterRelease(const QList<ProgramInfo *> &apps, QList<QObject *> *waiting)
        : m_apps(apps), m_waiting(waiting)
    {
        m_waiting->append(this);
    }
    ~LaterRelease() override
    {
        m_waiting->removeOne(this);
        qDeleteAll(m_apps);
    }

private:
    const QList<ProgramInfo *> m_apps;
    QList<QObject *> *const m_waiting;
};

template <typename T>
qsizetype listCount(QQmlListProperty<T> *property)
{
    return static_cast<const QList<T *> *>(property->data)->size();
}

template <typename T>
T *listAt(QQmlListProperty<T> *property, qsizetype index)
{
    // A view may still ask for an index of a list the catalogue has emptied.
    return static_cast<const QList<T *> *>(property->data)->value(index, nullptr);
}

template <typename T>
QQmlListProperty<T> listProperty(QObject *owner, QList<T *> *list)
{
    return QQmlListProperty<T>(owner, list, &listCount<T>, &listAt<T>);
}

} // namespace

VmProgramContext *VmProgramContext::instance()
{
    return XSingleton<VmProgramContext>::instance([] { return new VmProgramContext(nullptr); });
}

void VmProgramContext::destroyInstance()
{
    XSingleton<VmProgramContext>::destroy();
}

VmProgramContext::VmProgramContext(QObject *parent)
    : QObject(parent), m_dispatch(QSharedPointer<XDispatch>::create(XDispatch::main()))
{
    loadMetadata();
    loadPreloadGameApps();
    loadGameAppsInfo();
    loadToolAppsFilter();
    reloadAppsOnRegistryChanged(
        QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    reloadAppsOnRegistryChanged(
        QStringLiteral("@HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    reloadAppsOnRegistryChanged(QStringLiteral("HKLM\\Software\\RegisteredApplications"));
    reloadAppsOnRegistryChanged(QStringLiteral("@HKCU\\Software\\RegisteredApplications"));
    reloadShortcutOnRegistryChanged();
}

VmProgramContext::~VmProgramContext()
{
    m_scanning = false;
    cancelLoad();
    {
        // Loaders still running see the cancel flag at their next item.
        std::unique_lock lock(m_jobMutex);
        m_jobsDone.wait(lock, [this] { return m_jobs.load() == 0; });
    }
    {
        QMutexLocker lock(&m_pendingMutex);
        m_merged += m_pending;
        m_pending.clear();
    }
    for (const FolderWatch &w : std::as_const(m_folderWatches)) {
        if (w.id)
            w.watch->unwatch(w.id);
    }
    while (!m_releases.isEmpty())
        delete m_releases.constFirst();
    qDeleteAll(m_merged);
    qDeleteAll(m_gameApps);
    qDeleteAll(m_toolApps);
    qDeleteAll(m_knownGames);
}

QQmlListProperty<ProgramInfo> VmProgramContext::allAppsProperty()
{
    return listProperty(this, &m_allApps);
}

QQmlListProperty<ProgramInfo> VmProgramContext::meetingAppsProperty()
{
    return listProperty(this, &m_meetingApps);
}

QQmlListProperty<ProgramInfo> VmProgramContext::shortcutsProperty()
{
    return listProperty(this, &m_shortcuts);
}

QQmlListProperty<VmAppSetting> VmProgramContext::gameAppsProperty()
{
    return listProperty(this, &m_gameApps);
}

QQmlListProperty<VmAppSetting> VmProgramContext::toolAppsProperty()
{
    return listProperty(this, &m_toolApps);
}

void VmProgramContext::startScan()
{
    m_scanning = true;
    loadApps();
}

void VmProgramContext::stopScan()
{
    m_scanning = false;
    cancelLoad();
}

void VmProgramContext::cancelLoad()
{
    std::lock_guard lock(m_cancelMutex);
    m_cancel = true;
    m_dispatch->cancelAll();
}

// --- load cycle ------------------------------------------------------------------------------

void VmProgramContext::loadApps()
{
    cancelLoad();
    if (!m_scanning)
        return;
    if (m_jobs.load() > 0) {
        // The running load winds down (it sees the cancel flag); this one starts after it.
        m_dispatch->postLater(nullptr, QString(), kRetryDelayMs, [this] { loadApps(); });
        return;
    }
    {
        QMutexLocker lock(&m_pendingMutex);
        m_merged += m_pending;
        m_pending.clear();
        m_mergePosted = false; // the cancel below drops a posted merge
    }
    releaseLater(m_merged);
    m_dispatch->cancelAll();
    m_mergeIndex.clear();
    m_merged.clear();
    m_completedMerged.clear();
    m_completedSorted.clear();
    qDeleteAll(m_gameApps);
    m_gameApps.clear();
    qDeleteAll(m_toolApps);
    m_toolApps.clear();

    m_cancel = false;
    m_folderCache.clear();
    m_jobs = 4;
    runLoader(&VmProgramContext::loadCommonStartMenu);
    runLoader(&VmProgramContext::loadUserStartMenu);
    runLoader(&VmProgramContext::loadAppsFromPackageManager);
    runLoader(&VmProgramContext::loadAppsFromMetadata);
}

void VmProgramContext::runLoader(void (VmProgramContext::*loader)())
{
    XDispatch::runInBackground(this, [this, loader] {
        {
            // The loaders' entries share their folders: each is resolved once per load.
            const OsFolders::FolderCache::Scope folders(m_folderCache);
            (this->*loader)();
        }
        std::lock_guard lock(m_jobMutex);
        if (m_jobs.fetch_sub(1) == 1)
            onLoadCompleted();
        m_jobsDone.notify_all();
    });
}

void VmProgramContext::loadCommonStartMenu()
{
    for (const QString &folder : Os::folders().localFolders(OsFolders::CommonPrograms))
        loadAppsFromStartMenuPrograms(folder);
}

void VmProgramContext::loadUserStartMenu()
{
    // The console user is the account this program runs as here: its folders are ours.
    for (const QString &folder : Os::folders().localFolders(OsFolders::UserPrograms))
        loadAppsFromStartMenuPrograms(folder);
}

namespace {

// Shortcut files of one folder walk, read on a pool thread of their own where one is free.
struct LinkBatch
{
    std::mutex mutex; // held while the files are read, so the walk waits for them
    std::condition_variable read;
    bool done = false;
    std::vector<std::pair<ProgramInfo *, QString>> links;
    std::vector<char> loaded;
};

constexpr size_t kLinksPerBatch = 25;
constexpr size_t kBatchesAhead = 8;

} // namespace

void VmProgramContext::loadAppsFromStartMenuPrograms(const QString &folder)
{
    qInfo().noquote() << "[APPS] scan:" << folder;
    QDirIterator it(folder, Os::shellLinks().nameFilters(), QDir::Files,
                    QDirIterator::Subdirectories);
    // Reading a shortcut file and looking its program up are most of a load: the walk makes
    // the entries, free pool threads read a few batches of them ahead, and the walk hands
    // them over in its own order once they are read.
    const auto readBatch = [this](LinkBatch &batch) {
        std::lock_guard lock(batch.mutex);
        const OsFolders::FolderCache::Scope folders(m_folderCache);
        batch.loaded.assign(batch.links.size(), 0);
        for (size_t i = 0; i < batch.links.size() && !m_cancel; ++i) {
            ProgramInfo *app = batch.links[i].first;
            batch.loaded[i] = app->loadFromLinkFile(batch.links[i].second);
            if (batch.loaded[i])
                app->desktopTargetExists(); // the look-up that admission asks for
        }
        batch.done = true;
        batch.read.notify_all();
    };
    std::deque<std::shared_ptr<LinkBatch>> batches;
    for (;;) {
        while (batches.size() < kBatchesAhead && !m_cancel && it.hasNext()) {
            auto batch = std::make_shared<LinkBatch>();
            {
                std::lock_guard lock(batch->mutex);
                while (batch->links.size() < kLinksPerBatch && it.hasNext()) {
                    auto *app = new ProgramInfo(nullptr);
                    QJSEngine::setObjectOwnership(app, QJSEngine::CppOwnership);
                    batch->links.emplace_back(app, it.next());
                }
            }
            if (!XDispatch::tryRunInBackground(this, [batch, readBatch] { readBatch(*batch); }))
                readBatch(*batch);
            batches.push_back(std::move(batch));
        }
        if (batches.empty())
            return;
        const std::shared_ptr<LinkBatch> batch = std::move(batches.front());
        batches.pop_front();
        std::unique_lock lock(batch->mutex);
        batch->read.wait(lock, [&batch] { return batch->done; });
        for (size_t i = 0; i < batch->links.size(); ++i) {
            ProgramInfo *app = batch->links[i].first;
            if (batch->loaded[i])
                onLoadApp(app);
            else
                delete app;
        }
    }
}

void VmProgramContext::loadAppsFromMetadata()
{
    for (const QVariantMap &entry : std::as_const(m_metadata.entries)) {
        if (m_cancel)
            return;
        auto *app = new ProgramInfo(nullptr);
        QJSEngine::setObjectOwnership(app, QJSEngine::CppOwnership);
        if (app->loadFromProperties(entry))
            onLoadApp(app);
        else
            delete app;
    }
}

void VmProgramContext::onLoadApp(ProgramInfo *app)
{
    if (!app)
        return;
    if (m_cancel || !isLaunchable(app) || isUninstaller(app)) {
        delete app;
        return;
    }
    app->moveToThread(m_dispatch->thread());
    bool post = false;
    {
        QMutexLocker lock(&m_pendingMutex);
        m_pending.append(app);
        m_lastArrivalMs = Os::clock().monotonicMs();
        post = !m_mergePosted;
        m_mergePosted = true;
    }
    // The merge runs 100 ms after the last arrival. Rather than re-post it for every entry of
    // a burst (each post wakes the main thread), the merge task itself waits out the rest.
    if (post)
        postMerge(kMergeDelayMs);
}

void VmProgramContext::releaseLater(const QList<ProgramInfo *> &apps)
{
    if (!apps.isEmpty())
        (new LaterRelease(apps, &m_releases))->deleteLater();
}

void VmProgramContext::postMerge(qint64 delayMs)
{
    m_dispatch->postUniqueLater(this, kMergeTag, delayMs, [this] { mergePendingApps(); });
}

void VmProgramContext::onLoadCompleted()
{
    std::lock_guard lock(m_cancelMutex);
    if (m_cancel)
        return;
    m_dispatch->postUniqueLater(this, kCompletedTag, kCompletedDelayMs, [this] { completeLoad(); });
}

void VmProgramContext::mergePendingApps()
{
    QList<ProgramInfo *> taken;
    {
        QMutexLocker lock(&m_pendingMutex);
        const qint64 quiet = Os::clock().monotonicMs() - m_lastArrivalMs;
        if (quiet < kMergeDelayMs) {
            postMerge(kMergeDelayMs - quiet);
            return;
        }
        m_mergePosted = false;
        taken.swap(m_pending);
    }
    QList<ProgramInfo *> released;
    for (ProgramInfo *app : std::as_const(taken)) {
        if (m_cancel) {
            released.append(app);
            continue;
        }
        // The slot is found once: an entry that takes it fills it below, and one that stays
        // keeps it.
        ProgramInfo *&slot = m_mergeIndex[mergeKey(app)];
        if (ProgramInfo *old = slot) {
            bool newWins = false;
            if (app->type() == ProgramInfo::TypeManaged)
                newWins = QVersionNumber::fromString(app->version()) >
                          QVersionNumber::fromString(old->version());
            else
                newWins = !old->arguments().isEmpty();
            if (!newWins) {
                released.append(app);
                continue;
            }
            m_merged.removeOne(old);
            released.append(old);
        }
        slot = app;
        app->setParent(this);
        m_merged.append(app);
    }
    releaseLater(released);
}

void VmProgramContext::completeLoad()
{
    // The scanners read the Wine prefixes' registries, tens of megabytes each, and run Steam's
    // reader: on the thread pool, and the catalogue is published once they are done.
    m_completedMerged = m_merged;
    m_completedSorted = sortApps(m_merged);
    std::shared_ptr<GameScan> scan = planGameScan(m_completedSorted);
    ++m_jobs;
    XDispatch::runInBackground(this, [this, scan = std::move(scan)]() mutable {
        runGameScan(*scan);
        if (m_scanStageHook)
            m_scanStageHook(ScanStage::Deciding);
        {
            // The posted task holds the only reference: it goes on the main thread, published
            // or cancelled.
            std::lock_guard lock(m_cancelMutex);
            if (!m_cancel)
                m_dispatch->post(this, kPublishTag,
                                 [this, scan = std::move(scan)] { publishLoad(*scan); });
        }
        if (scan) {
            dropGameScan(*scan);
            scan.reset();
        }
        if (m_scanStageHook)
            m_scanStageHook(ScanStage::Decided);
        std::lock_guard lock(m_jobMutex);
        m_jobs.fetch_sub(1);
        m_jobsDone.notify_all();
    });
}

void VmProgramContext::publishLoad(GameScan &scan)
{
    QList<ProgramInfo *> meeting;
    for (ProgramInfo *app : std::as_const(m_merged)) {
        if (isMeetingApp(app))
            meeting.append(app);
    }
    // The programs by file name, for the meeting entries' shells: made only when there are any.
    QHash<QString, ProgramInfo *> byFileName;
    if (!meeting.isEmpty()) {
        byFileName.reserve(m_merged.size());
        for (ProgramInfo *app : std::as_const(m_merged)) {
            if (app->type() == ProgramInfo::TypeDesktop)
                byFileName.insert(fileNameOf(app->desktopTarget()), app);
        }
    }
    for (ProgramInfo *app : std::as_const(meeting)) {
        if (ProgramInfo *opener = byFileName.value(app->shell(), nullptr)) {
            app->setShell(opener->desktopTarget());
            app->setWorkingDir(opener->workingDir());
        } else {
            app->setShell(QString());
        }
    }
    releaseLater(m_allApps);
    // The list the completion sorted, unless a late merge changed it since.
    const bool unchanged = m_merged.constData() == m_completedMerged.constData() &&
                           m_merged.size() == m_completedMerged.size();
    m_allApps = unchanged ? m_completedSorted : sortApps(m_merged);
    m_completedMerged.clear();
    m_completedSorted.clear();
    m_targets = m_mergeIndex;
    m_meetingApps = sortApps(meeting);

    refreshShortcuts();
    saveShortcuts();

    m_merged.clear();
    m_mergeIndex.clear();

    filterToolApps();
    finishGameScan(scan);

    emit allAppsChanged();
    emit meetingAppsChanged();
    emit shortcutsChanged();
    emit isEmptyChanged();

    m_dispatch->postUniqueLater(this, kReloadTag, kHourlyReloadMs, [this] { loadApps(); });
    watchInstallationFolders();
}

// --- admission -------------------------------------------------------------------------------

bool VmProgramContext::isMatched(const ProgramInfo *app, const QVariantMap &filter)
{
    switch (app->type()) {
    case ProgramInfo::TypeManaged: {
        const QString managed = filter.value(QStringLiteral("managedTarget")).toString();
        return !managed.isEmpty() && managed == app->productName();
    }
    case ProgramInfo::TypeDesktop: {
        const QString desktop = filter.value(QStringLiteral("desktopTarget")).toString();
        if (desktop.isEmpty())
            return false;
        // The second rule catches programs started through a stub that names them.
        return fileNameOf(app->desktopTarget()).compare(desktop, Qt::CaseInsensitive) == 0 ||
               app->arguments().contains(desktop);
    }
    case ProgramInfo::TypeWeb: {
        const QUrl target = filter.value(QStringLiteral("target")).toUrl();
        return target.isValid() && target == app->targetUrl();
    }
    case ProgramInfo::TypeNone:
        break;
    }
    return false;
}

bool VmProgramContext::isLaunchable(const ProgramInfo *app) const
{
    if (app->type() == ProgramInfo::TypeNone)
        return false;
    for (const QVariantMap &filter : m_metadata.ignoreFilters) {
        if (isMatched(app, filter))
            return false;
    }
    if (app->type() != ProgramInfo::TypeDesktop)
        return true;
    return app->iconUrl().isValid() && app->desktopTargetExists() &&
           app->isDesktopTargetExecutable();
}

bool VmProgramContext::isUninstaller(const ProgramInfo *app)
{
    if (app->type() != ProgramInfo::TypeDesktop || !app->isDesktopTargetExecutable())
        return false;
    const QString name = fileNameOf(app->desktopTarget());
    return app->displayName().contains(QLatin1String("uninstall"), Qt::CaseInsensitive) ||
           name.contains(QLatin1String("uninst"), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("unins0"), Qt::CaseInsensitive);
}

bool VmProgramContext::isMeetingApp(const ProgramInfo *app) const
{
    return std::any_of(m_metadata.meetingFilters.begin(), m_metadata.meetingFilters.end(),
                       [app](const QVariantMap &filter) { return isMatched(app, filter); });
}

QList<ProgramInfo *> VmProgramContext::sortApps(const QList<ProgramInfo *> &list)
{
    // By display name as QString::localeAwareCompare orders them, named entries first. A sort
    // of n names makes about n log n comparisons, each of which sets the collator up anew and
    // walks both names: each name's collation key is made once instead (in the C locale the
    // comparison is the plain one of UTF-16 units, which needs no key).
    struct Item
    {
        QString name;
        std::optional<QCollatorSortKey> key;
        ProgramInfo *app;
    };
    const auto reference = [](const QString &x, const QString &y) {
        if (x.isEmpty() || y.isEmpty())
            return !x.isEmpty() && y.isEmpty();
        return QString::localeAwareCompare(x, y) < 0;
    };
    const QCollator collator; // the default locale's, as localeAwareCompare's
    const bool plain = collator.locale().language() == QLocale::C;
    std::vector<Item> items;
    items.reserve(list.size());
    for (ProgramInfo *app : list) {
        Item item{app->displayName(), std::nullopt, app};
        if (!plain && !item.name.isEmpty())
            item.key.emplace(collator.sortKey(item.name));
        items.push_back(std::move(item));
    }
    std::sort(items.begin(), items.end(), [plain](const Item &a, const Item &b) {
        if (a.name.isEmpty() || b.name.isEmpty())
            return !a.name.isEmpty() && b.name.isEmpty();
        if (plain)
            return QStringView(a.name).compare(QStringView(b.name), Qt::CaseSensitive) < 0;
        return a.key->compare(*b.key) < 0;
    });
    // The keys order as the comparison does; should a Qt or a collator ever differ, its
    // neighbours show it, and the list is sorted by the comparison itself.
    const bool ordered = std::adjacent_find(items.cbegin(), items.cend(),
                                            [&reference](const Item &a, const Item &b) {
                                                return reference(b.name, a.name);
                                            }) == items.cend();
    QList<ProgramInfo *> sorted;
    if (!ordered) {
        sorted = list;
        std::sort(sorted.begin(), sorted.end(),
                  [&reference](const ProgramInfo *a, const ProgramInfo *b) {
                      return reference(a->displayName(), b->displayName());
                  });
        return sorted;
    }
    sorted.reserve(list.size());
    for (const Item &item : items)
        sorted.append(item.app);
    return sorted;
}

ProgramInfo *VmProgramContext::findTarget(const QUrl &url, ProgramInfo *fallback) const
{
    return m_targets.value(url, fallback);
}

// --- metadata ----------------------------------------------------------------------------------

VmProgramContext::Metadata VmProgramContext::parseMetadata(const QJsonValue &document)
{
    Metadata metadata;
    const QJsonArray array = document.toArray();
    for (const QJsonValue &value : array) {
        const QVariantMap map = value.toObject().toVariantMap();
        const QStringList tags = map.value(QStringLiteral("tags")).toStringList();
        if (tags.contains(QStringLiteral("meeting")))
            metadata.meetingFilters.append(map);
        if (tags.contains(QStringLiteral("ignore")))
            metadata.ignoreFilters.append(map);
        if (map.contains(QStringLiteral("target")))
            metadata.entries.append(map);
    }
    return metadata;
}

void VmProgramContext::loadMetadata()
{
    const QString path =
        XEnvironment::envChoice(QStringLiteral("app.metadata"), QStringLiteral("sku")).toString();
    if (!path.isEmpty())
        m_metadata = parseMetadata(XS::readJson(path));
}

// --- reloads and shortcut slots ------------------------------------------------------------------

void VmProgramContext::reloadAppsOnRegistryChanged(const QString &key)
{
    auto *spy = new VmRegistrySpy(this);
    spy->bind(key, false);
    m_watchers.append(spy);
    connect(spy, &VmRegistrySpy::valueChanged, this, &VmProgramContext::postInstallationReload);
}

void VmProgramContext::postInstallationReload()
{
    if (!m_scanning)
        return;
    m_dispatch->postUniqueLater(this, kReloadTag, kInstallReloadMs, [this] {
        qDebug().noquote() << "[APPS] reload apps on installation";
        loadApps();
    });
}

void VmProgramContext::watchInstallationFolders()
{
    OsFolders &folders = Os::folders();
    OsRegistry &registry = Os::registry();
    QMap<QString, int> wanted;
    const auto want = [&wanted](const QStringList &list, int roles) {
        for (const QString &folder : list) {
            if (!folder.isEmpty())
                wanted[folder] |= roles;
        }
    };
    // Wine's menu builder writes its entries in folders below the applications folders.
    want(folders.localFolders(OsFolders::UserPrograms) +
             folders.localFolders(OsFolders::CommonPrograms),
         InstallFolder | MenuTree);
    // The registry's own files among them: Wine renames a new system.reg or user.reg over the
    // old one when it saves.
    want(m_steamLibraries + registry.sourceFolders(), InstallFolder);
    // A new prefix: wineboot makes its folder first and its registry files last.
    const OsRegistry::SystemPlaces places = registry.systemPlaces();
    want(places.places, InstallFolder | SystemPlace);
    want(places.awaited, AwaitedSystem);
    OsFolderWatch &watch = Os::folderWatch();
    for (auto it = m_folderWatches.begin(); it != m_folderWatches.end();) {
        const auto roles = wanted.constFind(it.key());
        if (roles != wanted.constEnd() && bool(*roles & MenuTree) == it->tree) {
            ++it;
            continue;
        }
        if (it->id)
            it->watch->unwatch(it->id);
        it = m_folderWatches.erase(it);
    }
    bool systemCame = false;
    for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
        const QString &folder = it.key();
        FolderWatch &w = m_folderWatches[folder];
        w.roles = *it;
        if (w.id)
            continue;
        w.watch = &watch;
        w.tree = w.roles & MenuTree;
        w.id = watch.watch(
            folder, this, [this, folder] { onInstallationFolderChanged(folder); },
            w.tree ? OsFolderWatch::Tree : OsFolderWatch::Entries);
        if (w.id) {
            qInfo().noquote() << "[APPS] watch:" << folder;
            // Made a system since the registry looked, before the watch could see it.
            if (w.roles == AwaitedSystem && registry.isSystemFolder(folder)) {
                qDebug().noquote() << "[APPS] installation folder changed:" << folder;
                systemCame = true;
            }
        } else if (!w.reported) {
            // Tried again after every load; said once.
            qWarning().noquote() << "[FAIL] can't watch folder:" << folder;
            w.reported = true;
        }
    }
    if (systemCame)
        postInstallationReload();
}

void VmProgramContext::onInstallationFolderChanged(const QString &folder)
{
    const auto it = m_folderWatches.constFind(folder);
    if (it == m_folderWatches.constEnd())
        return;
    const int roles = it->roles;
    // A folder that is not a prefix yet changes with every file wineboot writes; only the
    // change that makes it one counts.
    if (roles == AwaitedSystem && !Os::registry().isSystemFolder(folder))
        return;
    qDebug().noquote() << "[APPS] installation folder changed:" << folder;
    // The new folder there is watched from now on, before its files come.
    if ((roles & SystemPlace) && m_scanning)
        watchInstallationFolders();
    postInstallationReload();
}

void VmProgramContext::reloadShortcutOnRegistryChanged()
{
    auto *spy = new VmRegistrySpy(this);
    spy->bindForever(kShortcutKey, true);
    m_watchers.append(spy);
    connect(spy, &VmRegistrySpy::valueChanged, this, &VmProgramContext::refreshShortcuts);
}

void VmProgramContext::refreshShortcuts()
{
    QList<ProgramInfo *> list;
    for (int slot = 0; slot < kMaxShortcuts; ++slot) {
        QString text = VmRegistrySpy::readValue(shortcutValuePath(slot), QVariant()).toString();
        if (!text.contains(QLatin1String("://")))
            text = OsFolders::cleanPath(text);
        QUrl url(text, QUrl::TolerantMode);
        if (url.isEmpty())
            continue;
        if (Os::folders().isFile(text))
            url = QUrl::fromLocalFile(text);
        if (ProgramInfo *app = m_targets.value(url, nullptr))
            list.append(app);
    }
    // Compared by hand: QList's == hands empty lists' null data to memcmp.
    if (std::equal(list.cbegin(), list.cend(), m_shortcuts.cbegin(), m_shortcuts.cend()))
        return;
    m_shortcuts = list;
    emit shortcutsChanged();
}

void VmProgramContext::saveShortcuts()
{
    for (int slot = 0; slot < kMaxShortcuts; ++slot) {
        QString value;
        if (const ProgramInfo *app = m_shortcuts.value(slot, nullptr)) {
            switch (app->type()) {
            case ProgramInfo::TypeDesktop:
                value = app->desktopTarget();
                // Windows paths as Windows writes them; local paths keep their own separators.
                if (OsFolders::isDrivePath(value))
                    value.replace(QLatin1Char('/'), QLatin1Char('\\'));
                break;
            case ProgramInfo::TypeManaged:
                value = app->productName();
                break;
            default:
                value = app->targetUrl().toString();
            }
        }
        // Only a slot that changes is written: each write saves the registry's file anew, and
        // every load saves the slots (an empty slot may have no value).
        const QString path = shortcutValuePath(slot);
        const QVariant stored = VmRegistrySpy::readValue(path, QVariant());
        if (stored.isValid() ? stored.typeId() == QMetaType::QString && stored.toString() == value
                             : value.isEmpty())
            continue;
        VmRegistrySpy::writeValue(path, value);
    }
}

bool VmProgramContext::addShortcut(ProgramInfo *app)
{
    if (!app || m_shortcuts.size() >= kMaxShortcuts || m_shortcuts.contains(app))
        return false;
    m_shortcuts.append(app);
    saveShortcuts();
    emit shortcutsChanged();
    return true;
}

bool VmProgramContext::removeShortcut(ProgramInfo *app)
{
    if (!m_shortcuts.removeOne(app))
        return false;
    saveShortcuts();
    emit shortcutsChanged();
    return true;
}

bool VmProgramContext::removeShortcutAt(int index)
{
    if (index < 0 || index >= m_shortcuts.size())
        return false;
    m_shortcuts.removeAt(index);
    saveShortcuts();
    emit shortcutsChanged();
    return true;
}
