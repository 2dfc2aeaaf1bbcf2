#pragma once

#include <osnotifier.h>

#include <QPointer>
#include <QString>

class NativeNotifierReceiver;

// Toasts as freedesktop notifications: org.freedesktop.Notifications on the session bus,
// Notify with the application id as application name and summary, the text (escaped for
// the notification markup) as body, and the program's icon (NativeNotifierIcon: its name where
// the program is installed, else the window icon's picture as "image-data"); a toast's button
// becomes the action "open", and its ActionInvoked opens the link (http and https only) with the
// desktop's handler. Calls are asynchronous: no notification service means a log line and no toast,
// never a wait.
//
// show() runs on the application thread; the D-Bus side lives there too, as a child of the
// application object.
class NativeNotifier : public OsNotifier
{
public:
    // busAddress: a private bus to use instead of the session bus (tests).
    explicit NativeNotifier(const QString &busAddress = {});
    ~NativeNotifier() override;

    void show(const QString &appId, const QString &toastXml) override;

private:
    QString m_busAddress;
    QPointer<NativeNotifierReceiver> m_receiver;
};
