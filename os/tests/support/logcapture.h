#pragma once

#include <QList>
#include <QString>
#include <QtMessageHandler>

#include <mutex>

// Collects every message logged through Qt's logging, from any thread, while it exists.
// Messages still reach the handler that was installed before.
class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QString text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<Entry> entries() const;
    QStringList texts() const;
    // Messages containing part.
    int count(const QString &part) const;
    bool contains(const QString &part) const { return count(part) > 0; }
    void clear();
    // Waits (processing events) until a message containing part arrives: every message wakes
    // the waiting thread.
    bool waitFor(const QString &part, int timeoutMs = 5000) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text);

    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
    QtMessageHandler m_previous = nullptr;
};
