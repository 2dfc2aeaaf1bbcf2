#pragma once

#include "karchive.h"

#include <list>

struct zip;
struct zip_source;

// A zip archive (libzip underneath). Entry names are encoded with the archive's name
// encoding; data is deflated.
class KZip : public KArchive
{
public:
    explicit KZip(const QString &fileName);
    explicit KZip(QIODevice *device);
    ~KZip() override;

protected:
    bool openArchive(QIODevice::OpenMode mode) override;
    bool closeArchive() override;
    bool doWriteFile(const QString &name, const QByteArray &data, uint perm) override;
    QIODevice *createEntryDevice(const KArchiveFile *file) const override;

private:
    bool readEntries();
    void discard();

    struct zip *m_zip = nullptr;
    struct zip_source *m_deviceSource = nullptr; // the in-memory archive of a device
    QByteArray m_deviceData;                     // what was read from the device
    std::list<QByteArray> m_pending;             // data of written entries, until close
};
