#pragma once

#include <osfolderwatch.h>

#include <QPointer>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// Folder watches whose changes tests report. As natively, only a folder that exists can be
// watched; a report reaches the watches of that folder, queued to their contexts' threads,
// and reports made while one is pending fold into it.
class SimFolderWatch : public OsFolderWatch
{
public:
    quint64 watch(const QString &folder, QObject *context, std::function<void()> callback) override;
    void unwatch(quint64 id) override;

    // Reports a change in folder (a local path, compared after cleaning).
    void changed(const QString &folder);
    // The folders watched now, in the order their watches were made.
    QStringList folders() const;

private:
    struct Watch
    {
        quint64 id = 0;
        QString folder;
        QPointer<QObject> context;
        std::function<void()> callback;
        std::atomic<bool> active{true};
        std::atomic<bool> pending{false};
    };

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Watch>> m_watches;
    quint64 m_next = 1;
};
