/*
 * Stamps each analytics record on the caller's thread and emits it as a signal later, from a task
 * on one dispatch. The overloads without props pass an empty map to the full ones, which go
 * through postRecord(). The start times of the application and of open views are touched only
 * inside those tasks, so they need no lock. The tasks hold a plain pointer to the object, so the
 * destructor has to flush them while its members still exist.
 */
#include "xcoreanalytics.h"

#include <os.h>
#include <osclock.h>
#include <xdispatch.h>
#include <xsingleton.h>

#include <utility>

XCoreAnalytics::XCoreAnalytics(QObject *parent) : QObject(parent), m_dispatch(makeDispatch()) {}

XCoreAnalytics::~XCoreAnalytics()
{
    // Records posted just before now still reach the back ends.
    m_dispatch->flush();
    m_dispatch.reset();
}

XCoreAnalytics *XCoreAnalytics::instance()
{
    return XSingleton<XCoreAnalytics>::instance([] { return new XCoreAnalytics(nullptr); });
}

void XCoreAnalytics::resetInstance()
{
    XSingleton<XCoreAnalytics>::destroy();
}

QSharedPointer<XDispatch> XCoreAnalytics::makeDispatch()
{
    return QSharedPointer<XDispatch>::create(XDispatch::named(QStringLiteral("XCoreAnalytics")));
}

void XCoreAnalytics::detach(QObject *receiver)
{
    // Records posted so far still reach the receiver; one being emitted while it disconnects
    // ends before the second barrier runs.
    m_dispatch->flush(nullptr, [] {});
    disconnect(this, nullptr, receiver, nullptr);
    m_dispatch->flush(nullptr, [] {});
}

void XCoreAnalytics::postRecord(std::function<void(const QDateTime &)> task)
{
    // Read before queueing: a record posted at 10:00:00 and run at 10:00:02 still says 10:00:00.
    const QDateTime time = Os::clock().wallTime();
    m_dispatch->post(nullptr, {}, [task = std::move(task), time] { task(time); });
}

void XCoreAnalytics::postAppStart(const QVariantMap &props)
{
    postRecord([this, props](const QDateTime &time) {
        m_appStartTime = time;
        emit appStarted(time, props);
    });
}

void XCoreAnalytics::postAppStart()
{
    postAppStart(QVariantMap());
}

void XCoreAnalytics::postAppEnd(const QVariantMap &props)
{
    // An end with no start before it carries a null start time. The start is kept, so a second end
    // reports the same one.
    postRecord(
        [this, props](const QDateTime &time) { emit appEnded(m_appStartTime, time, props); });
}

void XCoreAnalytics::postAppEnd()
{
    postAppEnd(QVariantMap());
}

void XCoreAnalytics::postViewStart(const QString &view, const QVariantMap &props)
{
    postRecord([this, view, props](const QDateTime &time) {
        // A repeated start replaces the earlier one: started at 10:00 and 10:05 and ended at
        // 10:07, the view reports 10:05 to 10:07.
        m_viewStartTimes.insert(view, time);
        emit viewStarted(view, time, props);
    });
}

void XCoreAnalytics::postViewStart(const QString &view)
{
    postViewStart(view, QVariantMap());
}

void XCoreAnalytics::postViewEnd(const QString &view, const QVariantMap &props)
{
    postRecord([this, view, props](const QDateTime &time) {
        const auto it = m_viewStartTimes.find(view);
        // An end without an open start, such as a second end in a row, emits nothing.
        if (it == m_viewStartTimes.end())
            return;
        // Copied out first, as the erase invalidates the iterator.
        const QDateTime start = it.value();
        m_viewStartTimes.erase(it);
        emit viewEnded(view, start, time, props);
    });
}

void XCoreAnalytics::postViewEnd(const QString &view)
{
    postViewEnd(view, QVariantMap());
}

void XCoreAnalytics::postEvent(const QString &category, const QString &action, const QString &desc,
                               const QVariantMap &props)
{
    postRecord([this, category, action, desc, props](const QDateTime &time) {
        emit eventFired(category, action, desc, time, props);
    });
}

void XCoreAnalytics::postEvent(const QString &category, const QString &action, const QString &desc)
{
    postEvent(category, action, desc, QVariantMap());
}
