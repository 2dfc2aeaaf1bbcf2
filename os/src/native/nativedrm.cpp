/*
 * Lists the connected monitor connectors found in sysfs and works out which windowing-system
 * screen shows each one. The listing filters and sorts the folder names, then reads status, EDID
 * and I2C bus from each connector's folder. The matching takes only two lists of names and touches
 * no files: it runs three passes from the surest match to the loosest, and each pass sees only
 * what the earlier ones left unassigned. All functions are free functions that keep no state
 * between calls beyond constant patterns and tables.
 */
#include "nativedrm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace NativeDrm {

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so callers cannot tell
// the two apart.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    // sysfs files report a size of 4096 whatever they hold; read to the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int busNumber(const QString &name)
{
    // The anchors refuse longer names that merely contain a bus name, and the limit of four digits
    // keeps toInt from overflowing.
    static const QRegularExpression pattern(QStringLiteral("^i2c-(\\d{1,4})$"));
    const QRegularExpressionMatch match = pattern.match(name);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The bus from the "ddc" link (HDMI, DVI, VGA) or the connector's own i2c-N adapter (the
// DP AUX channel).
int i2cBusOf(const QDir &connector)
{
    const QFileInfo ddc(connector.filePath(QStringLiteral("ddc")));
    if (ddc.isSymLink()) {
        // Only the last part of the link's target counts: one ending in "/i2c-4" gives 4. A target
        // with another kind of name falls through to the search of the children below.
        const int bus = busNumber(QFileInfo(ddc.symLinkTarget()).fileName());
        if (bus >= 0)
            return bus;
    }
    const QStringList children = connector.entryList({QStringLiteral("i2c-*")},
                                                     QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &child : children) {
        const int bus = busNumber(child);
        if (bus >= 0)
            return bus;
    }
    return -1;
}

// Name order with numbers compared by value, so card0-DP-2 comes before card0-DP-10.
bool naturalLess(const QString &a, const QString &b)
{
    // Both names are walked together, a run of digits being taken as one unit.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            const QString na = a.mid(i, ei - i);
            const QString nb = b.mid(j, ej - j);
            // Comparing lengths first orders numbers without converting them, so no run is too
            // long: "2" against "10" is 1 digit against 2. A leading zero counts as a digit, so
            // "02" sorts after "3".
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // One name has run out: the shorter comes first. Equal names give false, as std::sort
    // requires.
    return a.size() - i < b.size() - j;
}

} // namespace

