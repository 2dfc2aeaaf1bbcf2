/*
 * Builds the state of one monitor from its display handle, the schema resources of its model name
 * and its EDID, and talks to it over DDC/CI. The constructor does this in order: display state,
 * nodes from the main schema, the extension schema, a probe of the bus when either schema was
 * found, and last the EDID. Reads and writes of VCP codes pass through two retry helpers that
 * sleep on the calling thread and give up once the shared cancelled flag is set. Without a monitor
 * record the constructor stops early, and the HDR and ACM setters can only report off.
 */
#include "monitormodel.h"

#include "vcpcode.h"
#include "windowsutils.h"

#include <os.h>
#include <osedid.h>
#include <ossleeper.h>

#include <QFile>
#include <QtDebug>
#include <QXmlStreamReader>

namespace {

// The helpers sleep after each failure, the last one included, so a code that gets no answer costs
// 3 x 100 = 300 ms of sleep besides the bus calls.
constexpr int kVcpAttempts = 3;
constexpr int kVcpRetryMs = 100;
// Each attempt is a whole getVCP with its own retries, so a silent monitor holds testVCP for 11 x
// (300 + 500) ms = 8.8 s of sleep.
constexpr int kTestVcpAttempts = 11;
constexpr int kTestVcpRetryMs = 500;

VCPNode *defaultNode(QObject *parent, int code, int SHCode, const QString &category,
                     const QString &type, const QString &displayName)
{
    return new VCPNode(parent, code, SHCode, category, type, displayName);
}

QString hex(int code)
{
    return QStringLiteral("%1").arg(code, 0, 16);
}

QString schemaPath(const QString &modelName, const char *suffix)
{
    return QStringLiteral(":/schema/model/") + modelName + QLatin1String(suffix);
}

// Reads a whole resource; false when it is missing or does not open.
bool readSchema(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    // An empty resource counts as found; only a missing or unopenable one makes a model
    // unsupported.
    return true;
}

// An integer attribute in C notation (0x hexadecimal, leading 0 octal); 0 when it is not one.
int schemaInt(QStringView text)
{
    bool ok = false;
    // Base 0 lets the prefix choose: "0x10" gives 16, "010" gives 8 and "10" gives 10.
    const int v = text.toString().toInt(&ok, 0);
    return ok ? v : 0;
}

// A fixed set of characters, so the result does not depend on the locale as isspace does.
bool isEdidSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

// Trims and folds runs of white space to one blank, as earlier versions read a serial.
QString foldedText(const QByteArray &bytes)
{
    QByteArray out;
    bool pendingSpace = false;
    for (char c : bytes) {
        if (isEdidSpace(c)) {
            // A blank is only remembered here and written before the next visible character, so
            // leading and trailing white space vanish: " A  B\n" becomes "A B".
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out.append(' ');
        pendingSpace = false;
        out.append(c);
    }
    return QString::fromLatin1(out);
}

} // namespace

MonitorModel::MonitorModel(QObject *parent, QSharedPointer<MonitorInfo> monitorInfo,
                           NodeFactory factory)
    : QObject(parent), info(std::move(monitorInfo))
{
    if (!info)
        return;
    setModelName(info->name);

    if (QScreen *screen = WindowsUtils::screenForMonitor(info->hMonitor)) {
        m_screen = screen;
        emit screenChanged();
    }
    const bool mirrored = WindowsUtils::isMirrored(info->hMonitor);
    if (mirrored != m_isMirrored) {
        qInfo() << "[MonitorModel] mirror state changed:" << mirrored;
        m_isMirrored = mirrored;
        emit isMirroredChanged();
    }

    const bool hdrSupported = WindowsUtils::isAdvancedColorSupported(info->hMonitor);
    const bool hdrOn = WindowsUtils::isAdvancedColorEnabled(info->hMonitor);
    // m_isHDREnable says whether the display supports HDR, m_isHDR whether it is on; the ACM pair
    // below is split the same way.
    if (hdrSupported != m_isHDREnable) {
        m_isHDREnable = hdrSupported;
        emit isHDREnableChanged();
    }
    if (hdrOn != m_isHDR) {
        qInfo() << "[MonitorModel] HDR status changed:" << hdrOn;
        m_isHDR = hdrOn;
        emit isHDRChanged();
    }
    const bool acmSupported = WindowsUtils::isColorManagementSupported(info->hMonitor);
    const bool acmOn = WindowsUtils::isColorManagementEnabled(info->hMonitor);
    if (acmSupported != m_isACMEnable) {
        m_isACMEnable = acmSupported;
        emit isACMEnableChanged();
    }
    if (acmOn != m_isACM) {
        qInfo() << "[MonitorModel] ACM status changed:" << acmOn;
        m_isACM = acmOn;
        emit isACMChanged();
    }

    // Must be set before loadColorModeList, which creates its nodes through it.
    nodeFactory = factory ? factory : &defaultNode;
    lockStandardVersion = QVersionNumber(1, 0);
    loadColorModeList();
    loadExtSchema([this](const QByteArray &schema) {
        QString value;
        findSchemaValue(schema, QStringLiteral("LockStandardVersion"), value);
        lockStandardVersion = QVersionNumber::fromString(value);
    });
    // Either schema resource is enough for support, so this comes after both loads. The probe can
    // block for seconds.
    if (m_isModelSupported)
        testVCP();
    loadEDID();
}

MonitorModel::~MonitorModel()
{
    // The retry helpers test this flag before each bus call and return false once it is set.
    cancelled = true;
}

OsMonitorBus::PhysicalMonitorHandle MonitorModel::physicalMonitor() const
{
    return info ? info->physicalMonitor : 0;
}

void MonitorModel::setIsHDR(bool on)
{
    // Compares with the state last read, not with the display, so a request equal to it sends
    // nothing and emits nothing.
    if (on == m_isHDR)
        return;
    qInfo() << "[MonitorModel] set HDR:" << on;
    bool reported = false;
    if (info) {
        WindowsUtils::setAdvancedColor(info->hMonitor, on);
        reported = WindowsUtils::isAdvancedColorEnabled(info->hMonitor);
    }
    // What the display reports, not the request: a refused switch stays off. The signal
    // goes out either way, so a view that showed the request reads the state back.
    m_isHDR = reported;
    emit isHDRChanged();
}

void MonitorModel::setIsACM(bool on)
{
    if (on == m_isACM)
        return;
    qInfo() << "[MonitorModel] set ACM:" << on;
    bool reported = false;
    if (info) {
        WindowsUtils::setColorManagement(info->hMonitor, on);
        reported = WindowsUtils::isColorManagementEnabled(info->hMonitor);
    }
    // As with HDR, the state read back wins over the request, and the signal goes out even when
    // the switch was refused.
    m_isACM = reported;
    emit isACMChanged();
}

void MonitorModel::setModelName(const QString &name)
{
    if (name == m_modelName)
        return;
    m_modelName = name;
    emit modelNameChanged();
}

void MonitorModel::updateModelName(const QString &name)
{
    if (!info)
        return;
    // An unchanged name only holds back the signal; the schema is still read again and the monitor
    // probed again.
    setModelName(name);
    loadColorModeList();
    if (m_isModelSupported)
        testVCP();
}

void MonitorModel::loadColorModeList()
{
    QByteArray schema;
    // Without a schema the support flag drops, while m_colorModeList keeps the nodes it had.
    if (!readSchema(schemaPath(m_modelName, ".xml"), &schema)) {
        qWarning() << "[Fail] model not supported, model: " << m_modelName;
        if (m_isModelSupported) {
            m_isModelSupported = false;
            emit isModelSupportedChanged();
        }
        return;
    }
    if (!m_isModelSupported) {
        m_isModelSupported = true;
        emit isModelSupportedChanged();
    }
    // Nodes of an earlier list stay children of the model.
    const QList<VCPNode *> nodes = parseVCPNodes(schema);
    // The lists compare by pointer. The default factory makes new nodes each time, so with it they
    // are equal only when both are empty.
    if (nodes != m_colorModeList) {
        m_colorModeList = nodes;
        emit colorModeListChanged();
    }
}

void MonitorModel::loadExtSchema(const std::function<void(const QByteArray &)> &fn)
{
    QByteArray schema;
    // Only raises the support flag; a missing extension leaves what loadColorModeList decided.
    if (readSchema(schemaPath(m_modelName, "_ext.xml"), &schema) && !m_isModelSupported) {
        m_isModelSupported = true;
        emit isModelSupportedChanged();
    }
    // Runs before this method returns, also when there is no extension; the schema is then empty.
    fn(schema);
}

QList<VCPNode *> MonitorModel::parseVCPNodes(const QByteArray &schema)
{
    QList<VCPNode *> nodes;
    NodeFactory factory = nodeFactory ? nodeFactory : &defaultNode;
    QXmlStreamReader xml(schema);
    while (!xml.atEnd()) {
        // The element's tag name plays no part: each element with attributes is offered to the
        // factory, and bare containers are skipped. Malformed XML ends the loop, and the nodes
        // made before the error are kept.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (attributes.isEmpty())
            continue;
        const QStringView shCode = attributes.value(QLatin1String("SHCode"));
        VCPNode *node = factory(this, schemaInt(attributes.value(QLatin1String("Code"))),
                                shCode.isEmpty() ? 0 : schemaInt(shCode),
                                attributes.value(QLatin1String("Category")).toString(),
                                attributes.value(QLatin1String("Type")).toString(),
                                attributes.value(QLatin1String("Name")).toString());
        // A factory may return null to leave an entry out of the list.
        if (!node)
            continue;
        node->readAttributes(attributes);
        nodes.append(node);
    }
    return nodes;
}

// The first accepted entry of the category in document order wins. Without one, value keeps what
// the caller put there.
bool MonitorModel::findSchemaValue(const QByteArray &schema, const QString &category,
                                   QString &value)
{
    QXmlStreamReader xml(schema);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (attributes.value(QLatin1String("Category")) == category &&
            acceptSchemaEntry(attributes)) {
            value = attributes.value(QLatin1String("Value")).toString();
            return true;
        }
    }
    return false;
}

