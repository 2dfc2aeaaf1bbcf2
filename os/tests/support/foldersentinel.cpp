/*
 * Counts this process's inotify descriptors, and lets a test wait until a folder watch has
 * reported a change. The sentinel keeps its own watch on the folder; settled() adds a file there
 * and waits for the callback.
 */
#include "foldersentinel.h"

#include "testfiles.h"

#include <osfolderwatch.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>

#include <unistd.h>

int inotifyInstances()
{
    int count = 0;
    const QDir fds("/proc/self/fd");
    // QDir::System is needed: an inotify descriptor's link points at no real path, and Qt lists
    // such links only with it.
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // readlink() writes no terminator; the zeroed buffer with one byte held back supplies it.
        char target[64] = {};
        const ssize_t length =
            ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        count += length > 0 && qstrcmp(target, "anon_inode:inotify") == 0;
    }
    return count;
}

FolderSentinel::FolderSentinel(OsFolderWatch &watch, const QString &folder)
    : m_watch(watch), m_folder(folder)
{
    if (QDir().mkpath(folder))
        m_id = watch.watch(folder, &m_context, [this] { ++m_calls; });
}

FolderSentinel::~FolderSentinel()
{
    if (m_id)
        m_watch.unwatch(m_id);
}

bool FolderSentinel::settled(int timeoutMs)
{
    // A new name every time, for every sentinel of the folder: a file written again is no
    // new entry.
    static std::atomic<int> files{0};
    // Marks and callbacks both count over the sentinel's life: the third call waits until three
    // callbacks have come in all.
    const int mark = ++m_marks;
    return m_id && TestFiles::write(m_folder + "/" + QString::number(++files), {}) &&
           QTest::qWaitFor([&] { return m_calls >= mark; }, timeoutMs);
}
