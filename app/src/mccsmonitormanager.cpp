/*
 * Keeps the table of shared model objects and runs the interface's monitor operations on them.
 * Short operations copy a model's pointer under the table lock, release the lock and then talk to
 * the monitor on the calling thread. Long ones go through runOnPool with the pointer captured, so
 * replacing the table cannot delete a model in use. What a pool sequence has to say goes through
 * report, which moves it to the manager's thread before the signal is emitted. beginTask and
 * endTask count the sequences, and the destructor blocks until that count is zero.
 */
#include "mccsmonitormanager.h"

#include "context.h"
#include "mccsfile.h"
#include "mccsmodeltable.h"
#include "monitorbusyhold.h"

#include <os.h>
#include <osmonitorbus.h>
#include <vcpcode.h>
#include <xdispatch.h>
#include <xs.h>
#include <xsingleton.h>

#include <QDir>
#include <QJsonObject>
#include <QSet>
#include <QtDebug>
#include <QThread>

#include <algorithm>
#include <utility>

namespace {

// Compared with the state that getOrbdialGamerMode returns; a failed read gives -1 and so counts
// as not connected.
constexpr int kOrbdialConnected = 2;
constexpr int kOrbdialFollowsMode = 1;

QString orUnknown(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}

} // namespace

// Read without m_mutex, so refilling it while another thread looks a model up would be a data
// race.
QStringList MCCSMonitorManager::supportModels;

MCCSMonitorManager::MCCSMonitorManager(QObject *parent)
    : m_liveModels(std::make_shared<std::atomic<int>>(0))
{
    setParent(parent);
}

MCCSMonitorManager::~MCCSMonitorManager()
{
    // Sequences already running end as they would (a preview restores the picture); queued
    // ones do not start.
    std::unique_lock lock(m_taskMutex);
    // Set under the same mutex that beginTask holds, so a sequence is either counted before the
    // wait below or refused; none can slip in between.
    m_closing = true;
    if (m_tasks > 0)
        qDebug() << "[MCCSMonitorManager] waiting for running sequences:" << m_tasks;
    // The wait gives the mutex up while it sleeps, which lets endTask take it and lower the count.
    m_tasksDone.wait(lock, [this] { return m_tasks == 0; });
}

MCCSMonitorManager *MCCSMonitorManager::instance()
{
    // Both tables are filled before the pointer is handed out, because the models made later look
    // their names up in them.
    return XSingleton<MCCSMonitorManager>::instance([] {
        auto *manager = new MCCSMonitorManager(nullptr);
        loadModelMappingTable();
        loadSupportModelList();
        return manager;
    });
}

void MCCSMonitorManager::loadModelMappingTable()
{
    loadModelMappingTable(XS::readData(QStringLiteral(":/schema/ext/model_table.xml")));
}

void MCCSMonitorManager::loadModelMappingTable(const QByteArray &table)
{
    // An empty table is refused before the load, so entries from an earlier load stay as they are.
    if (table.isEmpty()) {
        qWarning() << "[MCCSMonitorManager] load model_table error";
        return;
    }
    MCCSModelTable::load(table);
}

void MCCSMonitorManager::loadSupportModelList()
{
    qDebug() << "[MCCSMonitorManager] loadSupportModelList";
    supportModels.clear();
    // A set, because a model can have two schemas: AB27.xml and AB27_ext.xml both come down to
    // AB27, which must be listed once.
    QSet<QString> models;
    const QStringList files =
        QDir(QStringLiteral(":/schema/model/")).entryList(QDir::Files, QDir::Unsorted);
    for (QString name : files) {
        name.remove(QLatin1String(".xml"));
        if (name.endsWith(QLatin1String("_ext")))
            name.remove(QLatin1String("_ext"));
        models.insert(name);
    }
    supportModels = QStringList(models.cbegin(), models.cend());
    // The support page lists them as read: in the same order at every start.
    supportModels.sort();
}

QString MCCSMonitorManager::getModelNameFromProduct(const QString &manufacturer,
                                                    const QString &product)
{
    return MCCSModelTable::modelOfProduct(manufacturer, product);
}

QString MCCSMonitorManager::getModelGroup(const QString &modelName)
{
    return MCCSModelTable::group(modelName);
}

bool MCCSMonitorManager::isSupportedModel(const QString &modelName)
{
    return supportModels.contains(modelName);
}