bool MonitorModel::acceptSchemaEntry(const QXmlStreamAttributes &)
{
    // Refuses nothing here, so in findSchemaValue the category alone decides.
    return true;
}

void MonitorModel::loadEDID()
{
    // A loaded EDID is kept for good; an empty one is asked for again by the next
    // manufacturerProduct or manufacturerId.
    if (!info || !edid.isEmpty())
        return;
    const QString deviceId = WindowsUtils::getDeviceIdOfKey(info->deviceKey);
    edid = WindowsUtils::getEDID(deviceId);
    if (edid.isEmpty())
        qWarning().noquote()
            << QStringLiteral("[MonitorModel] Fail to get EDID of %1.").arg(m_modelName);
}

QString MonitorModel::manufacturerProduct()
{
    if (edid.isEmpty())
        loadEDID();
    const QString product = OsEdid::productCode(edid);
    if (product.isEmpty()) {
        qWarning().noquote() << QStringLiteral(
                                    "[MonitorModel] Fail to get manufacturerProduct of %1.")
                                    .arg(m_modelName);
        return {};
    }
    qInfo().noquote()
        << QStringLiteral("[MonitorModel] manufacturerProduct of %1: %2").arg(m_modelName, product);
    return product;
}

QString MonitorModel::manufacturerId()
{
    if (edid.isEmpty())
        loadEDID();
    return OsEdid::manufacturerId(edid);
}

