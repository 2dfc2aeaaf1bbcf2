#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A small file system of the test's own (tmpfs) that can be filled to the last block, for
// what a full disk does to the program's writes. Mounting needs root and a mount namespace of
// the process's own, so that the mounts are seen by the test alone and go with it:
// enterPrivateMounts() makes one, and must run before the test starts any thread (a thread
// stays in the namespace it was started in). A test file calls it from a static initialiser:
//
//     const bool g_privateMounts = FullDisk::enterPrivateMounts();
//
// Where that is refused (not root, no namespaces), every FullDisk is invalid and says why: the
// test skips with that reason.
class FullDisk
{
public:
    // Whether the process now has mounts of its own (once per process; later calls repeat the
    // first answer).
    static bool enterPrivateMounts();

    // Mounts an empty file system of size bytes in a new folder, or over folder (made where
    // missing; what it holds is out of sight while the file system is there).
    explicit FullDisk(qint64 size = 256 * 1024);
    explicit FullDisk(const QString &folder, qint64 size = 256 * 1024);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isValid() const { return m_mounted; }
    // Why it is not valid, for QSKIP.
    QString skipReason() const { return m_reason; }
    QString path(const QString &relative = {}) const;
    // What is on the disk at its top, hidden entries too, sorted: what the test's writes left
    // there. What fill took is not among them.
    QStringList files() const;

    // Takes every block left but leave bytes (rounded up to whole pages), so that the next
    // write needing one more fails with "No space left on device"; making files (and renaming
    // them) still works, as it does on a full disk.
    bool fill(qint64 leave = 0);
    // Frees what fill took: room comes back.
    void makeRoom();
    // Bytes still free.
    qint64 freeBytes() const;

private:
    std::unique_ptr<QTemporaryDir> m_temporary; // the folder, when none was given
    QString m_folder;
    bool m_mounted = false;
    QString m_reason;
};
