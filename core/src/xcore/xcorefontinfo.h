#pragma once

#include <QString>
#include <QUrl>

// One font held by the font pool. Entries of the font map (system) are not counted; a font
// loaded for a user (id >= 0, not system) lives while its count is positive.
class XCoreFontInfo
{
public:
    XCoreFontInfo(int id, const QString &family, const QString &style, const QUrl &url,
                  bool system);
    // Takes a loaded font out of the application's font database again.
    ~XCoreFontInfo();

    XCoreFontInfo(const XCoreFontInfo &) = delete;
    XCoreFontInfo &operator=(const XCoreFontInfo &) = delete;

    bool isCounted() const { return !system && id >= 0; }

    // Application-font id, -1 while the file is not loaded.
    int id;
    QString family;
    QString style;
    // The font file as a local-file URL.
    QUrl url;
    bool system;
    int refCount = 1;
};
