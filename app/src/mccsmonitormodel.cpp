/*
 * Reads and writes the settings of one monitor by VCP code and carries them to and from setting
 * files. The constructor settles the model name and then loads two lists: supportedCodes from the
 * extension schema, and saveCodes with their defaults from the mode schema that modeType selects.
 * An export runs getAllVcp and then exportMCCS; an import runs importMCCS and then
 * applyImportedVcp. Between the two steps vcpValues holds the pairs of code and value. The order
 * of saveCodes decides the order in which codes are read and written.
 */
#include "mccsmonitormodel.h"

#include "context.h"
#include "mccsfile.h"
#include "mccsmodeltable.h"

#include <os.h>
#include <ossleeper.h>
#include <vcpcode.h>
#include <xs.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QStringList>
#include <QtDebug>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace {

// The JSON keys of a setting file, used by export and import alike: renaming one would make the
// files already written unreadable.
const QString kMode = QStringLiteral("mode");
const QString kModel = QStringLiteral("model");
const QString kVcpList = QStringLiteral("vcp_list");
const QString kOfficial = QStringLiteral("official");

QString orUnknown(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}

constexpr unsigned int kIdle = 0x0202;
constexpr int kNewController = 0x100;
constexpr int kBlinkLuminance = 50;
constexpr int kBlinkPauseMs = 100;
constexpr int kBlinks = 3;

const QHash<int, QString> &inputSourceNames()
{
    // The key -1 is no answer of a monitor; getInputSource uses it for a model that is not
    // supported.
    static const QHash<int, QString> names{
        {-1, QStringLiteral("unknown")}, {1, QStringLiteral("VGA1")},
        {3, QStringLiteral("DVI1")},     {15, QStringLiteral("DP1")},
        {17, QStringLiteral("HDMI1")},   {18, QStringLiteral("HDMI2")},
        {19, QStringLiteral("HDMI3")},
    };
    return names;
}

// Milliseconds to wait after writing a code of a setting file.
const QHash<int, int> &vcpWriteDelays()
{
    static const QHash<int, int> delays{
        {0x86, 2000}, {VcpCode::PictureMode, 1000}, {0x72, 150}, {0x7A, 100},
        {0xD5, 100},  {VcpCode::Blanking, 100},     {0x4D, 200}, {0x4E, 200},
        {0x4F, 200},
    };
    return delays;
}

// The VCP code of a code text: its first byte read as hexadecimal digits.
int vcpCodeNumber(const QString &code)
{
    // The text F3 gives 0xF3, which is 243. Further bytes are ignored, and a text without
    // hexadecimal digits gives 0.
    const QByteArray bytes = QByteArray::fromHex(code.toLatin1());
    return bytes.isEmpty() ? 0 : quint8(bytes.at(0));
}

QByteArray colorModeName(VmAppSetting::ColorMode mode)
{
    const char *key = QMetaEnum::fromType<VmAppSetting::ColorMode>().valueToKey(mode);
    // A value outside the enumeration has no key, so its number is logged instead.
    return key ? QByteArray(key) : QByteArray::number(int(mode));
}

// Tells "no default" from a default of 0: a missing attribute or NA gives kNoValue, "50" gives 50,
// and a text that is not a decimal number, such as "0x32", gives 0.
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
{
    // The product table is asked only when the base class has not recognised the model. This has
    // to come before getInputSource, which gives up on an unsupported model.
    if (!isModelSupported()) {
        const QString name =
            MCCSModelTable::modelOfProduct(manufacturerId(), manufacturerProduct());
        if (!name.isEmpty())
            updateModelName(name);
    }
    inputSource = getInputSource();
    unsigned int version = 0;
    // A failed read gives -1, which differs from kNewController, so such a monitor is treated like
    // one with an older controller.
    controllerVersion = getVCP(VcpCode::ControllerVersion, version) ? int(version) : -1;
    edidSerial = serialNumber();
    formerEdidSerial = formerSerialNumber();
    // The extension schema has to be read first: it sets modeType, from which loadModeVCPSchema
    // makes its file name.
    loadExtSchema([this](const QByteArray &schema) { loadModelVCP(schema); });
    loadModeVCPSchema();
}

