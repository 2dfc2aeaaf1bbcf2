/*
 * Records each free-space query, runs the test's hook and then answers with the stored number,
 * whatever the path.
 */
#include "simstorage.h"

qint64 SimStorage::bytesAvailable(const QString &path) const
{
    std::function<void(const QString &)> hook;
    {
        std::lock_guard lock(m_mutex);
        m_queries.append(path);
        // The hook runs from a copy with the lock released; otherwise its call to
        // setBytesAvailable would deadlock.
        hook = m_hook;
    }
    if (hook)
        hook(path);
    // Locked again only now, so the answer includes what the hook changed.
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

void SimStorage::setBytesAvailable(qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    m_bytes = bytes;
}

void SimStorage::setHook(std::function<void(const QString &path)> hook)
{
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

QStringList SimStorage::queries() const
{
    std::lock_guard lock(m_mutex);
    return m_queries;
}

QList<OsStorage::Volume> SimStorage::mountedVolumes() const
{
    std::lock_guard lock(m_mutex);
    return m_volumes;
}

void SimStorage::setMountedVolumes(const QList<Volume> &volumes)
{
    std::lock_guard lock(m_mutex);
    m_volumes = volumes;
}
