/*
 * Reads and writes whole files for tests, and decodes EDIDs stored as hex text. write() returns
 * false at the first step that fails.
 */
#include "testfiles.h"

#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QByteArray TestFiles::read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestFiles::write(const QString &path, const QByteArray &data,
                      QFileDevice::Permissions permissions, const QDateTime &modified)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    // The flush has to come before the time is set, as data written out later would change the
    // modification time again.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() ||
        !file.flush())
        return false;
    if (modified.isValid() && !file.setFileTime(modified, QFileDevice::FileModificationTime))
        return false;
    file.close();
    // Empty permissions mean that none were asked for, and the file keeps those it has.
    return permissions == QFileDevice::Permissions() || file.setPermissions(permissions);
}

QByteArray TestFiles::realEdid(const QString &name)
{
    return QByteArray::fromHex(
        read(TestPaths::supportData() + QStringLiteral("/edid/") + name + QStringLiteral(".hex"))
            .trimmed());
}
