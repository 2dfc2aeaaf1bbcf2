#pragma once

#include <osnotifier.h>

#include <QByteArray>
#include <QDBusConnection>
#include <QHash>
#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QUrl>

class QDBusArgument;

// The "image-data" hint of a notification: a picture as rows of RGBA bytes (the D-Bus
// structure "(iiibiiay)").
struct NativeNotifierImage
{
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;

    static NativeNotifierImage fromImage(const QImage &image);
};
Q_DECLARE_METATYPE(NativeNotifierImage)

QDBusArgument &operator<<(QDBusArgument &argument, const NativeNotifierImage &image);
const QDBusArgument &operator>>(const QDBusArgument &argument, NativeNotifierImage &image);

// The program's icon as a notification carries it: the name of the icon its installed desktop
// entry (QGuiApplication::desktopFileName in the data folders) names, where the icon theme has
// a picture of that name, so the service shows what the desktop's menus show; else no name and
// the picture of the window icon.
struct NativeNotifierIcon
{
    QString desktopEntry;
    QString name;
    QImage image;

    static NativeNotifierIcon ofProgram();
};

// The D-Bus side of NativeNotifier: sends Notify and keeps, per notification id, the link
// its action opens until the notification is closed.
class NativeNotifierReceiver : public QObject
{
    Q_OBJECT

public:
    NativeNotifierReceiver(const QDBusConnection &bus, QObject *parent);
    ~NativeNotifierReceiver() override;

    void notify(const QString &appId, const OsNotifier::Toast &toast);

private slots:
    void actionInvoked(uint id, const QString &actionKey);
    void notificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    QHash<uint, QUrl> m_links;
};
