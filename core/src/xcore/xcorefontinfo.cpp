#include "xcorefontinfo.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QtDebug>

XCoreFontInfo::XCoreFontInfo(int id, const QString &family, const QString &style, const QUrl &url,
                             bool system)
    : id(id), family(family), style(style), url(url), system(system)
{}

XCoreFontInfo::~XCoreFontInfo()
{
    if (id < 0)
        return;
    // After the application object the font database is gone, and its fonts with it.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QFontDatabase::removeApplicationFont(id);
    qInfo() << "[FONT] remove custom font:" << family << style << "from:" << url;
}