MCCSMonitorModel::~MCCSMonitorModel()
{
    // Before any member goes: a DDC/CI loop on another thread must stop reading them.
    cancel();
}

QString MCCSMonitorModel::getInputSource()
{
    if (!isModelSupported()) {
        qWarning() << "[MCCSMonitorModel] cannot get input source on unsupported model";
        return inputSourceNames().value(-1);
    }
    // Switched on for this one read and off again whatever its result, which is why the result is
    // kept in ok.
    setFastResponse(true);
    unsigned int value = 0;
    const bool ok = getVCP(VcpCode::InputSource, value);
    setFastResponse(false);
    qInfo() << "[MCCSMonitorModel] getInputSource: " << value;
    // An answer of 17 gives HDMI1. An answer the table lacks gives an empty text, as a failed read
    // does.
    return ok ? inputSourceNames().value(int(value)) : QString();
}

bool MCCSMonitorModel::VCPBlank(bool on)
{
    qInfo() << "[MCCSMonitorModel] VCPBlank" << on;
    return setPictureBlanking(on, 0);
}

// Sets the luminance to 50 and then 0, pauses 100 ms, does so three times, and finally writes back
// the luminance it read at the start.
bool MCCSMonitorModel::VCPBlinking()
{
    qInfo() << "[MCCSMonitorModel] VCPBlinking";
    unsigned int saved = 0;
    // Without the luminance it starts from there is nothing to restore: blinking would leave
    // the picture dark.
    if (!getLuminance(saved)) {
        qInfo() << "[MCCSMonitorModel] VCPBlinking: luminance unknown, not blinking";
        return false;
    }
    bool ok = true;
    for (int i = 0; i < kBlinks; ++i) {
        // The write stands before "&& ok" so that it is still sent after an earlier one has
        // failed; the other way round, one failure would skip the rest.
        ok = setLuminance(kBlinkLuminance, 0) && ok;
        ok = setLuminance(0, 0) && ok;
        Os::sleeper().sleepMs(kBlinkPauseMs);
    }
    // For the same reason the restore comes first in the expression: it is tried even when the
    // blinking went wrong.
    return setLuminance(int(saved), 0) && ok;
}

bool MCCSMonitorModel::checkMonitorIsIdle()
{
    unsigned int value = 0;
    const bool ok = getVCP(VcpCode::VcpVersion, value);
    qInfo() << "[MCCSMonitorModel] checkMonitorIsIdle: " << value;
    // False covers both a different answer and no answer, so a caller cannot tell the two apart.
    return ok && value == kIdle;
}

int MCCSMonitorModel::getVCPMode()
{
    unsigned int value = 0;
    const int mode = getVCP(VcpCode::PictureMode, value) ? int(value) : -1;
    qInfo() << "[MCCSMonitorModel] getVCPMode: " << mode;
    return mode;
}

bool MCCSMonitorModel::setColorMode(int value)
{
    qInfo() << "[MCCSMonitorModel] setColorMode" << value;
    // The last argument is the wait in milliseconds after the write; 0 asks for none.
    return setVCP(VcpCode::PictureMode, value, 0);
}

bool MCCSMonitorModel::setColorMode(VmAppSetting::ColorMode colorMode)
{
    const QByteArray name = colorModeName(colorMode);
    qInfo() << "    [MCCSMonitorModel] setColorMode modelname: " << modelName() << " colorMode"
            << name.constData();
    // The code of a colour mode comes from this model's own list, so the same mode can have
    // another code on another model. Without an entry the monitor is not touched.
    if (const std::optional<int> code = MCCSModelTable::pictureMode(m_colorModeList, colorMode)) {
        qInfo() << "[MCCSMonitorModel] setColorMode" << *code;
        return setVCP(VcpCode::PictureMode, *code, 0);
    }
    qInfo() << "    [MCCSMonitorModel] setColorMode fail! colorMode not found: "
            << name.constData();
    return false;
}

