#pragma once

#include "xanalyticsqueue.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

#include <memory>

class XCoreAnalytics;
class XDispatch;

// The analytics back end the application runs: each record of the analytics front becomes one
// Matomo tracking request, queued as a line of "MatomoAnalytics.log" in the home data folder
// and uploaded in bulk requests of at most 10 lines and 100000 bytes to the Matomo endpoint of
// the current server location (the options "analytics.matomo.api", "analytics.matomo.token"
// and "analytics.matomo.idsite", each chosen by "server.location").
//
// Nothing is queued or sent unless active: running, with an endpoint (https, or plain http to
// a loopback host) and a token.
//
// Properties may be written from any thread; records are handled, lines written and batches
// taken on the worker thread "XCoreAnalytics".
class XMatomoAnalyticsService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool running READ isRunning WRITE setRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString idSite READ idSite WRITE setIdSite NOTIFY idSiteChanged)
    Q_PROPERTY(QString authToken READ authToken WRITE setAuthToken NOTIFY authTokenChanged)
    Q_PROPERTY(QString clientIdentity READ clientIdentity WRITE setClientIdentity NOTIFY
                   clientIdentityChanged)
    Q_PROPERTY(
        QString userIdentity READ userIdentity WRITE setUserIdentity NOTIFY userIdentityChanged)
    Q_PROPERTY(QMap<QString, QString> mapping READ mapping WRITE setMapping NOTIFY mappingChanged)

public:
    static constexpr int kBatchLines = 10;
    static constexpr qint64 kBatchBytes = 100000;

    explicit XMatomoAnalyticsService(QObject *parent);
    ~XMatomoAnalyticsService() override;

    bool isActive() const { return m_queue->isActive(); }
    bool isRunning() const { return m_queue->running.get(); }
    void setRunning(bool running);
    QString idSite() const { return m_idSite.get(); }
    void setIdSite(const QString &idSite);
    QString authToken() const { return m_queue->token.get(); }
    void setAuthToken(const QString &token);
    QString clientIdentity() const { return m_queue->clientIdentity.get(); }
    void setClientIdentity(const QString &identity);
    QString userIdentity() const { return m_queue->userIdentity.get(); }
    void setUserIdentity(const QString &identity);
    QMap<QString, QString> mapping() const { return m_queue->mapping.get(); }
    void setMapping(const QMap<QString, QString> &mapping);

    // Queues one finished item map and makes sure an upload follows.
    void post(const QVariantMap &items) { m_queue->post(items); }
    // The items of one record (dropped while inactive), then post.
    void postRequest(const QVariantMap &props, const QVariantMap &params);
    // Re-reads endpoint, token and site id when "server.location" changed since the last read.
    void updateConfig();
    void updateActive();
    void scheduleUpload(qint64 ms) { m_queue->scheduleUpload(ms); }
    // Deletes the queue files at once and forgets every line (the user withdrew consent).
    void purgeQueue() { m_queue->purge(); }

    QString filePath() const { return m_queue->filePath(); }
    QSharedPointer<XDispatch> dispatch() const { return m_queue->dispatch(); }
    XAnalyticsQueue::State queueState() const { return m_queue->state(); }

    // The token of the current location: "analytics.matomo.token.<application name>", else
    // "analytics.matomo.token", each chosen by "server.location".
    static QString configuredToken();
    static QString configuredIdSite();

signals:
    void isActiveChanged();
    void isRunningChanged();
    void idSiteChanged();
    void authTokenChanged();
    void clientIdentityChanged();
    void userIdentityChanged();
    void mappingChanged();

private:
    QSharedPointer<XNetworkCall> makeCall(const QList<XAnalyticsQueue::Query> &batch);
    // Handler of the front's records, on the worker thread.
    void onRecord(const XAnalyticsQueue::Record &record);

    XLockedValue<QString> m_location;
    XLockedValue<QString> m_idSite;
    std::unique_ptr<XAnalyticsQueue> m_queue;
    QPointer<XCoreAnalytics> m_front;
};
