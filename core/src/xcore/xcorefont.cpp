/*
 * Ties a name, URL and style to a hold on fonts in the shared pool. load acquires the new fonts,
 * gives back the previous hold and then rewrites the three properties to what was really obtained;
 * the destructor gives back the last hold. The held name and the substituted flag are kept apart
 * from the name property, which can change between acquire and release. Queries read the pool by
 * family name.
 */
#include "xcorefont.h"

#include "xcorefontinfo.h"
#include "xcorefontpool.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QtDebug>

#include <algorithm>

XCoreFont::XCoreFont(QObject *parent) : QObject(parent)
{
    // Queries need the font map.
    XCoreFontPool::ensureFontMap();
}

XCoreFont::~XCoreFont()
{
    if (m_holding)
        XCoreFontPool::instance()->release(m_heldName, m_substituted);
}

// The setters only store the value and notify; the fonts are fetched by load, which also calls
// these setters itself to publish its result.
void XCoreFont::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged();
}

void XCoreFont::setUrl(const QUrl &url)
{
    if (m_url == url)
        return;
    m_url = url;
    emit urlChanged();
}

void XCoreFont::setStyle(const QString &style)
{
    if (m_style == style)
        return;
    m_style = style;
    emit styleChanged();
}

bool XCoreFont::hasStyle(const QString &style) const
{
    const auto fonts = XCoreFontPool::instance()->fonts(m_name);
    return std::any_of(fonts.begin(), fonts.end(),
                       [&style](const XCoreFontInfo *info) { return info->style == style; });
}

QList<QUrl> XCoreFont::familyUrls() const
{
    QList<QUrl> urls;
    for (const XCoreFontInfo *info : XCoreFontPool::instance()->fonts(m_name))
        urls.append(info->url);
    return urls;
}

// The first entry with exactly this style wins; an empty URL means the family has none.
QUrl XCoreFont::styleUrl(const QString &style) const
{
    for (const XCoreFontInfo *info : XCoreFontPool::instance()->fonts(m_name)) {
        if (info->style == style)
            return info->url;
    }
    return {};
}

bool XCoreFont::load(bool fallback)
{
    return load(m_name, m_url, fallback);
}

bool XCoreFont::load()
{
    return load(m_name, m_url, true);
}

bool XCoreFont::load(const QString &name, const QUrl &url)
{
    return load(name, url, true);
}

// The stored URL is not consulted here, only the given name.
bool XCoreFont::load(const QString &name)
{
    return load(name, QUrl(), true);
}

bool XCoreFont::load(const QString &name, const QUrl &url, bool fallback)
{
    // Without a name or a local file there is nothing to look up. Returning this early leaves the
    // current hold and the properties as they were.
    if (name.isEmpty() && !url.isLocalFile())
        return false;
    XCoreFontPool *pool = XCoreFontPool::instance();
    const auto result = pool->acquire(name, url, fallback);
    // Given back after the new one was taken: reloading the same font never unloads it.
    if (m_holding)
        pool->release(m_heldName, m_substituted);
    // An empty result is held as well and marked as substituted, so the later release passes the
    // flag that belongs to this acquire.
    m_holding = true;
    m_substituted = result.isEmpty();

    QString family = name;
    QString style;
    bool probed = false;
    // Only a provisional name from the file, up to its first dot; a successful probe replaces it
    // with the family stored in the font.
    if (name.isEmpty())
        family = QFileInfo(url.toLocalFile()).baseName();
    if (url.isLocalFile()) {
        QString probedFamily;
        QString probedStyle;
        if (XCoreFontPool::probeFontFile(url.toLocalFile(), probedFamily, probedStyle)) {
            family = probedFamily;
            style = probedStyle;
            probed = true;
        }
    }
    // Given back under the family the pool counted it for, whatever name is set to later: a
    // fallback for a file that did not probe was counted under the name asked for.
    m_heldName = result.isEmpty() ? (probed ? family : name) : result.first()->family;

    // Nothing was found for the request: the properties still show the family and style asked for
    // or probed, but the URL is cleared and the method returns false.
    if (result.isEmpty()) {
        setName(family);
        setStyle(style);
        setUrl(QUrl());
    } else {
        setName(result.first()->family);
        setStyle(style);
        // The URL is kept only when one of the returned entries came from that very file. If the
        // pool served the family from elsewhere, showing the requested URL would be misleading.
        const bool held =
            std::any_of(result.begin(), result.end(),
                        [&url](const XCoreFontInfo *info) { return info->url == url; });
        setUrl(held ? url : QUrl());
    }
    // Runs after the setters, so it works with the resolved family. An empty style registers every
    // style of it.
    addApplicationFont(m_name, m_style);
    return !result.isEmpty();
}

QStringList XCoreFont::systemFamilies()
{
    XCoreFontPool::ensureFontMap();
    return XCoreFontPool::instance()->families(true);
}

QStringList XCoreFont::styles(const QString &name)
{
    QStringList list;
    for (const XCoreFontInfo *info : XCoreFontPool::instance()->fonts(name))
        list.append(info->style);
    return list;
}

void XCoreFont::addApplicationFont(const QString &family, const QString &style)
{
    for (XCoreFontInfo *info : XCoreFontPool::instance()->fonts(family)) {
        // An id of 0 or more marks an entry already registered with QFontDatabase, so repeated
        // loads do not add the same file again.
        if (info->id >= 0 || (!style.isEmpty() && info->style != style))
            continue;
        qInfo() << "[FONT] add custom font for page canvas:" << info->family << info->style
                << "from:" << info->url;
        const int id = QFontDatabase::addApplicationFont(info->url.toLocalFile());
        if (id < 0) {
            qWarning() << "[FAIL] can not load font for page canvas:" << info->family << info->style
                       << "from:" << info->url;
            return;
        }
        // Still a font-map entry: not counted, unloaded with the pool.
        info->id = id;
    }
}

void XCoreFont::classBegin() {}

// QML has assigned all initial properties by now, so name and URL are used together; loading from
// the setters could start with only one of them set.
void XCoreFont::componentComplete()
{
    load(m_name, m_url, true);
}
