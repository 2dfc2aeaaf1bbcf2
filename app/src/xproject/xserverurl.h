#pragma once

#include <QString>
#include <QUrl>

// A request to one of the maker's servers: the option key of its base URL, the path below it,
// the method, the content type and the API version (0: none). The base follows the option
// "server.location" unless the key itself is set.
struct XServerUrl
{
    QString key;
    QString path;
    QString method;
    QString contentType;
    int apiVersion = 0;

    // The base of the key (the key's option, else the one of the server location) with its
    // prefix and version, the path resolved against it and the query item "lang" added. Empty
    // when the base is neither https nor http to a loopback host.
    QUrl url() const;
    // Whether a base is named for the key: the key's option, else the one of the server
    // location. A server with none is not set up for this installation, and nothing is asked
    // of it.
    bool isSetUp() const;

    // The update and announcement server.
    static const XServerUrl OtaApi;
    // The geolocation service (its key is added by the server location from its option).
    static const XServerUrl LocationApi;
    // The device API.
    static const XServerUrl AppRequestApi;

    // url when a server URL from the options may be used (https, or plain http to a loopback
    // host: the servers of tests); else empty, with a warning.
    static QUrl allowedUrl(const QUrl &url);
    // The BCP 47 name of the default locale with "-" between the parts; "en" for the C locale.
    static QString languageName();

private:
    // The text of the base option: the key's own, else the one of the server location.
    QString baseText() const;
};
