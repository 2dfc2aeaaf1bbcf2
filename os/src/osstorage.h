#pragma once

#include <QString>
#include <QtGlobal>

// The free space of the volumes the program writes to. Downloads check it before they write,
// so tests can make a volume short.
//
// May be called from any thread.
class OsStorage
{
public:
    virtual ~OsStorage();

    // The bytes the user may still write on the volume holding path (an existing file or
    // folder), read afresh at every call; -1 when the volume cannot be read.
    virtual qint64 bytesAvailable(const QString &path) const = 0;
};