bool MCCSMonitorModel::saveGaming(int mode)
{
    qInfo() << "[MCCSMonitorModel] saveGaming" << mode;
    return setVCP(VcpCode::SaveGamer, mode, 0);
}

bool MCCSMonitorModel::setFastResponse(bool on)
{
    qInfo() << "[MCCSMonitorModel] setFastResponse" << on;
    return setVCP(VcpCode::FastResponse, on ? 1 : 0, 0);
}

int MCCSMonitorModel::getOrbdialGamerMode()
{
    unsigned int value = 0;
    // The feature packs two bytes: an answer of 0x0102 is state 2 in the low byte and 1 in the
    // high byte. Without the mask it would read as 258 and match no state.
    const int mode = getVCP(VcpCode::Orbdial, value) ? int(value & 0xFF) : -1;
    qInfo() << "[MCCSMonitorModel] getOrbdialGamerMode: " << mode;
    return mode;
}

int MCCSMonitorModel::getSyncOrbdialMode()
{
    unsigned int value = 0;
    const bool ok = getVCP(VcpCode::Orbdial, value);
    qInfo() << "[MCCSMonitorModel] getSyncOrbdialMode: " << value;
    // Takes the high byte of the same feature: 0x0102 gives 1. A failed read gives -1, which no
    // byte can be.
    return ok ? int((value >> 8) & 0xFF) : -1;
}

bool MCCSMonitorModel::setOrbdialGamerMode(int gamer)
{
    qInfo() << "[MCCSMonitorModel] setOrbdialGamerMode" << gamer;
    return setVCP(VcpCode::Orbdial, gamer, 0);
}

bool MCCSMonitorModel::isSupportOrbdial() const
{
    // The codes are compared as text, so the number is brought into the form of the list,
    // upper-case hexadecimal without 0x: 0xAB becomes "ab" and then "AB".
    return supportedCodes.contains(QStringLiteral("%1").arg(VcpCode::Orbdial, 0, 16).toUpper());
}

bool MCCSMonitorModel::hasColorModes() const
{
    return !m_colorModeList.isEmpty();
}

QString MCCSMonitorModel::getModelSuffix() const
{
    // Letters, digits, then letters or plus signs: AB27KE gives KE, while AB27 does not match and
    // gives an empty suffix.
    static const QRegularExpression pattern(QStringLiteral("([a-zA-Z]+)(\\d+)([a-zA-Z+]+)"));
    return pattern.match(modelName()).captured(3);
}

int MCCSMonitorModel::preprocessIntensityValue(int value, int defaultValue) const
{
    const bool newer = controllerVersion == kNewController;
    qDebug() << "[MCCSMonitorModel][preprocessIntensityValue] supportNewModel: " << newer
             << " vcp value: " << value << modelName();
    const QString suffix = getModelSuffix();
    // Models with other suffixes take the value as it is, with all of its 16 bits.
    if (suffix != QLatin1String("K") && suffix != QLatin1String("KE"))
        return value;
    const int low = value & 0xFF;
    // With an older controller a low byte of 5 or more is replaced by the low byte of the default.
    // A value of 0x0103 gives 3 on either controller; 0x0132 gives 50 on the newer one and the
    // default on the older.
    return newer || low < 5 ? low : defaultValue & 0xFF;
}

void MCCSMonitorModel::loadModelVCP(const QByteArray &extSchema)
{
    supportedCodes.clear();
    QXmlStreamReader xml(extSchema);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Stops at the end of the code list, so elements that follow it have no effect.
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("VCPList"))
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("Mode")) {
            modeType = xml.attributes().value(QLatin1String("Type")).toString();
            qDebug() << "[MCCSMonitorModel] loadModelVCP model: " << modelName()
                     << " mode: " << modeType;
        } else if (xml.name() == QLatin1String("VCPcode")) {
            // Kept as text without 0x because it is compared with the texts in saveCodes; a
            // difference in case would make a code count as unsupported.
            supportedCodes.append(xml.attributes()
                                      .value(QLatin1String("Code"))
                                      .toString()
                                      .remove(QLatin1String("0x")));
        }
    }
}