QString MonitorModel::serialNumber()
{
    // Unlike the two methods above, this one does not try to load a missing EDID and returns
    // without a warning.
    if (edid.isEmpty())
        return {};
    const QString serial = OsEdid::serialText(edid);
    if (!serial.isEmpty()) {
        qInfo().noquote()
            << QStringLiteral("[MonitorModel] Serial number of %1: %2").arg(m_modelName, serial);
    } else {
        qWarning().noquote()
            << QStringLiteral("[MonitorModel] Fail to get serial number of %1.").arg(m_modelName);
    }
    return serial;
}

QString MonitorModel::formerSerialNumber() const
{
    // The four 18-byte descriptors of an EDID base block; the last one ends at 108 + 18 = 126.
    for (int offset : {54, 72, 90, 108}) {
        // The offsets ascend, so once one does not fit, no later one can: with 100 bytes, 72 still
        // fits (90) and 90 does not (108).
        if (edid.size() < offset + 18)
            break;
        // Two leading zero bytes tell a display descriptor from a detailed timing, and tag 0xFF
        // marks the serial text. Its 13 characters start at byte 5, which is 59 to 71 in the first
        // descriptor.
        if (edid.at(offset) == 0 && edid.at(offset + 1) == 0 && edid.at(offset + 2) == 0 &&
            quint8(edid.at(offset + 3)) == 0xFF)
            return foldedText(edid.mid(offset + 5, 13));
    }
    return {};
}

