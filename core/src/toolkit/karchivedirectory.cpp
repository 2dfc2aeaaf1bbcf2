#include "karchivedirectory.h"

#include "karchivefile.h"

KArchiveDirectory::KArchiveDirectory(KArchive *archive, const QString &name, uint permissions)
    : KArchiveEntry(archive, name, permissions)
{}

KArchiveDirectory::~KArchiveDirectory() = default;

QStringList KArchiveDirectory::entries() const
{
    QStringList names;
    for (const auto &[name, entry] : m_entries)
        names.append(name);
    return names;
}

const KArchiveEntry *KArchiveDirectory::entry(const QString &path) const
{
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString head = slash < 0 ? path : path.left(slash);
    const auto it = m_entries.find(head);
    if (it == m_entries.end())
        return nullptr;
    if (slash < 0 || slash == path.size() - 1)
        return it->second.get();
    if (!it->second->isDirectory())
        return nullptr;
    return static_cast<const KArchiveDirectory *>(it->second.get())->entry(path.mid(slash + 1));
}

const KArchiveFile *KArchiveDirectory::file(const QString &path) const
{
    const KArchiveEntry *e = entry(path);
    return e && e->isFile() ? static_cast<const KArchiveFile *>(e) : nullptr;
}

KArchiveEntry *KArchiveDirectory::addEntry(std::unique_ptr<KArchiveEntry> entry)
{
    const QString name = entry->name();
    auto it = m_entries.find(name);
    if (it != m_entries.end() && it->second->isDirectory() && entry->isDirectory())
        return it->second.get();
    KArchiveEntry *raw = entry.get();
    m_entries[name] = std::move(entry);
    return raw;
}

KArchiveDirectory *KArchiveDirectory::ensureDirectory(const QString &name)
{
    auto it = m_entries.find(name);
    if (it != m_entries.end() && it->second->isDirectory())
        return static_cast<KArchiveDirectory *>(it->second.get());
    return static_cast<KArchiveDirectory *>(
        addEntry(std::make_unique<KArchiveDirectory>(archive(), name, 040755)));
}