bool MCCSMonitorModel::getAllVcp()
{
    qInfo() << "[MCCSMonitorModel] getAllVcp";
    for (const CodeValue &entry : std::as_const(saveCodes)) {
        if (!supportedCodes.contains(entry.first)) {
            qInfo() << "model does not contain: " << entry.first << " value: " << entry.second;
            // The code keeps its place with kNoValue instead of being left out, so an import can
            // fall back to the schema's default for it.
            vcpValues.append({entry.first, kNoValue});
            continue;
        }
        unsigned int value = 0;
        if (!getVCP(vcpCodeNumber(entry.first), value)) {
            qInfo() << "[MCCSMonitorModel] get vcp error VCPCode: " << entry << modelName();
            // The first failed read ends the export and leaves vcpValues partly filled, so the
            // caller must not write a file after false.
            return false;
        }
        qInfo() << "Get vcp value: " << entry << " value: " << value;
        vcpValues.append({entry.first, int(value)});
    }
    return true;
}

MCCSMonitorModel::WriteResult MCCSMonitorModel::applyImportedVcp()
{
    CodeValues ordered;
    // Puts the file's values into schema order and drops codes the schema lacks. With the schema
    // order A, B, C, the file items C:1, A:2, A:3 become A:2, C:1: of two items for one code the
    // first counts.
    for (const CodeValue &entry : std::as_const(saveCodes)) {
        const auto it = std::find_if(vcpValues.cbegin(), vcpValues.cend(),
                                     [&](const CodeValue &v) { return v.first == entry.first; });
        if (it != vcpValues.cend())
            ordered.append(*it);
    }
    return setAllVcp(ordered);
}

MCCSMonitorModel::WriteResult MCCSMonitorModel::setAllVcp(const CodeValues &values)
{
    WriteResult result;
    for (const auto &[code, defaultValue] : std::as_const(saveCodes)) {
        if (!supportedCodes.contains(code)) {
            qDebug() << "[MCCSMonitorModel][setAllVcp] skip operation vcp code: " << code;
            continue;
        }
        // An init-capture: clang before 16 cannot capture a structured binding.
        const auto it =
            std::find_if(values.cbegin(), values.cend(),
                         [&wanted = code](const CodeValue &v) { return v.first == wanted; });
        if (it == values.cend()) {
            qDebug() << "[MCCSMonitorModel][setAllVcp] vcp code not found: " << code;
            continue;
        }
        // v stays as given, to show further down whether the number came from the file; value is
        // what gets written.
        const int v = it->second;
        int value = v;
        // The values come from a shared file: a VCP feature carries 16 bits.
        if (v != kNoValue && (v < 0 || v > kMaxVcpValue)) {
            qInfo() << "[MCCSMonitorModel][setAllVcp] value out of range, skip vcp code: " << code
                    << " value: " << v;
            continue;
        }
        if (v == kNoValue) {
            // Without a value in the file and without a default there is nothing to send, and the
            // code does not count as attempted.
            if (defaultValue == kNoValue) {
                qDebug() << "[MCCSMonitorModel][setAllVcp] exported data & mode vcp data are NA, "
                            "skip!";
                continue;
            }
            qDebug() << "[MCCSMonitorModel][setAllVcp] use default vcp code : " << code
                     << " value: " << defaultValue;
            value = defaultValue;
        } else if (code != QLatin1String("F3")) {
            qDebug() << "[MCCSMonitorModel][setAllVcp] use exported data vcp code: " << code
                     << " value: " << v;
        } else {
            // F3 is the one code whose value is adapted to the model and its controller before it
            // is written.
            value = preprocessIntensityValue(v, defaultValue);
        }
        const int number = vcpCodeNumber(code);
        // Checked after the adaptation, so it is the number really sent that is compared. A
        // default from the schema is not checked, and a code whose maximum is not known passes.
        if (v != kNoValue) {
            if (const std::optional<quint32> maximum = knownMaximum(number);
                maximum && quint32(value) > *maximum) {
                qInfo() << "[MCCSMonitorModel][setAllVcp] value above the maximum, skip vcp code: "
                        << code << " value: " << value << " maximum: " << *maximum;
                continue;
            }
        }
        // Counts just what is sent to the monitor: with 10 codes in the schema and 4 skipped,
        // attempted is 6. Zero tells the caller that nothing in the file applied.
        ++result.attempted;
        // The wait depends on the code: 0x86 gets 2000 ms, a code the table lacks gets none.
        if (setVCP(number, value, vcpWriteDelays().value(number, 0)))
            ++result.succeeded;
    }
    return result;
}

