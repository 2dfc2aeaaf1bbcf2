/*
 * Keeps the process's table of fonts, keyed by family. loadFontMap() walks the font folders and
 * enters uncounted records, taking names from a settings cache where it can and opening the files
 * otherwise. acquire() resolves a name or a file, loads the file into QFontDatabase when its
 * family and style are new, and ends in lookup(), which counts the user; release() counts down
 * again and unloads at zero. A second counter per family tracks users living on a sans-serif
 * substitution, and is consulted when a font is loaded or unloaded.
 */
#include "xcorefontpool.h"

#include "xcorecontext.h"
#include "xcorefontinfo.h"

#include <ossettingsformat.h>

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QSettings>
#include <QStandardPaths>
#include <QtDebug>

namespace {

const QString kGroup = QStringLiteral("FontMap");
// The stored lists are used only under this version; another value here makes the next start
// ignore both and probe the files afresh.
const QString kVersion = QStringLiteral("v9");
const QString kSansSerif = QStringLiteral("sans-serif");
constexpr QChar kSeparator = QLatin1Char('|');

// Application thread only.
bool g_fontMapLoaded = false;
QStringList g_fontFolders;

// All three strings go into one arg() call, so a "%1" inside a path is not replaced in turn.
// "/f/a.ttf", "Foo" and "Bold" give "/f/a.ttf|Foo|Bold|".
QString cacheEntry(const QString &path, const QString &family, const QString &style)
{
    return QStringLiteral("%1|%2|%3|").arg(path, family, style);
}

} // namespace

XCoreFontPool::XCoreFontPool() = default;

XCoreFontPool::~XCoreFontPool()
{
    qDeleteAll(m_fonts);
}

XCoreFontPool *XCoreFontPool::instance()
{
    // Destroyed after main() has returned, which is why the destructor of XCoreFontInfo looks for
    // a living application object before it touches QFontDatabase.
    static XCoreFontPool pool;
    return &pool;
}

void XCoreFontPool::ensureFontMap()
{
    if (g_fontMapLoaded)
        return;
    // Set before the load, so a call made while the scan is still running returns instead of
    // starting a second one; such a caller finds the map only partly filled.
    g_fontMapLoaded = true;
    instance()->loadFontMap();
}

// The list is read while a font map is being built, so it has to be set before the first
// ensureFontMap() to affect that map.
void XCoreFontPool::setFontFolders(const QStringList &folders)
{
    g_fontFolders = folders;
}

QStringList XCoreFontPool::fontFolders()
{
    return g_fontFolders.isEmpty()
               ? QStandardPaths::standardLocations(QStandardPaths::FontsLocation)
               : g_fontFolders;
}

// --- font map -------------------------------------------------------------------------------

void XCoreFontPool::loadFontMap()
{
    XCoreContext::BusyScope busy(true);
    QSettings settings;
    settings.beginGroup(kGroup);

    QMap<QString, QString> accepted; // path -> cache entry, in path order
    QSet<QString> rejected;
    const bool current = settings.value(QStringLiteral("version")).toString() == kVersion;
    QStringList storedAccepted;
    QStringList storedRejected;
    if (current) {
        storedAccepted = settings.value(QStringLiteral("accepted")).toStringList();
        for (const QString &entry : std::as_const(storedAccepted)) {
            const QStringList parts = entry.split(kSeparator, Qt::KeepEmptyParts);
            if (parts.size() > 2)
                accepted.insert(parts.first(), entry);
        }
        storedRejected = settings.value(QStringLiteral("rejected")).toStringList();
        rejected = QSet<QString>(storedRejected.begin(), storedRejected.end());
    }

    // The cache only saves probing: a font enters the pool when the scan meets its file, so a
    // cached path whose file is gone gets no entry.
    const QStringList folders = fontFolders();
    for (const QString &folder : folders)
        scanFolder(folder, accepted, rejected);

    // Written only when it differs from what is stored: each write syncs the store to the
    // disk, which the first frame would wait for at every start.
    const QStringList acceptedList(accepted.cbegin(), accepted.cend());
    // The accepted entries leave the map in path order and can be compared as lists. A QSet has no
    // stable order, so the rejected paths are compared as sets.
    if (!current || acceptedList != storedAccepted ||
        QSet<QString>(storedRejected.begin(), storedRejected.end()) != rejected) {
        settings.setValue(QStringLiteral("version"), kVersion);
        settings.setValue(QStringLiteral("accepted"), acceptedList);
        settings.setValue(QStringLiteral("rejected"),
                          QStringList(rejected.cbegin(), rejected.cend()));
    }
    settings.endGroup();
    OsSettingsFormat::sync(settings);
}