QStringList MCCSMonitorManager::supportModelList()
{
    return supportModels;
}

// --- the model table -----------------------------------------------------------------------

MCCSMonitorManager::ModelPtr MCCSMonitorManager::model(int idx) const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy of the shared pointer, so the model outlives the lock and even a table swap.
    // An index the table lacks gives null, which callers have to check.
    return models.value(idx);
}

// Making a model reads the monitor several times over DDC/CI, so this is slow and is called
// without holding m_mutex.
MCCSMonitorManager::ModelPtr MCCSMonitorManager::makeModel(const QSharedPointer<MonitorInfo> &info)
{
    auto *model = new MCCSMonitorModel(nullptr, info);
    // Must happen on the thread that made the model: Qt lets an object be pushed to another thread
    // only from its own, and only when it has no parent, hence the nullptr above.
    model->moveToThread(thread());
    ++*m_liveModels;
    // The deleter captures the counter and not the manager, and counts down after the delete, so a
    // count of zero means that the destructors have finished.
    return ModelPtr(model, [live = m_liveModels](MCCSMonitorModel *m) {
        delete m;
        --*live;
    });
}

int MCCSMonitorManager::liveModelCount() const
{
    return m_liveModels->load();
}

QStringList MCCSMonitorManager::modelList() const
{
    std::lock_guard lock(m_mutex);
    return m_modelList;
}

QString MCCSMonitorManager::modelName(int idx) const
{
    std::lock_guard lock(m_mutex);
    return m_modelList.value(idx);
}

void MCCSMonitorManager::updateModelList()
{
    {
        std::lock_guard lock(m_mutex);
        m_modelList.clear();
        // Relies on the keys running from 0 to size - 1 without gaps, as enumerate hands them out;
        // names and models then share their indices.
        for (int i = 0; i < models.size(); ++i) {
            const ModelPtr m = models.value(i);
            m_modelList.append(m ? m->modelName() : QString());
        }
    }
    // Emitted after the lock is released: a directly connected slot may call modelList, which
    // takes the same non-recursive mutex and would deadlock.
    emit modelListChanged();
}

void MCCSMonitorManager::requestDisplayInfo()
{
    QHash<int, ModelPtr> dropped;
    {
        std::lock_guard lock(m_mutex);
        // The table is empty from here until the new one is swapped in, so look-ups by index give
        // null and getDisplayNumber gives 0. The name list keeps its old entries until then.
        dropped.swap(models);
    }
    dropped.clear(); // outside the lock: models nothing uses any more go here
    runOnPool([this] { enumerate(); });
}

void MCCSMonitorManager::enumerate()
{
    // Held to the end of the function, since the models made below read their monitors through the
    // handles that updateMonitorModel has just renewed.
    std::unique_lock handles(m_handleMutex);
    if (!updateMonitorModel()) {
        report(DisplayInfoFailed);
        return;
    }
    QHash<int, ModelPtr> table;
    QStringList names;
    const QList<QSharedPointer<MonitorInfo>> infos = monitorInfoList();
    for (const QSharedPointer<MonitorInfo> &info : infos) {
        // Asked before each monitor, because reading one takes several exchanges and the
        // destructor is waiting for this sequence. Nothing is reported in that case.
        if (m_closing)
            return;
        const ModelPtr m = makeModel(info);
        names.append(m->modelName());
        // The size before the insertion is the key: the first monitor gets 0, the second 1, in the
        // order of the list.
        table.insert(int(table.size()), m);
    }
    qInfo() << "[MCCSMonitorManager] requestDisplayInfo called, monitor count: " << table.size();
    {
        std::lock_guard lock(m_mutex);
        // Stored before the report is sent, so the delivery on the manager's thread finds a table
        // waiting for it.
        m_built.append({std::move(table), std::move(names)});
    }
    report(DisplayInfoCompleted);
}

// Takes one table for each completed enumeration, oldest first. With two enumerations finished
// before the manager's thread gets round to them, the first report installs the first table and
// the second report the second.
void MCCSMonitorManager::swapInBuiltTable()
{
    QHash<int, ModelPtr> replaced;
    {
        std::lock_guard lock(m_mutex);
        if (m_built.isEmpty())
            return;
        Built built = m_built.takeFirst();
        // The old table is moved out first, leaving models empty, so the next swap leaves nothing
        // in built whose models would be destroyed under the lock. Names and models change under
        // one hold, so no reader sees the new table with the old names.
        replaced.swap(models);
        models.swap(built.models);
        m_modelList = built.names;
    }
    replaced.clear(); // outside the lock: models nothing uses any more go here
}

