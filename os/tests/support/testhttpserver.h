#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

class QThread;
class TestHttpServerWorker;

// The HTTP/1.1 server of the network tests, on 127.0.0.1 with a port of its own, answering on
// a thread of its own so a test may block while requests are served. Each path (without the
// query) is scripted with one answer, a sequence of answers (the last one repeats) or a
// handler; a path without a script gets 404. Every request is recorded as it arrived.
//
// Every connection is closed after its answer ("Connection: close"). Scripts and records may be
// used from any thread; a handler runs on the server's thread.
class TestHttpServer
{
public:
    using Header = QPair<QByteArray, QByteArray>;

    // One answer and how it is delivered.
    struct Response
    {
        int status = 200;
        // Empty: the standard phrase of the status.
        QByteArray reason;
        QList<Header> headers;
        QByteArray body;
        // Chunked transfer coding instead of a Content-Length.
        bool chunked = false;
        // Neither a length nor chunks: the body ends when the connection closes.
        bool noLength = false;
        // The body goes out in pieces of this size (0: at once), pieceIntervalMs apart; with
        // chunked coding each piece is one chunk.
        qsizetype pieceSize = 0;
        int pieceIntervalMs = 0;
        // Real milliseconds between the request and the first byte of the answer.
        int delayMs = 0;
        // Nothing is ever sent; the connection stays open until the client or the server goes.
        bool silent = false;
        // After this many body bytes the server stops sending and holds the connection (-1: no).
        qsizetype stallAfter = -1;
        // After this many body bytes the connection is closed (-1: no); the head and the
        // chunk being sent still announce their whole size.
        qsizetype cutAfter = -1;
        // The body goes out this many times over (and is announced so): a large answer
        // without a large script.
        qint64 repeat = 1;
        // With pieceSize: each piece goes out once the one before has left the server, so the
        // client's reading paces the answer and Request::bodyBytesSent tells what it took.
        bool paced = false;

        Response() = default;
        Response(int status, const QByteArray &body = {}) : status(status), body(body) {}
        Response &header(const QByteArray &name, const QByteArray &value)
        {
            headers.append({name, value});
            return *this;
        }
        static Response json(const QByteArray &body, int status = 200);
        static Response stalled();
    };

    // One request as the server read it.
    struct Request
    {
        QByteArray method;
        // The request target as sent (path and query, percent-encoded).
        QByteArray target;
        QString path;
        QUrlQuery query;
        QList<Header> headers;
        QByteArray body;
        // The client closed the connection before the answer was complete.
        bool closedByClient = false;
        // It was held after its head (hold): recorded then, and without a body unless it was
        // released while the client still waited.
        bool held = false;
        // Body bytes of the answer handed to the connection so far.
        qint64 bodyBytesSent = 0;

        // The last value of a header, name compared ignoring letter case; empty when absent.
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
        // The header names in the order they arrived.
        QList<QByteArray> headerNames() const;
    };

    using Handler = std::function<Response(const Request &)>;

    // Listens before returning.
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by pathAndQuery.
    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;

    void route(const QString &path, const Response &response);
    void route(const QString &path, const QList<Response> &sequence);
    void route(const QString &path, Handler handler);
    // Requests of path are held once their head has arrived: the server reads nothing more of
    // them and answers nothing until release(path). A held request is recorded at once,
    // without its body; a client that gives up meanwhile leaves it closedByClient.
    void hold(const QString &path);
    // Lets the held requests of path go on (their bodies are read and they are answered as
    // scripted) and holds no more of them.
    void release(const QString &path);
    // Forgets every script and record.
    void reset();

    // The requests of path (every request when empty), oldest first.
    QList<Request> requests(const QString &path = {}) const;
    int count(const QString &path = {}) const;
    // Waits, processing the caller's events, until path has seen count requests.
    bool waitForRequests(const QString &path, int count, int timeoutMs = 10000) const;
    // Waits, processing the caller's events, until the client has closed the connection of
    // the index-th request of path before its answer was complete.
    bool waitForClientClose(const QString &path, int index = 0, int timeoutMs = 10000) const;

private:
    friend class TestHttpServerWorker;
    struct Route
    {
        QList<Response> sequence;
        int next = 0;
        Handler handler;
    };

    // Server thread: what to answer to the request just recorded.
    Response answerFor(const Request &request);
    // Server thread: records a request; returns its index.
    int record(const Request &request);
    // Server thread: the body of a held request that went on.
    void recordBody(int index, const QByteArray &body);
    void recordSent(int index, qint64 bytes);
    bool isHeld(const QString &path) const;
    // Server thread: the paths released since the last call.
    QStringList takeReleased();
    void markClosedByClient(int index);
    bool waitUntil(const std::function<bool()> &done, int timeoutMs) const;

    quint16 m_port = 0;
    QThread *m_thread = nullptr;
    // Lives on the server thread; set before the constructor returns.
    TestHttpServerWorker *m_worker = nullptr;
    std::future<void> m_finished;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QHash<QString, Route> m_routes;
    QSet<QString> m_held;
    QStringList m_released;
    QList<Request> m_requests;
    // The number of requests forgotten by reset(), so answers still running mark their own.
    int m_firstIndex = 0;
};
