#include "karchivefile.h"

#include "karchive.h"

#include <ossavefile.h>

#include <QFile>
#include <QLoggingCategory>

#include <memory>

Q_LOGGING_CATEGORY(lcKArchive, "karchive")

KArchiveFile::KArchiveFile(KArchive *archive, const QString &name, uint permissions, qint64 size,
                           qint64 index)
    : KArchiveEntry(archive, name, permissions), m_size(size), m_index(index)
{}

QIODevice *KArchiveFile::createDevice() const
{
    return archive() ? archive()->createEntryDevice(this) : nullptr;
}

bool KArchiveFile::copyTo(const QString &folder) const
{
    // An entry name is data from the archive: it must not lead out of the folder.
    const QString entryName = name();
    if (entryName.isEmpty() || entryName.startsWith(QLatin1Char('/')) ||
        entryName.startsWith(QLatin1Char('\\')) || entryName.contains(QLatin1Char('/')) ||
        entryName.contains(QLatin1Char('\\')) || entryName == QLatin1String(".") ||
        entryName == QLatin1String("..")) {
        qCWarning(lcKArchive) << "refusing entry name outside the folder:" << entryName;
        return false;
    }
    const QString path = folder + QLatin1Char('/') + entryName;
    // A new file put in place whole: a link at the path is replaced, not written through.
    OsSaveFile out(path, OsSaveFile::Target::ReplaceLink);
    if (!out.open())
        return false;

    std::unique_ptr<QIODevice> input(createDevice());
    if (!input) {
        qCWarning(lcKArchive) << "can't create input device for file:" << path;
        return false;
    }

    constexpr qint64 kChunk = 1024 * 1024;
    qint64 remaining = m_size;
    QByteArray buffer(qMin(remaining, kChunk), Qt::Uninitialized);
    while (remaining > 0) {
        const qint64 want = qMin(remaining, kChunk);
        const qint64 got = input->read(buffer.data(), want);
        if (got < want) {
            qCWarning(lcKArchive) << "can't read input data:" << path << "expect size:" << want
                                  << "got:" << got;
            return false;
        }
        if (!out.write(buffer.constData(), want)) {
            qCWarning(lcKArchive) << "can't write file:" << path << out.errorString();
            return false;
        }
        remaining -= want;
    }
    if (!out.commit()) {
        qCWarning(lcKArchive) << "can't write file:" << path << out.errorString();
        return false;
    }

    QFileDevice::Permissions perms = QFile::permissions(path);
    const uint mode = permissions();
    if (mode & 0100)
        perms |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (mode & 0010)
        perms |= QFileDevice::ExeGroup;
    if (mode & 0001)
        perms |= QFileDevice::ExeOther;
    QFile::setPermissions(path, perms);
    return true;
}