void MCCSMonitorModel::exportMCCS(const QString &fileName)
{
    QStringList items;
    items.reserve(vcpValues.size());
    // The codes 72 and 86 with the values 120 and 1 become "72:120;86:1"; importMCCS splits at the
    // same two characters.
    for (const CodeValue &v : std::as_const(vcpValues))
        items.append(v.first + QLatin1Char(':') + QString::number(v.second));
    const QString list = items.join(QLatin1Char(';'));

    const QJsonObject object{{kMode, modeType}, {kModel, modelName()}, {kVcpList, list}};
    qInfo() << "[MCCSMonitorModel] Export mode: " << modeType;
    qInfo() << "[MCCSMonitorModel] Export model: " << modelName();
    qInfo() << "[MCCSMonitorModel] Export vcpList: " << list;

    // Filled whether or not the file gets written, so the data describes an export only once its
    // success has been checked.
    m_exportedData.clear();
    m_exportedData.insert(QStringLiteral("model_1"), orUnknown(modelName()));
    m_exportedData.insert(QStringLiteral("mode"), modeType);
    m_exportedData.insert(QStringLiteral("filename"), QFileInfo(fileName).fileName());
    m_exportedData.insert(QStringLiteral("parameters"), list);
    qInfo() << "[MCCSMonitorModel] m_exportedData: " << m_exportedData;

    m_exportSucceeded = MCCSFile::save(fileName + QStringLiteral(".mccs"), object);
}

