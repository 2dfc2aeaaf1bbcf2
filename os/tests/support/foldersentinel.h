#pragma once

#include <QObject>
#include <QString>

class OsFolderWatch;

// The inotify instances this process holds (a user has 128 for the whole session).
int inotifyInstances();

// A watched folder of a test's own beside the folders under test, in the same folder watch:
// the watch reports changes in the order they were made, so once the change of a file made
// here has come, every change made before it has been delivered too. The folder is made.
class FolderSentinel
{
public:
    FolderSentinel(OsFolderWatch &watch, const QString &folder);
    ~FolderSentinel();
    FolderSentinel(const FolderSentinel &) = delete;
    FolderSentinel &operator=(const FolderSentinel &) = delete;

    bool ok() const { return m_id != 0; }
    // Waits until every change made before the call has been delivered; false on time-out.
    bool settled(int timeoutMs = 10000);

private:
    OsFolderWatch &m_watch;
    QString m_folder;
    QObject m_context;
    quint64 m_id = 0;
    int m_calls = 0;
    int m_marks = 0;
};
