#pragma once

#include "karchive.h"

#include <list>
#include <memory>

class OsSaveFile;
struct zip;
struct zip_source;

// A zip archive (libzip underneath). Entry names are encoded with the archive's name
// encoding; data is deflated.
//
// An archive written to a file name is made in memory and written whole at close (OsSaveFile):
// a link at the name is replaced, not followed, and an archive that cannot be written in full
// leaves nothing behind (what was at the name stays as it was). The new file is made beside the
// name when the archive opens, so a place that cannot take it fails there.
class KZip : public KArchive
{
public:
    explicit KZip(const QString &fileName);
    explicit KZip(QIODevice *device);
    ~KZip() override;

    // Drops an archive being written: nothing of it reaches its file or device (closing it,
    // also by the destructor, writes what it holds).
    void abort();

protected:
    bool openArchive(QIODevice::OpenMode mode) override;
    bool closeArchive() override;
    bool doWriteFile(const QString &name, const QByteArray &data, uint perm) override;
    QIODevice *createEntryDevice(const KArchiveFile *file) const override;

private:
    bool readEntries();
    void discard();

    struct zip *m_zip = nullptr;
    struct zip_source *m_deviceSource = nullptr; // the archive in memory (a device, or writing)
    QByteArray m_deviceData;                     // what was read from the device
    std::unique_ptr<OsSaveFile> m_saveFile;      // the file written at close
    std::list<QByteArray> m_pending;             // data of written entries, until close
};
