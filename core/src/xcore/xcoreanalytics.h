#pragma once

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

class XDispatch;

// The one entry point for usage analytics. Callers post application, view and event records
// from any thread; each is stamped with the time of the call and re-emitted, in posting order,
// on the shared worker thread "XCoreAnalytics". Back ends connect to the five signals with
// direct connections while they are constructed, so their handlers run on that thread, and
// queue their own work there on a dispatch made by makeDispatch().
//
// The front keeps no files, sends nothing and does not know who listens: a record emitted
// while nobody listens is lost.
class XCoreAnalytics : public QObject
{
    Q_OBJECT

public:
    ~XCoreAnalytics() override;

    // The one object, made on first use and deleted at application exit.
    static XCoreAnalytics *instance();
    // Tests: deletes the object now, after the records already posted have been emitted.
    static void resetInstance();
    // A dispatch of its own on the shared thread "XCoreAnalytics", as the front and every back
    // end use one.
    static QSharedPointer<XDispatch> makeDispatch();

    QSharedPointer<XDispatch> dispatch() const { return m_dispatch; }

    // For a back end's destructor: lets the records posted so far reach receiver, then
    // disconnects it from the five signals.
    void detach(QObject *receiver);

    Q_INVOKABLE void postAppStart(const QVariantMap &props);
    Q_INVOKABLE void postAppStart();
    Q_INVOKABLE void postAppEnd(const QVariantMap &props);
    Q_INVOKABLE void postAppEnd();
    Q_INVOKABLE void postViewStart(const QString &view, const QVariantMap &props);
    Q_INVOKABLE void postViewStart(const QString &view);
    Q_INVOKABLE void postViewEnd(const QString &view, const QVariantMap &props);
    Q_INVOKABLE void postViewEnd(const QString &view);
    Q_INVOKABLE void postEvent(const QString &category, const QString &action, const QString &desc,
                               const QVariantMap &props);
    Q_INVOKABLE void postEvent(const QString &category, const QString &action, const QString &desc);

signals:
    void appStarted(const QDateTime &startTime, const QVariantMap &props);
    void appEnded(const QDateTime &startTime, const QDateTime &endTime, const QVariantMap &props);
    void viewStarted(const QString &view, const QDateTime &startTime, const QVariantMap &props);
    void viewEnded(const QString &view, const QDateTime &startTime, const QDateTime &endTime,
                   const QVariantMap &props);
    void eventFired(const QString &category, const QString &action, const QString &desc,
                    const QDateTime &time, const QVariantMap &props);

private:
    explicit XCoreAnalytics(QObject *parent);
    // Runs task on the worker thread with the time of this call.
    void postRecord(std::function<void(const QDateTime &)> task);

    QSharedPointer<XDispatch> m_dispatch;
    // Worker thread only.
    QDateTime m_appStartTime;
    QMap<QString, QDateTime> m_viewStartTimes;
};