void XCoreFontPool::scanFolder(const QString &folder, QMap<QString, QString> &accepted,
                               QSet<QString> &rejected)
{
    // Fonts lie in subfolders here, so the scan goes down the tree (not through links, which
    // could lead round in circles).
    const QFileInfoList entries = QDir(folder).entryInfoList(
        {QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.ttc")},
        QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        // AllDirs lists folders past the name filters, so they arrive here mixed with the font
        // files.
        if (entry.isDir()) {
            if (!entry.isSymLink())
                scanFolder(path, accepted, rejected);
            continue;
        }
        // A rejection belongs to the path and lasts as long as the stored version is current; the
        // file is not opened again until then.
        if (rejected.contains(path))
            continue;
        QString family;
        QString style;
        const auto cached = accepted.constFind(path);
        if (cached != accepted.constEnd()) {
            // Empty parts are skipped here, unlike in loadFontMap(): an entry without a style,
            // "/f/a.ttf|Foo||", yields two parts, so its file is probed again.
            const QStringList parts = cached.value().split(kSeparator, Qt::SkipEmptyParts);
            if (parts.size() > 2) {
                family = parts.at(1);
                style = parts.at(2);
            }
        }
        if (family.isEmpty()) {
            XCoreContext::BusyScope::tick();
            if (!probeFontFile(path, family, style) || QFontDatabase::isPrivateFamily(family)) {
                rejected.insert(path);
                continue;
            }
            // The cache format has no escape for its separator: such a file is probed again
            // at every start rather than cached under a wrong path.
            if (path.contains(kSeparator))
                accepted.remove(path);
            else
                accepted.insert(path, cacheEntry(path, family, style));
        }
        // The first file met for a family and style wins. A later duplicate stays in the cache but
        // gets no record.
        if (!contains(family, style))
            insert(new XCoreFontInfo(-1, family, style, QUrl::fromLocalFile(path), true));
    }
}

bool XCoreFontPool::probeFontFile(const QString &path, QString &family, QString &style)
{
    // QRawFont opens the file without adding it to the application's fonts, so probing leaves
    // nothing to undo.
    const QRawFont font(path, 72, QFont::PreferDefaultHinting);
    if (!font.isValid())
        return false;
    family = font.familyName();
    style = font.styleName();
    return true;
}

// --- queries --------------------------------------------------------------------------------

QList<XCoreFontInfo *> XCoreFontPool::fonts(const QString &family) const
{
    return m_fonts.values(family);
}

bool XCoreFontPool::contains(const QString &family, const QString &style) const
{
    // Entries with equal keys lie next to each other in a QMultiMap, so the walk can stop at the
    // next family.
    for (auto it = m_fonts.constFind(family); it != m_fonts.cend() && it.key() == family; ++it) {
        if (it.value()->style == style)
            return true;
    }
    return false;
}

QStringList XCoreFontPool::families(bool systemOnly) const
{
    QStringList names;
    for (auto it = m_fonts.cbegin(); it != m_fonts.cend(); ++it) {
        if (systemOnly && !it.value()->system)
            continue;
        // Keys come in sorted order, so comparing with the last name is enough to drop repeats.
        if (names.isEmpty() || names.constLast() != it.key())
            names.append(it.key());
    }
    return names;
}

void XCoreFontPool::insert(XCoreFontInfo *info)
{
    // Before the entries already held for the family: a family reads newest first.
    m_fonts.insert(info->family, info);
}

// --- application fonts ----------------------------------------------------------------------

QList<XCoreFontInfo *> XCoreFontPool::acquire(const QString &name, const QUrl &url, bool fallback)
{
    // A valid url outranks the name; the name alone decides only without one.
    if (!name.isEmpty() && !url.isValid() && m_fonts.contains(name))
        return lookup(name, fallback);

    if (url.isValid() && url.isLocalFile()) {
        const QString path = url.toLocalFile();
        if (!QFileInfo::exists(path)) {
            qInfo() << "font is missing:" << name << "url:" << url;
            return lookup(name, fallback);
        }
        QString family;
        QString style;
        if (!probeFontFile(path, family, style)) {
            qWarning() << "[FAIL] the font is not supported:" << url;
            return lookup(name, fallback);
        }
        // The family now comes from the file and may differ from name. It is the one counted from
        // here on, so the release has to use it.
        if (contains(family, style))
            return lookup(family, fallback);

        // Some users already live on the substitution. Their count stays as it is, so release()
        // can tell that they are still there when the loaded font goes.
        if (m_substitutions.value(family) > 0)
            removeSubstitution(family);
        qInfo() << "[FONT] add custom font:" << family << style << "from:" << url;
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            qWarning() << "[FAIL] can not load font:" << family << style << "from:" << url;
            return lookup(family, fallback);
        }
        if (!QFont::substitutes(family).contains(kSansSerif, Qt::CaseInsensitive))
            QFont::insertSubstitutions(family, QFont::substitutes(kSansSerif));
        // The entry starts with a count of 1, lookup() raises it to 2 and the decrement below
        // leaves 1, which belongs to this caller.
        auto *info = new XCoreFontInfo(id, family, style, url, false);
        insert(info);
        const QList<XCoreFontInfo *> result = lookup(family, fallback);
        // The lookup took its own reference; the one of the creation goes.
        --info->refCount;
        return result;
    }

    qInfo() << "can't accept font:" << name << "with url:" << url;
    return lookup(name, fallback);
}

