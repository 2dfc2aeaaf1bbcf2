/*
 * Turns analytics records into Matomo tracking requests and uploads them in bulk. onRecord maps a
 * record to an event's category, action, name and value, postRequest adds the common fields and
 * passes the result to the queue, and makeCall packs a batch into one JSON call. Endpoint, token
 * and site depend on the server location, so updateConfig reads them at construction and again
 * through the queue's beforeBatch hook.
 */
#include "xmatomoanalyticsservice.h"

#include "xcoreanalytics.h"

#include <xenvironment.h>
#include <xnetworkcall.h>
#include <xnetworkcontext.h>

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

XMatomoAnalyticsService::XMatomoAnalyticsService(QObject *parent) : QObject(parent)
{
    XAnalyticsQueue::Policy policy;
    policy.fileName = QStringLiteral("MatomoAnalytics.log");
    policy.batchLines = kBatchLines;
    policy.batchBytes = kBatchBytes;
    policy.clientKey = QStringLiteral("_id");
    policy.failText = "[FAIL] fail to upload matomo analytics data, err:";
    // Lets a changed server location take effect without a new service object. Both callbacks hold
    // a bare pointer to the service, so the queue must not outlive it.
    policy.beforeBatch = [this] { updateConfig(); };
    policy.makeCall = [this](const QList<XAnalyticsQueue::Query> &batch) {
        return makeCall(batch);
    };
    m_queue = std::make_unique<XAnalyticsQueue>(this, std::move(policy));

    // Needs m_queue to exist, since it writes the endpoint and the token there.
    updateConfig();
    setClientIdentity(XAnalyticsQueue::clientUuid().remove(QLatin1Char('-')));

    connect(XNetworkContext::instance(), &XNetworkContext::accessibleChanged, this,
            [this] { scheduleUpload(XAnalyticsQueue::kAccessibleDelayMs); });
    // Connected last, so that onRecord finds the queue and the settings in place.
    m_front = XCoreAnalytics::instance();
    XAnalyticsQueue::connectFront(m_front, this,
                                  [this](const XAnalyticsQueue::Record &r) { onRecord(r); });
}

XMatomoAnalyticsService::~XMatomoAnalyticsService()
{
    // The front is released before the queue goes, because onRecord works on m_queue.
    if (m_front)
        m_front->detach(this);
    // Writes the lines of records already handled, then closes the file.
    m_queue.reset();
}

void XMatomoAnalyticsService::setRunning(bool running)
{
    if (xAssign(this, m_queue->running, running, &XMatomoAnalyticsService::isRunningChanged))
        updateActive();
}

void XMatomoAnalyticsService::setIdSite(const QString &idSite)
{
    if (xAssign(this, m_idSite, idSite, &XMatomoAnalyticsService::idSiteChanged))
        updateActive();
}

void XMatomoAnalyticsService::setAuthToken(const QString &token)
{
    if (xAssign(this, m_queue->token, token, &XMatomoAnalyticsService::authTokenChanged))
        updateActive();
}

void XMatomoAnalyticsService::setClientIdentity(const QString &identity)
{
    if (xAssign(this, m_queue->clientIdentity, identity,
                &XMatomoAnalyticsService::clientIdentityChanged))
        updateActive();
}

void XMatomoAnalyticsService::setUserIdentity(const QString &identity)
{
    if (xAssign(this, m_queue->userIdentity, identity,
                &XMatomoAnalyticsService::userIdentityChanged))
        updateActive();
}

void XMatomoAnalyticsService::setMapping(const QMap<QString, QString> &mapping)
{
    xAssign(this, m_queue->mapping, mapping, &XMatomoAnalyticsService::mappingChanged);
}

void XMatomoAnalyticsService::updateActive()
{
    if (m_queue->updateActive())
        emit isActiveChanged();
}

QString XMatomoAnalyticsService::configuredToken()
{
    return XAnalyticsQueue::configuredToken(QStringLiteral("analytics.matomo.token"));
}

QString XMatomoAnalyticsService::configuredIdSite()
{
    return XAnalyticsQueue::choice(QStringLiteral("analytics.matomo.idsite"));
}

