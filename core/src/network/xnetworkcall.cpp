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
#include <QRegularExpression>
#include <QtDebug>

namespace {

constexpr int kRetryPauseMs = 1000;
// Below this, QNetworkReply's errors are the connection's and the proxy's; from it on they
// stand for HTTP statuses.
constexpr QNetworkReply::NetworkError kFirstContentError = QNetworkReply::ContentAccessDenied;
constexpr int kRetryJitterMs = 1000;
// Room in a reply's buffer beyond XNetworkCall::kMaxReplyBytes.
constexpr qint64 kReadRoom = 256 * 1024;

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

bool isItemSeparator(QChar c)
{
    return c == QLatin1Char('&') || c == QLatin1Char(';');
}

// The items of an encoded query or fragment ("a=1&b=2;c=3"), each as its encoded name and
// value; calls f(name, value, separator after it or a null character at the end).
template <typename F>
void forEachItem(const QString &encoded, F f)
{
    qsizetype start = 0;
    for (;;) {
        qsizetype end = start;
        while (end < encoded.size() && !isItemSeparator(encoded.at(end)))
            ++end;
        const QStringView item = QStringView(encoded).sliced(start, end - start);
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        f(eq < 0 ? item : item.first(eq), eq < 0 ? QStringView() : item.sliced(eq + 1), eq >= 0,
          end < encoded.size() ? encoded.at(end) : QChar());
        if (end >= encoded.size())
            return;
        start = end + 1;
    }
}

QString decoded(QStringView encoded)
{
    return QUrl::fromPercentEncoding(encoded.toLatin1());
}

// encoded with the values of its secret items replaced by the mask.
QString maskedItems(const QString &encoded)
{
    QString out;
    forEachItem(encoded, [&out](QStringView name, QStringView value, bool hasValue, QChar sep) {
        out += name;
        if (hasValue) {
            out += QLatin1Char('=');
            if (XNetworkCall::isSecretName(decoded(name)))
                out += kMask;
            else
                out += value;
        }
        if (!sep.isNull())
            out += sep;
    });
    return out;
}

// The decoded values of url that maskedUrl hides.
QStringList secretValues(const QUrl &url)
{
    QStringList values{url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded)};
    const auto collect = [&values](QStringView name, QStringView value, bool hasValue, QChar) {
        if (hasValue && XNetworkCall::isSecretName(decoded(name)))
            values.append(decoded(value));
    };
    forEachItem(url.query(QUrl::FullyEncoded), collect);
    forEachItem(url.fragment(QUrl::FullyEncoded), collect);
    values.removeAll(QString());
    return values;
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
                             << excerpt(body);
        return {failed, error.errorString(), {}, false};
    }
    if (!document.isObject()) {
        qWarning().noquote() << "[FAIL] network call result is not a json object:" << maskedUrl(url)
                             << "\n"
                             << excerpt(body);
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

void XNetworkCall::abort()
{
    m_aborted.store(true);
    // No retry either.
    m_cancelled.store(true);
    // An attempt queued before this barrier runs before it and finds the call aborted; one
    // that ran already has left its reply here.
    QSharedPointer<XNetworkCall> self = sharedFromThis();
    XNetworkContext::instance()->dispatch()->flush(nullptr, [self] {
        if (self->m_reply && !self->m_reply->isFinished())
            self->m_reply->abort();
    });
}

void XNetworkCall::attempt(const Callback &callback)
{
    if (m_aborted.load()) {
        qInfo() << "[SKIP] network call" << maskedUrl(m_url) << "has been aborted";
        deliver(-int(QNetworkReply::OperationCanceledError), QStringLiteral("Operation canceled"),
                {}, callback);
        return;
    }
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
    m_tooLarge = false;
    QSharedPointer<XNetworkCall> self = sharedFromThis();
    // Never more than the limit in memory: the reply stops reading beyond it, and the call
    // ends as soon as the announced or the held size is past it.
    // Qt fills that buffer up to about its size, in the pieces it reads: the room past the
    // limit lets one more piece show that the body goes on.
    reply->setReadBufferSize(kMaxReplyBytes + kReadRoom);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [self, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxReplyBytes)
            self->refuseLargeReply(reply, length.toLongLong());
    });
    // Each arrival, unlike the progress signals, which Qt thins out.
    QObject::connect(reply, &QIODevice::readyRead, reply, [self, reply] {
        if (reply->bytesAvailable() > kMaxReplyBytes)
            self->refuseLargeReply(reply, reply->bytesAvailable());
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [self, reply, callback] { self->complete(reply, callback); });
}

