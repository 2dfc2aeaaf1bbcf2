#pragma once

#include "context.h"
#include "mccsmonitormodel.h"

#include <monitormanager.h>
#include <qmlsingleton.h>
#include <vcpcode.h>
#include <vmappsetting.h>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

// The monitors as the interface and the application context see them: one MCCSMonitorModel
// per monitor index of the last enumeration.
//
// Long sequences (enumeration, preview, controller status, colour-mode switches asked for by
// QML) run on the global thread pool; their signals are emitted on the manager's thread. The
// short operations run on the calling thread and block it for their DDC/CI retries. The model
// table is built apart by the enumeration and swapped in on the manager's thread; a model
// stays alive while a sequence still uses it and goes when nothing does.
//
// The supported-model list is class-wide: filled once when the singleton is created and only
// read afterwards, from any thread. The model table and the colour-mode names are
// MCCSModelTable's; the manager's functions of the same tables hand over to it.
class MCCSMonitorManager : public MonitorManager, public QmlSingleton<MCCSMonitorManager>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList supportModelList READ supportModelList NOTIFY supportModelListChanged)
    Q_PROPERTY(QStringList modelList READ modelList NOTIFY modelListChanged)
    // The gamer slots for QML (GamerSlot): the picture-mode value of the first and how many
    // there are.
    Q_PROPERTY(int firstGamerSlot READ firstGamerSlot CONSTANT FINAL)
    Q_PROPERTY(int gamerSlotCount READ gamerSlotCount CONSTANT FINAL)

public:
    // Tests make their own; the program uses instance().
    explicit MCCSMonitorManager(QObject *parent);
    // Waits for the sequences that are running.
    ~MCCSMonitorManager() override;

    // The one manager, made with its lookup tables on first use and deleted at exit.
    static MCCSMonitorManager *instance();

    // Fills the product-code and group tables from the built-in model table.
    static void loadModelMappingTable();
    // The same from the bytes of a model table.
    static void loadModelMappingTable(const QByteArray &table);
    // The models with a colour-mode or extension schema among the built-in schemas.
    static void loadSupportModelList();

    // The model of an EDID manufacturer id and product code (four lower-case hexadecimal
    // digits); empty when the table lacks the product or has it from another manufacturer.
    static QString getModelNameFromProduct(const QString &manufacturer, const QString &product);

    int firstGamerSlot() const { return GamerSlot::First; }
    int gamerSlotCount() const { return GamerSlot::Count; }

    Q_INVOKABLE static QStringList supportModelList();
    Q_INVOKABLE QStringList modelList() const;
    Q_INVOKABLE QString modelName(int idx) const;
    Q_INVOKABLE void updateModelList();
    Q_INVOKABLE void requestDisplayInfo();
    Q_INVOKABLE QString getDisplayModelByIdx(int idx) const;
    Q_INVOKABLE QStringList getColorModeListByIdx(int idx) const;
    Q_INVOKABLE int getDisplayNumber() const;
    Q_INVOKABLE int getVCPMode(int idx);
    // Previews the setting file filename of the setting-files folder in the gamer slot of
    // that picture-mode value (GamerSlot).
    Q_INVOKABLE void preview(const QString &filename, int gamer, int idx);
    Q_INVOKABLE void changeVCPMode(int mode, int idx);
    Q_INVOKABLE bool blinkDisplay(int idx);
    Q_INVOKABLE void saveGaming(int mode, int idx);
    // Writes the monitor's settings to fileName + ".mccs" (fileName is a full path). A read
    // that fails is a monitor error (monitorHandleError); a file that cannot be written is a
    // file error (exportFileFailed with its path).
    Q_INVOKABLE void exportMCCS(const QString &fileName, int idx);
    // The "model" of the plain setting file filename of the setting-files folder; empty when
    // the file cannot be read. Uses no manager state.
    Q_INVOKABLE static QString getModelNameFromMCCS(const QString &filename);
    Q_INVOKABLE static bool isSupportedModel(const QString &modelName);
    Q_INVOKABLE QString getGraphicCardData() const;
    Q_INVOKABLE QVariantMap getModelAndPortByIdx(int idx) const;
    Q_INVOKABLE QVariantMap getImportedData() const;
    Q_INVOKABLE QVariantMap getExportedData() const;
    Q_INVOKABLE bool isSupportOrbdial(int idx) const;
    Q_INVOKABLE bool isSupportAutoGameMode(int idx) const;
    Q_INVOKABLE void setOrbdialGamerMode(int gamer, int idx);
    Q_INVOKABLE void getOrbdialStatus(int idx);
    Q_INVOKABLE bool getOrbdialStatusInternal(int idx);
    Q_INVOKABLE bool getSyncOrbdialModeInternal(int idx);
    Q_INVOKABLE bool checkMonitorIsIdleInternal(int idx);
    Q_INVOKABLE QString getSerialNumber(int idx) const;
    // The serial text earlier versions keyed the monitor's stored entries with.
    QString getFormerSerialNumber(int idx) const;
    Q_INVOKABLE void setColorMode(const QString &model, VmAppSetting::ColorMode colorMode);
    // Colour-mode names of the schemas and the program-wide values, both ways; an unknown
    // name is ModeStandard, an unknown value has no name.
    Q_INVOKABLE static VmAppSetting::ColorMode colorModeMapping(const QString &colorMode);
    Q_INVOKABLE static QString colorModeNameMapping(int colorMode);
    Q_INVOKABLE static QString getModelGroup(const QString &modelName);

    // Switches every monitor of that model to the colour mode, on the calling thread, and
    // first takes the hold of the monitors that the caller releases: busy, the switch of a
    // foreground check; none, a switch the user started, which holds them as the application
    // context's interface (the switch does not release it).
    void setColorModeInternal(const QString &model, VmAppSetting::ColorMode colorMode,
                              MonitorBusyHold *busy = nullptr);

    // The models of this manager that still exist: the table's and those that sequences
    // still use.
    int liveModelCount() const;

