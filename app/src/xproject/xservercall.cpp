/*
 * Prepares signed JSON requests and unpacks their answers. Before a request goes out, its headers
 * are filled in from the environment options and the clock; when the JSON arrives, the result code
 * and message found in its body go to the callback together with the whole object.
 */
#include "xservercall.h"

#include <os.h>
#include <osclock.h>
#include <xenvironment.h>
#include <xs.h>

#include <QtDebug>

#include <atomic>

namespace {
// Shared by all calls in the process, so the warning is logged once rather than per request.
std::atomic<bool> g_unsignedReported{false};
} // namespace

XServerCall::XServerCall(const XServerUrl &descriptor, QObject *owner)
    : XNetworkCall(descriptor.url(), descriptor.method, owner)
{
    setContentType(descriptor.contentType);
}

int XServerCall::resultCode(const QJsonObject &object)
{
    // This spelling wins when both are present: result_code 0 beside ResultCode 5 gives 0.
    if (object.contains(QLatin1String("result_code")))
        return XS::jsonToInt(object.value(QLatin1String("result_code")), -1);
    if (object.contains(QLatin1String("ResultCode")))
        return XS::jsonToInt(object.value(QLatin1String("ResultCode")), -1);
    // An object with neither key yields 1, distinct from the -1 fallback above.
    return 1;
}

QString XServerCall::signature(const QString &time, const QString &secret)
{
    return QString::fromLatin1(XS::hmacSha1Base64(time.toUtf8(), secret.toUtf8()));
}

QNetworkReply *XServerCall::prepareRequest(QNetworkAccessManager *manager, QNetworkRequest &request)
{
    // Whole seconds: 1700000000123 ms becomes "1700000000". The same text is signed and sent, as a
    // second clock reading could differ.
    const QString time = QString::number(Os::clock().wallMs() / 1000);
    const QString secret = XEnvironment::env(QStringLiteral("ota.api.appsecret")).toString();
    setHeader(QStringLiteral("action"), QStringLiteral("CheckAndroidVerInfo"));
    setHeader(QStringLiteral("apiversion"), QStringLiteral("2.0"));
    setHeader(QStringLiteral("Accept"), QStringLiteral("application/json"));
    setHeader(QStringLiteral("appkey"),
              XEnvironment::env(QStringLiteral("ota.api.appkey")).toString());
    if (!secret.isEmpty()) {
        setHeader(QStringLiteral("signature"), signature(time, secret));
        setHeader(QStringLiteral("signaturetime"), time);
    } else if (!g_unsignedReported.exchange(true)) {
        // The deployment supplies the secret; whether an unsigned request is served is the
        // server's decision.
        qWarning() << "[XServerCall] no signing secret (ota.api.appsecret): server calls go out"
                      " unsigned";
    }
    return XNetworkCall::prepareRequest(manager, request);
}

void XServerCall::onJsonResult(int, const QString &, const QJsonObject &object,
                               const JsonCallback &callback)
{
    // The incoming code and text are ignored; a message that is not a string becomes empty.
    const QJsonValue message = object.value(QLatin1String("message"));
    callback(resultCode(object), message.isString() ? message.toString() : QString(), object);
}
