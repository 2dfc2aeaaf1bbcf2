/*
 * Finds the console user's sid by chaining two virtual lookups, name then account, and converts
 * sids between text and binary form. The conversions are static and keep no state. A missing user
 * or a malformed sid gives an empty result.
 */
#include "ossession.h"

#include <osregistry.h>

#include <QStringList>
#include <QtEndian>

OsSession::~OsSession() = default;

QString OsSession::consoleUserSid() const
{
    const std::optional<QString> name = consoleUserName();
    if (!name)
        return {};
    const std::optional<Account> account = lookupAccount(*name);
    return account ? account->sidText : QString();
}

void OsSession::installConsoleUserSid(OsRegistry &registry) const
{
    const QString sid = consoleUserSid();
    if (!sid.isEmpty())
        registry.setConsoleUserSid(sid);
}

QByteArray OsSession::sidFromText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    // "S", revision, authority, at least one sub-authority, at most 15.
    if (parts.size() < 4 || parts.size() > 18 || parts.at(0).compare(u"S", Qt::CaseInsensitive))
        return {};
    bool ok = false;
    const uint revision = parts.at(1).toUInt(&ok);
    if (!ok || revision != 1)
        return {};
    const qulonglong authority = parts.at(2).toULongLong(&ok);
    // The binary form has six bytes for the authority; a larger number would lose its high bits in
    // the shifts below.
    if (!ok || authority >= (1ULL << 48))
        return {};
    QByteArray out;
    out.append(char(revision));
    // "S-1-5-18" splits into four parts, so its count byte is 1.
    out.append(char(parts.size() - 3));
    for (int shift = 40; shift >= 0; shift -= 8)
        out.append(char((authority >> shift) & 0xff));
    for (qsizetype i = 3; i < parts.size(); ++i) {
        const uint sub = parts.at(i).toUInt(&ok);
        if (!ok)
            return {};
        char bytes[4];
        qToLittleEndian<quint32>(sub, bytes);
        out.append(bytes, 4);
    }
    return out;
}

QString OsSession::sidToText(const QByteArray &sid)
{
    if (sid.size() < 8)
        return {};
    const int count = quint8(sid.at(1));
    // A count of 2 needs 16 bytes; a longer array passes too, its extra bytes ignored.
    if (sid.at(0) != 1 || count < 1 || count > 15 || sid.size() < 8 + 4 * count)
        return {};
    qulonglong authority = 0;
    // Without quint8, a byte from 0x80 on could sign-extend and set all the higher bits.
    for (int i = 2; i < 8; ++i)
        authority = (authority << 8) | quint8(sid.at(i));
    QString text = QStringLiteral("S-1-") + QString::number(authority);
    for (int i = 0; i < count; ++i)
        text += QLatin1Char('-') +
                QString::number(qFromLittleEndian<quint32>(sid.constData() + 8 + 4 * i));
    return text;
}
