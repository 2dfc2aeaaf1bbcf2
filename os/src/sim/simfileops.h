#pragma once

#include <native/nativefileops.h>
#include <osfileops.h>

#include <QList>
#include <QRegularExpression>

#include <functional>
#include <mutex>
#include <utility>

// File operations that can be told to fail: per operation and path pattern (a wildcard),
// for the next n attempts or always. What does not fail is done on the real files.
//
// A save's steps are matched against its target: Create fails making the new file beside it
// (both kinds; a folder that refuses new files), CreateUnnamed only the unnamed kind (a file
// system without them), Write its writes (in place too), Commit putting it in place.
class SimFileOps : public OsFileOps
{
public:
    enum Operation { Remove, Rename, RemoveFolder, Open, Create, CreateUnnamed, Write, Commit };

    bool removeFile(const QString &path) override;
    bool renameFile(const QString &from, const QString &to) override;
    bool removeFolder(const QString &path) override;
    bool openFile(QFile &file, QIODevice::OpenMode mode) override;
    // An Open rule fails these two as a denied permission would.
    bool openRegularFile(QFile &file, const QString &path, ReadStatus *status,
                         QString *error) override;
    bool openRegularFileForAppend(QFile &file, const QString &path,
                                  QFileDevice::Permissions permissions, ReadStatus *status,
                                  QString *error) override;
    // An Open rule fails it as openRegularFile.
    ReadResult readRegularFileQuietly(const QString &path, qint64 maxBytes) override;
    bool createUnnamedBeside(SaveFile &file, int *error) override;
    bool createNamedBeside(SaveFile &file, int *error) override;
    // An Open rule fails it as a denied permission would.
    bool openInPlace(SaveFile &file, bool followLink, int *error) override;
    bool writeBeside(SaveFile &file, const char *data, qint64 size, int *error) override;
    bool commitBeside(SaveFile &file, int *error) override;
    bool commitInPlace(SaveFile &file, QByteArrayView data, int *error) override;
    void discard(SaveFile &file) override;
    int removeLeftovers(const QString &folder, const QRegularExpression &name,
                        qint64 beforeMs) override;
    // Matched against folder + "/" + name: a Remove rule fails removeEntryAt, an Open rule
    // openFileAt and readEntryQuietly as a denied permission would.
    EntryKind clearEntryAt(const QString &folder, const QString &name, qint64 *size) override;
    bool removeEntryAt(const QString &folder, const QString &name) override;
    bool makeFolderAt(const QString &folder, const QString &name, QString *why) override;
    bool openFileAt(QFile &file, const QString &folder, const QString &name, QString *why) override;
    ReadResult readEntryQuietly(const QString &folder, const QString &path,
                                qint64 maxBytes) override;
    // An Open rule fails it as a denied permission would.
    ReadResult readFileOthersCannotChange(const QString &path, qint64 maxBytes,
                                          QString *othersWhy) override;

    // times < 0: always. For Rename the pattern is matched against the source path. error is
    // the system's error number the step fails with; 0 gives the usual one: EACCES for Open
    // and Create, EOPNOTSUPP for CreateUnnamed, ENOSPC for Write, EIO for Commit (the others
    // say nothing).
    void fail(Operation op, const QString &pathWildcard, int times = -1, int error = 0);
    // Runs step once, the next time a file whose path matches is read (readRegularFileQuietly,
    // readFileOthersCannotChange), just before it is opened: for what changes between a
    // caller's look at a path and its read.
    void beforeRead(const QString &pathWildcard, std::function<void()> step);
    void clear();
    int attempts(Operation op) const;

private:
    // 0, or the error number of the rule that matched.
    int failure(Operation op, const QString &path);
    bool shouldFail(Operation op, const QString &path) { return failure(op, path) != 0; }
    // An Open rule matched: *status and *error say so.
    bool deniedOpen(const QString &path, ReadStatus *status, QString *error);

    NativeFileOps m_files;

    struct Rule
    {
        Operation op;
        QRegularExpression pattern;
        int remaining;
        int error;
    };
    mutable std::mutex m_mutex;
    QList<Rule> m_rules;
    QList<std::pair<QRegularExpression, std::function<void()>>> m_beforeRead;
    // The step due for path, taken from the list.
    std::function<void()> takeBeforeRead(const QString &path);
    int m_attempts[Commit + 1] = {};
};
