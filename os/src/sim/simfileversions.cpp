/*
 * Holds version resources in a hash whose keys are normalised paths, so that different spellings
 * of one path meet in the same entry. Setters and lookups both go through key(), and loadJson()
 * stores what it parses through setVersionResource(). A mutex guards the hash and the interface
 * language; it is taken for each access, so a load is not atomic to other threads.
 */
#include "simfileversions.h"

#include <osfolders.h>
#include <osjson.h>

#include <QJsonObject>

// Used for storing and for lookup alike; a path keyed any other way would miss its entry.
// Lowercasing makes Foo.exe and foo.EXE the same file.
QString SimFileVersions::key(const QString &path)
{
    return OsFolders::cleanPath(path).toLower();
}

QList<OsFileVersions::Translation> SimFileVersions::versionResource(const QString &path) const
{
    {
        // Most worlds give no file a version: no key to make for them.
        std::lock_guard lock(m_mutex);
        if (m_files.isEmpty())
            return {};
    }
    // The key is made outside the lock. If the entry goes away in between, or never existed,
    // value() gives an empty list.
    const QString k = key(path);
    std::lock_guard lock(m_mutex);
    return m_files.value(k);
}

quint16 SimFileVersions::uiLanguage() const
{
    std::lock_guard lock(m_mutex);
    return m_uiLanguage;
}

void SimFileVersions::setVersionResource(const QString &path,
                                         const QList<Translation> &translations)
{
    const QString k = key(path);
    std::lock_guard lock(m_mutex);
    // No translations means no resource, so the entry is removed rather than kept empty; this also
    // lets the isEmpty() shortcut in versionResource() work again once the last one goes.
    if (translations.isEmpty())
        m_files.remove(k);
    else
        m_files.insert(k, translations);
}

void SimFileVersions::setUiLanguage(quint16 language)
{
    std::lock_guard lock(m_mutex);
    m_uiLanguage = language;
}

bool SimFileVersions::loadJson(const QJsonArray &files, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    for (const QJsonValue &file : files) {
        // A value that is not an object turns into an empty one and so fails the path check below.
        const QJsonObject o = file.toObject();
        const QString path = o.value(QLatin1String("path")).toString();
        if (path.isEmpty())
            return fail(QStringLiteral("file version without a path"));
        QList<Translation> translations;
        // A missing or non-array "translations" gives no rounds here, so the entry is accepted and
        // removes any resource stored for its path.
        for (const QJsonValue &t : o.value(QLatin1String("translations")).toArray()) {
            const QJsonObject to = t.toObject();
            const auto language = OsJson::read<quint16>(to.value(QLatin1String("language")), 0,
                                                        QStringLiteral("file version language"));
            const auto codePage = OsJson::read<quint16>(to.value(QLatin1String("codePage")), 0,
                                                        QStringLiteral("file version code page"));
            // One unreadable number rejects the whole entry, and the load stops there.
            if (!language || !codePage)
                return fail(QStringLiteral("bad translation of ") + path);
            Translation translation;
            translation.language = *language;
            translation.codePage = *codePage;
            const QJsonObject strings = to.value(QLatin1String("strings")).toObject();
            // Values that are not strings are stored as empty strings, not reported as errors.
            for (auto it = strings.begin(); it != strings.end(); ++it)
                translation.strings.insert(it.key(), it.value().toString());
            translations.append(translation);
        }
        // Reached only when every translation of this file was read, so a bad one leaves the
        // path's earlier resource as it was.
        setVersionResource(path, translations);
    }
    return true;
}