QString MCCSMonitorManager::getDisplayModelByIdx(int idx) const
{
    // An unsupported model gives the same empty text as a missing index; modelName is the one that
    // returns the name in either case of support.
    const ModelPtr m = model(idx);
    if (!m || !isSupportedModel(m->modelName()))
        return {};
    return m->modelName();
}

QStringList MCCSMonitorManager::getColorModeListByIdx(int idx) const
{
    const ModelPtr m = model(idx);
    if (!m || !isSupportedModel(m->modelName()))
        return {};
    QStringList names;
    for (const VCPNode *node : m->colorModeList())
        names.append(node->displayName());
    return names;
}

int MCCSMonitorManager::getDisplayNumber() const
{
    std::lock_guard lock(m_mutex);
    return int(models.size());
}

QVariantMap MCCSMonitorManager::getModelAndPortByIdx(int idx) const
{
    const ModelPtr m = model(idx);
    if (!m)
        return {};
    // The port is the text stored in the model; the monitor is not asked again here.
    return {{QStringLiteral("model_1"), orUnknown(m->modelName())},
            {QStringLiteral("port"), m->inputSource},
            {QStringLiteral("monitor_index"), idx}};
}

QString MCCSMonitorManager::getSerialNumber(int idx) const
{
    const ModelPtr m = model(idx);
    return m ? m->edidSerial : QString();
}

QString MCCSMonitorManager::getFormerSerialNumber(int idx) const
{
    const ModelPtr m = model(idx);
    return m ? m->formerEdidSerial : QString();
}

bool MCCSMonitorManager::isSupportOrbdial(int idx) const
{
    const ModelPtr m = model(idx);
    return m && m->isSupportOrbdial();
}

bool MCCSMonitorManager::isSupportAutoGameMode(int idx) const
{
    const ModelPtr m = model(idx);
    // Decided from the loaded colour-mode list alone, without any exchange with the monitor.
    return m && m->hasColorModes();
}

QString MCCSMonitorManager::getGraphicCardData() const
{
    OsMonitorBus::DisplayDevice adapter;
    const QString name =
        Os::monitorBus().enumDisplayDevice({}, 0, &adapter) ? adapter.deviceString : QString();
    qDebug() << "[MCCSMonitorManager] getGraphicCardData: " << name;
    return name;
}

// --- short operations on the calling thread ------------------------------------------------

int MCCSMonitorManager::getVCPMode(int idx)
{
    const ModelPtr m = model(idx);
    // -1 stands both for an index without a model and for a read that failed.
    return m ? m->getVCPMode() : -1;
}

void MCCSMonitorManager::changeVCPMode(int mode, int idx)
{
    qDebug() << "[MCCSMonitorManager] changeVCPMode gamer: " << mode << " idx: " << idx;
    if (const ModelPtr m = model(idx))
        m->setColorMode(mode);
}

bool MCCSMonitorManager::blinkDisplay(int idx)
{
    const ModelPtr m = model(idx);
    if (m && m->VCPBlinking())
        return true;
    qDebug() << "[MCCSMonitorManager] blinkDisplay monitorHandleError";
    // On the manager's thread the signal goes out before this function returns false, so a caller
    // there gets both, the signal first.
    report(MonitorHandleError);
    return false;
}

void MCCSMonitorManager::saveGaming(int mode, int idx)
{
    if (const ModelPtr m = model(idx))
        m->saveGaming(mode);
}

void MCCSMonitorManager::exportMCCS(const QString &fileName, int idx)
{
    qDebug() << "[MCCSMonitorManager] exportMCCS: " << fileName << " idx: " << idx;
    {
        std::lock_guard lock(m_mutex);
        // Emptied before anything can fail, so that after a failed export getExportedData does not
        // return the data of an earlier one.
        exportedData.clear();
    }
    if (const ModelPtr m = model(idx)) {
        // getAllVcp appends to this list, so values left from an earlier export or import would
        // end up in the file a second time.
        m->vcpValues.clear();
        if (!m->getAllVcp()) {
            qDebug() << "[MCCSMonitorManager] getAllVcp monitorHandleError";
            report(MonitorHandleError);
            return;
        }
        m->exportMCCS(fileName);
        // A file that was not written is no export: nothing to describe. It is the file's
        // fault, not the monitor's, so the interface tells the user which file it was.
        if (!m->lastExportSucceeded()) {
            const QString path = fileName + QStringLiteral(".mccs");
            qWarning() << "[FAIL] [MCCSMonitorManager] exportMCCS: file not written" << path;
            emit exportFileFailed(path);
            return;
        }
        // Built before the lock is taken, which then covers just the assignment.
        const QVariantMap data = m->exportedDataWithIndex(idx);
        std::lock_guard lock(m_mutex);
        exportedData = data;
    }
    qDebug() << "[MCCSMonitorManager] exportMCCS done";
}

