#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// The one object through which the platform layer tells the rest of the program about
// events of the operating system. Every signal is emitted on the application thread, from a
// task of the main-thread dispatcher.
class XPlatformNotifications : public QObject
{
    Q_OBJECT

public:
    // The hub, made on first use (from any thread) and deleted at application exit.
    static XPlatformNotifications *instance();

signals:
    // path: the drive letter followed by ":/".
    void volumeMounted(const QString &path);
    void volumeUnmounted(const QString &path);
    // A URL handed over by the shell; nothing in this program emits it.
    void customUrlIntent(const QUrl &url);
    void systemTimeChanged();
    void networkConnectivityChanged();
    // deviceType: "camera".
    void deviceConnectivityChanged(const QString &deviceType);
    // Declared for the framework; nothing in this program emits it.
    void applicationUpdateFinished(bool result);

private:
    XPlatformNotifications() = default;
};
