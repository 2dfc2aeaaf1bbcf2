#include "nativefolderwatch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThread>

NativeFolderWatch::NativeFolderWatch() = default;

// The watchers belong to their contexts.
NativeFolderWatch::~NativeFolderWatch() = default;

quint64 NativeFolderWatch::watch(const QString &folder, QObject *context,
                                 std::function<void()> callback)
{
    // The watcher's notifier must be made on the thread it lives on: the context's.
    if (!context || !callback || context->thread() != QThread::currentThread() ||
        !QFileInfo(folder).isDir())
        return 0;
    auto *watcher = new QFileSystemWatcher(context);
    if (!watcher->addPath(folder)) {
        delete watcher;
        return 0;
    }
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, context,
                     [callback = std::move(callback)](const QString &) { callback(); });
    std::lock_guard lock(m_mutex);
    const quint64 id = m_next++;
    m_watchers.insert(id, watcher);
    return id;
}

void NativeFolderWatch::unwatch(quint64 id)
{
    QPointer<QFileSystemWatcher> watcher;
    {
        std::lock_guard lock(m_mutex);
        watcher = m_watchers.take(id);
    }
    if (!watcher)
        return;
    // Disconnected at once; deleted later, as this may run inside its own signal.
    QObject::disconnect(watcher, nullptr, nullptr, nullptr);
    watcher->deleteLater();
}
