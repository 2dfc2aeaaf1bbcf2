#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class OsRegistry;

// Who sits at the physical console and how the program runs: the user name of the console
// session, that account's security identifier (sid), and whether the program's own process
// is elevated.
//
// A sid is written "S-1-<authority>-<sub>-...-<sub>"; its binary form is the revision byte,
// the count of sub-authorities, the 48-bit authority big-endian and each sub-authority as a
// 32-bit little-endian number.
class OsSession
{
public:
    struct Account
    {
        QByteArray sid; // binary form
        QString sidText;
    };

    virtual ~OsSession();

    // The user name of the console session; nullopt when there is no session or no user on it.
    virtual std::optional<QString> consoleUserName() const = 0;
    // The account of a user name; nullopt for an unknown account.
    virtual std::optional<Account> lookupAccount(const QString &userName) const = 0;
    // Whether the own process is elevated; nullopt when that cannot be read.
    virtual std::optional<bool> isElevated() const = 0;

    // The console user's sid text, empty when there is none.
    QString consoleUserSid() const;
    // Makes registry's HKCU the console user's hive. Does nothing when there is no console
    // user, so the registry keeps the hive it had.
    void installConsoleUserSid(OsRegistry &registry) const;

    // The binary form of a sid text, empty when the text is not a sid.
    static QByteArray sidFromText(const QString &text);
    // The text form of a binary sid, empty when the bytes are not one.
    static QString sidToText(const QByteArray &sid);
    // The largest binary sid (15 sub-authorities).
    static constexpr int kMaxSidSize = 68;
};
