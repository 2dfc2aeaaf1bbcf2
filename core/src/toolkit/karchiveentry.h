#pragma once

#include <QString>

class KArchive;

// One entry of an archive: a file or a folder, named by its last path component.
class KArchiveEntry
{
public:
    KArchiveEntry(KArchive *archive, const QString &name, uint permissions);
    virtual ~KArchiveEntry();

    QString name() const { return m_name; }
    // Unix mode bits as stored in the archive.
    uint permissions() const { return m_permissions; }
    virtual bool isFile() const { return false; }
    virtual bool isDirectory() const { return false; }

protected:
    KArchive *archive() const { return m_archive; }

private:
    KArchive *m_archive;
    QString m_name;
    uint m_permissions;
};
