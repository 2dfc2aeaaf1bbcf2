#pragma once

#include <QFile>
#include <QString>

// The file steps whose failures the program handles. Tests run as root, where permissions
// cannot make a delete or rename fail, so the simulated implementation can be told to fail.
class OsFileOps
{
public:
    virtual ~OsFileOps();

    virtual bool removeFile(const QString &path) = 0;
    virtual bool renameFile(const QString &from, const QString &to) = 0;
    // Removes a folder and everything below it.
    virtual bool removeFolder(const QString &path) = 0;
    virtual bool openFile(QFile &file, QIODevice::OpenMode mode) = 0;
};
