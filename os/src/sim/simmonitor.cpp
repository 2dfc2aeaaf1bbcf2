/*
 * Builds virtual monitors from code or from JSON and keeps their VCP values beside a schedule of
 * requests that must fail. Features and failures sit in separate maps keyed by VCP code, so a code
 * can be scheduled to fail without being a feature. fail sets the counts that takeFailure uses up
 * request by request. Nothing here locks, so whoever shares a monitor between threads must do so.
 */
#include "simmonitor.h"

#include <osjson.h>
#include <sim/edidbuilder.h>

#include <QJsonArray>

namespace {

// Base 0 lets the prefix choose the base: "0x10" and "16" both give 16, while "010" is octal and
// gives 8. Text that is no number, or a value outside 0 to 255, returns false and leaves *code
// alone.
bool parseCode(const QString &text, int *code)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 0);
    if (!ok || v < 0 || v > 255)
        return false;
    *code = v;
    return true;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

// The name goes into the EDID and the friendly name alike. The monitor starts without features, so
// callers add those they need.
SimMonitor SimMonitor::withEdid(const QString &name, const QString &productCode,
                                const QString &serial, quint32 serialNumber)
{
    SimMonitor m;
    m.friendlyName = name;
    m.edid = EdidBuilder()
                 .setManufacturer(QStringLiteral("VLM"))
                 .setProductCode(productCode)
                 .setSerialNumber(serialNumber)
                 .setName(name)
                 .setSerial(serial)
                 .build();
    return m;
}

// Overwrites the features of the codes listed here and leaves others in place, so settings of
// one's own belong after this call.
void SimMonitor::addDefaultFeatures()
{
    struct Row
    {
        int code;
        quint32 current;
        quint32 maximum;
    };
    static const Row rows[] = {
        {0x10, 90, 100},  {0x12, 50, 100},    {0x14, 11, 13},         {0x16, 100, 100},
        {0x18, 100, 100}, {0x19, 0, 1},       {0x1A, 100, 100},       {0x4D, 0, 1},
        {0x59, 0, 100},   {0x5A, 0, 100},     {0x5B, 0, 100},         {0x5C, 0, 100},
        {0x5D, 0, 100},   {0x5E, 0, 100},     {0x60, 15, 18},         {0x72, 120, 255},
        {0x7A, 0, 3},     {0x86, 2, 8},       {0x87, 5, 10},          {0x89, 10, 20},
        {0xD5, 1, 1},     {0xDC, 0x00, 0x1B}, {0xDF, 0x0202, 0},      {0xE7, 0, 1},
        {0xE8, 0x100, 0}, {0xEA, 0, 1},       {0xED, 0x0102, 0xFFFF}, {0xF0, 1, 5},
        {0xF3, 1, 0x1FF}, {0xF6, 0, 1},       {0xFB, 0, 1},           {0xFD, 0, 3},
        {0xFE, 10, 20},   {0xFF, 10, 20},
    };
    for (const Row &r : rows)
        setFeature(r.code, r.current, r.maximum);
    // The rows above take setFeature's default type; this code is momentary and so is added on its
    // own.
    setFeature(0xD9, 0, 26, OsMonitorBus::Momentary);
}

void SimMonitor::setFeature(int code, quint32 current, quint32 maximum,
                            OsMonitorBus::VcpCodeType type)
{
    // Replaces the whole feature, not just its value: a call with only a code and a current value
    // also resets the maximum to 0 and the type to SetParameter.
    features.insert(code, {current, maximum, type});
}

// Tells a code the monitor lacks from one whose current value is 0, which value() cannot.
std::optional<SimMonitor::Feature> SimMonitor::feature(int code) const
{
    auto it = features.constFind(code);
    if (it == features.cend())
        return std::nullopt;
    return *it;
}

quint32 SimMonitor::value(int code) const
{
    return features.value(code).current;
}

void SimMonitor::fail(int code, int times, Direction direction)
{
    // Counts are replaced, not added up: 2 failures followed by a call with 3 leave 3. A direction
    // that is not named keeps its count, and times = 0 cancels the failures of the named one.
    Failure &f = m_failures[code];
    if (direction & Read)
        f.reads = times < 0 ? -1 : times;
    if (direction & Write)
        f.writes = times < 0 ? -1 : times;
}

