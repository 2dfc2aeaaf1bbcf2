#include "xnetworkcall.h"

#include "xnetworkcontext.h"

#include <xdispatch.h>
#include <xenvironment.h>
#include <xs.h>

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QtDebug>
#include <QUrlQuery>

namespace {

constexpr int kRetryPauseMs = 1000;
// Below this, QNetworkReply's errors are the connection's and the proxy's; from it on they
// stand for HTTP statuses.
constexpr QNetworkReply::NetworkError kFirstContentError = QNetworkReply::ContentAccessDenied;
constexpr int kRetryJitterMs = 1000;

const QLatin1String kMask("***");

// -1 unread, else 0 or 1.
std::atomic<int> g_retrySwitch{-1};

bool retrySwitch()
{
    int value = g_retrySwitch.load();
    if (value < 0) {
        const QString text = XEnvironment::env(QStringLiteral("network.transfer-timeout.retry"))
                                 .toString()
                                 .trimmed()
                                 .toLower();
        value = (text.isEmpty() || text == QLatin1String("0") || text == QLatin1String("false"))
                    ? 0
                    : 1;
        g_retrySwitch.store(value);
    }
    return value == 1;
}

bool isRetryable(int code)
{
    switch (code) {
    case -QNetworkReply::TimeoutError:
    case -QNetworkReply::ProxyTimeoutError:
    case -QNetworkReply::UnknownServerError:
        return true;
    case -QNetworkReply::OperationCanceledError:
        // What the access manager's transfer timeout gives.
        return retrySwitch();
    default:
        return false;
    }
}

QString errorName(QNetworkReply::NetworkError error)
{
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return key ? QLatin1String(key) : QString::number(int(error));
}

QString valueText(const QVariant &value)
{
    return XS::jsonToString(QJsonValue::fromVariant(value));
}

} // namespace

XNetworkCall::XNetworkCall(const QUrl &url, const QString &method, QObject *owner)
    : m_url(url), m_method(method), m_owner(owner)
{}

XNetworkCall::XNetworkCall(const QUrl &url, QObject *owner)
    : XNetworkCall(url, QStringLiteral("GET"), owner)
{}

XNetworkCall::~XNetworkCall()
{
    QObject::disconnect(m_ownerWatch);
    QObject::disconnect(m_ownerGuardWatch);
}

void XNetworkCall::setHeader(const QString &name, const QString &value)
{
    if (!m_headers.contains(name))
        m_headerOrder.append(name);
    m_headers.insert(name, value);
}

void XNetworkCall::setParam(const QString &key, const QVariant &value)
{
    m_params.insert(key, value);
}

void XNetworkCall::setBody(const QByteArray &body)
{
    m_body = body;
}

void XNetworkCall::setContentType(const QString &type)
{
    m_contentType = type;
}

void XNetworkCall::send(Callback callback)
{
    XNetworkContext *context = XNetworkContext::instance();
    if (m_owner && !m_ownerWatch) {
        {
            std::lock_guard lock(m_ownerGuard->mutex);
            m_ownerGuard->owner = m_owner.data();
        }
        // Made here, on the caller's side, where the owner is known to exist. Slots run in the
        // order they were connected: the guard is cleared, on the owner's thread while it is
        // being destroyed, before the network thread hears of its end.
        m_ownerGuardWatch =
            QObject::connect(m_owner.data(), &QObject::destroyed, [guard = m_ownerGuard] {
                std::lock_guard lock(guard->mutex);
                guard->owner = nullptr;
            });
        // On the network thread, which alone touches the reply.
        QWeakPointer<XNetworkCall> weak = sharedFromThis();
        m_ownerWatch = QObject::connect(
            m_owner.data(), &QObject::destroyed, context->manager(),
            [weak] {
                if (QSharedPointer<XNetworkCall> self = weak.toStrongRef())
                    self->onOwnerDestroyed();
            },
            Qt::QueuedConnection);
    }
    post(callback);
}

void XNetworkCall::send(ShortCallback callback)
{
    send(Callback([callback](int code, const QString &reason, const QByteArray &) {
        if (callback)
            callback(code, reason);
    }));
}

void XNetworkCall::execute(JsonCallback callback)
{
    QWeakPointer<XNetworkCall> weak = sharedFromThis();
    send(Callback([weak, callback](int code, const QString &reason, const QByteArray &body) {
        QSharedPointer<XNetworkCall> self = weak.toStrongRef();
        if (!self || !callback)
            return;
        const JsonResult result = readJsonResult(code, reason, body, self->m_url);
        if (result.isObject)
            self->onJsonResult(result.code, result.reason, result.object, callback);
        else
            callback(result.code, result.reason, result.object);
    }));
}

