#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class QFile;
class XCoreAnalytics;
class XDispatch;
class XNetworkCall;
class XNetworkContext;

// A value that one thread writes and another reads, behind a lock of its own.
template <typename T>
class XLockedValue
{
public:
    XLockedValue() = default;
    explicit XLockedValue(T value) : m_value(std::move(value)) {}

    T get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    // Stores value; true when it differs from what was stored.
    bool set(const T &value)
    {
        std::lock_guard lock(m_mutex);
        if (m_value == value)
            return false;
        m_value = value;
        return true;
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};

// Stores value and, when it changed, emits owner's notify signal; true when it changed.
template <typename Owner, typename T>
bool xAssign(Owner *owner, XLockedValue<T> &slot, const T &value, void (Owner::*changed)())
{
    if (!slot.set(value))
        return false;
    // Calling the signal through std::invoke emits it; "emit (...)()" after an if reads
    // to clang as a misleadingly indented statement.
    std::invoke(changed, owner);
    return true;
}

// The local queue of an analytics back end and its upload to the back end's endpoint.
//
// Each record becomes one line appended to a file in the home data folder (owner-only): the
// record's items as a URL query, keys in ascending order, keys and values percent-encoded over
// their UTF-8 bytes. An upload first moves the file aside to "<file>.old" (a ".old" left by an
// earlier run goes first), then sends its lines in batches; after each accepted batch the
// ".old" file is rewritten with the lines still to send, so a batch leaves the queue only once
// the server took it. One batch is in flight at a time; failures are retried five times,
// 5000 ms apart.
//
// The owner (the back end) writes the settings below from its thread; the file, the lines
// and the upload state belong to the worker thread "XCoreAnalytics" and are touched only
// there. Results of batches come back on the owner's thread and are handed to the worker.
class XAnalyticsQueue
{
public:
    // One decoded query: (key, value) pairs in their order, percent-decoded.
    using Item = QPair<QByteArray, QByteArray>;
    using Query = QList<Item>;
    using MakeCall = std::function<QSharedPointer<XNetworkCall>(const QList<Query> &batch)>;

    // One record of the analytics front, as its five signals carry it.
    struct Record
    {
        enum Kind { AppStarted, AppEnded, ViewStarted, ViewEnded, EventFired };
        Kind kind = EventFired;
        QString view;
        QString category;
        QString action;
        QString desc;
        // The start time, or the time of an event; the end time of an ending.
        QDateTime start;
        QDateTime end;
        QVariantMap props;

        // end - start in milliseconds; 0 when either is invalid.
        qint64 durationMs() const;
        // The record's time: the end of an ending, else the start.
        QDateTime time() const { return kind == AppEnded || kind == ViewEnded ? end : start; }
    };
    using RecordHandler = std::function<void(const Record &)>;

    // What tells the back ends apart.
    struct Policy
    {
        // Below the home data folder.
        QString fileName;
        // A batch holds at most this many lines and bytes of lines.
        int batchLines = 10;
        qint64 batchBytes = 100000;
        // The item that carries the client identity ("_id", "cid").
        QString clientKey;
        // The warning of a failed batch, followed by the code, ":" and the reason.
        const char *failText = "";
        // Called on the worker thread before a batch is taken.
        std::function<void()> beforeBatch;
        // The call that sends the (non-empty) queries of one batch.
        MakeCall makeCall;
    };

    // The worker's state, for tests.
    struct State
    {
        int pendingLines = 0;
        bool uploading = false;
        int failures = 0;
        QString uploadFile;
    };

    // No queue file comes near this (lines leave it batch by batch); a larger one is neither
    // read nor written on.
    static constexpr qint64 kMaxFileSize = 32 * 1024 * 1024;
    static constexpr int kMaxFailures = 5;
    static constexpr qint64 kActivatedDelayMs = 100;
    static constexpr qint64 kAccessibleDelayMs = 1000;
    static constexpr qint64 kQueuedDelayMs = 30000;
    static constexpr qint64 kNextBatchDelayMs = 1000;
    static constexpr qint64 kRetryDelayMs = 5000;

    // owner: the back end, context of the upload tasks and owner of the calls.
    XAnalyticsQueue(QObject *owner, Policy policy);
    ~XAnalyticsQueue();
    XAnalyticsQueue(const XAnalyticsQueue &) = delete;
    XAnalyticsQueue &operator=(const XAnalyticsQueue &) = delete;

    // Settings of the owner (any thread).
    XLockedValue<bool> running;
    XLockedValue<QString> token;
    XLockedValue<QString> clientIdentity;
    XLockedValue<QString> userIdentity;
    XLockedValue<QMap<QString, QString>> mapping;
    XLockedValue<QUrl> endpoint;

    // running, a valid endpoint and a token.
    bool isActive() const { return m_active.load(); }
    // Re-decides isActive; true when it changed. Becoming active schedules an upload,
    // becoming inactive cancels every pending task (records not yet written are lost) and
    // aborts the batch in flight before returning: no request carrying lines is written
    // after that.
    // Running without an endpoint (the options name no server) or without a token is said
    // once in the log.
    bool updateActive();