void SimMonitor::clearFailures()
{
    m_failures.clear();
}

bool SimMonitor::takeFailure(int code, Direction direction)
{
    auto it = m_failures.find(code);
    if (it == m_failures.end())
        return false;
    // Everything but Write is counted against the reads, so callers pass the one direction of the
    // request.
    int &left = direction == Write ? it->writes : it->reads;
    if (left == 0)
        return false;
    // A count of 2 makes two requests fail and lets the third through. The count -1 is not lowered
    // and so never runs out.
    if (left > 0)
        --left;
    return true;
}

// Gives up with a message on an "edid" of the wrong type or a bad VCP code. A number that cannot
// be read is milder: its entry is skipped or the field falls back to 0.
std::optional<SimMonitor> SimMonitor::fromJson(const QJsonObject &o, QString *error)
{
    SimMonitor m;
    const QJsonValue edid = o.value(QStringLiteral("edid"));
    if (edid.isString()) {
        // fromHex skips characters that are not hex digits, so the text may contain spaces. The
        // friendly name is not taken from these bytes.
        m.edid = QByteArray::fromHex(edid.toString().toLatin1());
    } else if (edid.isObject()) {
        const QJsonObject e = edid.toObject();
        const std::optional<quint32> serialNumber =
            OsJson::read<quint32>(e.value(QLatin1String("serialNumber")), 0,
                                  QStringLiteral("simulated monitor's EDID serial number"));
        m.edid = EdidBuilder()
                     .setManufacturer(
                         e.value(QStringLiteral("manufacturer")).toString(QStringLiteral("VLM")))
                     .setProductCode(e.value(QStringLiteral("product")).toString())
                     .setSerialNumber(serialNumber.value_or(0))
                     .setName(e.value(QStringLiteral("name")).toString())
                     .setSerial(e.value(QStringLiteral("serial")).toString())
                     .build();
        m.friendlyName = e.value(QStringLiteral("name")).toString();
    } else if (!edid.isUndefined()) {
        // A missing "edid" is accepted and leaves the bytes empty, but an explicit null ends up
        // here.
        setError(error, QStringLiteral("\"edid\" is neither text nor an object"));
        return std::nullopt;
    }
    // Comes after the EDID so that an explicit name wins. Testing for the key rather than for text
    // lets an empty name remove the EDID's one.
    if (o.contains(QStringLiteral("name")))
        m.friendlyName = o.value(QStringLiteral("name")).toString();

    // The defaults go in first so that "vcp" can override them. An override replaces the whole
    // feature: "0x10": 50 turns the default 90 of 100 into 50 with maximum 0.
    if (o.value(QStringLiteral("defaultFeatures")).toBool())
        m.addDefaultFeatures();
    const QJsonObject vcp = o.value(QStringLiteral("vcp")).toObject();
    for (auto it = vcp.begin(); it != vcp.end(); ++it) {
        int code = 0;
        if (!parseCode(it.key(), &code)) {
            setError(error, QStringLiteral("bad VCP code \"%1\"").arg(it.key()));
            return std::nullopt;
        }
        const QJsonValue v = it.value();
        const QString what =
            QStringLiteral("simulated monitor's VCP 0x%1").arg(code, 2, 16, QLatin1Char('0'));
        std::optional<quint32> current;
        std::optional<quint32> maximum;
        OsMonitorBus::VcpCodeType type = OsMonitorBus::SetParameter;
        if (v.isArray()) {
            // QJsonArray::at gives an undefined value past the end, so [50] is read like an entry
            // whose maximum is missing.
            const QJsonArray a = v.toArray();
            current = OsJson::read<quint32>(a.at(0), 0, what);
            maximum = OsJson::read<quint32>(a.at(1), 0, what);
        } else if (v.isObject()) {
            const QJsonObject f = v.toObject();
            current = OsJson::read<quint32>(f.value(QLatin1String("current")), 0, what);
            maximum = OsJson::read<quint32>(f.value(QLatin1String("maximum")), 0, what);
            if (f.value(QLatin1String("momentary")).toBool())
                type = OsMonitorBus::Momentary;
        } else {
            current = OsJson::read<quint32>(v, 0, what);
            maximum = 0;
        }
        // If either number is unreadable the entry is dropped without an error, and a default
        // feature of that code stays in force.
        if (current && maximum)
            m.setFeature(code, *current, *maximum, type);
    }
    for (const QJsonValue &v : o.value(QStringLiteral("failures")).toArray()) {
        const QJsonObject f = v.toObject();
        int code = 0;
        // The code must be text: toString gives nothing for a JSON number, so 16 is rejected where
        // "16" is accepted.
        if (!parseCode(f.value(QStringLiteral("code")).toString(), &code)) {
            setError(error, QStringLiteral("bad failure code \"%1\"")
                                .arg(f.value(QStringLiteral("code")).toString()));
            return std::nullopt;
        }
        const QString dir = f.value(QStringLiteral("direction")).toString(QStringLiteral("both"));
        // Any other text, a misspelt one included, counts as both directions.
        const Direction d = dir == QLatin1String("read")    ? Read
                            : dir == QLatin1String("write") ? Write
                                                            : ReadWrite;
        // Two entries for one code can give reads and writes different counts, since fail touches
        // only the direction named.
        if (const std::optional<int> times =
                OsJson::read<int>(f.value(QLatin1String("times")), -1,
                                  QStringLiteral("simulated monitor's failure times")))
            m.fail(code, *times, d);
    }
    // The argument of toBool also applies to values that are not booleans, so "ddc": 0 still means
    // true; only a JSON false switches it off.
    m.ddc = o.value(QStringLiteral("ddc")).toBool(true);
    m.readLatencyMs = OsJson::read<int>(o.value(QLatin1String("readLatencyMs")), 0,
                                        QStringLiteral("simulated monitor's readLatencyMs"))
                          .value_or(0);
    m.writeLatencyMs = OsJson::read<int>(o.value(QLatin1String("writeLatencyMs")), 0,
                                         QStringLiteral("simulated monitor's writeLatencyMs"))
                           .value_or(0);
    const QJsonObject hdr = o.value(QStringLiteral("hdr")).toObject();
    m.hdrSupported = hdr.value(QStringLiteral("supported")).toBool();
    m.hdrEnabled = hdr.value(QStringLiteral("enabled")).toBool();
    const QJsonObject acm = o.value(QStringLiteral("acm")).toObject();
    m.wcgSupported = acm.value(QStringLiteral("supported")).toBool();
    m.wcgEnabled = acm.value(QStringLiteral("enabled")).toBool();
    m.modernColorRequests = o.value(QStringLiteral("modernColorRequests")).toBool(true);
    m.legacyColorRequests = o.value(QStringLiteral("legacyColorRequests")).toBool(true);
    m.refuseColorSwitches = o.value(QStringLiteral("refuseColorSwitches")).toBool();
    m.hasTarget = o.value(QStringLiteral("target")).toBool(true);
    m.hasDevice = o.value(QStringLiteral("device")).toBool(true);
    m.deviceActive = o.value(QStringLiteral("deviceActive")).toBool(true);
    m.inRegistry = o.value(QStringLiteral("registry")).toBool(true);
    m.edidInRegistry = o.value(QStringLiteral("edidInRegistry")).toBool(true);
    m.targetNameFailures =
        OsJson::read<int>(o.value(QLatin1String("targetNameFailures")), 0,
                          QStringLiteral("simulated monitor's targetNameFailures"))
            .value_or(0);
    m.hardwareId = o.value(QStringLiteral("hardwareId")).toString();
    m.instanceId = o.value(QStringLiteral("instanceId")).toString();
    m.driver = o.value(QStringLiteral("driver")).toString();
    m.deviceId = o.value(QStringLiteral("deviceId")).toString();
    m.deviceKey = o.value(QStringLiteral("deviceKey")).toString();
    m.devicePath = o.value(QStringLiteral("devicePath")).toString();
    return m;
}
