#pragma once

#include <osstorage.h>

#include <QStringList>

#include <functional>
#include <mutex>

// One simulated volume under every path, with as much free space as the test says (plenty at
// first). A hook runs before each answer, so a test can free space between two looks. The
// mounted volumes are the test's list: at first "/" alone, ready and writable.
class SimStorage : public OsStorage
{
public:
    static constexpr qint64 kPlenty = qint64(1) << 40; // 1 TiB

    qint64 bytesAvailable(const QString &path) const override;

    void setBytesAvailable(qint64 bytes);
    // Called with the path before the answer is read; may call setBytesAvailable.
    void setHook(std::function<void(const QString &path)> hook);
    // The paths asked about, oldest first.
    QStringList queries() const;

    QList<Volume> mountedVolumes() const override;
    void setMountedVolumes(const QList<Volume> &volumes);

private:
    mutable std::mutex m_mutex;
    qint64 m_bytes = kPlenty;
    std::function<void(const QString &)> m_hook;
    mutable QStringList m_queries;
    QList<Volume> m_volumes{{QStringLiteral("/")}};
};
