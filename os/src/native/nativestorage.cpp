#include "nativestorage.h"

#include <QStorageInfo>

qint64 NativeStorage::bytesAvailable(const QString &path) const
{
    // A new object reads the volume now; nothing is cached between calls.
    const QStorageInfo info(path);
    if (!info.isValid() || !info.isReady())
        return -1;
    return info.bytesAvailable();
}

QList<OsStorage::Volume> NativeStorage::mountedVolumes() const
{
    QList<Volume> volumes;
    const QList<QStorageInfo> mounted = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &info : mounted)
        volumes.append({info.rootPath(), info.isValid(), info.isReady(), info.isReadOnly()});
    return volumes;
}
