/*
 * Keeps a list of watches and delivers each reported change through the event loop of the watch's
 * context. A queued call shares ownership of its watch, so it can outlive the removal by unwatch
 * and then finds the active mark cleared. The mutex guards the list, the refused folders and the
 * id counter; active and pending are atomic because the queued call uses them without the lock.
 */
#include "simfolderwatch.h"

#include <QDir>
#include <QObject>

quint64 SimFolderWatch::watch(const QString &folder, QObject *context,
                              std::function<void()> callback, Depth depth)
{
    const QString clean = QDir::cleanPath(folder);
    // 0 means failure; ids start at 1, so it never names a watch.
    if (!context || !callback || !QDir::isAbsolutePath(clean))
        return 0;
    auto w = std::make_shared<Watch>();
    w->folder = clean;
    w->depth = depth;
    w->context = context;
    w->callback = std::move(callback);
    std::lock_guard lock(m_mutex);
    // Refusal is checked only here, so watches made earlier keep reporting.
    if (m_refused.contains(clean))
        return 0;
    w->id = m_next++;
    m_watches.push_back(w);
    return w->id;
}

void SimFolderWatch::refuse(const QString &folder, bool refused)
{
    std::lock_guard lock(m_mutex);
    if (refused)
        m_refused.insert(QDir::cleanPath(folder));
    else
        m_refused.remove(QDir::cleanPath(folder));
}

void SimFolderWatch::unwatch(quint64 id)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_watches, [id](const std::shared_ptr<Watch> &w) {
        if (w->id != id)
            return false;
        w->active.store(false);
        return true;
    });
}

void SimFolderWatch::changed(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    std::lock_guard lock(m_mutex);
    std::erase_if(m_watches, [](const std::shared_ptr<Watch> &w) { return w->context.isNull(); });
    for (const auto &w : m_watches) {
        // The added slash keeps a tree watch of "/a" from matching "/ab", while "/a/b" is reached.
        const bool reached = w->folder == clean ||
                             (w->depth == Tree && clean.startsWith(w->folder + QLatin1Char('/')));
        if (!reached || w->pending.exchange(true))
            continue;
        // Posted under the lock: once unwatch returns nothing more is posted, and what was
        // posted checks the active mark.
        QMetaObject::invokeMethod(
            w->context.data(),
            [w] {
                if (!w->active.load())
                    return;
                // Cleared before the callback runs, so a change reported meanwhile queues another
                // call instead of being lost.
                w->pending.store(false);
                w->callback();
            },
            Qt::QueuedConnection);
    }
}

QStringList SimFolderWatch::folders() const
{
    std::lock_guard lock(m_mutex);
    QStringList out;
    for (const auto &w : m_watches) {
        if (!w->context.isNull())
            out.append(w->depth == Tree ? w->folder + QStringLiteral("/**") : w->folder);
    }
    return out;
}
