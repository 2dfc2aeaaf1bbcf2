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

    // The steps of OsSaveFile. createBeside makes a new file in target's folder, named after
    // it with a leading "." and a random end, with target's permissions when target is a file
    // (else all may read and write, less the umask): its descriptor, or -1.
    static int createBeside(const QString &target, QString *path, QString *error);
    static bool writeAll(int fd, const char *data, qint64 size, QString *error);
    // Syncs and closes fd; false when either failed (the descriptor is closed in any case).
    static bool syncAndClose(int fd, QString *error);
    static void closeQuietly(int fd);
    // Renames from over to, replacing what is at to (a link itself, not where it leads).
    static bool replace(const QString &from, const QString &to, QString *error);
};