XNetworkCall::JsonResult XNetworkCall::readJsonResult(int code, const QString &reason,
                                                      const QByteArray &body, const QUrl &url)
{
    JsonResult result{code, reason, {}, false};
    if (body.isEmpty())
        return result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A body that cannot be read never turns a failure into success.
    const int failed = code == 0 ? kJsonError : code;
    if (error.error != QJsonParseError::NoError) {
        qWarning().noquote() << "[FAIL] network call json parse error:" << maskedUrl(url) << "\n"
                             << error.errorString() << "\n"
                             << QString::fromUtf8(body);
        return {failed, error.errorString(), {}, false};
    }
    if (!document.isObject()) {
        qWarning().noquote() << "[FAIL] network call result is not a json object:" << maskedUrl(url)
                             << "\n"
                             << QString::fromUtf8(body);
        return {failed, QStringLiteral("json is not an object"), {}, false};
    }
    return {code, reason, document.object(), true};
}

void XNetworkCall::post(const Callback &callback)
{
    QSharedPointer<XNetworkCall> self = sharedFromThis();
    XNetworkContext::instance()->dispatch()->post(nullptr, QString(),
                                                  [self, callback] { self->attempt(callback); });
}

QNetworkReply *XNetworkCall::prepareRequest(QNetworkAccessManager *, QNetworkRequest &request)
{
    for (const QString &name : std::as_const(m_headerOrder))
        request.setRawHeader(name.toUtf8(), m_headers.value(name).toUtf8());
    return nullptr;
}

void XNetworkCall::onJsonResult(int code, const QString &reason, const QJsonObject &object,
                                const JsonCallback &callback)
{
    callback(code, reason, object);
}

void XNetworkCall::attempt(const Callback &callback)
{
    QNetworkAccessManager *manager = XNetworkContext::instance()->manager();
    QNetworkRequest request;
    QNetworkReply *reply = prepareRequest(manager, request);
    if (!reply) {
        if (m_method == QLatin1String("GET") || m_method == QLatin1String("DELETE")) {
            const QUrl url = urlWithParams(m_url);
            request.setUrl(url);
            qInfo() << "[REQUEST]" << m_method << maskedUrl(url);
            reply = m_method == QLatin1String("GET") ? manager->get(request)
                                                     : manager->deleteResource(request);
        } else if (m_method == QLatin1String("POST") || m_method == QLatin1String("PUT")) {
            QUrl url = m_url;
            QByteArray body;
            QString type;
            if (!buildBody(url, body, type)) {
                deliver(kInvalidRequest, QStringLiteral("empty content-type"), {}, callback);
                return;
            }
            request.setUrl(url);
            request.setHeader(QNetworkRequest::ContentTypeHeader, type);
            request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
            qInfo() << "[REQUEST]" << m_method << maskedUrl(url);
            reply = m_method == QLatin1String("POST") ? manager->post(request, body)
                                                      : manager->put(request, body);
        } else {
            qWarning() << "invalid http method" << m_method << ":" << maskedUrl(m_url);
            deliver(kInvalidRequest, QStringLiteral("invalid http method"), {}, callback);
            return;
        }
    }
    m_reply = reply;
    QSharedPointer<XNetworkCall> self = sharedFromThis();
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [self, reply, callback] { self->complete(reply, callback); });
}

