// URL and file helpers of the framework context: QML names files and folders by URL and never
// handles native paths itself.

#include "xcorecontext.h"

#include <os.h>
#include <osfileops.h>
#include <osstorage.h>
#include <xs.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeType>
#include <QStorageInfo>
#include <QUrlQuery>

namespace {

// The entries of a folder named by a local-file URL; nothing for any other URL (an empty
// path would list the working folder).
QStringList listEntries(const QUrl &parentPath, const QStringList &nameFilters,
                        QDir::Filters filters)
{
    QStringList entries;
    // toLocalFile is empty for a URL that is not a local file, and that is the case tested next.
    const QString folder = parentPath.toLocalFile();
    if (folder.isEmpty())
        return entries;
    // No iterator flags are passed, so only the folder's own entries are listed, not those of its
    // subfolders. The order is whatever the iterator yields; nothing is sorted here.
    QDirIterator it(folder, nameFilters, filters);
    while (it.hasNext())
        entries.append(QUrl::fromLocalFile(it.next()).toString());
    return entries;
}

} // namespace

QString XCoreContext::urlPath(const QUrl &url) const
{
    return url.path(QUrl::FullyDecoded);
}

// Cuts at the last slash, so "/music/live/a.flac" gives "/music/live" and a path that already ends
// in a slash, such as "/music/", gives "/music".
QString XCoreContext::urlParentPath(const QUrl &url) const
{
    const QString path = url.path(QUrl::FullyDecoded);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral("/") : path.left(slash);
}

// Two cuts: for "/music/live/a.flac" the last slash leaves "/music/live", and the text after its
// last slash is "live". For "/a.flac" the remainder is empty, lastIndexOf returns -1, and mid(0)
// of an empty text is empty too.
QString XCoreContext::urlParentName(const QUrl &url) const
{
    const QString path = url.path(QUrl::FullyDecoded);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    const QString parent = path.left(slash);
    return parent.mid(parent.lastIndexOf(QLatin1Char('/')) + 1);
}

QString XCoreContext::urlFileName(const QUrl &url, bool withSuffix) const
{
    const QString name = url.fileName(QUrl::FullyDecoded);
    if (withSuffix)
        return name;
    // A leading dot names a hidden file, not a suffix.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last suffix goes: "a.tar.gz" becomes "a.tar". With dot > 0, both a name without a
    // dot (-1) and one like ".profile" (0) come back whole.
    return dot > 0 ? name.left(dot) : name;
}

// The last dot decides, so "a.tar.gz" gives "gz", without the dot and in the letter case the URL
// has.
QString XCoreContext::urlFileSuffix(const QUrl &url) const
{
    const QString name = url.fileName(QUrl::FullyDecoded);
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
}

QString XCoreContext::urlScheme(const QUrl &url) const
{
    return url.scheme();
}

// Parts the URL lacks get no key at all, so QML must expect undefined for them. The path is the
// exception and is present even when empty; the query is a nested map.
QVariantMap XCoreContext::urlParse(const QUrl &url) const
{
    QVariantMap parts;
    if (!url.scheme().isEmpty())
        parts.insert(QStringLiteral("scheme"), url.scheme());
    if (const QString host = url.host(QUrl::FullyDecoded); !host.isEmpty())
        parts.insert(QStringLiteral("host"), host);
    if (url.port() != -1)
        parts.insert(QStringLiteral("port"), url.port());
    if (const QString user = url.userName(QUrl::FullyDecoded); !user.isEmpty())
        parts.insert(QStringLiteral("username"), user);
    if (const QString password = url.password(QUrl::FullyDecoded); !password.isEmpty())
        parts.insert(QStringLiteral("password"), password);
    parts.insert(QStringLiteral("path"), url.path(QUrl::FullyDecoded));
    if (const QString fragment = url.fragment(QUrl::PrettyDecoded); !fragment.isEmpty())
        parts.insert(QStringLiteral("fragment"), fragment);
    if (url.hasQuery())
        parts.insert(QStringLiteral("query"), urlQuery(url));
    return parts;
}

QVariantMap XCoreContext::urlQuery(const QUrl &url) const
{
    QVariantMap items;
    const QList<QPair<QString, QString>> pairs = QUrlQuery(url).queryItems(QUrl::PrettyDecoded);
    // The map holds one value per key, so a repeated key keeps its last value: "a=1&a=2" gives a =
    // "2".
    for (const auto &[key, value] : pairs)
        items.insert(key, value);
    return items;
}

// A URL that is not a local file comes back as its full text rather than as an empty string, so
// the result is a path only for local files.
QString XCoreContext::urlToLocalFile(const QUrl &url, bool withNativeSeparator) const
{
    if (!url.isLocalFile())
        return url.toString();
    const QString path = url.toLocalFile();
    return withNativeSeparator ? QDir::toNativeSeparators(path) : path;
}

QUrl XCoreContext::urlFromLocalFile(const QString &path) const
{
    return QUrl::fromLocalFile(path);
}

// Input without a scheme is interpreted: "example.org" becomes an http URL, and an absolute path
// becomes a file URL.
QUrl XCoreContext::urlFromUserInput(const QString &input) const
{
    return QUrl::fromUserInput(input, QString(), QUrl::DefaultResolution);
}

QUrl XCoreContext::urlResolved(const QUrl &url, const QString &relativePath) const
{
    // The helper takes the relative part first and the base second, the reverse of this method's
    // order.
    return XS::urlResolved(relativePath, url);
}

