/*
 * Runs a scripted HTTP server for tests on a thread of its own. Tests write scripts and read
 * records through TestHttpServer, whose mutex guards the routes, holds and records that both sides
 * touch, while sockets and connection state stay with the worker on the server thread. A request
 * passes through accept, read and readHead, is recorded, gets its answer from answerFor and leaves
 * through start and sendMore; a held one is parked between head and body until release queues
 * releaseHeld. Records are addressed by a running index that stays valid across reset. The
 * constructor blocks until the port is known, and the destructor ends the event loop and waits for
 * the worker to be gone.
 */
#include "testhttpserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <utility>

namespace {

// Texts handed between the test's threads are copied deeply: Qt's shared buffers are released
// in uninstrumented code, which ThreadSanitizer cannot follow.
QByteArray deep(const QByteArray &bytes)
{
    // The constructor taking a pointer and a size allocates a new buffer, where a plain copy would
    // share the old one. Passing the size also keeps zero bytes inside a body.
    return QByteArray(bytes.constData(), bytes.size());
}

QString deep(const QString &text)
{
    return QString(text.constData(), text.size());
}

QList<TestHttpServer::Header> deep(const QList<TestHttpServer::Header> &headers)
{
    QList<TestHttpServer::Header> out;
    for (const TestHttpServer::Header &h : headers)
        out.append({deep(h.first), deep(h.second)});
    return out;
}

TestHttpServer::Response deep(const TestHttpServer::Response &response)
{
    // This copy brings the plain fields over, and the lines below replace each member that shares
    // its buffer. A new member of such a type needs its own line here, a number or flag does not.
    TestHttpServer::Response out = response;
    out.reason = deep(response.reason);
    out.headers = deep(response.headers);
    out.body = deep(response.body);
    return out;
}

// Starts from an empty request, so a field added to Request is lost from every record until it is
// copied here.
TestHttpServer::Request deep(const TestHttpServer::Request &request)
{
    TestHttpServer::Request out;
    out.method = deep(request.method);
    out.target = deep(request.target);
    out.path = deep(request.path);
    // The query is rebuilt from its text. The fully encoded form keeps an escaped "&" or "="
    // inside a value from turning into a separator when it is parsed again.
    out.query = QUrlQuery(deep(request.query.query(QUrl::FullyEncoded)));
    out.headers = deep(request.headers);
    out.body = deep(request.body);
    out.closedByClient = request.closedByClient;
    out.held = request.held;
    out.bodyBytesSent = request.bodyBytesSent;
    return out;
}

QByteArray standardReason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Answers to HEAD and those with status 1xx, 204 or 304 have no body in HTTP. A client stops
// reading after their head, so start drops the scripted body for them.
bool carriesBody(int status, const QByteArray &method)
{
    return method != "HEAD" && status != 204 && status != 304 && !(status >= 100 && status < 200);
}

} // namespace

// Lives on the server thread: accepts connections, reads one request from each and answers
// it as scripted.
class TestHttpServerWorker : public QObject
{
    Q_OBJECT

public:
    explicit TestHttpServerWorker(TestHttpServer *owner) : m_owner(owner) {}

    quint16 listen()
    {
        m_server = new QTcpServer(this);
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        // Port 0 lets the system pick a free port, so several servers can run side by side. A
        // failure ends the process here; otherwise the constructor would go on waiting for a port.
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            qFatal("TestHttpServer: cannot listen on 127.0.0.1");
        // Set before run hands the port over, so the constructor's wait on that future also makes
        // the pointer visible to release.
        m_owner->m_worker = this;
        return m_server->serverPort();
    }

    // Must run on the server thread, after its event loop has ended. The sockets are children of
    // the server and go with it, and so do the pending timers that have a socket as their context.
    void shutdown()
    {
        // Closing at the end is the server's doing, not the client's.
        for (QTcpSocket *socket : m_server->findChildren<QTcpSocket *>())
            socket->disconnect();
        delete std::exchange(m_server, nullptr);
    }

    // Called by name, so that no functor of the test's thread is run or freed on this one:
    // ThreadSanitizer cannot see the event queue's locks inside Qt. The paths come under the
    // owner's mutex.
    Q_INVOKABLE void releaseHeld()
    {
        for (const QString &path : m_owner->takeReleased())
            release(path);
    }

