#pragma once

#include <monitormanager.h>
#include <vmappsetting.h>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// The monitors as the interface and the application context see them. The lookup tables
// here are class-wide: the model table and the supported-model list are filled once when
// the manager is created and only read afterwards, from any thread; the colour-mode names
// are fixed.
class MCCSMonitorManager : public MonitorManager
{
    Q_OBJECT
    Q_PROPERTY(QStringList supportModelList READ supportModelList NOTIFY supportModelListChanged)

public:
    MCCSMonitorManager();
    ~MCCSMonitorManager() override;

    // Fills the product-code and group tables from the built-in model table.
    static void loadModelMappingTable();
    // The same from the bytes of a model table.
    static void loadModelMappingTable(const QByteArray &table);
    // The models with a colour-mode or extension schema among the built-in schemas.
    static void loadSupportModelList();

    // The model of an EDID product code (four lower-case hexadecimal digits); empty when
    // the table lacks it.
    static QString getModelNameFromProduct(const QString &product);
    Q_INVOKABLE static QString getModelGroup(const QString &modelName);
    Q_INVOKABLE static bool isSupportedModel(const QString &modelName);
    Q_INVOKABLE static QStringList supportModelList();

    // Colour-mode names of the schemas and the program-wide values, both ways; an unknown
    // name is ModeStandard, an unknown value has no name.
    Q_INVOKABLE static VmAppSetting::ColorMode colorModeMapping(const QString &colorMode);
    Q_INVOKABLE static QString colorModeNameMapping(int colorMode);

    // The "model" of the plain setting file filename of the setting-files folder; empty when
    // the file cannot be read. Uses no manager state.
    Q_INVOKABLE static QString getModelNameFromMCCS(const QString &filename);

signals:
    // Never emitted: the list is fixed once the manager exists.
    void supportModelListChanged();

private:
    static const QHash<QString, VmAppSetting::ColorMode> &colorModeNames();

    static QHash<QString, QString> productModels;
    static QHash<QString, QString> modelGroups;
    static QStringList supportModels;
};
