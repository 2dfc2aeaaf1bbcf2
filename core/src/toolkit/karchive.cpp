#include "karchive.h"

#include "karchivedirectory.h"

KArchive::KArchive(const QString &fileName) : m_fileName(fileName)
{
    setNameEncoding(QStringLiteral("UTF8"));
}

KArchive::KArchive(QIODevice *device) : m_device(device)
{
    setNameEncoding(QStringLiteral("UTF8"));
}

KArchive::~KArchive() = default;

bool KArchive::open(QIODevice::OpenMode mode)
{
    if (isOpen())
        close();
    m_root = std::make_unique<KArchiveDirectory>(this, QString(), 040755);
    if (!openArchive(mode)) {
        m_root.reset();
        return false;
    }
    m_mode = mode;
    return true;
}

bool KArchive::close()
{
    if (!isOpen())
        return false;
    const bool ok = closeArchive();
    m_mode = QIODevice::NotOpen;
    m_root.reset();
    return ok;
}

void KArchive::setNameEncoding(const QString &encoding)
{
    m_nameEncoding = encoding.toLower().remove(QLatin1Char('-'));
}

QByteArray KArchive::encodeName(const QString &name) const
{
    if (m_nameEncoding == QLatin1String("utf8"))
        return name.toUtf8();
    return name.toLocal8Bit();
}

QString KArchive::decodeName(const QByteArray &name) const
{
    if (m_nameEncoding == QLatin1String("utf8"))
        return QString::fromUtf8(name);
    return QString::fromLocal8Bit(name);
}

bool KArchive::writeFile(const QString &name, const QByteArray &data, uint perm)
{
    if (!(m_mode & QIODevice::WriteOnly) || name.isEmpty())
        return false;
    return doWriteFile(name, data, perm);
}

KArchiveDirectory *KArchive::rootDirectory()
{
    return m_root.get();
}
