#include "mccsmonitormanager.h"

#include "context.h"
#include "mccsfile.h"

#include <xs.h>

#include <QDir>
#include <QJsonObject>
#include <QSet>
#include <QtDebug>
#include <QXmlStreamReader>

QHash<QString, QString> MCCSMonitorManager::productModels;
QHash<QString, QString> MCCSMonitorManager::modelGroups;
QStringList MCCSMonitorManager::supportModels;

MCCSMonitorManager::MCCSMonitorManager() = default;

MCCSMonitorManager::~MCCSMonitorManager() = default;

void MCCSMonitorManager::loadModelMappingTable()
{
    loadModelMappingTable(XS::readData(QStringLiteral(":/schema/ext/model_table.xml")));
}

void MCCSMonitorManager::loadModelMappingTable(const QByteArray &table)
{
    if (table.isEmpty()) {
        qWarning() << "[MCCSMonitorManager] load model_table error";
        return;
    }
    QXmlStreamReader xml(table);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.name() != QLatin1String("Model"))
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        const QString name = attributes.value(QLatin1String("Name")).toString();
        const QString dp = attributes.value(QLatin1String("DP")).toString().toLower();
        const QString hdmi = attributes.value(QLatin1String("HDMI")).toString().toLower();
        const QString group = attributes.value(QLatin1String("GROUP")).toString();
        productModels.insert(dp, name);
        productModels.insert(hdmi, name);
        modelGroups.insert(name, group);
    }
}

void MCCSMonitorManager::loadSupportModelList()
{
    qDebug() << "[MCCSMonitorManager] loadSupportModelList";
    supportModels.clear();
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
}

QString MCCSMonitorManager::getModelNameFromProduct(const QString &product)
{
    return productModels.value(product);
}

QString MCCSMonitorManager::getModelGroup(const QString &modelName)
{
    return modelGroups.value(modelName);
}

bool MCCSMonitorManager::isSupportedModel(const QString &modelName)
{
    return supportModels.contains(modelName);
}

QStringList MCCSMonitorManager::supportModelList()
{
    return supportModels;
}

const QHash<QString, VmAppSetting::ColorMode> &MCCSMonitorManager::colorModeNames()
{
    static const QHash<QString, VmAppSetting::ColorMode> names{
        {QStringLiteral("Standard"), VmAppSetting::ModeStandard},
        {QStringLiteral("FPS1"), VmAppSetting::ModeFPS1},
        {QStringLiteral("FPS2"), VmAppSetting::ModeFPS2},
        {QStringLiteral("FPS3"), VmAppSetting::ModeFPS3},
        {QStringLiteral("RTS"), VmAppSetting::ModeRTS},
        {QStringLiteral("Gamer1"), VmAppSetting::ModeGamer1},
        {QStringLiteral("Gamer2"), VmAppSetting::ModeGamer2},
        {QStringLiteral("Gamer3"), VmAppSetting::ModeGamer3},
        {QStringLiteral("Movie"), VmAppSetting::ModeMovie},
        {QStringLiteral("OFF"), VmAppSetting::ModeOff},
    };
    return names;
}

VmAppSetting::ColorMode MCCSMonitorManager::colorModeMapping(const QString &colorMode)
{
    return colorModeNames().value(colorMode, VmAppSetting::ModeStandard);
}

QString MCCSMonitorManager::colorModeNameMapping(int colorMode)
{
    const QHash<QString, VmAppSetting::ColorMode> &names = colorModeNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() == colorMode)
            return it.key();
    }
    return {};
}

QString MCCSMonitorManager::getModelNameFromMCCS(const QString &filename)
{
    QJsonObject object;
    if (!MCCSFile::readSettingFile(Context::settingFilesPath() + QLatin1Char('/') + filename,
                                   "[MCCSMonitorManager]", &object))
        return {};
    const QString model = object.value(QStringLiteral("model")).toString();
    qInfo() << "[MCCSMonitorManager] getModelNameFromMCCS: " << model;
    return model;
}