QList<XCoreFontInfo *> XCoreFontPool::lookup(const QString &family, bool fallback)
{
    const QList<XCoreFontInfo *> list = fonts(family);
    if (!list.isEmpty()) {
        // One call takes a reference on each counted entry of the family, whatever its style;
        // font-map entries are returned uncounted.
        for (XCoreFontInfo *info : list) {
            if (info->isCounted())
                ++info->refCount;
        }
        return list;
    }
    // Two users asking for a missing "Foo" bring its count to 2; release() takes it to 1, then to
    // 0, and only then drops the substitution.
    if (fallback) {
        ++m_substitutions[family];
        addSubstitution(family);
    }
    return list;
}

// The name must be the family that lookup() counted under. Entries reaching zero are deleted, so
// pointers obtained from acquire() must not be used afterwards.
void XCoreFontPool::release(const QString &name, bool substituted)
{
    if (substituted) {
        int &count = m_substitutions[name];
        if (count > 0 && --count == 0)
            removeSubstitution(name);
        return;
    }
    bool destroyed = false;
    for (auto it = m_fonts.find(name); it != m_fonts.end() && it.key() == name;) {
        XCoreFontInfo *info = it.value();
        if (info->isCounted() && --info->refCount == 0) {
            // erase() returns the next entry, which keeps the walk valid; deleting the record
            // unloads its font.
            it = m_fonts.erase(it);
            delete info;
            destroyed = true;
        } else {
            ++it;
        }
    }
    if (destroyed && m_substitutions.value(name) > 0)
        addSubstitution(name);
}

void XCoreFontPool::addSubstitution(const QString &family)
{
    // A family that already has substitutes keeps its list, so further fallback users change
    // nothing here.
    if (!QFont::substitutes(family).isEmpty())
        return;
    QFont::insertSubstitutions(family, QFont::substitutes(kSansSerif));
    qInfo() << "[FONT] add font substitution:" << family;
}

void XCoreFontPool::removeSubstitution(const QString &family)
{
    if (QFont::substitutes(family).isEmpty())
        return;
    QFont::removeSubstitutions(family);
    qInfo() << "[FONT] remove font substitution:" << family;
}
