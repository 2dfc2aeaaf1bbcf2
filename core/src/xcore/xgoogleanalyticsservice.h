#pragma once

#include "xanalyticsqueue.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

#include <memory>

class XCoreAnalytics;
class XDispatch;

// The second analytics back end: each record of the analytics front becomes one Measurement
// Protocol hit (version 1), queued as a line of "GoogleAnalytics.log" in the home data folder
// and uploaded in batches of at most 20 hits and 16000 bytes to a batch endpoint. The
// endpoint ("analytics.google.api") and the token ("analytics.google.token", per application
// name first) are read once, at construction. The application does not create one.
//
// Nothing is queued or sent unless active: running, with an endpoint (https, or plain http to
// a loopback host) and a token.
//
// Properties may be written from any thread; records are handled, lines written and batches
// taken on the worker thread "XCoreAnalytics".
class XGoogleAnalyticsService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool running READ isRunning WRITE setRunning NOTIFY isRunningChanged)
    Q_PROPERTY(
        QString trackingToken READ trackingToken WRITE setTrackingToken NOTIFY trackingTokenChanged)
    Q_PROPERTY(QString clientIdentity READ clientIdentity WRITE setClientIdentity NOTIFY
                   clientIdentityChanged)
    Q_PROPERTY(
        QString userIdentity READ userIdentity WRITE setUserIdentity NOTIFY userIdentityChanged)
    Q_PROPERTY(QMap<QString, QString> mapping READ mapping WRITE setMapping NOTIFY mappingChanged)

public:
    static constexpr int kBatchLines = 20;
    static constexpr qint64 kBatchBytes = 16000;

    explicit XGoogleAnalyticsService(QObject *parent);
    ~XGoogleAnalyticsService() override;

    bool isActive() const { return m_queue->isActive(); }
    bool isRunning() const { return m_queue->running.get(); }
    void setRunning(bool running);
    QString trackingToken() const { return m_queue->token.get(); }
    void setTrackingToken(const QString &token);
    QString clientIdentity() const { return m_queue->clientIdentity.get(); }
    void setClientIdentity(const QString &identity);
    QString userIdentity() const { return m_queue->userIdentity.get(); }
    void setUserIdentity(const QString &identity);
    QMap<QString, QString> mapping() const { return m_queue->mapping.get(); }
    void setMapping(const QMap<QString, QString> &mapping);

    // Queues one finished item map and makes sure an upload follows.
    void post(const QVariantMap &items) { m_queue->post(items); }
    // The items of one hit (dropped while inactive), then post.
    void postRequest(const QVariantMap &props, const QVariantMap &params);
    void updateActive();
    void scheduleUpload(qint64 ms) { m_queue->scheduleUpload(ms); }

    QString filePath() const { return m_queue->filePath(); }
    QSharedPointer<XDispatch> dispatch() const { return m_queue->dispatch(); }
    XAnalyticsQueue::State queueState() const { return m_queue->state(); }

    // The body of one batch: each hit with "_" (its queuing time) replaced by "qt" (how long
    // it waited until nowMs), joined by CR LF.
    static QByteArray batchBody(const QList<XAnalyticsQueue::Query> &batch, qint64 nowMs);

signals:
    void isActiveChanged();
    void isRunningChanged();
    void trackingTokenChanged();
    void clientIdentityChanged();
    void userIdentityChanged();
    void mappingChanged();

private:
    QSharedPointer<XNetworkCall> makeCall(const QList<XAnalyticsQueue::Query> &batch);
    // Handler of the front's records, on the worker thread.
    void onRecord(const XAnalyticsQueue::Record &record);

    std::unique_ptr<XAnalyticsQueue> m_queue;
    QPointer<XCoreAnalytics> m_front;
};