void XNetworkCall::refuseLargeReply(QNetworkReply *reply, qint64 bytes)
{
    if (m_tooLarge)
        return;
    m_tooLarge = true;
    qWarning().noquote()
        << "[FAIL] network call reply too large:" << maskedUrl(reply->url()) << "\n"
        << QStringLiteral("%1 bytes or more, at most %2 are read:").arg(bytes).arg(kMaxReplyBytes)
        << maskedStart(reply->peek(16 * 1024));
    if (!reply->isFinished())
        reply->abort();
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
    // The last data may come with the end, after the progress that would have told.
    if (reply->bytesAvailable() > kMaxReplyBytes)
        refuseLargeReply(reply, reply->bytesAvailable());
    if (m_tooLarge) {
        // As a body that is not the JSON expected: the code is kept unless it was success.
        const QString reason = QString::fromUtf8(
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        qInfo() << "[REPLY]" << status << ":" << reason << ":" << maskedUrl(url);
        const int code = status == 0 || status == 200 ? kJsonError : -(kHttpStatusBase + status);
        deliver(code, QStringLiteral("reply too large"), {}, callback);
        return;
    }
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
    // "access_token", "sig", "PHPSESSID", "auth_code"). Masking a harmless name now and then
    // costs nothing.
    static const QLatin1String parts[] = {
        QLatin1String("token"),   QLatin1String("key"),        QLatin1String("secret"),
        QLatin1String("sig"),     QLatin1String("credential"), QLatin1String("password"),
        QLatin1String("passwd"),  QLatin1String("pwd"),        QLatin1String("auth"),
        QLatin1String("session"), QLatin1String("sid"),        QLatin1String("code"),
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
    // A token often stands as the user name ("https://<token>@host/").
    if (!out.userName().isEmpty())
        out.setUserName(kMask);
    if (!out.password().isEmpty())
        out.setPassword(kMask);
    if (out.hasQuery())
        out.setQuery(maskedItems(out.query(QUrl::FullyEncoded)), QUrl::StrictMode);
    // Implicit grants hand their tokens over in the fragment.
    if (out.hasFragment())
        out.setFragment(maskedItems(out.fragment(QUrl::FullyEncoded)), QUrl::StrictMode);
    return out.toString(QUrl::FullyEncoded);
}

QString XNetworkCall::maskedText(const QString &text, const QUrl &url)
{
    QString out = text;
    // The link itself, as Qt's error texts quote it.
    const QString masked = maskedUrl(url);
    for (const QString &form :
         {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString(),
          QUrl::fromPercentEncoding(url.toEncoded())}) {
        if (!form.isEmpty())
            out.replace(form, masked);
    }
    for (const QString &value : secretValues(url)) {
        out.replace(value, kMask);
        out.replace(QString::fromLatin1(QUrl::toPercentEncoding(value)), kMask);
    }
    return out;
}

QString XNetworkCall::excerpt(const QByteArray &body)
{
    return QStringLiteral("%1 bytes: %2").arg(QString::number(body.size()), maskedStart(body));
}

QString XNetworkCall::maskedStart(const QByteArray &body)
{
    // Links: a scheme, "://" and what may follow in a link written in text.
    static const QRegularExpression link(
        QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>\\^`{|}]*)"));
    // Query-style items: a name, "=" and a value up to the next separator.
    static const QRegularExpression item(
        QStringLiteral(R"(([^\s&;?#=/"'<>\\{}(),:\[\]]+)=([^\s&;#"'<>]*))"));
    // A link or an item that runs past the excerpt's end is masked whole first: cut off, a
    // user name would read as a host name and show.
    constexpr qsizetype kLookAhead = 2048;
    constexpr qsizetype kMaxUtf8Bytes = 4;
    const qsizetype window = kExcerptChars + kLookAhead;
    QString text = QString::fromUtf8(body.left(window * kMaxUtf8Bytes)).left(window);
    QString out;
    qsizetype at = 0;
    for (const QRegularExpressionMatch &m : link.globalMatch(text)) {
        out += QStringView(text).sliced(at, m.capturedStart() - at);
        out += maskedUrl(QUrl(m.captured(), QUrl::TolerantMode));
        at = m.capturedEnd();
    }
    out += QStringView(text).sliced(at);
    text.clear();
    at = 0;
    for (const QRegularExpressionMatch &m : item.globalMatch(out)) {
        text += QStringView(out).sliced(at, m.capturedStart(2) - at);
        if (isSecretName(decoded(m.capturedView(1))))
            text += kMask;
        else
            text += m.capturedView(2);
        at = m.capturedEnd(2);
    }
    text += QStringView(out).sliced(at);
    return text.left(kExcerptChars);
}

void XNetworkCall::resetRetrySwitch()
{
    g_retrySwitch.store(-1);
}
