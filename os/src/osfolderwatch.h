#pragma once

#include <QString>

#include <functional>

class QObject;

// Watches of local folders, so that what other programs install there is noticed: an entry
// added to, removed from or renamed in a watched folder, and the folder's own removal. Changes
// inside its subfolders are not seen. Natively the system's file watch; in the simulated
// world the tests report the changes.
class OsFolderWatch
{
public:
    virtual ~OsFolderWatch();

    // Watches folder (a local path). Returns the watch's id; 0 when the folder cannot be
    // watched (it is not there, or the system refuses) and for a null context or callback.
    // Call it on context's thread: the callback runs there, some time after a change (several
    // changes may come as one call), and never after unwatch or the context's end.
    virtual quint64 watch(const QString &folder, QObject *context,
                          std::function<void()> callback) = 0;
    virtual void unwatch(quint64 id) = 0;
};