QVariantMap MCCSMonitorManager::getImportedData() const
{
    std::lock_guard lock(m_mutex);
    return importedData;
}

QVariantMap MCCSMonitorManager::getExportedData() const
{
    std::lock_guard lock(m_mutex);
    return exportedData;
}

void MCCSMonitorManager::setOrbdialGamerMode(int gamer, int idx)
{
    const ModelPtr m = model(idx);
    if (!m)
        return;
    // The state is read from the monitor first, so a write goes out only while the controller is
    // connected. A failed read ends in the other branch as well.
    if (m->getOrbdialGamerMode() == kOrbdialConnected)
        m->setOrbdialGamerMode(gamer);
    else
        qInfo() << "[MCCSMonitorManager] setOrbdialGamerMode failed, Orbdial disconnect!!!";
}

// Takes a plain pointer, so the caller must keep the model alive during the call.
bool MCCSMonitorManager::orbdialStatus(MCCSMonitorModel *model, int idx)
{
    if (!model)
        return false;
    const int mode = model->getOrbdialGamerMode();
    if (mode == -1) {
        qInfo() << "[MCCSMonitorManager] getOrbdialGamerMode failed!! idx: " << idx;
        return false;
    }
    return mode == kOrbdialConnected;
}

bool MCCSMonitorManager::getOrbdialStatusInternal(int idx)
{
    // The temporary shared pointer lives until the end of this full expression, which keeps the
    // model alive while it is being read.
    return orbdialStatus(model(idx).get(), idx);
}

bool MCCSMonitorManager::getSyncOrbdialModeInternal(int idx)
{
    const ModelPtr m = model(idx);
    if (!m)
        return false;
    const int sync = m->getSyncOrbdialMode();
    qInfo() << "[MCCSMonitorManager] getSyncOrbdialModeInternal idx: " << idx << sync;
    return sync == kOrbdialFollowsMode;
}

bool MCCSMonitorManager::checkMonitorIsIdleInternal(int idx)
{
    const ModelPtr m = model(idx);
    return m && m->checkMonitorIsIdle();
}

// --- sequences on the thread pool ----------------------------------------------------------

void MCCSMonitorManager::getOrbdialStatus(int idx)
{
    // The model is looked up now, on the calling thread, so the sequence works on the monitor the
    // index meant when it was asked for. A null model is reported as disconnected.
    runOnPool([this, m = model(idx), idx] {
        const bool connected = orbdialStatus(m.get(), idx);
        report(connected ? OrbdialConnected : OrbdialDisconnected);
    });
}

void MCCSMonitorManager::preview(const QString &filename, int gamer, int idx)
{
    runOnPool(
        [this, m = model(idx), filename, gamer, idx] { previewSequence(m, filename, gamer, idx); });
}

