#pragma once

#include <native/nativefileops.h>
#include <osfileops.h>

#include <QList>
#include <QRegularExpression>

#include <mutex>

// File operations that can be told to fail: per operation and path pattern (a wildcard),
// for the next n attempts or always. What does not fail is done on the real files.
class SimFileOps : public OsFileOps
{
public:
    enum Operation { Remove, Rename, RemoveFolder, Open };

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

    // times < 0: always. For Rename the pattern is matched against the source path.
    void fail(Operation op, const QString &pathWildcard, int times = -1);
    void clear();
    int attempts(Operation op) const;

private:
    bool shouldFail(Operation op, const QString &path);
    // An Open rule matched: *status and *error say so.
    bool deniedOpen(const QString &path, ReadStatus *status, QString *error);

    NativeFileOps m_files;

    struct Rule
    {
        Operation op;
        QRegularExpression pattern;
        int remaining;
    };
    mutable std::mutex m_mutex;
    QList<Rule> m_rules;
    int m_attempts[4] = {0, 0, 0, 0};
};
