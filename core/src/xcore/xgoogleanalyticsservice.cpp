/*
 * Turns analytics records into Measurement Protocol hits and uploads them in batches. A record
 * arrives in onRecord, which picks the parameters for its kind; postRequest adds the fields common
 * to each hit and gives the result to the queue. The queue later calls back into makeCall, whose
 * body comes from batchBody. The queue also holds the settings, so the setters write there and let
 * updateActive work out anew whether the service is active.
 */
#include "xgoogleanalyticsservice.h"

#include "xcoreanalytics.h"

#include <xenvironment.h>
#include <xnetworkcall.h>
#include <xnetworkcontext.h>

#include <QCoreApplication>
#include <QLocale>

XGoogleAnalyticsService::XGoogleAnalyticsService(QObject *parent) : QObject(parent)
{
    XAnalyticsQueue::Policy policy;
    policy.fileName = QStringLiteral("GoogleAnalytics.log");
    policy.batchLines = kBatchLines;
    policy.batchBytes = kBatchBytes;
    policy.clientKey = QStringLiteral("cid");
    policy.failText = "[FAIL] fail to upload google analytics data, err:";
    // The queue keeps this callback and with it a bare pointer to the service, so it must not
    // outlive the service.
    policy.makeCall = [this](const QList<XAnalyticsQueue::Query> &batch) {
        return makeCall(batch);
    };
    m_queue = std::make_unique<XAnalyticsQueue>(this, std::move(policy));

    const QString token =
        XAnalyticsQueue::configuredToken(QStringLiteral("analytics.google.token"));
    // Set before the token and the identity, whose setters call updateActive: the endpoint is part
    // of being active and has no setter here that would trigger the check.
    m_queue->endpoint.set(
        XAnalyticsQueue::configuredEndpoint(QStringLiteral("analytics.google.api")));
    setTrackingToken(token);
    setClientIdentity(XAnalyticsQueue::clientUuid());

    connect(XNetworkContext::instance(), &XNetworkContext::accessibleChanged, this,
            [this] { scheduleUpload(XAnalyticsQueue::kAccessibleDelayMs); });
    // The front is connected last, when the queue that onRecord relies on is fully set up.
    m_front = XCoreAnalytics::instance();
    XAnalyticsQueue::connectFront(m_front, this,
                                  [this](const XAnalyticsQueue::Record &r) { onRecord(r); });
}

XGoogleAnalyticsService::~XGoogleAnalyticsService()
{
    // The front is released before the queue goes, because onRecord works on m_queue.
    if (m_front)
        m_front->detach(this);
    m_queue.reset();
}

void XGoogleAnalyticsService::setRunning(bool running)
{
    if (xAssign(this, m_queue->running, running, &XGoogleAnalyticsService::isRunningChanged))
        updateActive();
}

void XGoogleAnalyticsService::setTrackingToken(const QString &token)
{
    if (xAssign(this, m_queue->token, token, &XGoogleAnalyticsService::trackingTokenChanged))
        updateActive();
}

void XGoogleAnalyticsService::setClientIdentity(const QString &identity)
{
    if (xAssign(this, m_queue->clientIdentity, identity,
                &XGoogleAnalyticsService::clientIdentityChanged))
        updateActive();
}

void XGoogleAnalyticsService::setUserIdentity(const QString &identity)
{
    if (xAssign(this, m_queue->userIdentity, identity,
                &XGoogleAnalyticsService::userIdentityChanged))
        updateActive();
}

void XGoogleAnalyticsService::setMapping(const QMap<QString, QString> &mapping)
{
    // No updateActive here: the mapping has no part in whether the service is active.
    xAssign(this, m_queue->mapping, mapping, &XGoogleAnalyticsService::mappingChanged);
}

void XGoogleAnalyticsService::updateActive()
{
    if (m_queue->updateActive())
        emit isActiveChanged();
}

