#include "karchive.h"

#include "karchivedirectory.h"

#include <os.h>
#include <osfileops.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcKArchive)

namespace {

// Unix mode bits of a regular file with these permissions.
uint unixMode(QFileDevice::Permissions perms)
{
    const std::pair<QFileDevice::Permission, uint> bits[] = {
        {QFileDevice::ReadOwner, 0400},  {QFileDevice::WriteOwner, 0200},
        {QFileDevice::ExeOwner, 0100},   {QFileDevice::ReadGroup, 0040},
        {QFileDevice::WriteGroup, 0020}, {QFileDevice::ExeGroup, 0010},
        {QFileDevice::ReadOther, 0004},  {QFileDevice::WriteOther, 0002},
        {QFileDevice::ExeOther, 0001},
    };
    uint mode = 0100000;
    for (const auto &[perm, bit] : bits) {
        if (perms & perm)
            mode |= bit;
    }
    return mode;
}

} // namespace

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

bool KArchive::addLocalDirectory(const QString &path, const QString &destName)
{
    if (!(m_mode & QIODevice::WriteOnly))
        return false;
    const QDir dir(path);
    if (!dir.exists()) {
        qCWarning(lcKArchive) << "folder not found:" << path;
        return false;
    }
    QStringList files;
    // Only regular files go in, from the folder and the folders below it: a linked folder is
    // not entered, and a link listed as a file is not read (it is refused with a line in the
    // log), so no link can put a file from elsewhere into the archive.
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(dir.relativeFilePath(it.next()));
    std::sort(files.begin(), files.end());

    const QString prefix = destName.isEmpty() ? QString() : destName + QLatin1Char('/');
    for (const QString &relative : std::as_const(files)) {
        const QString path = dir.filePath(relative);
        // Through the folder, no link followed on the way; and any file may be far too large.
        const OsFileOps::ReadResult read =
            Os::fileOps().readEntry(dir.path(), relative, kMaxLocalFileSize);
        switch (read.status) {
        case OsFileOps::ReadStatus::Read:
            break;
        case OsFileOps::ReadStatus::Missing:
            // Gone since the listing (an old log removed).
        case OsFileOps::ReadStatus::NotRegular:
        case OsFileOps::ReadStatus::TooLarge:
            // Left out (a link among them); the reader has said why.
            continue;
        case OsFileOps::ReadStatus::Failed:
            // The reader has said why.
            return false;
        }
        if (!writeFile(prefix + relative, read.data, unixMode(QFile::permissions(path))))
            return false;
    }
    return true;
}

KArchiveDirectory *KArchive::rootDirectory()
{
    return m_root.get();
}