bool MonitorModel::getVCPFeatureWithRetry(OsMonitorBus::PhysicalMonitorHandle monitor, int code,
                                          OsMonitorBus::VcpCodeType &type, quint32 &current,
                                          quint32 &maximum, std::atomic<bool> &cancelled)
{
    current = 0;
    OsMonitorBus &bus = Os::monitorBus();
    int failures = 0;
    while (true) {
        if (cancelled)
            return false;
        if (bus.getVcpFeature(monitor, quint8(code), &type, &current, &maximum))
            return true;
        ++failures;
        // Sleeping before the count is checked also keeps a pause between the last failure and
        // whatever the caller sends next.
        Os::sleeper().sleepMs(kVcpRetryMs);
        if (failures >= kVcpAttempts)
            break;
    }
    qInfo() << "[MonitorModel][GetVCPFeatureAndVCPFeatureReplyTimeout] GetVCPFeature " << false
            << ": " << hex(code) << current << "retry: " << failures;
    return false;
}

bool MonitorModel::setVCPFeatureWithRetry(OsMonitorBus::PhysicalMonitorHandle monitor, int code,
                                          quint32 value, std::atomic<bool> &cancelled, int delay)
{
    OsMonitorBus &bus = Os::monitorBus();
    int failures = 0;
    bool ok = false;
    while (true) {
        if (cancelled)
            return false;
        ok = bus.setVcpFeature(monitor, quint8(code), value);
        if (ok)
            break;
        ++failures;
        Os::sleeper().sleepMs(kVcpRetryMs);
        if (failures >= kVcpAttempts)
            break;
    }
    // The delay is kept after a failed write as well as a good one; only cancelling skips it.
    if (delay > 0)
        Os::sleeper().sleepMs(delay);
    qInfo() << "[MonitorModel][SetVCPFeature]" << ok << ": " << hex(code) << value
            << "retry: " << failures << "delay:" << delay << "ms";
    return ok;
}

bool MonitorModel::getVCP(int code, unsigned int &value)
{
    OsMonitorBus::VcpCodeType type = OsMonitorBus::SetParameter;
    quint32 current = 0;
    quint32 maximum = 0;
    // A failed read leaves both value and the stored maximum untouched.
    if (!getVCPFeatureWithRetry(physicalMonitor(), code, type, current, maximum, cancelled))
        return false;
    value = current;
    {
        // Taken only after the bus call, so knownMaximum does not wait through retries and sleeps.
        QMutexLocker lock(&m_maximaMutex);
        // Only a SetParameter reply with a maximum above zero gives a usable range. Other replies
        // drop the earlier entry, so knownMaximum does not offer an outdated one.
        if (type == OsMonitorBus::SetParameter && maximum > 0)
            m_maxima.insert(code, maximum);
        else
            m_maxima.remove(code);
    }
    return true;
}

std::optional<quint32> MonitorModel::knownMaximum(int code) const
{
    // Answers from the stored replies without using the bus, so a code has no maximum until getVCP
    // has read it.
    QMutexLocker lock(&m_maximaMutex);
    const auto it = m_maxima.constFind(code);
    if (it == m_maxima.cend())
        return std::nullopt;
    return *it;
}

bool MonitorModel::setVCP(int code, int value, int delay)
{
    return setVCPFeatureWithRetry(physicalMonitor(), code, quint32(value), cancelled, delay);
}

bool MonitorModel::getLuminance(unsigned int &value)
{
    // The value is on the monitor's own scale, not a percentage: 40 with a maximum of 80 is half.
    // After this read, knownMaximum gives that maximum.
    return getVCP(VcpCode::Luminance, value);
}

bool MonitorModel::setLuminance(int value, int delay)
{
    return setVCP(VcpCode::Luminance, value, delay);
}

bool MonitorModel::setPictureBlanking(bool blank, int delay)
{
    return setVCP(VcpCode::Blanking, blank ? 1 : 0, delay);
}

// Reports its outcome only in the log; m_isModelSupported stays as the schemas set it, even when
// the monitor never answers.
void MonitorModel::testVCP()
{
    for (int attempt = 1;; ++attempt) {
        unsigned int version = 0;
        if (getVCP(VcpCode::VcpVersion, version)) {
            // The high byte is the major number and the low byte the minor one: 0x0201 is logged
            // as 2.1.
            qInfo() << "[MonitorModel] Test VCP success:" << m_modelName << "DDC/CI version:"
                    << QStringLiteral("%1.%2").arg(version >> 8).arg(version & 0xFF);
            return;
        }
        qInfo() << "[MonitorModel] Test VCP failed, waiting for retry.";
        Os::sleeper().sleepMs(kTestVcpRetryMs);
        if (attempt == kTestVcpAttempts) {
            qWarning() << "[MonitorModel] Test VCP failed:" << m_modelName << attempt
                       << "times tried";
            return;
        }
    }
}