// A remote URL has no volume, so its host stands in. For a local one the display name is the
// volume's label, or its root path if it has none.
QString XCoreContext::urlVolumeName(const QUrl &url) const
{
    if (!url.isLocalFile())
        return url.host(QUrl::FullyDecoded);
    return QStorageInfo(url.toLocalFile()).displayName();
}

// The name is not empty for an unknown type: the database then answers application/octet-stream. A
// local file may be opened to look at its content, so a call can cost disk access.
QString XCoreContext::urlMimeType(const QUrl &url) const
{
    return m_mimeDatabase.mimeTypeForUrl(url).name();
}

qlonglong XCoreContext::urlFileSize(const QUrl &url) const
{
    const QString path = XS::urlToPath(url);
    // -1 means the URL has no path. QFileInfo reports 0 for a missing file, so 0 can mean an empty
    // file or none; urlFileExists tells them apart.
    return path.isEmpty() ? -1 : QFileInfo(path).size();
}

bool XCoreContext::urlFileExists(const QUrl &url) const
{
    const QString path = XS::urlToPath(url);
    // Folders count as existing too, since QFileInfo::exists does not look at the kind of entry.
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool XCoreContext::urlFileCopy(const QUrl &old_url, const QUrl &new_url)
{
    const QString from = XS::urlToPath(old_url);
    const QString to = XS::urlToPath(new_url);
    // QFile::copy does not overwrite, so an existing target makes this false and stays as it was.
    return !from.isEmpty() && !to.isEmpty() && QFile::copy(from, to);
}

bool XCoreContext::urlFileRename(const QUrl &old_url, const QUrl &new_url)
{
    const QString from = XS::urlToPath(old_url);
    const QString to = XS::urlToPath(new_url);
    // Both paths are tested before the operation runs, so a URL without a path on either side
    // leaves the disk untouched and returns false.
    return !from.isEmpty() && !to.isEmpty() && Os::fileOps().renameFile(from, to);
}

bool XCoreContext::urlFileDelete(const QUrl &url)
{
    const QString path = XS::urlToPath(url);
    return !path.isEmpty() && Os::fileOps().removeFile(path);
}

QString XCoreContext::urlFileContent(const QUrl &url) const
{
    const QString path = XS::urlToPath(url);
    // Bytes that are not valid UTF-8 turn into replacement characters, so this does not suit
    // binary files. An empty result can mean an empty file or a URL without a path.
    return path.isEmpty() ? QString() : QString::fromUtf8(XS::readData(path));
}

QUrl XCoreContext::urlAdjusted(const QUrl &url, bool removeQuery, bool removeFragment) const
{
    return XS::urlAdjusted(url, removeQuery, removeFragment);
}

QUrl XCoreContext::urlFolder(const QUrl &url, bool isDir) const
{
    return XS::urlFolder(url, isDir);
}

QUrl XCoreContext::urlFolderResolved(const QUrl &folderUrl, const QString &relativePath) const
{
    // The base goes through urlFolder as a directory first because URL resolution replaces the
    // last segment of a base without a trailing slash: "c.txt" against "/a/b" gives "/a/c.txt",
    // against "/a/b/" it gives "/a/b/c.txt".
    return XS::urlResolved(relativePath, XS::urlFolder(folderUrl, true));
}

QStringList XCoreContext::listDirs(const QUrl &parentPath, const QStringList &nameFilters) const
{
    return listEntries(parentPath, nameFilters, QDir::Dirs);
}

QStringList XCoreContext::listFiles(const QUrl &parentPath, const QStringList &nameFilters) const
{
    return listEntries(parentPath, nameFilters, QDir::Files);
}

// One pass over the folder's own files keeps the newest seen so far. An empty URL means no local
// folder or no matching file.
QUrl XCoreContext::lastModifiedFile(const QUrl &parentPath, const QStringList &nameFilters) const
{
    const QString folder = parentPath.toLocalFile();
    if (folder.isEmpty())
        return QUrl();
    QString newest;
    // Invalid until the first file is taken; that file is accepted because newest is still empty,
    // not by comparing times.
    QDateTime newestTime;
    QDirIterator it(folder, nameFilters, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        // fileInfo describes the entry that next() has just returned, so it has to be read after
        // that call.
        const QDateTime time = it.fileInfo().fileTime(QFileDevice::FileModificationTime);
        // Ties keep the file listed first.
        if (newest.isEmpty() || time > newestTime) {
            newest = path;
            newestTime = time;
        }
    }
    return newest.isEmpty() ? QUrl() : QUrl::fromLocalFile(newest);
}

QList<QUrl> XCoreContext::mountedVolumes() const
{
    QList<QUrl> volumes;
    const QList<OsStorage::Volume> mounted = Os::storage().mountedVolumes();
    for (const OsStorage::Volume &volume : mounted) {
        // Only volumes that can be written to right now are offered; read-only media are left out
        // even when mounted and ready.
        if (volume.valid && volume.ready && !volume.readOnly)
            volumes.append(QUrl::fromLocalFile(volume.rootPath));
    }
    return volumes;
}

QString XCoreContext::makeUniqueName(bool universal) const
{
    return XS::makeUniqueName(universal);
}

QString XCoreContext::makeUuid() const
{
    return XS::makeUuid();
}
