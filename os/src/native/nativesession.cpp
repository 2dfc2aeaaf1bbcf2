/*
 * Answers who the user is from the passwd database and the process's ids. Both name queries go
 * through lookup(), and sidForUid() builds the sid text that lookupAccount() then converts.
 */
#include "nativesession.h"

#include <QCryptographicHash>
#include <QSysInfo>
#include <QtEndian>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

// Looks up by name when one is given, and uid is then ignored. The strings of the returned entry
// point into buffer, so the caller must keep it alive and unchanged while using them.
std::optional<passwd> lookup(uid_t uid, const QByteArray *name, std::vector<char> &buffer)
{
    passwd entry{};
    passwd *result = nullptr;
    buffer.resize(16384);
    const int rc =
        name ? getpwnam_r(name->constData(), &entry, buffer.data(), buffer.size(), &result)
             : getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result);
    // An unknown user gives rc 0 with a null result; an entry too large for the buffer gives an
    // error code. Both end as nullopt.
    if (rc != 0 || !result)
        return std::nullopt;
    return entry;
}

} // namespace

std::optional<QString> NativeSession::consoleUserName() const
{
    std::vector<char> buffer;
    const std::optional<passwd> entry = lookup(getuid(), nullptr, buffer);
    if (!entry || !entry->pw_name)
        return std::nullopt;
    return QString::fromLocal8Bit(entry->pw_name);
}

std::optional<OsSession::Account> NativeSession::lookupAccount(const QString &userName) const
{
    std::vector<char> buffer;
    const QByteArray name = userName.toLocal8Bit();
    const std::optional<passwd> entry = lookup(0, &name, buffer);
    if (!entry)
        return std::nullopt;
    Account account;
    account.sidText = sidForUid(entry->pw_uid);
    account.sid = sidFromText(account.sidText);
    return account;
}

std::optional<bool> NativeSession::isElevated() const
{
    // The effective uid decides here, while consoleUserName() goes by the real one.
    return geteuid() == 0;
}

QString NativeSession::sidForUid(uint uid)
{
    // Three numbers from the machine id, as a Windows machine's domain part.
    const QByteArray hash =
        QCryptographicHash::hash(QSysInfo::machineUniqueId(), QCryptographicHash::Md5);
    QString text = QStringLiteral("S-1-5-21");
    // Takes bytes 0 to 3, 4 to 7 and 8 to 11 of the 16-byte hash. The fixed byte order gives the
    // same text on any processor.
    for (int i = 0; i < 3; ++i)
        text += QLatin1Char('-') +
                QString::number(qFromLittleEndian<quint32>(hash.constData() + 4 * i));
    return text + QLatin1Char('-') + QString::number(uid);
}
