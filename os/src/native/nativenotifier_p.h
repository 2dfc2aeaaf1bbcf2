#pragma once

#include <osnotifier.h>

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QUrl>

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
