#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The volumes of the machine and the free space of those the program writes to. Downloads
// check it before they write, so tests can make a volume short.
//
// May be called from any thread.
class OsStorage
{
public:
    virtual ~OsStorage();

    // The bytes the user may still write on the volume holding path (an existing file or
    // folder), read afresh at every call; -1 when the volume cannot be read.
    virtual qint64 bytesAvailable(const QString &path) const = 0;

    struct Volume
    {
        QString rootPath;
        bool valid = true;
        bool ready = true; // false for a drive without its medium (an empty card reader)
        bool readOnly = false;

        bool operator==(const Volume &) const = default;
    };
    // The mounted volumes, in the order the system lists them, read afresh at every call.
    virtual QList<Volume> mountedVolumes() const = 0;
};
