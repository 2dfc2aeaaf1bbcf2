#pragma once

#include "karchiveentry.h"

#include <QtGlobal>

class QIODevice;

// A file entry of an archive.
class KArchiveFile : public KArchiveEntry
{
public:
    KArchiveFile(KArchive *archive, const QString &name, uint permissions, qint64 size,
                 qint64 index);

    bool isFile() const override { return true; }
    qint64 size() const { return m_size; }
    // The archive's own index of the entry.
    qint64 index() const { return m_index; }
    // A device that reads the entry's data; the caller deletes it. Null on failure.
    QIODevice *createDevice() const;
    // Writes the entry's data to <folder>/<name>, whole or not at all (a link there is
    // replaced, not written through). A failed copy leaves no partial file.
    bool copyTo(const QString &folder) const;

private:
    qint64 m_size;
    qint64 m_index;
};