void XNetworkCall::complete(QNetworkReply *reply, const Callback &callback)
{
    reply->deleteLater();
    if (m_reply == reply)
        m_reply.clear();

    const QUrl url = reply->request().url();
    if (!ownerAlive()) {
        qInfo() << "[SKIP] network call" << maskedUrl(url)
                << "has been cancelled due to owner destruction";
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // A connection or proxy error after the status line means the body broke off (cut,
    // aborted, timed out): a failure whatever the status said.
    const bool broken = error > QNetworkReply::NoError && error < kFirstContentError;
    if (!broken && (error == QNetworkReply::NoError || status != 0)) {
        const QString reason = QString::fromUtf8(
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        const QByteArray body = reply->readAll();
        qInfo() << "[REPLY]" << status << ":" << reason << ":" << maskedUrl(url);
        deliver(status == 200 ? 0 : -(kHttpStatusBase + status), reason, body, callback);
    } else {
        // Qt's error texts may quote the URL.
        const QString text = maskedText(reply->errorString(), url);
        qInfo() << "[FAIL]" << errorName(error) << ":" << text << ":" << maskedUrl(url);
        deliver(-int(error), text, {}, callback);
    }
}

void XNetworkCall::deliver(int code, const QString &reason, const QByteArray &body,
                           const Callback &callback)
{
    QSharedPointer<XNetworkCall> self = sharedFromThis();
    std::lock_guard lock(m_ownerGuard->mutex);
    QObject *owner = m_ownerGuard->owner;
    if (!owner) {
        qInfo() << "[SKIP] network call" << maskedUrl(m_url)
                << "has been cancelled due to owner destruction";
        return;
    }
    XDispatch::runInContext(owner, [self, code, reason, body, callback] {
        self->retryStep(code, reason, body, callback);
    });
}

bool XNetworkCall::ownerAlive() const
{
    std::lock_guard lock(m_ownerGuard->mutex);
    return m_ownerGuard->owner != nullptr;
}

void XNetworkCall::onOwnerDestroyed()
{
    m_owner.clear();
    if (m_reply && !m_reply->isFinished()) {
        m_cancelled.store(true);
        m_reply->abort();
    }
}

void XNetworkCall::retryStep(int code, const QString &reason, const QByteArray &body,
                             const Callback &callback)
{
    if (!m_cancelled.load() && isRetryable(code)) {
        const int before = m_retryCount++;
        if (before < m_maxRetries) {
            qInfo().noquote()
                << QStringLiteral("[RETRY] (%1/%2) retry call").arg(m_retryCount).arg(m_maxRetries)
                << QLatin1Char('"') + maskedUrl(m_url) + QLatin1Char('"');
            const qint64 pause =
                kRetryPauseMs + QRandomGenerator::global()->bounded(kRetryJitterMs);
            QSharedPointer<XNetworkCall> self = sharedFromThis();
            XNetworkContext::instance()->dispatch()->postLater(
                nullptr, QString(), pause, [self, callback] { self->post(callback); });
            return;
        }
    }
    if (callback)
        callback(code, reason, body);
}

QUrl XNetworkCall::urlWithParams(const QUrl &url) const
{
    if (m_params.isEmpty())
        return url;
    QUrl out = url;
    QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    const QByteArray params = encodedParams();
    if (!query.isEmpty() && !params.isEmpty())
        query += '&';
    query += params;
    out.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return out;
}

QByteArray XNetworkCall::encodedParams() const
{
    QByteArray out;
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(it.key()) + '=' +
               QUrl::toPercentEncoding(valueText(it.value()));
    }
    return out;
}

bool XNetworkCall::buildBody(QUrl &url, QByteArray &body, QString &contentType) const
{
    const QLatin1String json("application/json");
    const QLatin1String form("application/x-www-form-urlencoded");
    contentType = m_contentType;
    body = m_body;
    if (contentType.isEmpty()) {
        if (!body.isEmpty())
            contentType = QStringLiteral("application/x-binary");
        else if (!m_params.isEmpty())
            contentType = form;
    }
    if (body.isEmpty() && contentType == json) {
        body = XS::toJson(QJsonObject::fromVariantMap(m_params), true);
    } else if (body.isEmpty() && contentType == form) {
        body = encodedParams();
    } else if (!contentType.isEmpty()) {
        url = urlWithParams(url);
    } else {
        qInfo() << "[FAIL] empty content-type:" << maskedUrl(url);
        return false;
    }
    return true;
}

bool XNetworkCall::isAllowedServerUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

bool XNetworkCall::isSecretName(QStringView name)
{
    // Parts, not whole names: signed links name theirs freely ("X-Amz-Signature",
    // "access_token", "sig"). Masking a harmless name now and then costs nothing.
    static const QLatin1String parts[] = {
        QLatin1String("token"), QLatin1String("key"),        QLatin1String("secret"),
        QLatin1String("sig"),   QLatin1String("credential"), QLatin1String("password"),
        QLatin1String("auth"),
    };
    for (const QLatin1String &part : parts) {
        if (name.contains(part, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString XNetworkCall::maskedUrl(const QUrl &url)
{
    QUrl out = url;
    if (!out.password().isEmpty())
        out.setPassword(kMask);
    if (out.hasQuery()) {
        QStringList items;
        const QString query = out.query(QUrl::FullyEncoded);
        for (const QString &item : query.split(QLatin1Char('&'))) {
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            const QString name = QUrl::fromPercentEncoding(item.left(eq).toLatin1());
            if (eq >= 0 && isSecretName(name))
                items.append(item.left(eq + 1) + kMask);
            else
                items.append(item);
        }
        out.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return out.toString(QUrl::FullyEncoded);
}

QString XNetworkCall::maskedText(const QString &text, const QUrl &url)
{
    QString out = text;
    // The link itself, as Qt's error texts quote it.
    const QString masked = maskedUrl(url);
    for (const QString &form : {url.toString(), url.toString(QUrl::FullyEncoded),
                                url.toDisplayString(), url.toString(QUrl::FullyDecoded)}) {
        if (!form.isEmpty())
            out.replace(form, masked);
    }
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &item : items) {
        if (!isSecretName(item.first) || item.second.isEmpty())
            continue;
        out.replace(item.second, kMask);
        out.replace(QString::fromLatin1(QUrl::toPercentEncoding(item.second)), kMask);
    }
    if (!url.password().isEmpty())
        out.replace(url.password(), kMask);
    return out;
}

void XNetworkCall::resetRetrySwitch()
{
    g_retrySwitch.store(-1);
}
