#pragma once

#include "karchiveentry.h"

#include <QStringList>

#include <map>
#include <memory>

class KArchiveFile;

// A folder of an archive and the entries below it.
class KArchiveDirectory : public KArchiveEntry
{
public:
    KArchiveDirectory(KArchive *archive, const QString &name, uint permissions);
    ~KArchiveDirectory() override;

    bool isDirectory() const override { return true; }
    QStringList entries() const;
    // An entry by name; "a/b" walks into folder a.
    const KArchiveEntry *entry(const QString &path) const;
    const KArchiveFile *file(const QString &path) const;

    // Takes the entry; a folder of that name that exists already is kept.
    KArchiveEntry *addEntry(std::unique_ptr<KArchiveEntry> entry);
    // The folder of that name below this one, made when missing.
    KArchiveDirectory *ensureDirectory(const QString &name);

private:
    std::map<QString, std::unique_ptr<KArchiveEntry>> m_entries;
};
