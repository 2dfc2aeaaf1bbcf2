#include "osfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QtDebug>

#include <mutex>
#include <utility>

#include <unistd.h>

OsFolders::~OsFolders() = default;

namespace {

thread_local OsFolders::FolderCache *t_folderCache = nullptr;

// While localPathExecutable runs on a thread: the last path that a look found as written,
// and whether the user may run it.
struct ExecutableLook
{
    QString path;
    bool executable = false;
};
thread_local ExecutableLook *t_executableLook = nullptr;

// Whether path exists, for the look at a path as written. Asked for whether it may be run
// too, one access() answers both when it may: what may be run exists.
bool existsAsWritten(const QString &path)
{
    ExecutableLook *const look = t_executableLook;
    if (!look)
        return QFileInfo::exists(path);
    const bool executable = ::access(QFile::encodeName(path).constData(), X_OK) == 0;
    if (!executable && !QFileInfo::exists(path))
        return false;
    look->path = path;
    look->executable = executable;
    return true;
}

} // namespace

OsFolders::FolderCache::Scope::Scope(FolderCache &cache) : m_previous(t_folderCache)
{
    t_folderCache = &cache;
}

OsFolders::FolderCache::Scope::~Scope()
{
    t_folderCache = m_previous;
}

void OsFolders::FolderCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_folders.clear();
}

bool OsFolders::FolderCache::find(const QString &key, QString *folder) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_folders.constFind(key);
    if (it == m_folders.constEnd())
        return false;
    *folder = it.value();
    return true;
}

void OsFolders::FolderCache::insert(const QString &key, const QString &folder)
{
    std::lock_guard lock(m_mutex);
    m_folders.insert(key, folder);
}

QString OsFolders::localPathExecutable(const QString &windowsPath, bool *executable) const
{
    ExecutableLook look;
    ExecutableLook *const previous = std::exchange(t_executableLook, &look);
    const QString local = localPath(windowsPath);
    t_executableLook = previous;
    if (local.isEmpty())
        *executable = false;
    else
        *executable = local == look.path ? look.executable : QFileInfo(local).isExecutable();
    return local;
}

bool OsFolders::exists(const QString &windowsPath) const
{
    const QString local = localPath(windowsPath);
    return !local.isEmpty() && QFileInfo::exists(local);
}

bool OsFolders::isFile(const QString &windowsPath) const
{
    const QString local = localPath(windowsPath);
    return !local.isEmpty() && QFileInfo(local).isFile();
}

bool OsFolders::isDir(const QString &windowsPath) const
{
    const QString local = localPath(windowsPath);
    return !local.isEmpty() && QFileInfo(local).isDir();
}

QString OsFolders::onDisk(const QString &path) const
{
    const QString local = localPath(path);
    return local.isEmpty() ? QString() : caseInsensitivePath(local);
}

QString OsFolders::fileIdentity(const QString &path) const
{
    return fileIdentity(path, nullptr);
}

QString OsFolders::fileIdentity(const QString &path, bool *found) const
{
    if (found)
        *found = false;
    if (path.isEmpty())
        return {};
    const QString local = localPath(path);
    if (local.isEmpty())
        return cleanPath(path).toLower();
    // What the program keeps in lower case names a file on a disk that minds case: it is
    // looked up as it is on disk before its links are resolved.
    QString file = QDir::cleanPath(local);
    bool there = QFileInfo::exists(file);
    if (QDir::isAbsolutePath(file) && !there) {
        const QString onDisk = resolveBelow(QString(), file);
        if (QFileInfo::exists(onDisk)) {
            file = onDisk;
            there = true;
        }
    }
    if (found)
        *found = there;
    const QString canonical = there ? QFileInfo(file).canonicalFilePath() : QString();
    return (canonical.isEmpty() ? file : canonical).toLower();
}

QString OsFolders::exactFileIdentity(const QString &path) const
{
    if (path.isEmpty())
        return {};
    const QString local = localPath(path);
    if (local.isEmpty())
        return cleanPath(path).toLower();
    const QString file = QDir::cleanPath(local);
    const QString canonical = QFileInfo(file).canonicalFilePath();
    return (canonical.isEmpty() ? file : canonical).toLower();
}

QString OsFolders::caseInsensitivePath(const QString &path)
{
    if (path.isEmpty())
        return {};
    if (QDir::isAbsolutePath(path)) {
        // From the root: every component, the first one too, may differ in case.
        const QString found = resolveBelow(QString(), QDir::cleanPath(path));
        if (QFileInfo::exists(found))
            return found;
    }
    // Icons and checks ask for the same file again and again: one line is enough.
    static std::mutex mutex;
    static QSet<QString> told;
    std::lock_guard lock(mutex);
    if (!told.contains(path)) {
        told.insert(path);
        qInfo().noquote() << "[FILE] no one file on disk matches in any letter case:" << path;
    }
    return {};
}

QString OsFolders::entryNamed(const QString &folder, const QString &name)
{
    if (QFileInfo::exists(folder + QLatin1Char('/') + name))
        return name;
    QString match;
    const QStringList entries =
        QDir(folder.isEmpty() ? QStringLiteral("/") : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Two that differ only in case: either may be meant, so neither is taken.
        if (!match.isEmpty())
            return {};
        match = entry;
    }
    return match;
}

