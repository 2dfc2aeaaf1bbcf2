/*
 * Declares the OsFileOps overrides for the real file system, plus static helpers that need no
 * instance. Some calls take a whole path, while the "At" ones take the folder and the entry's name
 * apart. A save passes one SaveFile by reference through its steps, and the class adds no fields
 * of its own to hold that state between calls.
 */
#pragma once

#include <osfileops.h>

// The file steps on the real file system.
class NativeFileOps : public OsFileOps
{
public:
    bool removeFile(const QString &path) override;
    bool renameFile(const QString &from, const QString &to) override;
    bool removeFolder(const QString &path) override;
    bool openFile(QFile &file, QIODevice::OpenMode mode) override;
    bool openRegularFile(QFile &file, const QString &path, ReadStatus *status,
                         QString *error) override;
    bool openRegularFileForAppend(QFile &file, const QString &path,
                                  QFileDevice::Permissions permissions, ReadStatus *status,
                                  QString *error) override;
    ReadResult readRegularFileQuietly(const QString &path, qint64 maxBytes) override;

    // What is at path, links followed, without opening it (OsFileOps::regularFileStatus).
    static ReadStatus pathStatus(const QString &path, QString *error, qint64 maxBytes = -1);
    // Why a file larger than maxBytes is refused.
    static QString tooLarge(qint64 maxBytes);
    // OsFileOps::entryKind, isPrivateFolder, othersMayChange and makePrivateFolder.
    static EntryKind entryKind(const QString &path);
    static bool isPrivateFolder(const QString &path, QString *why);
    static bool othersMayChange(const QString &path, QString *why);
    static void makePrivateFolder(const QString &path);
    // Unlike makePrivateFolder, which returns nothing, this reports its outcome through the result
    // and why.
    static bool makeOwnPrivateFolder(const QString &path, QString *why);

    EntryKind clearEntryAt(const QString &folder, const QString &name, qint64 *size) override;
    bool removeEntryAt(const QString &folder, const QString &name) override;
    bool makeFolderAt(const QString &folder, const QString &name, QString *why) override;
    bool openFileAt(QFile &file, const QString &folder, const QString &name, QString *why) override;
    ReadResult readEntryQuietly(const QString &folder, const QString &path,
                                qint64 maxBytes) override;
    // Two outputs: the read's own outcome is the return value, and othersWhy is separate from it.
    ReadResult readFileOthersCannotChange(const QString &path, qint64 maxBytes,
                                          QString *othersWhy) override;

    // The save steps give their error as an int, not as text like the open calls above.
    bool createUnnamedBeside(SaveFile &file, int *error) override;
    bool createNamedBeside(SaveFile &file, int *error) override;
    bool openInPlace(SaveFile &file, bool followLink, int *error) override;
    bool writeBeside(SaveFile &file, const char *data, qint64 size, int *error) override;
    bool commitBeside(SaveFile &file, int *error) override;
    // Takes the data itself, whereas commitBeside has no data parameter because writeBeside is
    // handed the bytes beforehand.
    bool commitInPlace(SaveFile &file, QByteArrayView data, int *error) override;
    // Returns nothing and has no error parameter, so a caller can't learn of a failure here.
    void discard(SaveFile &file) override;
    int removeLeftovers(const QString &folder, const QRegularExpression &name,
                        qint64 beforeMs) override;
};
