#pragma once

#include <QList>
#include <QMap>
#include <QString>

// The version resources of program files: for each translation of a file's resource (a
// language and code page, in the order of its translation table) the strings of its string
// table by name ("ProductName", "CompanyName", "ProductVersion", ...). Linux programs carry no
// such resource, so natively every file has none; the simulated world holds them per path.
class OsFileVersions
{
public:
    struct Translation
    {
        quint16 language = 0;
        quint16 codePage = 0;
        QMap<QString, QString> strings;
    };

    virtual ~OsFileVersions();

    // The translations of the file's resource; empty when it has none.
    virtual QList<Translation> versionResource(const QString &path) const = 0;
    // The user's interface language (a Windows language id).
    virtual quint16 uiLanguage() const = 0;
};
