#include "osfileops.h"

#include <QDir>

OsFileOps::~OsFileOps() = default;

bool OsFileOps::removeFile(const QString &path)
{
    return QFile::remove(path);
}

bool OsFileOps::renameFile(const QString &from, const QString &to)
{
    return QFile::rename(from, to);
}

bool OsFileOps::removeFolder(const QString &path)
{
    return QDir(path).removeRecursively();
}

bool OsFileOps::openFile(QFile &file, QIODevice::OpenMode mode)
{
    return file.open(mode);
}
