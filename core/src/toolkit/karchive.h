#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

class KArchiveDirectory;
class KArchiveFile;

// An archive file with an entry-name encoding of its own: "utf8" (the default) writes and
// reads entry names as UTF-8, any other name uses the local 8-bit code page. KZip is the one
// kind of archive the program writes.
class KArchive
{
public:
    virtual ~KArchive();
    KArchive(const KArchive &) = delete;
    KArchive &operator=(const KArchive &) = delete;

    // Opens for reading (ReadOnly) or writing a new archive (WriteOnly).
    bool open(QIODevice::OpenMode mode);
    bool close();
    bool isOpen() const { return m_mode != QIODevice::NotOpen; }
    QIODevice::OpenMode mode() const { return m_mode; }
    QString fileName() const { return m_fileName; }
    QIODevice *device() const { return m_device; }

    // Stored lower case without "-": "UTF-8", "utf-8" and "UTF8" all become "utf8".
    void setNameEncoding(const QString &encoding);
    QString nameEncoding() const { return m_nameEncoding; }
    QByteArray encodeName(const QString &name) const;
    QString decodeName(const QByteArray &name) const;

    // Adds a file entry with its data (the archive keeps a copy until it is closed).
    // perm: Unix mode bits, as stored in the entry.
    bool writeFile(const QString &name, const QByteArray &data, uint perm = 0100644);
    // No file a local folder adds comes near this; a larger one is left out.
    static constexpr qint64 kMaxLocalFileSize = 64 * 1024 * 1024;

    // Adds every file of a local folder and, recursively, of its sub-folders, named by its
    // path below the folder after destName and "/" (at the root for an empty destName).
    // The files are read now, so what is appended to them later is not taken. What is no
    // regular file (a link to a FIFO or a device), is larger than kMaxLocalFileSize or is gone
    // by the time it is read is left out, the first two with a "[FAIL]" line; a file that
    // cannot be read fails the whole.
    bool addLocalDirectory(const QString &path, const QString &destName);

    // The entries of an archive opened for reading.
    const KArchiveDirectory *directory() const { return m_root.get(); }

protected:
    explicit KArchive(const QString &fileName);
    explicit KArchive(QIODevice *device);

    virtual bool openArchive(QIODevice::OpenMode mode) = 0;
    virtual bool closeArchive() = 0;
    virtual bool doWriteFile(const QString &name, const QByteArray &data, uint perm) = 0;
    // A device reading the data of a file entry, or null; the caller deletes it.
    virtual QIODevice *createEntryDevice(const KArchiveFile *file) const = 0;
    KArchiveDirectory *rootDirectory();

    friend class KArchiveFile;

private:
    QString m_fileName;
    QIODevice *m_device = nullptr;
    QString m_nameEncoding;
    QIODevice::OpenMode m_mode = QIODevice::NotOpen;
    std::unique_ptr<KArchiveDirectory> m_root;
};
