#pragma once

#include "xdispatch.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QSharedPointer>
#include <QString>
#include <QtMessageHandler>

#include <mutex>

// The daily log file: while it exists, every message logged through Qt is formatted, buffered
// and written by a thread of its own ("XLogger") into "<folder>/<name>-<yyyy-MM-dd>.log", a new
// file at midnight, keeping the seven newest files of this name and of all others. Writes wait
// kFlushDelayMs after the latest line, or kFlushThreshold bytes; a warning or worse is written
// at once, an "[URGENT]" or "[FATAL]" line or a fatal message before the call returns.
// Messages also reach the handler that was installed before ("[URGENT]" ones excepted).
//
// When the file cannot be opened or written (a full disk), the lines wait in memory, the
// oldest dropped past kPendingLimit, and the file is tried again kRetryDelayMs later (and at
// an urgent line) rather than at every line; the first failure of each spell is said once on
// standard error (the handler before this one), and the lines dropped are counted in the file
// once it takes lines again. A write the disk takes only in part is taken back, so the file
// holds whole lines only.
//
// The environment makes the one logger at its second stage and ends it with itself.
class XLogger
{
public:
    // Pending log text kept while the log file cannot be opened; older lines are dropped.
    static constexpr qsizetype kPendingLimit = 1024 * 1024;
    // Pending bytes that make a write happen without the usual delay.
    static constexpr qsizetype kFlushThreshold = 16384;
    static constexpr qint64 kFlushDelayMs = 500;
    // How long lines wait after the file could not be written before it is tried again.
    static constexpr qint64 kRetryDelayMs = 10000;

    // Installs the message handler. name: the file name's first part; folder: where the files go.
    XLogger(const QByteArray &name, const QString &folder);
    // Removes the handler, writes what is pending and ends the logger thread.
    ~XLogger();
    XLogger(const XLogger &) = delete;
    XLogger &operator=(const XLogger &) = delete;

    static void handleMessage(QtMsgType type, const QMessageLogContext &context,
                              const QString &message);
    // The location text of a message ("file.cpp:12 ns::Foo::bar"), empty when unknown.
    static QString locationText(const char *file, int line, const char *function);

    // Adds one formatted line. important: a warning or worse; now: written before returning.
    void write(QByteArrayView line, bool important, bool now);
    // Writes what is pending (any thread; one at a time).
    void flush();

    QByteArray name() const { return m_name; }
    // The logger thread's dispatcher.
    QSharedPointer<XDispatch> dispatch() const { return m_dispatch; }
    // Bytes not yet written (tests).
    qsizetype pendingSize() const;

private:
    void openFile(const QDate &date);
    // Drops the oldest whole lines until pending fits kPendingLimit; m_mutex held.
    void trimPendingLocked();
    // Puts copy back in front of what is pending after a failed open or write, and says so
    // once in a spell of failures.
    enum class Failure { None, Open, Write };
    void keepForLater(QByteArray copy, Failure failure, const QString &why);
    // Queues the "flush" task due after delay; m_mutex held.
    enum class FlushTask { None, Delayed, Immediate, Retry };
    void postFlushLocked(qint64 delay, FlushTask kind);
    void runFlushTask();

    const QByteArray m_name;
    const QString m_folder;
    QSharedPointer<XDispatch> m_dispatch;
    QtMessageHandler m_previousHandler = nullptr;
    // A new log file may be read and written by all (less the umask), as QFile makes files.
    static constexpr QFileDevice::Permissions kNewFilePermissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
        QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;

    // Used by the flushing thread only.
    QDate m_date;
    QString m_path; // the day's file
    QFile m_file;
    // The last file that was no regular file, said once.
    QString m_refusedPath;

    // Guards m_pending and the bookkeeping of the log buffer.
    mutable std::mutex m_mutex;
    QByteArray m_pending;
    // The buffer the last flush wrote, emptied, for pending to fill next; none past
    // kSpareLimit bytes.
    QByteArray m_spare;
    static constexpr qsizetype kSpareLimit = 16 * kFlushThreshold;
    // Held around every flush, so the file is written by one thread at a time.
    std::mutex m_flushMutex;
    // Pending holds a warning or worse that has not been taken for writing.
    bool m_importantPending = false;
    // Bytes a running flush took out of pending and has not written yet.
    qsizetype m_inFlight = 0;
    // How the last attempt to write the log file failed, and whether that spell was said.
    Failure m_failure = Failure::None;
    bool m_failureSaid = false;
    // Lines and bytes dropped while the file could not be opened or written, reported once it
    // takes lines again, and the failure that dropped them.
    qint64 m_droppedLines = 0;
    qint64 m_droppedBytes = 0;
    Failure m_dropCause = Failure::None;
    // The "flush" task queued on the dispatcher: none, one that writes kFlushDelayMs after the
    // latest line (m_lastWriteMs, on the program's monotonic clock), one due at once, or the
    // retry after a failure (which later lines leave as it is, warnings too). A
    // delayed task that finds newer lines waits again, so lines keep postponing the write
    // without a new task for every line.
    FlushTask m_flushTask = FlushTask::None;
    qint64 m_lastWriteMs = 0;
};