    // The items of one record: fixed, then the record's properties (keys renamed by mapping)
    // over them, then the record's built-in params where their (renamed) key is still free,
    // then the user identity as "uid" and the client identity where its key is still free.
    QVariantMap items(QVariantMap fixed, const QVariantMap &props, const QVariantMap &params) const;
    // Queues the items' line for writing and makes sure an upload follows; nothing while
    // inactive. A line whose record came before a purge or a withdrawal (becoming inactive)
    // is never written, even when its write runs after them.
    void post(const QVariantMap &items);
    // For tests: called inside post (on the thread of the record), after its check of
    // isActive and before the line is queued; a test blocks there to make a withdrawal fall
    // into that window. Empty: none.
    static void setPostHook(std::function<void(XAnalyticsQueue &)> hook);
    // Posts the "upload" task (replacing a pending one) while active and online.
    void scheduleUpload(qint64 ms);
    // Aborts the batch in flight, deletes the queue file and its ".old" file and forgets every
    // line, before returning; nothing of what was aborted is queued again.
    void purge();

    QSharedPointer<XDispatch> dispatch() const { return m_dispatch; }
    QString filePath() const { return m_path; }
    QString oldFilePath() const { return m_path + QStringLiteral(".old"); }
    // Waits for the worker.
    State state() const;

    // Connects the five signals of front to handler with direct connections (so it runs on
    // the worker thread), receiver being the context of the connections.
    static void connectFront(XCoreAnalytics *front, QObject *receiver, RecordHandler handler);

    // --- the line format --------------------------------------------------------------------
    // The line of items, without its line feed (empty keys are left out).
    static QByteArray encodeItems(const QVariantMap &items);
    static QByteArray encodeQuery(const Query &query);
    // A line as written: items joined by "&", each a non-empty key, "=" and a value, of
    // unreserved characters and "%XX" escapes only. nullopt for anything else; an empty line
    // is an empty query.
    static std::optional<Query> decodeLine(const QByteArray &line);
    // The lines of a queue file (a final line feed leaves an empty last line); damaged is set
    // when a line is not one decodeLine reads.
    // A last line without its line end (torn) is read as an empty one.
    static QList<QByteArray> readLines(const QByteArray &data, bool *damaged);

    // --- configuration ----------------------------------------------------------------------
    // The option key + "." + the value of "server.location" when that option exists, else key.
    static QString choice(const QString &key);
    // The token: the choice of prefix + "." + the application name, else that of prefix.
    static QString configuredToken(const QString &prefix);
    // The choice of key as an endpoint: empty when unset, or refused with a warning unless
    // it is https (plain http only to a loopback host).
    static QUrl configuredEndpoint(const QString &key);
    // The setting that keeps the client id: "Analytics/uuid".
    static QString clientUuidSetting();
    // The client id in that setting, made and stored when missing.
    static QString clientUuid();
    // Milliseconds since the epoch on the program's clock.
    static qint64 nowMs();

private:
    // Worker thread.
    void write(const QByteArray &line);
    void closeFile();
    // Cuts an open queue file (at path) back to its last complete line.
    static void dropTornLine(QFile &file, const QString &path);
    void removeFile(const QString &path);
    void startUpload();
    void uploadPendings();
    bool chooseUploadFile();
    void onBatchResult(quint64 generation, int code, const QString &reason);
    // The line fits a batch; else it is dropped with a warning.
    bool fits(const QByteArray &line) const;
    bool isOnline() const;
    void postPendings(qint64 ms);
    // Aborts the call of the batch in flight, if any (any thread).
    void abortCall();

    QObject *m_owner;
    const Policy m_policy;
    const QString m_path;
    QSharedPointer<XDispatch> m_dispatch;
    // Batch results: a queue that leaving the active state does not cancel.
    QSharedPointer<XDispatch> m_results;
    XNetworkContext *m_network;

    std::mutex m_activeMutex;
    std::atomic<bool> m_active{false};
    // Counts purges and withdrawals; a line is written only in the count it was posted in.
    std::atomic<quint64> m_purges{0};
    bool m_tokenNoted = false;  // under m_activeMutex
    bool m_serverNoted = false; // under m_activeMutex
    // The call of the batch in flight; sent and cleared under m_activeMutex, so a withdrawal
    // either comes before the send (and nothing goes out) or finds the call and aborts it.
    QSharedPointer<XNetworkCall> m_call;

    // Worker thread only.
    std::unique_ptr<QFile> m_file;
    // The last line could not be written (said once until one is).
    bool m_writeFailed = false;
    QString m_uploadFile;
    QList<QByteArray> m_pending;
    QList<QByteArray> m_batch;
    int m_failures = 0;
    bool m_uploading = false;
    // Advanced by purge, so a batch that was in flight changes nothing afterwards.
    quint64 m_generation = 0;
};
