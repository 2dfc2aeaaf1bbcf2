#include "karchiveentry.h"

KArchiveEntry::KArchiveEntry(KArchive *archive, const QString &name, uint permissions)
    : m_archive(archive), m_name(name), m_permissions(permissions)
{}

KArchiveEntry::~KArchiveEntry() = default;
