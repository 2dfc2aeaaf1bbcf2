/*
 * Answers questions about the console user from stored values, each of which can be made to fail.
 * The constructor and setConsoleUser both finish with install, which passes the current sid to the
 * registry if that still exists.
 */
#include "simsession.h"

#include <osregistry.h>

SimSession::SimSession(std::weak_ptr<OsRegistry> registry) : m_registry(std::move(registry))
{
    install();
}

std::optional<QString> SimSession::consoleUserName() const
{
    std::lock_guard lock(m_mutex);
    // Counted before the failure check, so failed queries count as well.
    ++m_sessionQueries;
    if (m_sessionFails)
        return std::nullopt;
    return m_name;
}

std::optional<OsSession::Account> SimSession::lookupAccount(const QString &userName) const
{
    std::lock_guard lock(m_mutex);
    // Only the console user is known, and the case of the name does not matter: "Player" finds
    // "player".
    if (m_lookupFails || userName.compare(m_name, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return Account{sidFromText(m_sid), m_sid};
}

std::optional<bool> SimSession::isElevated() const
{
    std::lock_guard lock(m_mutex);
    if (m_elevationFails)
        return std::nullopt;
    return m_elevated;
}

void SimSession::setConsoleUser(const QString &name, const QString &sidText)
{
    {
        std::lock_guard lock(m_mutex);
        m_name = name;
        m_sid = sidText;
    }
    // Called after the lock is released, as install takes the same non-recursive mutex.
    install();
}

QString SimSession::userName() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

QString SimSession::sidText() const
{
    std::lock_guard lock(m_mutex);
    return m_sid;
}

void SimSession::setElevated(bool elevated)
{
    std::lock_guard lock(m_mutex);
    m_elevated = elevated;
}

void SimSession::setSessionFails(bool fails)
{
    std::lock_guard lock(m_mutex);
    m_sessionFails = fails;
}

void SimSession::setLookupFails(bool fails)
{
    std::lock_guard lock(m_mutex);
    m_lookupFails = fails;
}

void SimSession::setElevationFails(bool fails)
{
    std::lock_guard lock(m_mutex);
    m_elevationFails = fails;
}

int SimSession::sessionQueries() const
{
    std::lock_guard lock(m_mutex);
    return m_sessionQueries;
}

void SimSession::install()
{
    // The sid is copied out so that the registry is called without this object's lock held.
    QString sid;
    {
        std::lock_guard lock(m_mutex);
        sid = m_sid;
    }
    // The hive follows the console user even while a query is set to fail: failures are of
    // the queries, not of who sits there.
    if (auto registry = m_registry.lock(); registry && !sid.isEmpty())
        registry->setConsoleUserSid(sid);
}
