/*
 * Builds a request address in stages: the base text from the options, then prefix and version
 * appended as text, then the descriptor's path resolved against the result and a language item
 * added. Nothing is cached here, so each call to url() asks the options again. A URL that has a
 * base must pass allowedUrl(), which hands back an empty QUrl as its sign of refusal.
 */
#include "xserverurl.h"

#include <xenvironment.h>
#include <xnetworkcall.h>

#include <QLocale>
#include <QtDebug>
#include <QUrlQuery>

const XServerUrl XServerUrl::OtaApi{QStringLiteral("ota.api"),
                                    QStringLiteral("tvservice_api/api/response.php"),
                                    QStringLiteral("GET"), QStringLiteral("application/json"), 0};
const XServerUrl XServerUrl::LocationApi{QStringLiteral("location.api"), QStringLiteral("json/"),
                                         QStringLiteral("GET"), QStringLiteral("application/json"),
                                         0};
const XServerUrl XServerUrl::AppRequestApi{QStringLiteral("apprequest.api"),
                                           QStringLiteral("log/upload/url"), QStringLiteral("POST"),
                                           QStringLiteral("application/json"), 1};

QString XServerUrl::baseText() const
{
    const QString base = XEnvironment::env(key).toString();
    if (!base.isEmpty())
        return base;
    return XEnvironment::envChoice(key, QStringLiteral("server.location")).toString();
}

bool XServerUrl::isSetUp() const
{
    return !baseText().isEmpty();
}

QUrl XServerUrl::url() const
{
    QString base = baseText();
    const bool located = !base.isEmpty();
    if (!located) {
        qWarning() << "[FAIL] server location is unknown";
    } else {
        // A host without a path: the prefix and version are folders below its root, not a
        // continuation of the host name.
        const QUrl parsed(base);
        if (!parsed.host().isEmpty() && parsed.path().isEmpty())
            base += QLatin1Char('/');
    }
    // Plain text joining, so a prefix has to bring its own trailing slash: QUrl::resolved()
    // replaces whatever follows the last one. For a base with only a host, prefix "api/" and
    // version 1 give the folder "/api/v1/", and the path "log/upload/url" ends as
    // "/api/v1/log/upload/url".
    base += XEnvironment::env(key + QStringLiteral(".prefix")).toString();
    if (apiVersion > 0)
        base += QStringLiteral("v%1/").arg(apiVersion);

    // Without a base, the prefix and the path alone (the request then fails in transport).
    QUrl out = QUrl(base).isRelative() ? QUrl(base + path) : QUrl(base).resolved(QUrl(path));
    QUrlQuery query(out);
    query.addQueryItem(QStringLiteral("lang"), languageName());
    out.setQuery(query);

    // A relative URL skips the check and keeps its query, so the caller gets the prefix and path
    // rather than an empty value.
    return located ? allowedUrl(out) : out;
}

QUrl XServerUrl::allowedUrl(const QUrl &url)
{
    if (XNetworkCall::isAllowedServerUrl(url))
        return url;
    qWarning() << "[FAIL] server url is neither https nor local:" << XNetworkCall::maskedUrl(url);
    return QUrl();
}

QString XServerUrl::languageName()
{
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return QStringLiteral("en");
    return locale.bcp47Name();
}