// Order matters here: read the file, blank, select the slot, write the values, unblank, and only
// then judge the result. The checks that come before the blanking can return directly; after it,
// each way out has to ask for the picture back.
void MCCSMonitorManager::previewSequence(const ModelPtr &m, const QString &filename, int gamer,
                                         int idx)
{
    // Held until the function returns, so the monitor's handle stays valid up to the last
    // unblanking request. Previews share it and do not hold each other up.
    std::shared_lock handles(m_handleMutex);
    qDebug() << "[MCCSMonitorManager] preview start";
    // Only the three gamer slots take a preview: any other picture mode would be overwritten.
    if (gamer < GamerSlot::First || gamer >= GamerSlot::First + GamerSlot::Count) {
        qWarning() << "[FAIL] [MCCSMonitorManager] preview: no gamer slot" << gamer;
        report(MonitorHandleError);
        return;
    }
    if (!m) {
        qDebug() << "[MCCSMonitorManager] VCPBlank monitorHandleError";
        report(MonitorHandleError);
        return;
    }
    // The file is read before the monitor is touched. A list longer than any monitor's code
    // space is refused at once, so a crafted file never keeps the picture blanked; any other
    // unreadable file runs the blanking, the slot selection and the restore as a good one does.
    bool tooManyItems = false;
    const bool read = importMCCS(*m, filename, idx, &tooManyItems);
    if (tooManyItems) {
        qDebug() << "[MCCSMonitorManager] preview done";
        report(FileDamaged);
        return;
    }
    // Every failure after the blanking request restores the picture first: the user's
    // screen must never stay black. A blanking whose answer was lost may still have reached
    // the monitor.
    if (!m->VCPBlank(true)) {
        m->VCPBlank(false);
        qDebug() << "[MCCSMonitorManager] VCPBlank monitorHandleError";
        report(MonitorHandleError);
        return;
    }
    // Selected before the values are written, so that they land in the gamer slot and not in the
    // mode the user had.
    if (!m->setColorMode(gamer)) {
        m->VCPBlank(false);
        qDebug() << "[MCCSMonitorManager] changeVCPMode monitorHandleError";
        report(MonitorHandleError);
        return;
    }
    MCCSMonitorModel::WriteResult writes;
    // With an unreadable file nothing is applied and writes stays unused, because the check of ok
    // below returns before its counts are looked at.
    const bool ok = read && applyImported(*m, &writes);
    // Comes before ok is examined, so a damaged file still gets the picture back; a failed restore
    // is reported in place of the damaged file.
    if (!m->VCPBlank(false)) {
        qDebug() << "[MCCSMonitorManager] VCPBlank monitorHandleError";
        report(MonitorHandleError);
        return;
    }
    qDebug() << "[MCCSMonitorManager] preview done";
    if (!ok) {
        report(FileDamaged);
        return;
    }
    // A monitor that took none of the values shows nothing of the file.
    if (writes.attempted > 0 && writes.succeeded == 0) {
        qWarning() << "[FAIL] [MCCSMonitorManager] preview: no value was written, tried"
                   << writes.attempted;
        report(MonitorHandleError);
        return;
    }
    // The slot as the user counts it, from 1.
    updateImportedData(*m, gamer - GamerSlot::First + 1, idx);
    // Also reached when just some of the values were taken: 1 success in 10 tries is still a
    // completed preview. The imported data is stored first, so a slot of this signal reads the new
    // data.
    report(PreviewCompleted);
}

bool MCCSMonitorManager::importMCCS(MCCSMonitorModel &model, const QString &filename, int idx,
                                    bool *tooManyItems)
{
    qDebug() << "[MCCSMonitorManager] importMCCS: " << filename << " idx: " << idx;
    return model.importMCCS(filename, tooManyItems);
}

bool MCCSMonitorManager::applyImported(MCCSMonitorModel &model,
                                       MCCSMonitorModel::WriteResult *writes)
{
    *writes = model.applyImportedVcp();
    qDebug() << "[MCCSMonitorManager] importMCCS done";
    // A file none of whose values this monitor can take is as good as unreadable.
    if (writes->attempted == 0) {
        qInfo() << "[MCCSMonitorManager] importMCCS: no value of the file applies";
        return false;
    }
    return true;
}

void MCCSMonitorManager::updateImportedData(const MCCSMonitorModel &model, int gamerNumber, int idx)
{
    QVariantMap data = model.importedData();
    data.insert(QStringLiteral("gamer"), gamerNumber);
    data.insert(QStringLiteral("model_2"), orUnknown(model.modelName()));
    data.insert(QStringLiteral("monitor_index"), idx);
    // The map is complete by now, so getImportedData returns either the old data or all of the
    // new.
    std::lock_guard lock(m_mutex);
    importedData = data;
}

void MCCSMonitorManager::setColorMode(const QString &model, VmAppSetting::ColorMode colorMode)
{
    runOnPool([this, model, colorMode] { setColorModeInternal(model, colorMode); });
}