    // The held connections of path go on.
    void release(const QString &path)
    {
        // The list is taken out whole and rebuilt: connections of other paths are put back, while
        // those that are gone or complete drop out.
        const QList<std::weak_ptr<Connection>> held = std::exchange(m_held, {});
        for (const std::weak_ptr<Connection> &weak : held) {
            const ConnectionPtr c = weak.lock();
            if (!c || c->complete)
                continue;
            if (c->request.path != path) {
                m_held.append(c);
                continue;
            }
            // The flag must fall first, or read would return at once. The direct call is needed
            // because the body may already lie in the socket, in which case no further readyRead
            // would announce it.
            c->held = false;
            read(c);
        }
    }

private:
    struct Connection
    {
        QTcpSocket *socket = nullptr;
        QByteArray buffer;
        // The index of this request's record, -1 until there is one. A request that is not held
        // gets it once its body is complete, so a client that leaves earlier leaves no record.
        int index = -1;
        bool complete = false;
        // The head has been read into request (its body still to come).
        bool headRead = false;
        bool held = false;
        bool answered = false;
        // A paced answer waits for its last piece to leave.
        bool waiting = false;
        TestHttpServer::Request request;
        // Stays 0 when the request has no Content-Length, and the request then counts as complete
        // right after its head.
        qsizetype length = 0;
        qsizetype bodyStart = 0;
        QByteArray method;
        // The connection's own copy, which start may change without touching the script.
        TestHttpServer::Response answer;
        // Body bytes written so far, counted across repeats and without the head or the chunk
        // framing.
        qint64 sent = 0;
    };
    using ConnectionPtr = std::shared_ptr<Connection>;