QList<NativeDrmConnector> connectedConnectors(const QString &root)
{
    // Captures all that follows the first dash, so card0-HDMI-A-1 gives "HDMI-A-1". Connectors of
    // two cards can therefore share an output name; the full name still differs.
    static const QRegularExpression pattern(QStringLiteral("^card\\d+-(.+)$"));
    const QDir dir(root);
    QStringList names =
        dir.entryList({QStringLiteral("card*-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), naturalLess);

    QList<NativeDrmConnector> connectors;
    for (const QString &name : std::as_const(names)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        const QDir connector(dir.filePath(name));
        // The sysfs value ends in a newline, hence the trim. The whole word is compared because
        // "disconnected" contains "connected"; an unreadable status skips the connector too.
        if (readFile(connector.filePath(QStringLiteral("status"))).trimmed() != "connected")
            continue;
        NativeDrmConnector c;
        c.name = name;
        c.outputName = match.captured(1);
        c.edid = readFile(connector.filePath(QStringLiteral("edid")));
        c.i2cBus = i2cBusOf(connector);
        connectors.append(c);
    }
    return connectors;
}

namespace {

struct OutputName
{
    QString type; // canonical, upper case; empty for a name of no known connector type
    // Stays -1 for a name without a number, which the pass by number skips but the last pass can
    // still place.
    int number = -1;
    bool countsFromZero = false; // spelled as the drivers that count from 0 spell it
};

OutputName parseOutputName(const QString &name)
{
    // Kernel connector types; the X drivers' other spellings map onto them.
    static const QHash<QString, QString> aliases{
        {QStringLiteral("DISPLAYPORT"), QStringLiteral("DP")},
        {QStringLiteral("HDMI"), QStringLiteral("HDMI-A")},
        {QStringLiteral("S-VIDEO"), QStringLiteral("SVIDEO")},
    };
    static const QStringList types{
        QStringLiteral("VGA"),   QStringLiteral("DVI-I"),     QStringLiteral("DVI-D"),
        QStringLiteral("DVI-A"), QStringLiteral("COMPOSITE"), QStringLiteral("SVIDEO"),
        QStringLiteral("LVDS"),  QStringLiteral("COMPONENT"), QStringLiteral("DIN"),
        QStringLiteral("DP"),    QStringLiteral("HDMI-A"),    QStringLiteral("HDMI-B"),
        QStringLiteral("TV"),    QStringLiteral("EDP"),       QStringLiteral("VIRTUAL"),
        QStringLiteral("DSI"),   QStringLiteral("DPI"),
    };
    // A type, then its number with or without a dash; "DP-1-1" (a hub's port) is none.
    static const QRegularExpression pattern(
        QStringLiteral("^([A-Za-z]+(?:-[A-Za-z]+)?)-?(\\d{1,3})?$"));
    // "HDMI-A-1" splits into "HDMI-A" and 1, "HDMI1" into "HDMI" and 1; the alias then makes both
    // the same type.
    const QRegularExpressionMatch match = pattern.match(name);
    OutputName out;
    if (!match.hasMatch())
        return out;
    const QString spelled = match.captured(1).toUpper();
    const QString type = aliases.value(spelled, spelled);
    // A name left without a type can be matched only by its exact spelling.
    if (!types.contains(type))
        return out;
    out.type = type;
    if (match.hasCaptured(2))
        out.number = match.captured(2).toInt();
    // "DisplayPort-1" sets this even with no zero in sight, since the spelling alone tells how the
    // driver counts.
    out.countsFromZero = spelled == QLatin1String("DISPLAYPORT") || out.number == 0;
    return out;
}

} // namespace

QList<int> screensOfOutputs(const QStringList &outputNames, const QStringList &screenNames)
{
    QList<int> shown(outputNames.size(), -1);
    QList<bool> taken(screenNames.size(), false);
    // Both lists must change together: they are how later passes know which outputs and screens
    // are left.
    const auto assign = [&](qsizetype output, qsizetype screen) {
        shown[output] = int(screen);
        taken[screen] = true;
    };

    // This pass finishes for all outputs before looser matching starts, so a loose match cannot
    // take a screen that another output names exactly.
    for (qsizetype i = 0; i < outputNames.size(); ++i) {
        const qsizetype j = screenNames.indexOf(outputNames.at(i));
        if (j >= 0 && !taken.at(j))
            assign(i, j);
    }

    QList<OutputName> outputs;
    for (const QString &name : outputNames)
        outputs.append(parseOutputName(name));
    QList<OutputName> screens;
    // One screen that counts from 0 shifts the numbers of all screens, so this must be settled
    // before any number is compared.
    bool fromZero = false;
    for (const QString &name : screenNames) {
        screens.append(parseOutputName(name));
        fromZero = fromZero || (!screens.last().type.isEmpty() && screens.last().countsFromZero);
    }
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        if (shown.at(i) >= 0 || outputs.at(i).type.isEmpty() || outputs.at(i).number < 0)
            continue;
        for (qsizetype j = 0; j < screens.size(); ++j) {
            const OutputName &s = screens.at(j);
            // With fromZero, "DisplayPort-0" becomes 0 + 1 and matches DP-1; without it, "HDMI-1"
            // matches HDMI-A-1 unshifted.
            if (!taken.at(j) && s.type == outputs.at(i).type && s.number >= 0 &&
                s.number + (fromZero ? 1 : 0) == outputs.at(i).number) {
                assign(i, j);
                break;
            }
        }
    }

    // Gives the index of the single free name of this type, or -1 when there is none or more than
    // one.
    const auto only = [](const QList<OutputName> &names, const QString &type,
                         const std::function<bool(qsizetype)> &free) {
        qsizetype found = -1;
        for (qsizetype k = 0; k < names.size(); ++k) {
            if (free(k) && names.at(k).type == type) {
                if (found >= 0)
                    return qsizetype(-1);
                found = k;
            }
        }
        return found;
    };
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const QString &type = outputs.at(i).type;
        if (shown.at(i) >= 0 || type.isEmpty())
            continue;
        const qsizetype output = only(outputs, type, [&](qsizetype k) { return shown.at(k) < 0; });
        const qsizetype screen = only(screens, type, [&](qsizetype k) { return !taken.at(k); });
        // Numbers are ignored here: a lone DP-3 takes a lone leftover screen "DP-7". If DP-1 and
        // DP-3 were both left, neither would get it, as nothing tells which is meant.
        if (output == i && screen >= 0)
            assign(i, screen);
    }
    return shown;
}

} // namespace NativeDrm
