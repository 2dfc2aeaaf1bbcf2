#pragma once

#include <ossession.h>

#include <memory>
#include <mutex>

// The simulated console session: a user name with its sid, the elevation, and failures of
// the session query, the account lookup and the elevation query. Every change makes the
// bound registry's HKCU the console user's hive.
class SimSession : public OsSession
{
public:
    explicit SimSession(std::weak_ptr<OsRegistry> registry = {});

    std::optional<QString> consoleUserName() const override;
    std::optional<Account> lookupAccount(const QString &userName) const override;
    std::optional<bool> isElevated() const override;

    void setConsoleUser(const QString &name, const QString &sidText);
    QString userName() const;
    QString sidText() const;
    void setElevated(bool elevated);
    // No console session (or no user on it).
    void setSessionFails(bool fails);
    // The console user's account is unknown.
    void setLookupFails(bool fails);
    // The own process token cannot be read.
    void setElevationFails(bool fails);
    // Calls of consoleUserName so far.
    int sessionQueries() const;

private:
    void install();

    std::weak_ptr<OsRegistry> m_registry;
    mutable std::mutex m_mutex;
    QString m_name = QStringLiteral("player");
    QString m_sid = QStringLiteral("S-1-5-21-1000-1000-1000-1001");
    bool m_elevated = false;
    bool m_sessionFails = false;
    bool m_lookupFails = false;
    bool m_elevationFails = false;
    mutable int m_sessionQueries = 0;
};
