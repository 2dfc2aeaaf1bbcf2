#include "logcapture.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace {
std::atomic<LogCapture *> g_active{nullptr};
std::atomic<QtMessageHandler> g_previous{nullptr};
// Held while a handler writes into the active capture, so a capture never goes while
// another thread is still logging into it.
std::mutex g_activeMutex;
// The event loop of the thread in waitFor, woken by every message.
std::atomic<QAbstractEventDispatcher *> g_waiter{nullptr};
} // namespace

LogCapture::LogCapture()
{
    g_active.store(this);
    m_previous = qInstallMessageHandler(&LogCapture::handler);
    g_previous.store(m_previous);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    std::lock_guard lock(g_activeMutex);
    g_active.store(nullptr);
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        std::lock_guard activeLock(g_activeMutex);
        if (LogCapture *self = g_active.load()) {
            std::lock_guard lock(self->m_mutex);
            // A deep copy: the text's buffer is shared with Qt's logging, which releases it in
            // uninstrumented code on the logging thread.
            self->m_entries.append({type, QString(text.constData(), text.size())});
        }
        if (QAbstractEventDispatcher *waiter = g_waiter.load())
            waiter->wakeUp();
    }
    if (QtMessageHandler previous = g_previous.load())
        previous(type, context, text);
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

QStringList LogCapture::texts() const
{
    QStringList out;
    for (const Entry &e : entries())
        out.append(e.text);
    return out;
}

int LogCapture::count(const QString &part) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const Entry &e : m_entries) {
        if (e.text.contains(part))
            ++n;
    }
    return n;
}

void LogCapture::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

bool LogCapture::waitFor(const QString &part, int timeoutMs) const
{
    // Sleeps until an event or a message comes (a message wakes this thread); the timer ends
    // the wait at the deadline.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    QAbstractEventDispatcher *const previous =
        g_waiter.exchange(QAbstractEventDispatcher::instance());
    while (!contains(part) && deadline.isActive()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    g_waiter.store(previous);
    return contains(part);
}
