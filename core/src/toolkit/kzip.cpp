/*
 * Reads and writes zip archives through libzip around one shared handle, m_zip. When reading, the
 * archive comes from a named file or from a device's bytes held in memory, and its entries become
 * a directory tree whose files keep their libzip index, which later leads back to their data. When
 * writing, added data is held until close, when libzip builds the archive in memory and the result
 * goes to the save file or the device. discard() returns the object to its empty state and also
 * runs at the start of each open.
 */
#include "kzip.h"

#include "karchivedirectory.h"
#include "karchivefile.h"

#include <os.h>
#include <osclock.h>
#include <ossavefile.h>

#include <QFile>
#include <QLoggingCategory>

#include <zip.h>

Q_DECLARE_LOGGING_CATEGORY(lcKArchive)

namespace {

// Reads one entry of an open zip archive. The entry's checksum is verified when its last
// byte is read, so a damaged entry fails its final read instead of passing as data.
class KZipEntryDevice : public QIODevice
{
public:
    KZipEntryDevice(zip_file_t *file, qint64 size) : m_file(file), m_left(size)
    {
        open(QIODevice::ReadOnly);
    }
    ~KZipEntryDevice() override
    {
        if (m_file)
            zip_fclose(m_file);
    }
    bool isSequential() const override { return true; }

protected:
    // Loops because zip_fread may give fewer bytes than asked for; a short result here therefore
    // means the entry has ended. An error reports -1 even if earlier rounds of the loop delivered
    // bytes.
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 total = 0;
        while (total < maxSize) {
            const zip_int64_t got = zip_fread(m_file, data + total, zip_uint64_t(maxSize - total));
            if (got < 0)
                return -1;
            if (got == 0)
                break;
            total += got;
        }
        // For a 10-byte entry, a read of 4 leaves 6 and the next read of 6 leaves 0, which
        // triggers the probe below.
        m_left -= total;
        if (total > 0 && m_left <= 0) {
            // Reading on at the end makes libzip compare the checksum.
            char probe;
            if (zip_fread(m_file, &probe, 1) < 0)
                return -1;
        }
        return total;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *m_file;
    qint64 m_left;
};

QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text belongs to the error object, so it is copied before zip_error_fini frees it.
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

} // namespace

KZip::KZip(const QString &fileName) : KArchive(fileName) {}

KZip::KZip(QIODevice *device) : KArchive(device) {}

// Closing has to happen here: once the base destructor runs, the closeArchive() override can no
// longer be reached.
KZip::~KZip()
{
    if (isOpen())
        close();
    discard();
}

void KZip::abort()
{
    // Must come before close(): with m_zip null, closeArchive() returns false at once and writes
    // nothing.
    discard();
    close();
}

// Goes from user to used: the archive holds a reference to the source, and the sources point into
// m_deviceData and m_pending without copying, so the bytes go after them. Pointers are nulled,
// which makes a second call harmless.
void KZip::discard()
{
    if (m_zip) {
        zip_discard(m_zip);
        m_zip = nullptr;
    }
    if (m_deviceSource) {
        zip_source_free(m_deviceSource);
        m_deviceSource = nullptr;
    }
    m_deviceData.clear();
    m_pending.clear();
    m_saveFile.reset();
}

bool KZip::openArchive(QIODevice::OpenMode mode)
{
    discard();
    const bool writing = mode & QIODevice::WriteOnly;
    QIODevice *dev = device();
    if (writing && !dev) {
        // Never the file at the name itself: a link there would have its target truncated.
        m_saveFile = std::make_unique<OsSaveFile>(fileName(), OsSaveFile::Target::ReplaceLink);
        if (!m_saveFile->open()) {
            qCWarning(lcKArchive) << "can't open archive:" << fileName()
                                  << m_saveFile->errorString();
            discard();
            return false;
        }
    }
    if (dev || writing) {
        zip_error_t error;
        zip_error_init(&error);
        if (writing) {
            m_deviceSource = zip_source_buffer_create(nullptr, 0, 0, &error);
        } else {
            if (!dev->isOpen() && !dev->open(QIODevice::ReadOnly))
                return false;
            // The source built below points straight at these bytes, so m_deviceData must stay
            // unchanged while the archive is open.
            m_deviceData = dev->readAll();
            m_deviceSource = zip_source_buffer_create(m_deviceData.constData(),
                                                      zip_uint64_t(m_deviceData.size()), 0, &error);
        }
        if (m_deviceSource) {
            m_zip =
                zip_open_from_source(m_deviceSource, writing ? ZIP_TRUNCATE : ZIP_RDONLY, &error);
            // The archive now holds the source; keep a reference to read it back at close.
            if (m_zip)
                zip_source_keep(m_deviceSource);
        }
        if (!m_zip)
            qCWarning(lcKArchive) << "can't open archive:" << zip_error_strerror(&error);
        zip_error_fini(&error);
    } else {
        int errorCode = 0;
        m_zip = zip_open(QFile::encodeName(fileName()).constData(), ZIP_RDONLY, &errorCode);
        if (!m_zip)
            qCWarning(lcKArchive) << "can't open archive:" << fileName() << zipErrorText(errorCode);
    }
    if (!m_zip) {
        discard();
        return false;
    }
    // A new archive has no entries to list, so the tree is read for reading alone.
    return writing || readEntries();
}