QString OsFolders::fromWindowsSeparators(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.startsWith(u"//?/UNC/", Qt::CaseInsensitive))
        p = QStringLiteral("//") + p.mid(8);
    else if (p.startsWith(u"//?/"))
        p = p.mid(4);
    return p;
}

bool OsFolders::isDrivePath(const QString &path)
{
    // fromWindowsSeparators' view of the path, without making it: it is asked of every path.
    const auto separator = [](QChar c) { return c == u'/' || c == u'\\'; };
    QStringView p(path);
    if (p.size() >= 4 && separator(p[0]) && separator(p[1]) && p[2] == u'?' && separator(p[3])) {
        // "//?/UNC/" names a network path ("//host/..."), no drive.
        if (p.size() >= 8 && p.mid(4, 3).compare(u"UNC", Qt::CaseInsensitive) == 0 &&
            separator(p[7]))
            return false;
        p = p.mid(4);
    }
    if (p.size() < 2 || p[1] != u':')
        return false;
    const QChar letter = p[0];
    if (!((letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z')))
        return false;
    return p.size() == 2 || separator(p[2]);
}

QString OsFolders::cleanPath(const QString &path)
{
    const QString p = fromWindowsSeparators(path);
    // A network path keeps its two leading separators, which Linux would fold.
    if (p.startsWith(u"//"))
        return QLatin1Char('/') + QDir::cleanPath(p.mid(1));
    return QDir::cleanPath(p);
}

QStringList OsFolders::localFolders(KnownFolder folder) const
{
    const QString local = localPath(knownFolder(folder));
    return local.isEmpty() ? QStringList() : QStringList{local};
}

QString OsFolders::findInSearchPath(const QString &) const
{
    return {};
}

QStringList OsFolders::steamFolders(const QString &clientPath) const
{
    if (clientPath.isEmpty())
        return {};
    if (isDrivePath(clientPath))
        return {parentPath(cleanPath(clientPath))};
    return {QFileInfo(clientPath).absolutePath()};
}

QString OsFolders::steamFolder(const QString &clientPath) const
{
    return steamFolders(clientPath).value(0);
}

QString OsFolders::steamLibraryPath(const QString &, const QString &library) const
{
    return library;
}

std::shared_ptr<OsFolders> OsFolders::otherSystem(const QString &) const
{
    return nullptr;
}

QString OsFolders::parentPath(const QString &path)
{
    const qsizetype i =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return i < 0 ? QString() : path.left(i);
}

namespace {

// Whether rest is one or more names between single separators, none of them "." or "..".
bool isPlainRest(QStringView rest)
{
    if (rest.isEmpty())
        return false;
    qsizetype start = 0;
    while (start <= rest.size()) {
        qsizetype end = rest.indexOf(QLatin1Char('/'), start);
        if (end < 0)
            end = rest.size();
        const QStringView part = rest.mid(start, end - start);
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

QString OsFolders::resolveBelow(const QString &root, const QString &rest, int fixedParts)
{
    // A path written as it is on disk, the usual case, takes one look (before any splitting).
    const QStringView written = QStringView(rest).startsWith(QLatin1Char('/'))
                                    ? QStringView(rest).mid(1)
                                    : QStringView(rest);
    const bool plain = isPlainRest(written);
    if (plain) {
        QString direct;
        direct.reserve(root.size() + 1 + written.size());
        direct.append(root).append(QLatin1Char('/')).append(written);
        if (existsAsWritten(direct))
            return direct;
    }
    const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.contains(QStringLiteral(".")) && !parts.contains(QStringLiteral("..")))
        return resolvePlain(root, parts, plain);
    QString current = root;
    qsizetype floor = root.size();
    for (const QString &part : parts) {
        if (part == u".")
            continue;
        if (part == u"..") {
            // Never above the root: a path from outside cannot reach the local files beside it.
            if (current.size() > floor)
                current = current.left(current.lastIndexOf(QLatin1Char('/')));
            continue;
        }
        current = inFolder(current, part);
        if (fixedParts > 0) {
            --fixedParts;
            floor = current.size();
        }
    }
    return current;
}

QString OsFolders::resolvePlain(const QString &root, const QStringList &parts, bool looked)
{
    // A path written as it is on disk, the usual case, takes one look.
    if (!looked) {
        const QString direct =
            parts.isEmpty() ? root : root + QLatin1Char('/') + parts.join(QLatin1Char('/'));
        if (existsAsWritten(direct))
            return direct;
    }
    // Else the folder of the last part comes from the thread's cache, or is resolved as a path
    // of its own (its folder through the cache in turn) and goes into it.
    if (FolderCache *cache = parts.size() > 1 ? t_folderCache : nullptr) {
        const QStringList folderParts = parts.first(parts.size() - 1);
        const QString key = root + QChar(0) + folderParts.join(QLatin1Char('/'));
        QString folder;
        if (!cache->find(key, &folder)) {
            folder = resolvePlain(root, folderParts, false);
            cache->insert(key, folder);
        }
        return inFolder(folder, parts.last());
    }
    QString current = root;
    for (const QString &part : parts)
        current = inFolder(current, part);
    return current;
}

QString OsFolders::inFolder(const QString &folder, const QString &part)
{
    const QString name = entryNamed(folder, part);
    return folder + QLatin1Char('/') + (name.isEmpty() ? part : name);
}
