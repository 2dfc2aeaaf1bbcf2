#pragma once

#include <osfileversions.h>

#include <QHash>
#include <QJsonArray>

#include <mutex>

// The simulated files' version resources, by path (a Windows or a local path; letter case and
// separators do not matter). The interface language is English (United States) until set.
class SimFileVersions : public OsFileVersions
{
public:
    QList<Translation> versionResource(const QString &path) const override;
    quint16 uiLanguage() const override;

    void setVersionResource(const QString &path, const QList<Translation> &translations);
    void setUiLanguage(quint16 language);

    // The JSON form of the world file:
    //   [{"path": "C:/Games/Foo/foo.exe",
    //     "translations": [{"language": 1033, "codePage": 1200,
    //                       "strings": {"ProductName": "Foo", ...}}]}]
    // false (with error) for an entry that is not of this form; entries before it stay.
    bool loadJson(const QJsonArray &files, QString *error = nullptr);

private:
    static QString key(const QString &path);

    mutable std::mutex m_mutex;
    QHash<QString, QList<Translation>> m_files;
    quint16 m_uiLanguage = 0x0409;
};
