#pragma once

#include <osstorage.h>

// The volumes of this machine, through QStorageInfo (the mount table and statvfs).
class NativeStorage : public OsStorage
{
public:
    qint64 bytesAvailable(const QString &path) const override;
    QList<Volume> mountedVolumes() const override;
};
