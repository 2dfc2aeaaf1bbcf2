#pragma once

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

class XCoreFontInfo;

// The process-wide font registry. It holds the font map, the usable fonts of the system's
// font folders (scanned once per run and cached in the settings group "FontMap", so a later
// start opens only files it has not seen), and the fonts loaded into the application on
// request, counted by their users. A family asked for but not available falls back to what
// "sans-serif" falls back to while somebody asks for it.
//
// Application thread only.
class XCoreFontPool
{
public:
    // A pool of its own; the program uses instance().
    XCoreFontPool();
    // Destroys every entry, unloading the loaded ones.
    ~XCoreFontPool();

    XCoreFontPool(const XCoreFontPool &) = delete;
    XCoreFontPool &operator=(const XCoreFontPool &) = delete;

    static XCoreFontPool *instance();
    // Builds the font map of instance() on the first call; later calls return at once.
    static void ensureFontMap();

    // The folders the font map scans, with their subfolders; empty (the default) means the
    // system's font folders.
    static void setFontFolders(const QStringList &folders);
    static QStringList fontFolders();

    void loadFontMap();
    // Family and style of a font file; false, with both untouched, for anything else.
    static bool probeFontFile(const QString &path, QString &family, QString &style);

    // The family's entries, newest first.
    QList<XCoreFontInfo *> fonts(const QString &family) const;
    bool contains(const QString &family, const QString &style) const;
    QStringList families(bool systemOnly) const;

    // Loads the font file at url, or finds name, and takes a reference on each returned
    // entry; an empty result with fallback makes name fall back to "sans-serif" until the
    // matching release (with substituted true).
    QList<XCoreFontInfo *> acquire(const QString &name, const QUrl &url, bool fallback);
    QList<XCoreFontInfo *> lookup(const QString &family, bool fallback);
    void release(const QString &name, bool substituted);

    void addSubstitution(const QString &family);
    void removeSubstitution(const QString &family);

private:
    void insert(XCoreFontInfo *info);
    void scanFolder(const QString &folder, QMap<QString, QString> &accepted,
                    QSet<QString> &rejected);

    QMultiMap<QString, XCoreFontInfo *> m_fonts;
    QMap<QString, int> m_substitutions;
};