signals:
    void displayInfoCompleted();
    void displayInfoFailed();
    void previewCompleted();
    void fileDamaged();
    void monitorHandleError();
    // An export read the monitor but could not write its file (the full path, ".mccs"
    // included); the monitor is fine.
    void exportFileFailed(const QString &filePath);
    // Never emitted: the list is fixed once the manager exists.
    void supportModelListChanged();
    void modelListChanged();
    void orbdialConnected(bool connected);
    void setColorModeCompleted();

private slots:
    void deliver(int what);

private:
    using ModelPtr = std::shared_ptr<MCCSMonitorModel>;

    ModelPtr model(int idx) const;
    // A model for the monitor, owned by shared pointers; it lives in the manager's thread.
    ModelPtr makeModel(const QSharedPointer<MonitorInfo> &info);
    void enumerate();
    void previewSequence(const ModelPtr &model, const QString &filename, int gamer, int idx);
    // Reads the file into the model; false when it is refused.
    bool importMCCS(MCCSMonitorModel &model, const QString &filename, int idx, bool *tooManyItems);
    // Writes the values read to the monitor; false when none of them applies.
    bool applyImported(MCCSMonitorModel &model, MCCSMonitorModel::WriteResult *writes);
    void updateImportedData(const MCCSMonitorModel &model, int gamerNumber, int idx);
    bool orbdialStatus(MCCSMonitorModel *model, int idx);

    // Sequences the destructor waits for; false once the manager is going.
    bool beginTask();
    void endTask();
    void runOnPool(std::function<void()> task);
    // What a sequence tells the interface; emitted on the manager's thread.
    enum Report {
        DisplayInfoCompleted,
        DisplayInfoFailed,
        PreviewCompleted,
        FileDamaged,
        MonitorHandleError,
        OrbdialConnected,
        OrbdialDisconnected,
        SetColorModeCompleted,
    };
    // At once on the manager's thread, else queued to it.
    void report(Report what);
    void swapInBuiltTable();

    static QStringList supportModels;

    // Guards models, m_modelList, importedData, exportedData and m_built.
    mutable std::mutex m_mutex;
    QHash<int, ModelPtr> models;
    QStringList m_modelList;
    QVariantMap importedData;
    QVariantMap exportedData;
    // Tables an enumeration built, in order, until the manager's thread swaps them in.
    struct Built
    {
        QHash<int, ModelPtr> models;
        QStringList names;
    };
    QList<Built> m_built;

    // An enumeration releases the physical-monitor handles of the previous one, so it holds
    // this alone and waits for the previews, which hold it shared: a preview always gets to
    // restore the picture. It also keeps enumerations one at a time.
    std::shared_mutex m_handleMutex;
    // Shared with the models' deleters, which may run after the manager is gone.
    std::shared_ptr<std::atomic<int>> m_liveModels;

    std::mutex m_taskMutex;
    std::condition_variable m_tasksDone;
    int m_tasks = 0;
    std::atomic<bool> m_closing{false};
};
