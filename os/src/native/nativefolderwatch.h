#pragma once

#include <osfolderwatch.h>

#include <QHash>
#include <QPointer>

#include <mutex>

class QFileSystemWatcher;

// Folder watches through Qt's file-system watcher (inotify on Linux): one watcher per watch,
// a child of the watch's context, so it lives on the context's thread and ends with it.
// Unwatch on the context's thread too.
class NativeFolderWatch : public OsFolderWatch
{
public:
    NativeFolderWatch();
    ~NativeFolderWatch() override;

    quint64 watch(const QString &folder, QObject *context, std::function<void()> callback) override;
    void unwatch(quint64 id) override;

private:
    std::mutex m_mutex;
    QHash<quint64, QPointer<QFileSystemWatcher>> m_watchers;
    quint64 m_next = 1;
};
