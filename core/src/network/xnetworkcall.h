#pragma once

#include <QByteArray>
#include <QEnableSharedFromThis>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QObject;

// One HTTP request and its outcome as a single callback. The request runs on the network
// context's thread; the result comes back on the owner's thread as a code (0 for status 200,
// -(1000 + status) for any other status, the negated transport error, -999 for a request that
// cannot be built), a reason text and the body. Timeouts are retried after a random pause of
// one to two seconds, at most maxRetries times. Nothing is delivered once the owner is gone.
//
// Always made in a shared pointer (QSharedPointer<...>::create); send keeps the call alive
// until its result is delivered or dropped. Set everything before send; a call is sent once.
class XNetworkCall : public QEnableSharedFromThis<XNetworkCall>
{
public:
    using Callback = std::function<void(int code, const QString &reason, const QByteArray &body)>;
    using ShortCallback = std::function<void(int code, const QString &reason)>;
    using JsonCallback =
        std::function<void(int code, const QString &reason, const QJsonObject &object)>;

    // execute: the body is no JSON object although the status was 200; also any reply whose
    // body outgrows kMaxReplyBytes.
    static constexpr int kJsonError = -901;
    // A reply body larger than this is never read: the call is aborted as soon as the size is
    // announced or reached. Far above any real answer of the program's servers.
    static constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;
    // A body logged as an excerpt shows this many characters of it.
    static constexpr qsizetype kExcerptChars = 200;
    // The request cannot be built (method, content type).
    static constexpr int kInvalidRequest = -999;
    // -(kHttpStatusBase + status) for every status other than 200.
    static constexpr int kHttpStatusBase = 1000;

    XNetworkCall(const QUrl &url, const QString &method, QObject *owner);
    XNetworkCall(const QUrl &url, QObject *owner);
    virtual ~XNetworkCall();
    XNetworkCall(const XNetworkCall &) = delete;
    XNetworkCall &operator=(const XNetworkCall &) = delete;

    QUrl url() const { return m_url; }
    QString method() const { return m_method; }
    QString contentType() const { return m_contentType; }
    QObject *owner() const { return m_owner.data(); }

    // A new name goes after the others; a name already set keeps its place.
    void setHeader(const QString &name, const QString &value);
    QString header(const QString &name) const { return m_headers.value(name); }
    QStringList headerOrder() const { return m_headerOrder; }
    void setParam(const QString &key, const QVariant &value);
    void setBody(const QByteArray &body);
    void setContentType(const QString &type);

    int retryCount() const { return m_retryCount; }
    int maxRetries() const { return m_maxRetries; }
    void setMaxRetries(int count) { m_maxRetries = count; }
    bool isCancelled() const { return m_cancelled.load(); }

    void send(Callback callback);
    void send(ShortCallback callback);
    // send, with the body read as a JSON object.
    void execute(JsonCallback callback);
    // Ends the call for good, from any thread: an attempt not made yet is never made, a reply
    // under way is aborted and no retry follows. The callback gets -5 (operation cancelled).
    // Returns once the network thread has done so, so nothing of the request is handed on to
    // the connection after that.
    void abort();
    bool isAborted() const { return m_aborted.load(); }

    // execute's reading of a body: an object (isObject), or the code kept (kJsonError for 0)
    // with the parser's error text and an empty object; an empty body keeps code and reason.
    struct JsonResult
    {
        int code;
        QString reason;
        QJsonObject object;
        bool isObject;
    };
    static JsonResult readJsonResult(int code, const QString &reason, const QByteArray &body,
                                     const QUrl &url);

    // Whether a server address from the options may be used: https, or plain http to a
    // loopback host (the servers of tests).
    static bool isAllowedServerUrl(const QUrl &url);
    // Whether a query item or header of this name carries a secret: its name contains, in any
    // case, token, key, secret, sig (signature), credential, password, passwd, pwd, auth,
    // session, sid or code.
    static bool isSecretName(QStringView name);
    // The URL as logs may show it: the user name, the password and the values of secret items
    // of the query and of the fragment replaced by "***". Items are separated by "&" or ";".
    static QString maskedUrl(const QUrl &url);
    // text with url (in any of its written forms) as maskedUrl gives it, and every value that
    // maskedUrl hides replaced by "***".
    static QString maskedText(const QString &text, const QUrl &url);
    // A body (or a file) that is not what was expected, as logs may show it: its length and
    // its first kExcerptChars characters, with the links in them as maskedUrl gives them and
    // the values of "name=value" items with a secret name replaced by "***".
    static QString excerpt(const QByteArray &body);
    // The retry switch ("network.transfer-timeout.retry") is read once per process; tests
    // make the next result read it again.
    static void resetRetrySwitch();

protected:
    // Called on the network thread before every attempt. The base applies the headers in
    // their order and returns null; a subclass may add headers first, or send the request
    // itself and return its reply.
    virtual QNetworkReply *prepareRequest(QNetworkAccessManager *manager, QNetworkRequest &request);
    // execute's result when the body is a JSON object, on the owner's thread.
    virtual void onJsonResult(int code, const QString &reason, const QJsonObject &object,
                              const JsonCallback &callback);

private:
    // Network thread.
    void attempt(const Callback &callback);
    void complete(QNetworkReply *reply, const Callback &callback);
    void deliver(int code, const QString &reason, const QByteArray &body, const Callback &callback);
    void onOwnerDestroyed();
    bool ownerAlive() const;
    // The reply outgrew kMaxReplyBytes (announced or received): it is aborted.
    void refuseLargeReply(QNetworkReply *reply, qint64 bytes);
    // The first kExcerptChars characters of body, masked as excerpt says.
    static QString maskedStart(const QByteArray &body);
    // The request's URL with the params appended as query items.
    QUrl urlWithParams(const QUrl &url) const;
    QByteArray encodedParams() const;
    // Builds the body of a POST or PUT; false when no content type can be had.
    bool buildBody(QUrl &url, QByteArray &body, QString &contentType) const;
    // Owner's thread.
    void retryStep(int code, const QString &reason, const QByteArray &body,
                   const Callback &callback);
    void post(const Callback &callback);

    QUrl m_url;
    QString m_method;
    QString m_contentType;
    QHash<QString, QString> m_headers;
    QStringList m_headerOrder;
    QMap<QString, QVariant> m_params;
    QByteArray m_body;
    QPointer<QObject> m_owner;
    // The owner as the network thread sees it: cleared under the lock while the owner is being
    // destroyed, on its own thread, and held while a result is posted to it, so a result is
    // never posted to an owner that is going (the owner's end removes what was posted).
    struct OwnerGuard
    {
        std::recursive_mutex mutex; // the result may be delivered on the owner's own thread
        QObject *owner = nullptr;
    };
    std::shared_ptr<OwnerGuard> m_ownerGuard = std::make_shared<OwnerGuard>();
    QMetaObject::Connection m_ownerWatch;
    QMetaObject::Connection m_ownerGuardWatch;
    QPointer<QNetworkReply> m_reply;
    int m_retryCount = 0;
    int m_maxRetries = 3;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_aborted{false};
    // The reply of the attempt in flight was aborted for its size (network thread only).
    bool m_tooLarge = false;
};