bool KZip::readEntries()
{
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // The raw flag makes libzip return the name's bytes unconverted, leaving the choice of
        // encoding to decodeName(). An entry that can't be described is skipped and the rest still
        // load.
        if (zip_stat_index(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0 || !st.name)
            continue;
        const QString path = decodeName(QByteArray(st.name));
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(m_zip, zip_uint64_t(i), 0, &opsys, &attributes);
        const bool isDir = path.endsWith(QLatin1Char('/'));
        uint perm = isDir ? 040755 : 0100644;
        // Unix archives keep the file mode in the upper 16 bits: 0x81A40000 gives 0x81A4, which is
        // 0100644. A zero mode keeps the default chosen above.
        if (opsys == ZIP_OPSYS_UNIX && (attributes >> 16) != 0)
            perm = attributes >> 16;

        // Empty parts are dropped, so "a//b/c.txt" gives a, b and c.txt, while a bare "/" leaves
        // nothing and is skipped.
        QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        const QString last = parts.takeLast();
        KArchiveDirectory *dir = rootDirectory();
        for (const QString &part : parts)
            dir = dir->ensureDirectory(part);
        if (isDir) {
            dir->ensureDirectory(last);
        } else {
            const qint64 size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
            // The index is stored because createEntryDevice() opens the data by it, which works
            // even when two entries share a name.
            dir->addEntry(std::make_unique<KArchiveFile>(this, last, perm, size, qint64(i)));
        }
    }
    return true;
}

bool KZip::doWriteFile(const QString &name, const QByteArray &data, uint perm)
{
    if (!m_zip)
        return false;
    // libzip reads the data only when the archive is closed.
    const QByteArray &kept = m_pending.emplace_back(data);
    zip_source_t *source = zip_source_buffer(m_zip, kept.constData(), zip_uint64_t(kept.size()), 0);
    if (!source) {
        m_pending.pop_back();
        return false;
    }
    const QByteArray encoded = encodeName(name);
    // With the overwrite flag, adding an existing name replaces that entry instead of failing. The
    // replaced data stays in m_pending until discard().
    const zip_int64_t index =
        zip_file_add(m_zip, encoded.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
    if (index < 0) {
        qCWarning(lcKArchive) << "can't add file:" << name << zip_strerror(m_zip);
        // libzip takes over the source only when the add succeeds; after a failure it is freed
        // here, before the bytes it points to.
        zip_source_free(source);
        m_pending.pop_back();
        return false;
    }
    zip_file_set_external_attributes(m_zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                     zip_uint32_t(perm) << 16);
    zip_file_set_mtime(m_zip, zip_uint64_t(index), time_t(Os::clock().wallMs() / 1000), 0);
    return true;
}

bool KZip::closeArchive()
{
    if (!m_zip)
        return false;
    const bool writing = mode() & QIODevice::WriteOnly;
    bool ok = true;
    // zip_close frees the handle only on success. After a failure it is still valid, so the error
    // text is read first and the handle then discarded.
    if (zip_close(m_zip) != 0) {
        qCWarning(lcKArchive) << "can't write archive:" << zip_strerror(m_zip);
        zip_discard(m_zip);
        ok = false;
    }
    m_zip = nullptr;

    if (ok && writing && m_deviceSource) {
        // The archive was built in memory: hand it to the device or the file.
        QByteArray bytes;
        // The source outlives zip_close thanks to the extra reference taken in openArchive().
        if (zip_source_open(m_deviceSource) == 0) {
            zip_source_seek(m_deviceSource, 0, SEEK_END);
            const zip_int64_t size = zip_source_tell(m_deviceSource);
            zip_source_seek(m_deviceSource, 0, SEEK_SET);
            // A failed tell gives -1, which must not reach resize().
            bytes.resize(qsizetype(qMax<zip_int64_t>(size, 0)));
            const zip_int64_t got =
                zip_source_read(m_deviceSource, bytes.data(), zip_uint64_t(bytes.size()));
            zip_source_close(m_deviceSource);
            ok = got == size;
        } else {
            ok = false;
        }
        if (m_saveFile) {
            if (ok && !(m_saveFile->write(bytes) && m_saveFile->commit())) {
                qCWarning(lcKArchive)
                    << "can't write archive:" << fileName() << m_saveFile->errorString();
                ok = false;
            }
        } else {
            QIODevice *dev = device();
            if (ok && !dev->isOpen())
                ok = dev->open(QIODevice::WriteOnly);
            // A short write counts as failure.
            ok = ok && dev->write(bytes) == bytes.size();
        }
    }
    discard();
    return ok;
}

// The caller owns the device, whose destructor closes the entry. The entry reads through m_zip, so
// it is to be used while the archive is open.
QIODevice *KZip::createEntryDevice(const KArchiveFile *file) const
{
    if (!m_zip || !file)
        return nullptr;
    zip_file_t *entry = zip_fopen_index(m_zip, zip_uint64_t(file->index()), 0);
    return entry ? new KZipEntryDevice(entry, file->size()) : nullptr;
}