    void accept()
    {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            auto c = std::make_shared<Connection>();
            c->socket = socket;
            // The slots own the Connection through c, and the socket owns the slots. The
            // Connection therefore lives until its socket is deleted, unless a call or timer still
            // holds it.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, c] { read(c); });
            // sendMore sets complete before it closes a finished or cut answer, so that close is
            // not put down to the client. A stalled or silent answer never sets it, so there a
            // disconnect is recorded as the client's.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, c] {
                if (c->index >= 0 && !c->complete)
                    m_owner->markClosedByClient(c->index);
                c->complete = true;
                c->socket->deleteLater();
            });
        }
    }

    // Reads the head, then (unless held) the body, then answers.
    bool readHead(const ConnectionPtr &c)
    {
        // The head may arrive in several parts. Until its blank line is there nothing is parsed,
        // and the next read tries again on the longer buffer.
        const qsizetype headEnd = c->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const QList<QByteArray> lines = c->buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        TestHttpServer::Request &request = c->request;
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                c->length = value.toLongLong();
        }
        // For "POST /a?x=1 HTTP/1.1" with the one header "Content-Length: 5", the blank line is
        // found at offset 39, so the body starts at 43 and read waits for 48 bytes in all.
        c->bodyStart = headEnd + 4;
        const QUrl url = QUrl::fromEncoded(request.target);
        request.path = url.path();
        request.query = QUrlQuery(url);
        c->headRead = true;
        return true;
    }

    void read(const ConnectionPtr &c)
    {
        // A held request is left unread, in the socket, until it is released.
        if (c->held || c->answered)
            return;
        c->buffer += c->socket->readAll();
        if (!c->headRead) {
            if (!readHead(c))
                return;
            // Asked once, right after the head, so a released connection is not held again. The
            // check, the record and the entry in m_held happen in one go on this thread; a
            // releaseHeld queued meanwhile runs afterwards and finds the connection.
            if (m_owner->isHeld(c->request.path)) {
                c->held = true;
                TestHttpServer::Request head = c->request;
                head.held = true;
                c->index = m_owner->record(head);
                m_held.append(c);
                return;
            }
        }
        // Bytes beyond the announced length are ignored, as each connection serves one request.
        if (c->buffer.size() - c->bodyStart < c->length)
            return;
        TestHttpServer::Request &request = c->request;
        request.body = c->buffer.mid(c->bodyStart, c->length);
        if (c->index >= 0)
            m_owner->recordBody(c->index, request.body);
        else
            c->index = m_owner->record(request);
        // Set before any delay, so data arriving while the answer is pending cannot start a second
        // one. The request is recorded by now, so a handler finds it among requests().
        c->answered = true;
        c->method = request.method;
        c->answer = m_owner->answerFor(request);
        if (c->answer.silent)
            return;
        if (c->answer.delayMs > 0)
            QTimer::singleShot(c->answer.delayMs, c->socket, [this, c] { start(c); });
        else
            start(c);
    }

    static qint64 bodySize(const TestHttpServer::Response &a)
    {
        // A repeat below 1 counts as 1. A body of 3 bytes with repeat 4 gives 12.
        return qint64(a.body.size()) * qMax<qint64>(a.repeat, 1);
    }

    // n bytes of the (repeated) body from offset from.
    static QByteArray bodyBytes(const TestHttpServer::Response &a, qint64 from, qint64 n)
    {
        if (a.repeat <= 1)
            return a.body.mid(from, n);
        QByteArray out;
        out.reserve(n);
        const qint64 size = a.body.size();
        while (out.size() < n) {
            // With body "abc", from 4 and n 5, the first round starts at 4 % 3 = 1 and takes "bc",
            // the second starts at 0 and takes "abc". An empty body would divide by zero here, but
            // its total is 0 and sendMore then asks for no bytes.
            const qint64 at = (from + out.size()) % size;
            out += a.body.mid(at, qMin(size - at, n - out.size()));
        }
        return out;
    }

    void start(const ConnectionPtr &c)
    {
        TestHttpServer::Response &a = c->answer;
        if (!carriesBody(a.status, c->method))
            a.body.clear();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' +
                          (a.reason.isEmpty() ? standardReason(a.status) : a.reason) + "\r\n";
        for (const TestHttpServer::Header &h : std::as_const(a.headers))
            head += h.first + ": " + h.second + "\r\n";
        if (a.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else if (!a.noLength && carriesBody(a.status, c->method))
            head += "Content-Length: " + QByteArray::number(bodySize(a)) + "\r\n";
        head += "Connection: close\r\n\r\n";
        // The slot acts when waiting is set, which sendMore does if another piece is due, and when
        // the socket's write buffer is empty. The last piece leaving therefore starts nothing.
        if (a.paced && a.pieceSize > 0)
            QObject::connect(c->socket, &QTcpSocket::bytesWritten, c->socket, [this, c] {
                if (c->waiting && c->socket->bytesToWrite() == 0) {
                    c->waiting = false;
                    sendMore(c);
                }
            });
        c->socket->write(head);
        sendMore(c);
    }

    // Sends one piece per call and arranges the next call itself, by timer or by bytesWritten,
    // until the limit is reached; then it finishes, stalls or cuts.
    void sendMore(const ConnectionPtr &c)
    {
        // A timer may still fire between the client's disconnect and the deletion of the socket.
        if (c->complete)
            return;
        const TestHttpServer::Response &a = c->answer;
        enum { Finish, Stall, Cut } stop = Finish;
        const qint64 total = bodySize(a);
        qint64 limit = total;
        if (a.stallAfter >= 0 && a.stallAfter <= limit) {
            limit = a.stallAfter;
            stop = Stall;
        }
        // The lower limit wins, and a cut wins over a stall at the same offset. A limit beyond the
        // body has no effect.
        if (a.cutAfter >= 0 && a.cutAfter <= limit) {
            limit = a.cutAfter;
            stop = Cut;
        }
        if (c->sent < limit) {
            // The piece as announced, and as much of it as goes out before a stall or cut.
            const qint64 rest = total - c->sent;
            const qint64 n = a.pieceSize > 0 ? qMin<qint64>(a.pieceSize, rest) : rest;
            // With a chunked body of 25, pieces of 10 and cutAfter 15, the second chunk announces
            // 10 (a in hex) but carries 5 bytes and no closing line break. The client thus sees a
            // chunk broken off in the middle.
            const qint64 part = qMin(n, limit - c->sent);
            const QByteArray data = bodyBytes(a, c->sent, part);
            if (a.chunked)
                c->socket->write(QByteArray::number(n, 16) + "\r\n" + data +
                                 (part == n ? "\r\n" : ""));
            else
                c->socket->write(data);
            c->sent += part;
            m_owner->recordSent(c->index, c->sent);
            if (c->sent < limit) {
                if (a.paced && a.pieceSize > 0)
                    c->waiting = true;
                else
                    QTimer::singleShot(a.pieceIntervalMs, c->socket, [this, c] { sendMore(c); });
                return;
            }
        }
        if (stop == Stall)
            return; // held open
        // The empty chunk marks a complete body, so a cut answer must go without it.
        if (a.chunked && stop == Finish)
            c->socket->write("0\r\n\r\n");
        c->complete = true;
        // Closes after the bytes already written have gone out, so the end of the answer is not
        // lost.
        c->socket->disconnectFromHost();
    }

    // Weak, so a client that gives up while held does not leave its Connection behind.
    QList<std::weak_ptr<Connection>> m_held;
    TestHttpServer *m_owner;
    QTcpServer *m_server = nullptr;
};