// Application and view records become screenviews, fired events become event hits. A view "Home"
// that ends after 1500 ms gives t=screenview, cd=Home, sc=end, el=duration and ev=1500; its start
// carries only t, cd and sc=start.
void XGoogleAnalyticsService::onRecord(const XAnalyticsQueue::Record &record)
{
    using R = XAnalyticsQueue::Record;
    const QString screenview = QStringLiteral("screenview");
    QVariantMap params;
    switch (record.kind) {
    case R::AppStarted:
    case R::AppEnded:
    case R::ViewStarted:
    case R::ViewEnded: {
        const bool app = record.kind == R::AppStarted || record.kind == R::AppEnded;
        const bool starts = record.kind == R::AppStarted || record.kind == R::ViewStarted;
        params.insert(QStringLiteral("t"), screenview);
        params.insert(QStringLiteral("cd"), app ? QStringLiteral("app") : record.view);
        params.insert(QStringLiteral("sc"),
                      starts ? QStringLiteral("start") : QStringLiteral("end"));
        if (!starts) {
            params.insert(QStringLiteral("el"), QStringLiteral("duration"));
            params.insert(QStringLiteral("ev"), record.durationMs());
        }
        break;
    }
    case R::EventFired:
        params.insert(QStringLiteral("t"), QStringLiteral("event"));
        params.insert(QStringLiteral("ec"), record.category);
        params.insert(QStringLiteral("ea"), record.action);
        params.insert(QStringLiteral("el"), record.desc);
        params.insert(QStringLiteral("ev"), record.start.toMSecsSinceEpoch());
        break;
    }
    postRequest(record.props, params);
}

void XGoogleAnalyticsService::postRequest(const QVariantMap &props, const QVariantMap &params)
{
    // A record that comes while inactive is dropped, not kept for later.
    if (!isActive())
        return;
    const QVariantMap fixed{
        {QStringLiteral("v"), 1},
        {QStringLiteral("tid"), trackingToken()},
        {QStringLiteral("ds"), QStringLiteral("app")},
        {QStringLiteral("ul"), QLocale().bcp47Name()},
        {QStringLiteral("an"), QCoreApplication::applicationName()},
        {QStringLiteral("av"), XEnvironment::version()},
        // The queuing time; the upload turns it into "qt".
        {QStringLiteral("_"), XAnalyticsQueue::nowMs()},
    };
    QVariantMap items = m_queue->items(fixed, props, params);
    // The protocol requires a hit type. onRecord sets one for each kind, so this default serves
    // callers of postRequest that name none.
    if (!items.contains(QStringLiteral("t")))
        items.insert(QStringLiteral("t"), QStringLiteral("event"));
    post(items);
}

// Hits may wait in the queue for long, so the protocol is told their age instead of a time. With
// "_" at 1000 and nowMs at 4500, the hit leaves with qt=3500.
QByteArray XGoogleAnalyticsService::batchBody(const QList<XAnalyticsQueue::Query> &batch,
                                              qint64 nowMs)
{
    QByteArray body;
    // Taken by value, because the loop below edits the query and the caller's batch must stay as
    // it is.
    for (XAnalyticsQueue::Query query : batch) {
        qint64 queued = 0;
        bool found = false;
        for (auto it = query.begin(); it != query.end();) {
            if (it->first != "_") {
                ++it;
                continue;
            }
            // All "_" entries are removed, but only the first one counts. If it is missing or not
            // a number, queued stays 0 and qt equals nowMs.
            if (!found) {
                found = true;
                bool ok = false;
                const qint64 value = it->second.toLongLong(&ok);
                queued = ok ? value : 0;
            }
            // erase already returns the next position, so the iterator is not advanced again on
            // this path.
            it = query.erase(it);
        }
        query.append({QByteArrayLiteral("qt"), QByteArray::number(nowMs - queued)});
        // The separator goes before each hit but the first, so the body does not end with a line
        // break.
        if (!body.isEmpty())
            body += "\r\n";
        body += XAnalyticsQueue::encodeQuery(query);
    }
    return body;
}

QSharedPointer<XNetworkCall>
XGoogleAnalyticsService::makeCall(const QList<XAnalyticsQueue::Query> &batch)
{
    auto call =
        QSharedPointer<XNetworkCall>::create(m_queue->endpoint.get(), QStringLiteral("POST"), this);
    // The clock is read when the call is built, so qt covers the whole wait up to this upload.
    call->setBody(batchBody(batch, XAnalyticsQueue::nowMs()));
    return call;
}