// Reads the settings anew when the server location has changed. While the endpoint is empty they
// are read on each call, so a configuration that turns up late is still found. A new reading
// replaces the token and site that were set through the setters.
void XMatomoAnalyticsService::updateConfig()
{
    const QString location = XEnvironment::env(QStringLiteral("server.location")).toString();
    if (!m_queue->endpoint.get().isEmpty() && location == m_location.get())
        return;
    // Remembered before the reading, so the next call with the same location and a filled endpoint
    // returns at once.
    m_location.set(location);
    m_queue->endpoint.set(
        XAnalyticsQueue::configuredEndpoint(QStringLiteral("analytics.matomo.api")));
    setAuthToken(configuredToken());
    setIdSite(configuredIdSite());
    // The endpoint alone may have changed.
    updateActive();
}

// Each record becomes an event. The start of an application called "Demo" gives e_c=app, e_n=Demo,
// e_a=start and the record's time in milliseconds as e_v; the end of a view gives e_c=view, the
// view's name and e_a=end.
void XMatomoAnalyticsService::onRecord(const XAnalyticsQueue::Record &record)
{
    using R = XAnalyticsQueue::Record;
    QVariantMap params;
    switch (record.kind) {
    case R::AppStarted:
    case R::AppEnded:
        params.insert(QStringLiteral("e_c"), QStringLiteral("app"));
        params.insert(QStringLiteral("e_n"), QCoreApplication::applicationName());
        break;
    case R::ViewStarted:
    case R::ViewEnded:
        params.insert(QStringLiteral("e_c"), QStringLiteral("view"));
        params.insert(QStringLiteral("e_n"), record.view);
        break;
    case R::EventFired:
        params.insert(QStringLiteral("e_c"), record.category);
        params.insert(QStringLiteral("e_a"), record.action);
        // Name and value go together: without a description the event carries neither.
        if (!record.desc.isEmpty()) {
            params.insert(QStringLiteral("e_n"), record.desc);
            params.insert(QStringLiteral("e_v"), record.start.toMSecsSinceEpoch());
        }
        // Posted here, because the lines after the switch would overwrite the event's own action
        // with "start" or "end".
        postRequest(record.props, params);
        return;
    }
    const bool starts = record.kind == R::AppStarted || record.kind == R::ViewStarted;
    params.insert(QStringLiteral("e_a"), starts ? QStringLiteral("start") : QStringLiteral("end"));
    params.insert(QStringLiteral("e_v"), record.time().toMSecsSinceEpoch());
    postRequest(record.props, params);
}

void XMatomoAnalyticsService::postRequest(const QVariantMap &props, const QVariantMap &params)
{
    // A record that comes while inactive is dropped, not kept for later.
    if (!isActive())
        return;
    const QLocale locale;
    QVariantMap fixed{
        {QStringLiteral("rec"), 1},
        {QStringLiteral("idsite"), idSite()},
        {QStringLiteral("lang"), locale.bcp47Name()},
        {QStringLiteral("cdt"), XAnalyticsQueue::nowMs() / 1000},
    };
    const QString name = locale.name();
    const qsizetype underscore = name.indexOf(QLatin1Char('_'));
    // The part after the underscore is the territory: "de_AT" gives "at". A locale without one,
    // such as "C", sends no country.
    if (underscore >= 0)
        fixed.insert(QStringLiteral("country"), name.mid(underscore + 1).toLower());
    post(m_queue->items(fixed, props, params));
}

// Matomo's bulk form takes a list of query strings, each starting with "?", and one token for the
// whole batch. The endpoint is read for each call, so a batch goes to the address that
// updateConfig set last.
QSharedPointer<XNetworkCall>
XMatomoAnalyticsService::makeCall(const QList<XAnalyticsQueue::Query> &batch)
{
    QStringList requests;
    for (const XAnalyticsQueue::Query &query : batch)
        requests.append(QLatin1Char('?') +
                        QString::fromLatin1(XAnalyticsQueue::encodeQuery(query)));
    auto call =
        QSharedPointer<XNetworkCall>::create(m_queue->endpoint.get(), QStringLiteral("POST"), this);
    call->setContentType(QStringLiteral("application/json"));
    call->setParam(QStringLiteral("requests"), requests);
    // Read once, so the value tested is also the value sent, even if the token is set anew in
    // between.
    const QString token = authToken();
    if (!token.isEmpty())
        call->setParam(QStringLiteral("token_auth"), token);
    return call;
}