namespace {

class ServerThread : public QThread
{
public:
    ServerThread(TestHttpServer *owner, std::promise<quint16> started, std::promise<void> done)
        : m_owner(owner), m_started(std::move(started)), m_done(std::move(done))
    {}

protected:
    void run() override
    {
        {
            // Created inside run, so the worker belongs to this thread and queued calls to it are
            // run by exec.
            TestHttpServerWorker worker(m_owner);
            m_started.set_value(worker.listen());
            exec();
            worker.shutdown();
        }
        // Outside the block, so the worker has been destroyed by the time the destructor's wait on
        // m_finished returns.
        m_done.set_value();
    }

private:
    TestHttpServer *m_owner;
    std::promise<quint16> m_started;
    std::promise<void> m_done;
};

} // namespace

TestHttpServer::Response TestHttpServer::Response::json(const QByteArray &body, int status)
{
    Response r(status, body);
    r.header("Content-Type", "application/json");
    return r;
}

TestHttpServer::Response TestHttpServer::Response::stalled()
{
    Response r;
    r.silent = true;
    return r;
}

// An absent header and one with an empty value look the same here; hasHeader tells them apart.
QByteArray TestHttpServer::Request::header(const QByteArray &name) const
{
    QByteArray value;
    for (const Header &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            value = h.second;
    }
    return value;
}

bool TestHttpServer::Request::hasHeader(const QByteArray &name) const
{
    for (const Header &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QByteArray> TestHttpServer::Request::headerNames() const
{
    QList<QByteArray> names;
    for (const Header &h : headers)
        names.append(h.first);
    return names;
}

TestHttpServer::TestHttpServer()
{
    std::promise<quint16> started;
    std::future<quint16> port = started.get_future();
    std::promise<void> done;
    m_finished = done.get_future();
    m_thread = new ServerThread(this, std::move(started), std::move(done));
    m_thread->setObjectName(QStringLiteral("TestHttpServer"));
    m_thread->start();
    // Blocks until the server thread is listening, so a test can connect as soon as the object
    // exists.
    m_port = port.get();
}

TestHttpServer::~TestHttpServer()
{
    m_thread->quit();
    m_finished.wait();
    m_thread->wait();
    delete m_thread;
}

QUrl TestHttpServer::url(const QString &pathAndQuery) const
{
    // The path goes in last, so a percent escape in it, such as "%20", is not taken for a place
    // marker by another arg call.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(pathAndQuery));
}

void TestHttpServer::route(const QString &path, const Response &response)
{
    route(path, QList<Response>{response});
}

void TestHttpServer::route(const QString &path, const QList<Response> &sequence)
{
    Route r;
    for (const Response &response : sequence)
        r.sequence.append(deep(response));
    std::lock_guard lock(m_mutex);
    // Replaces an earlier script of the path together with its position, so a new sequence starts
    // at its first answer.
    m_routes.insert(deep(path), r);
}

void TestHttpServer::route(const QString &path, Handler handler)
{
    Route r;
    r.handler = std::move(handler);
    std::lock_guard lock(m_mutex);
    m_routes.insert(deep(path), r);
}

void TestHttpServer::hold(const QString &path)
{
    std::lock_guard lock(m_mutex);
    m_held.insert(deep(path));
}

void TestHttpServer::release(const QString &path)
{
    {
        std::lock_guard lock(m_mutex);
        m_held.remove(path);
        m_released.append(deep(path));
    }
    // Queued, as connections may be touched on the server thread alone. Two releases in a row are
    // harmless: the first call takes both paths and the second finds none.
    QMetaObject::invokeMethod(m_worker, "releaseHeld", Qt::QueuedConnection);
}

QStringList TestHttpServer::takeReleased()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_released, {});
}

