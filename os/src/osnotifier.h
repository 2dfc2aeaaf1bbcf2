#pragma once

#include <QString>
#include <QUrl>

// The system's notifications ("toasts"). The program describes a toast as the toast XML of
// the one-text template: the text, optionally one button that opens a link, optionally the
// long duration. An implementation shows it the way its system shows notifications.
class OsNotifier
{
public:
    // What a toast XML says.
    struct Toast
    {
        QString text;
        QString buttonText;
        QUrl link; // empty: no button
        bool longDuration = false;
    };

    virtual ~OsNotifier();

    // Shows the toast under the application id. Returns at once; a toast that cannot be
    // shown is dropped (with a log line saying why).
    virtual void show(const QString &appId, const QString &toastXml) = 0;

    // The first "text" element, the first "action" of type "protocol" (its "content" and
    // "arguments"), the root's "duration" of "long". Anything else is ignored; XML that is
    // not well formed gives what was read before the fault.
    static Toast parse(const QString &toastXml);
    // Links a button may open: valid http and https URLs with a host.
    static bool isOpenableLink(const QUrl &link);
};
