#include "mccsmonitormodel.h"

#include "context.h"
#include "mccsfile.h"
#include "mccsmonitormanager.h"

#include <xs.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QtDebug>
#include <QXmlStreamReader>

#include <utility>

namespace {

const QString kMode = QStringLiteral("mode");
const QString kModel = QStringLiteral("model");
const QString kVcpList = QStringLiteral("vcp_list");
const QString kOfficial = QStringLiteral("official");

QString orUnknown(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}

int schemaDefault(const QXmlStreamAttributes &attributes)
{
    const QString text = attributes.value(QLatin1String("default")).toString();
    if (text.isEmpty() || text == QLatin1String("NA"))
        return MCCSMonitorModel::kNoValue;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

MCCSMonitorModel::MCCSMonitorModel(QObject *parent, QSharedPointer<MonitorInfo> info)
    : MonitorModel(parent, std::move(info))
{}

MCCSMonitorModel::~MCCSMonitorModel() = default;

void MCCSMonitorModel::exportMCCS(const QString &fileName)
{
    QStringList items;
    items.reserve(vcpValues.size());
    for (const CodeValue &v : std::as_const(vcpValues))
        items.append(v.first + QLatin1Char(':') + QString::number(v.second));
    const QString list = items.join(QLatin1Char(';'));

    const QJsonObject object{{kMode, modeType}, {kModel, modelName()}, {kVcpList, list}};
    qInfo() << "[MCCSMonitorModel] Export mode: " << modeType;
    qInfo() << "[MCCSMonitorModel] Export model: " << modelName();
    qInfo() << "[MCCSMonitorModel] Export vcpList: " << list;

    m_exportedData.clear();
    m_exportedData.insert(QStringLiteral("model_1"), orUnknown(modelName()));
    m_exportedData.insert(QStringLiteral("mode"), modeType);
    m_exportedData.insert(QStringLiteral("filename"), QFileInfo(fileName).fileName());
    m_exportedData.insert(QStringLiteral("parameters"), list);
    qInfo() << "[MCCSMonitorModel] m_exportedData: " << m_exportedData;

    m_exportSucceeded = MCCSFile::save(fileName + QStringLiteral(".mccs"), object);
}

bool MCCSMonitorModel::importMCCS(const QString &fileName)
{
    m_importedData.clear();

    QJsonObject object;
    if (!MCCSFile::readSettingFile(Context::settingFilesPath() + QLatin1Char('/') + fileName,
                                   "[MCCSMonitorModel]", &object))
        return false;

    if (XS::jsonToBool(object.value(kOfficial), false)) {
        const QString group = MCCSMonitorManager::getModelGroup(modelName());
        qInfo() << "[MCCSMonitorModel] Import MCCS: official file with group" << group;
        // A model without a group has no set, whatever keys the file uses.
        const QJsonValue set =
            group.isEmpty() ? QJsonValue() : object.value(kOfficial).toObject().value(group);
        if (!set.isObject() || set.toObject().isEmpty()) {
            qInfo() << "[MCCSMonitorModel] Import MCCS Error: Empty official group";
            return false;
        }
        object = set.toObject();
    }

    const QString mode = object.value(kMode).toString();
    const QString model = object.value(kModel).toString();
    qInfo() << "[MCCSMonitorModel] Import MCCS mode: " << mode;
    qInfo() << "[MCCSMonitorModel] Import MCCS model: " << model;

    const QString list = object.value(kVcpList).toString();
    if (list.isEmpty())
        return false;
    qInfo() << "[MCCSMonitorModel] Import MCCS vcpList: " << list;
    m_importedData.insert(QStringLiteral("model_1"), orUnknown(model));
    m_importedData.insert(QStringLiteral("mode"), mode);
    m_importedData.insert(QStringLiteral("filename"), fileName);
    m_importedData.insert(QStringLiteral("parameters"), list);
    qInfo() << "[MCCSMonitorModel] m_importedData: " << m_importedData;

    vcpValues.clear();
    const QStringList items = list.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (const QString &item : items) {
        qInfo() << "[Import] " << item;
        const QStringList parts = item.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        // Only "code:value" items carry a value; the program never writes others.
        if (parts.size() < 2)
            continue;
        bool ok = false;
        const int value = parts.at(1).toInt(&ok, 10);
        vcpValues.append({parts.at(0), ok ? value : 0});
    }
    return true;
}

QVariantMap MCCSMonitorModel::exportedDataWithIndex(int monitorIndex) const
{
    QVariantMap data = m_exportedData;
    data.insert(QStringLiteral("monitor_index"), monitorIndex);
    return data;
}

void MCCSMonitorModel::loadModeVCPSchema()
{
    saveCodes.clear();
    vcpValues.clear();
    QFile file(QStringLiteral(":/schema/mode/%1.xml").arg(modeType));
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        qWarning() << "[MCCSMonitorModel] load mode file error: " << modelName();
        return;
    }
    qInfo() << "[MCCSMonitorModel] load mode file from preload list";
    QXmlStreamReader xml(file.readAll());
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("VCPList")) {
            getVCPCodeFromSchema(xml);
            break;
        }
    }
}

void MCCSMonitorModel::getVCPCodeFromSchema(QXmlStreamReader &xml)
{
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        const QStringView name = xml.name();
        if (token == QXmlStreamReader::StartElement && name == QLatin1String("SaveCode")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            const QString code =
                attributes.value(QLatin1String("code")).toString().remove(QLatin1String("0x"));
            saveCodes.append({code, schemaDefault(attributes)});
            continue;
        }
        if (token == QXmlStreamReader::EndElement && name == QLatin1String("VCPList"))
            return;
        if (name.isEmpty() || name == QLatin1String("SaveCode"))
            continue;
        qWarning() << "[MCCSMonitorModel] parse mode file format error " << name;
        return;
    }
}
