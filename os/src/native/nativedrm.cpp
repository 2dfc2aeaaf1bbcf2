#include "nativedrm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace NativeDrm {

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // sysfs files report a size of 4096 whatever they hold; read to the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int busNumber(const QString &name)
{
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
    return a.size() - i < b.size() - j;
}

} // namespace

QList<NativeDrmConnector> connectedConnectors(const QString &root)
{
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

QString monitorName(const QByteArray &edid)
{
    static const QByteArray header = QByteArray::fromHex("00ffffffffffff00");
    if (edid.size() < 128 || !edid.startsWith(header))
        return {};
    for (int offset : {54, 72, 90, 108}) {
        const QByteArray d = edid.mid(offset, 18);
        if (d[0] != 0 || d[1] != 0 || quint8(d[3]) != 0xFC)
            continue;
        QByteArray text = d.mid(5, 13);
        const qsizetype end = text.indexOf('\n');
        if (end >= 0)
            text.truncate(end);
        // Only printable ASCII: the bytes come from the monitor.
        for (char &ch : text) {
            if (quint8(ch) < 0x20 || quint8(ch) > 0x7E)
                ch = ' ';
        }
        return QString::fromLatin1(text).trimmed();
    }
    return {};
}

} // namespace NativeDrm
