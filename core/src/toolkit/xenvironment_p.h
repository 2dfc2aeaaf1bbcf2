#pragma once

#include "xdispatch.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QtMessageHandler>
#include <QVariant>
#include <QVersionNumber>

#include <atomic>
#include <mutex>
#include <shared_mutex>

class QTranslator;

// The one hidden object behind XEnvironment: options, identity and the logger's state.
class XEnvironmentPrivate
{
public:
    // Pending log text kept while the log file cannot be opened; older lines are dropped.
    static constexpr qsizetype kPendingLimit = 1024 * 1024;
    // Pending bytes that make a write happen without the usual delay.
    static constexpr qsizetype kFlushThreshold = 16384;
    static constexpr qint64 kFlushDelayMs = 500;

    explicit XEnvironmentPrivate(const QString &appId);
    virtual ~XEnvironmentPrivate();
    XEnvironmentPrivate(const XEnvironmentPrivate &) = delete;
    XEnvironmentPrivate &operator=(const XEnvironmentPrivate &) = delete;

    // The environment, or null before XEnvironment::initialize.
    static XEnvironmentPrivate *instance();
    // Destroys the environment as application exit does, so that a test can make a new one.
    static void destroy();

    // Options. Every access takes optionsLock.
    void readOptionFile(const QString &path);
    bool hasOption(const QString &key) const;
    QVariant option(const QString &key) const;
    void setOption(const QString &key, const QVariant &value);
    // Inserts an invalid value when the key is absent.
    QVariant optionRef(const QString &key);
    QString currentLanguage() const;
    void setLanguage(const QString &language);

    QString homePath();

    // Logger.
    void startLogger(const QString &name);
    static void handleMessage(QtMsgType type, const QMessageLogContext &context,
                              const QString &message);
    void writeLog(const QByteArray &line, bool important, bool now);
    void flushLog();
    void openLogFile(const QDate &date);
    // The location text of a message ("file.cpp:12 ns::Foo::bar"), empty when unknown.
    static QString locationText(const char *file, int line, const char *function);
    // Bytes not yet written (tests).
    qsizetype pendingSize() const;

    // Guards pending and the bookkeeping of the log buffer.
    mutable std::mutex mutex;
    QString appId;
    QByteArray logName;
    QtMessageHandler previousHandler = nullptr;
    QDate logDate;
    QFile logFile;
    QByteArray pending;
    QSharedPointer<XDispatch> logDispatch;
    QVersionNumber version;
    QHash<QString, QVariant> options;
    QString language;

    // Guards options and language: lookups share it, changes take it alone.
    mutable std::shared_mutex optionsLock;
    std::once_flag homeOnce;
    QString home;
    // Translators installed by the start-up, taken back when the environment is destroyed.
    QList<QTranslator *> appTranslators;

    // Held around every flushLog, so the file is written by one thread at a time.
    std::mutex flushMutex;
    // Pending holds a warning or worse that has not been taken for writing.
    bool importantPending = false;
    // Bytes a running flushLog took out of pending and has not written yet.
    qsizetype inFlight = 0;
    // The last attempt to open the log file failed.
    bool openFailed = false;
    // Lines and bytes dropped while the file could not be opened, reported once it opens.
    qint64 droppedLines = 0;
    qint64 droppedBytes = 0;
    // The "flush" task queued on logDispatch: none, one that writes kFlushDelayMs after the
    // latest line (lastWriteMs, on the program's monotonic clock), or one due at once. A
    // delayed task that finds newer lines waits again, so lines keep postponing the write
    // without a new task for every line.
    enum class FlushTask { None, Delayed, Immediate };
    FlushTask flushTask = FlushTask::None;
    qint64 lastWriteMs = 0;

private:
    // Drops the oldest whole lines until pending fits kPendingLimit; mutex held.
    void trimPendingLocked();
    // Queues the "flush" task due after delay; mutex held.
    void postFlushLocked(qint64 delay, FlushTask kind);
    void runFlushTask();
};
