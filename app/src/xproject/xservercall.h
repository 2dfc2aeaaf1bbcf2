#pragma once

#include "xserverurl.h"

#include <xnetworkcall.h>

#include <QJsonObject>

// A call to the maker's update and notification server: the descriptor's URL, method and
// content type, six signed headers added before every attempt (so each retry is signed anew)
// and the server's own result code read from the JSON reply.
//
// The application key ("ota.api.appkey") and the signing secret ("ota.api.appsecret") come
// from the options; the secret is never sent. Without a secret the call goes out unsigned and
// says so in the log once.
class XServerCall : public XNetworkCall
{
public:
    XServerCall(const XServerUrl &descriptor, QObject *owner);

    // The server's result in a JSON reply: "result_code", else "ResultCode", else 1; a value
    // that is no integer gives -1.
    static int resultCode(const QJsonObject &object);
    // The signature of a time text under a secret: Base64 of HMAC-SHA1.
    static QString signature(const QString &time, const QString &secret);

protected:
    QNetworkReply *prepareRequest(QNetworkAccessManager *manager,
                                  QNetworkRequest &request) override;
    void onJsonResult(int code, const QString &reason, const QJsonObject &object,
                      const JsonCallback &callback) override;
};