bool TestHttpServer::isHeld(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    return m_held.contains(path);
}

void TestHttpServer::reset()
{
    std::lock_guard lock(m_mutex);
    m_routes.clear();
    m_held.clear();
    // After 3 requests and a reset, m_firstIndex is 3. A late mark for index 2 then gives position
    // -1 and is dropped, and the next request gets index 3 at position 0.
    m_firstIndex += int(m_requests.size());
    m_requests.clear();
}

QList<TestHttpServer::Request> TestHttpServer::requests(const QString &path) const
{
    QList<Request> out;
    std::lock_guard lock(m_mutex);
    for (const Request &r : m_requests) {
        if (path.isEmpty() || r.path == path)
            out.append(deep(r));
    }
    return out;
}

int TestHttpServer::count(const QString &path) const
{
    return int(requests(path).size());
}

bool TestHttpServer::waitForRequests(const QString &path, int count, int timeoutMs) const
{
    // Counts by itself instead of calling count(), which would lock the mutex that waitUntil
    // already holds.
    return waitUntil(
        [&] {
            int n = 0;
            for (const Request &r : m_requests)
                n += (path.isEmpty() || r.path == path) ? 1 : 0;
            return n >= count;
        },
        timeoutMs);
}

bool TestHttpServer::waitForClientClose(const QString &path, int index, int timeoutMs) const
{
    return waitUntil(
        [&] {
            int n = 0;
            for (const Request &r : m_requests) {
                if (!path.isEmpty() && r.path != path)
                    continue;
                // The index counts requests of the same path: with /a, /b, /a recorded, index 1 of
                // /a is the third record. A request that has not arrived yet counts as not closed,
                // so the wait covers its arrival too.
                if (n++ == index)
                    return r.closedByClient;
            }
            return false;
        },
        timeoutMs);
}

bool TestHttpServer::waitUntil(const std::function<bool()> &done, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // Checked before the deadline, so a condition that already holds succeeds even with a
            // timeout of 0. done runs under the mutex and must not call a method that locks it.
            if (done())
                return true;
            if (deadline.hasExpired())
                return false;
            // The short limit returns to the caller's events every 10 ms, even when nothing is
            // recorded.
            m_changed.wait_for(lock, std::chrono::milliseconds(10));
            if (done())
                return true;
        }
        // Runs without the lock, since the caller's event handlers may use this server themselves.
        QCoreApplication::processEvents();
    }
}

TestHttpServer::Response TestHttpServer::answerFor(const Request &request)
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_routes.find(request.path);
        if (it == m_routes.end())
            return Response(404, "no script for this path");
        if (!it->handler) {
            // A sequence A, B answers A, then B, then B again, because next stops at the last
            // entry. An empty sequence yields a default Response: status 200 without a body.
            const Response r = deep(it->sequence.value(it->next));
            if (it->next < it->sequence.size() - 1)
                ++it->next;
            return r;
        }
        handler = it->handler;
    }
    // Called on a copy and without the lock, so a handler may itself use methods that lock, such
    // as route or requests.
    return handler(request);
}

int TestHttpServer::record(const Request &request)
{
    std::lock_guard lock(m_mutex);
    m_requests.append(deep(request));
    m_changed.notify_all();
    return m_firstIndex + int(m_requests.size() - 1);
}

void TestHttpServer::recordBody(int index, const QByteArray &body)
{
    std::lock_guard lock(m_mutex);
    const qsizetype i = index - m_firstIndex;
    if (i >= 0 && i < m_requests.size())
        m_requests[i].body = deep(body);
    m_changed.notify_all();
}

void TestHttpServer::recordSent(int index, qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    const qsizetype i = index - m_firstIndex;
    // Wakes no waiter, as neither wait condition looks at the byte count.
    if (i >= 0 && i < m_requests.size())
        m_requests[i].bodyBytesSent = bytes;
}

void TestHttpServer::markClosedByClient(int index)
{
    std::lock_guard lock(m_mutex);
    const qsizetype i = index - m_firstIndex;
    if (i >= 0 && i < m_requests.size())
        m_requests[i].closedByClient = true;
    m_changed.notify_all();
}

#include "testhttpserver.moc"