bool MCCSMonitorModel::importMCCS(const QString &fileName, bool *tooManyItems)
{
    // Emptied first, so a refused file leaves no description behind. vcpValues is cleared much
    // later and still holds the earlier values after most refusals, so they must not be applied
    // when this returns false.
    m_importedData.clear();
    if (tooManyItems)
        *tooManyItems = false;

    QJsonObject object;
    if (!MCCSFile::readSettingFile(Context::settingFilesPath() + QLatin1Char('/') + fileName,
                                   "[MCCSMonitorModel]", &object))
        return false;

    if (XS::jsonToBool(object.value(kOfficial), false)) {
        const QString group = MCCSModelTable::group(modelName());
        qInfo() << "[MCCSMonitorModel] Import MCCS: official file with group" << group;
        // A model without a group has no set, whatever keys the file uses.
        const QJsonValue set =
            group.isEmpty() ? QJsonValue() : object.value(kOfficial).toObject().value(group);
        if (!set.isObject() || set.toObject().isEmpty()) {
            qInfo() << "[MCCSMonitorModel] Import MCCS Error: Empty official group";
            return false;
        }
        // The group's set takes the place of the whole document: mode, model and list below are
        // read from it.
        object = set.toObject();
    }

    // A list of n items has n - 1 separators, so the test below lets exactly kMaxItems items
    // through and refuses one more.
    const QString list = object.value(kVcpList).toString();
    // Counted before anything of the file is logged or split.
    if (!list.isEmpty() && list.count(QLatin1Char(';')) >= MCCSFile::kMaxItems) {
        qInfo() << "[MCCSMonitorModel] Import MCCS Error: too many items";
        if (tooManyItems)
            *tooManyItems = true;
        return false;
    }

    const QString mode = object.value(kMode).toString();
    const QString model = object.value(kModel).toString();
    // The texts are copies: the document's memory is given back before the list is read.
    object = QJsonObject();
    qInfo() << "[MCCSMonitorModel] Import MCCS mode: " << MCCSFile::forLog(mode);
    qInfo() << "[MCCSMonitorModel] Import MCCS model: " << MCCSFile::forLog(model);

    // Also catches a document without the list or with one that is not a string, since both read
    // as an empty text.
    if (list.isEmpty())
        return false;
    qInfo() << "[MCCSMonitorModel] Import MCCS vcpList: " << MCCSFile::forLog(list);
    m_importedData.insert(QStringLiteral("model_1"), orUnknown(model));
    m_importedData.insert(QStringLiteral("mode"), mode);
    m_importedData.insert(QStringLiteral("filename"), fileName);
    m_importedData.insert(QStringLiteral("parameters"), list);
    QVariantMap logged;
    for (auto it = m_importedData.cbegin(); it != m_importedData.cend(); ++it)
        logged.insert(it.key(), MCCSFile::forLog(it.value().toString()));
    qInfo() << "[MCCSMonitorModel] m_importedData: " << logged;

    vcpValues.clear();
    // Views into the list, and an item cut at its first two ':' only: a crafted item of
    // millions of ':' would otherwise become millions of strings.
    const QList<QStringView> items = QStringView(list).split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (const QStringView item : items) {
        qInfo() << "[Import] " << MCCSFile::forLog(item);
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        // Only "code:value" items carry a value; the program never writes others.
        if (colon < 0)
            continue;
        const QStringView rest = item.mid(colon + 1);
        // For "72:120:9" this is "120". Without a second colon indexOf gives -1, and left then
        // returns the whole rest.
        const QStringView text = rest.left(rest.indexOf(QLatin1Char(':')));
        bool ok = false;
        // A text that is no number counts as 0. The wider type keeps 99999999999 readable, so it
        // is clamped to the largest int, which setAllVcp then skips as out of range.
        const qlonglong number = text.toLongLong(&ok, 10);
        // A number beyond the int range stays out of range rather than wrapping round.
        const int value = ok ? int(std::clamp<qlonglong>(number, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()))
                             : 0;
        // The code is kept as the file spells it, so "0x72" does not match a schema code "72" and
        // is dropped when the values are applied.
        vcpValues.append({item.left(colon).toString(), value});
    }
    // True even when no item had a colon; applying such a list attempts nothing, and the caller
    // sees that from the count.
    return true;
}

QVariantMap MCCSMonitorModel::exportedDataWithIndex(int monitorIndex) const
{
    // Works on a copy, so the index does not become part of the stored data.
    QVariantMap data = m_exportedData;
    data.insert(QStringLiteral("monitor_index"), monitorIndex);
    return data;
}

void MCCSMonitorModel::loadModeVCPSchema()
{
    // Cleared before the file is looked for: without a mode schema the list stays empty, and then
    // no code is read for an export or written by an import.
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
            // The reader is handed on just inside the VCPList element, and reading stops after
            // that one list.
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
            // The order of the elements in the schema becomes the order in which codes are read
            // from and written to the monitor.
            saveCodes.append({code, schemaDefault(attributes)});
            continue;
        }
        if (token == QXmlStreamReader::EndElement && name == QLatin1String("VCPList"))
            return;
        // Passes over tokens without a name, such as the white space between elements, and the
        // closing tags of SaveCode.
        if (name.isEmpty() || name == QLatin1String("SaveCode"))
            continue;
        qWarning() << "[MCCSMonitorModel] parse mode file format error " << name;
        // Any other element ends the reading, but the codes collected before it stay in use.
        return;
    }
}
