#include "testfiles.h"

#include "testpaths.h"

#include <QFile>

QByteArray TestFiles::read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray TestFiles::realEdid(const QString &name)
{
    return QByteArray::fromHex(
        read(TestPaths::supportData() + QStringLiteral("/edid/") + name + QStringLiteral(".hex"))
            .trimmed());
}
