#include "nativefileops.h"

#include <QDir>

bool NativeFileOps::removeFile(const QString &path)
{
    return QFile::remove(path);
}

bool NativeFileOps::renameFile(const QString &from, const QString &to)
{
    return QFile::rename(from, to);
}

bool NativeFileOps::removeFolder(const QString &path)
{
    return QDir(path).removeRecursively();
}

bool NativeFileOps::openFile(QFile &file, QIODevice::OpenMode mode)
{
    return file.open(mode);
}
