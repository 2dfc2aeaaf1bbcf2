#pragma once

#include <QString>

#include <functional>

class QObject;

// Watches of local folders, so that what other programs install there is noticed: an entry
// added to, removed from or renamed in a watched folder (for a tree, in any folder below it
// too), and the folder's own coming and going. A folder that is not there yet is watched from
// its nearest parent that is, level by level, so its coming is seen however many levels are
// made. Natively the system's file watch (one for all watches); in the simulated world the
// tests report the changes.
class OsFolderWatch
{
public:
    enum Depth {
        Entries, // the folder's own entries
        Tree,    // and those of every folder below it, each watched from when it comes (links
                 // to folders are not followed)
    };

    virtual ~OsFolderWatch();

    // Watches folder (an absolute local path). Returns the watch's id; 0 when nothing on the
    // way to it can be watched (the system refuses), for a relative path, and for a null
    // context or callback. Call it on context's thread: the callback runs there, some time
    // after a change (several changes may come as one call), and never after unwatch or the
    // context's end.
    virtual quint64 watch(const QString &folder, QObject *context, std::function<void()> callback,
                          Depth depth = Entries) = 0;
    virtual void unwatch(quint64 id) = 0;
};
