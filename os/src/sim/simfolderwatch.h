#pragma once

#include <osfolderwatch.h>

#include <QPointer>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// Folder watches whose changes tests report. As natively, a folder need not be there to be
// watched; one a test refuses cannot be. A report reaches the watches of that folder and the
// tree watches above it, queued to their contexts' threads, and reports made while one is
// pending fold into it.
class SimFolderWatch : public OsFolderWatch
{
public:
    quint64 watch(const QString &folder, QObject *context, std::function<void()> callback,
                  Depth depth = Entries) override;
    void unwatch(quint64 id) override;

    // Reports a change in folder (a local path, compared after cleaning).
    void changed(const QString &folder);
    // Makes watches of folder fail from now on, as the system refuses one (or no longer).
    void refuse(const QString &folder, bool refused = true);
    // The folders watched now, in the order their watches were made; tree watches end in "/**".
    QStringList folders() const;

private:
    struct Watch
    {
        quint64 id = 0;
        QString folder;
        Depth depth = Entries;
        QPointer<QObject> context;
        std::function<void()> callback;
        std::atomic<bool> active{true};
        std::atomic<bool> pending{false};
    };

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Watch>> m_watches;
    QSet<QString> m_refused;
    quint64 m_next = 1;
};