void MCCSMonitorManager::setColorModeInternal(const QString &model,
                                              VmAppSetting::ColorMode colorMode,
                                              MonitorBusyHold *busy)
{
    // Counted here too, since a caller may come in directly instead of through setColorMode; by
    // that way the sequence counts twice and ends twice. When the manager is closing, no hold is
    // taken and nothing is reported.
    if (!beginTask())
        return;
    (busy ? *busy : Context::instance()->interfaceBusy()).take();
    QList<ModelPtr> targets;
    {
        std::lock_guard lock(m_mutex);
        // A QHash has no fixed order, so the keys are sorted to switch the monitors by ascending
        // index.
        QList<int> indices = models.keys();
        std::sort(indices.begin(), indices.end());
        for (int i : std::as_const(indices)) {
            const ModelPtr m = models.value(i);
            if (m && m->modelName() == model)
                targets.append(m);
        }
    }
    // Stays true when no monitor has that model, so an empty target list is reported as completed.
    bool ok = true;
    for (const ModelPtr &m : std::as_const(targets)) {
        if (!m->setColorMode(colorMode)) {
            ok = false;
            // The first failure ends the switch: monitors already switched keep the new mode and
            // the later ones are not asked.
            break;
        }
    }
    // The models are let go before endTask, after which the destructor may finish.
    targets.clear();
    if (ok)
        report(SetColorModeCompleted);
    else
        report(MonitorHandleError);
    endTask();
}

// --- sequence bookkeeping ------------------------------------------------------------------

bool MCCSMonitorManager::beginTask()
{
    std::lock_guard lock(m_taskMutex);
    if (m_closing)
        return false;
    ++m_tasks;
    return true;
}

void MCCSMonitorManager::endTask()
{
    std::lock_guard lock(m_taskMutex);
    --m_tasks;
    // Notified with the mutex still held, so the waiting destructor cannot go on and destroy the
    // condition variable before this call is done with it.
    m_tasksDone.notify_all();
}

void MCCSMonitorManager::runOnPool(std::function<void()> task)
{
    // Counted when queued: the destructor also waits for sequences that have not started.
    if (!beginTask())
        return;
    XDispatch::runInBackground(this, [this, task = std::move(task)]() mutable {
        // A sequence still queued at shutdown skips its work but runs on to endTask; without that
        // the destructor would wait for good.
        if (!m_closing)
            task();
        task = nullptr; // its models go while the manager still exists
        endTask();
    });
}

void MCCSMonitorManager::report(Report what)
{
    // Here the slots of direct connections have run when report returns; from a pool thread they
    // run later, once the manager's event loop reaches the call.
    if (QThread::currentThread() == thread()) {
        deliver(what);
        return;
    }
    // A queued call by name: its argument crosses in Qt's own copy, so nothing of this
    // thread's is read on the other.
    QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection, Q_ARG(int, what));
}

void MCCSMonitorManager::deliver(int what)
{
    switch (Report(what)) {
    case DisplayInfoCompleted:
        // The table must be in place before the signals, because their slots ask for the new
        // models by index.
        swapInBuiltTable();
        emit modelListChanged();
        emit displayInfoCompleted();
        break;
    case DisplayInfoFailed:
        emit displayInfoFailed();
        break;
    case PreviewCompleted:
        emit previewCompleted();
        break;
    case FileDamaged:
        emit fileDamaged();
        break;
    case MonitorHandleError:
        emit monitorHandleError();
        break;
    case OrbdialConnected:
    case OrbdialDisconnected:
        // Two reports share one signal; the comparison turns them into its true and false.
        emit orbdialConnected(what == OrbdialConnected);
        break;
    case SetColorModeCompleted:
        emit setColorModeCompleted();
        break;
    }
}

VmAppSetting::ColorMode MCCSMonitorManager::colorModeMapping(const QString &colorMode)
{
    return MCCSModelTable::colorMode(colorMode);
}

QString MCCSMonitorManager::colorModeNameMapping(int colorMode)
{
    return MCCSModelTable::colorModeName(colorMode);
}

QString MCCSMonitorManager::getModelNameFromMCCS(const QString &filename)
{
    QJsonObject object;
    if (!MCCSFile::readSettingFile(Context::settingFilesPath() + QLatin1Char('/') + filename,
                                   "[MCCSMonitorManager]", &object))
        return {};
    // A missing key or a value that is not a string gives an empty text, the same answer as an
    // unreadable file.
    const QString model = object.value(QStringLiteral("model")).toString();
    qInfo() << "[MCCSMonitorManager] getModelNameFromMCCS: " << MCCSFile::forLog(model);
    return model;
}
