#include <logcapture.h>
#include <networkfixture.h>
#include <osfixture.h>
#include <testhttpserver.h>

#include <xdispatch.h>
#include <xenvironment.h>
#include <xnetworkcall.h>
#include <xnetworkcontext.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

using Response = TestHttpServer::Response;
Q_DECLARE_METATYPE(TestHttpServer::Response)

namespace {

// What one callback received.
struct Result
{
    int code = 0;
    QString reason;
    QByteArray body;
    QJsonObject object;
};

// The results a test's calls delivered, on the owner's thread.
struct Results
{
    QList<Result> list;
    XNetworkCall::Callback callback()
    {
        return [this](int code, const QString &reason, const QByteArray &body) {
            list.append({code, reason, body, {}});
        };
    }
    XNetworkCall::JsonCallback json()
    {
        return [this](int code, const QString &reason, const QJsonObject &object) {
            list.append({code, reason, {}, object});
        };
    }
    bool waitForOne(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([this] { return !list.isEmpty(); }, timeoutMs);
    }
};

// A reply that finishes by itself with a given error and status, for the transport results
// that a server on 127.0.0.1 cannot produce (connection timeouts, no status at all).
class CannedReply : public QNetworkReply
{
public:
    CannedReply(NetworkError error, int status, QObject *parent) : QNetworkReply(parent)
    {
        setOperation(QNetworkAccessManager::GetOperation);
        if (error != NoError)
            setError(error, QStringLiteral("canned %1").arg(int(error)));
        if (status != 0)
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        open(ReadOnly);
        QTimer::singleShot(0, this, [this] {
            setFinished(true);
            emit finished();
        });
    }
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

// A call whose attempts all end with the same canned reply.
class CannedCall : public XNetworkCall
{
public:
    CannedCall(QNetworkReply::NetworkError error, int status, QObject *owner)
        : XNetworkCall(QUrl(QStringLiteral("http://127.0.0.1:9/canned")), owner), m_error(error),
          m_status(status)
    {}
    std::atomic<int> attempts{0};

protected:
    QNetworkReply *prepareRequest(QNetworkAccessManager *manager, QNetworkRequest &) override
    {
        ++attempts;
        return new CannedReply(m_error, m_status, manager);
    }

private:
    QNetworkReply::NetworkError m_error;
    int m_status;
};

} // namespace

class TestXNetworkCall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void resultCodes_data();
    void resultCodes();
    void transportResults_data();
    void transportResults();
    void connectionRefused();
    void requestsOnTheWire_data();
    void requestsOnTheWire();
    void headersInTheirOrder();
    void invalidRequestsSendNothing_data();
    void invalidRequestsSendNothing();
    void timeoutsAreRetriedAfterARandomPause();
    void transferTimeoutIsRetriedWhileTheSwitchIsOn();
    void transferTimeoutWithTheSwitchOff();
    void httpErrorsAreNotRetried();
    void resultComesOnTheOwnersThread();
    void ownerGoneDuringTheRequest();
    void ownerGoneBeforeDelivery();
    void callWithoutOwnerDeliversNothing();
    void secretsAreMasked_data();
    void secretsAreMasked();
    void secretsNeverReachTheLog();
    void bodiesAreLoggedAsExcerpts_data();
    void bodiesAreLoggedAsExcerpts();
    void repliesPastTheLimit_data();
    void repliesPastTheLimit();
    void hugeReplyIsDroppedEarly_data();
    void hugeReplyIsDroppedEarly();
    void abortBeforeTheAttemptSendsNothing();
    void abortDropsTheRequestUnderWay();

private:
    void setTransferTimeout(int ms)
    {
        XNetworkContext *context = XNetworkContext::instance();
        context->dispatch()->flush(nullptr,
                                   [context, ms] { context->manager()->setTransferTimeout(ms); });
    }
    // Moves the manual clock and lets the network thread run what became due.
    void advance(qint64 ms)
    {
        m_os.advance(ms);
        XNetworkContext::instance()->dispatch()->flush();
        XNetworkContext::instance()->dispatch()->flush();
    }

    OsFixture m_os;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<QObject> m_owner;
};

void TestXNetworkCall::initTestCase()
{
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
    XEnvironment::envRef("network.transfer-timeout.retry") = "true";
    XNetworkContext::instance();
}

void TestXNetworkCall::init()
{
    m_os = OsFixture::install();
    m_server = std::make_unique<TestHttpServer>();
    m_owner = std::make_unique<QObject>();
    XNetworkCall::resetRetrySwitch();
}

void TestXNetworkCall::cleanup()
{
    setTransferTimeout(0);
    m_owner.reset();
    m_server.reset();
    XEnvironment::envRef("network.transfer-timeout.retry") = "true";
}

void TestXNetworkCall::resultCodes_data()
{
    QTest::addColumn<Response>("response");
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonObject>("object");

    Response cut(200, "{\"a\": 1, \"b\": 2}");
    cut.cutAfter = 6;
    Response stalled(200, "{\"a\": 1}");
    stalled.stallAfter = 3;
    const QJsonObject a{{"a", 1}};

    QTest::newRow("200 body") << Response(200, "hello") << false << 0 << "OK" << QByteArray("hello")
                              << QJsonObject();
    QTest::newRow("200 chunked") <<
        [] {
            Response r(200, "in pieces");
            r.chunked = true;
            r.pieceSize = 2;
            return r;
        }() << false << 0 << "OK" << QByteArray("in pieces")
                                 << QJsonObject();
    QTest::newRow("201") << Response(201, "made") << false << -1201 << "Created"
                         << QByteArray("made") << QJsonObject();
    QTest::newRow("204") << Response(204) << false << -1204 << "No Content" << QByteArray()
                         << QJsonObject();
    QTest::newRow("404 body delivered")
        << Response(404, "<html>gone</html>") << false << -1404 << "Not Found"
        << QByteArray("<html>gone</html>") << QJsonObject();
    QTest::newRow("500") << Response(500, "") << false << -1500 << "Internal Server Error"
                         << QByteArray() << QJsonObject();
    QTest::newRow("cut off") << cut << false << -int(QNetworkReply::RemoteHostClosedError)
                             << "closed" << QByteArray() << QJsonObject();

    QTest::newRow("json object") << Response::json("{\"a\": 1}") << true << 0 << "OK"
                                 << QByteArray() << a;
    QTest::newRow("json empty body")
        << Response(200) << true << 0 << "OK" << QByteArray() << QJsonObject();
    QTest::newRow("json array") << Response::json("[]") << true << -901 << "json is not an object"
                                << QByteArray() << QJsonObject();
    // Qt reads only objects and arrays as documents.
    QTest::newRow("json number") << Response::json("12") << true << -901 << "<parser>"
                                 << QByteArray() << QJsonObject();
    QTest::newRow("json broken") << Response::json("{\"a\": ") << true << -901 << "<parser>"
                                 << QByteArray() << QJsonObject();
    QTest::newRow("json 404 html") << Response(404, "<html>gone</html>") << true << -1404
                                   << "<parser>" << QByteArray() << QJsonObject();
    QTest::newRow("json 500 object") << Response::json("{\"a\": 1}", 500) << true << -1500
                                     << "Internal Server Error" << QByteArray() << a;
    QTest::newRow("json cut off") << cut << true << -int(QNetworkReply::RemoteHostClosedError)
                                  << "closed" << QByteArray() << QJsonObject();
}

void TestXNetworkCall::resultCodes()
{
    QFETCH(Response, response);
    QFETCH(bool, json);
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(QByteArray, body);
    QFETCH(QJsonObject, object);
    m_server->route("/r", response);

    LogCapture log;
    Results results;
    auto call = QSharedPointer<XNetworkCall>::create(m_server->url("/r"), m_owner.get());
    if (json)
        call->execute(results.json());
    else
        call->send(results.callback());
    QVERIFY(results.waitForOne());
    QCoreApplication::processEvents();

    QCOMPARE(results.list.size(), 1);
    const Result &r = results.list.first();
    QCOMPARE(r.code, code);
    if (reason == "<parser>") {
        QJsonParseError error;
        QJsonDocument::fromJson(response.body, &error);
        QCOMPARE(r.reason, error.errorString());
    } else {
        QVERIFY2(r.reason.contains(reason, Qt::CaseInsensitive), qPrintable(r.reason));
    }
    QCOMPARE(r.body, body);
    QCOMPARE(r.object, object);
    QCOMPARE(m_server->count("/r"), 1);
    QCOMPARE(log.count("[REQUEST]"), 1);
    QCOMPARE(log.count("[RETRY]"), 0);
    // An empty body is no JSON failure.
    if (json && response.body.isEmpty())
        QVERIFY(!log.contains("[FAIL] network call"));
    if (json && code == -901 && reason == "json is not an object")
        QVERIFY(log.contains("[FAIL] network call result is not a json object:"));
    if (json && reason == "<parser>")
        QVERIFY(log.contains("[FAIL] network call json parse error:"));
}

void TestXNetworkCall::transportResults_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");

    QTest::newRow("no error, no status") << int(QNetworkReply::NoError) << 0 << -1000;
    QTest::newRow("host not found") << int(QNetworkReply::HostNotFoundError) << 0 << -3;
    QTest::newRow("tls handshake") << int(QNetworkReply::SslHandshakeFailedError) << 0 << -6;
    QTest::newRow("unknown network") << int(QNetworkReply::UnknownNetworkError) << 0 << -99;
    QTest::newRow("status with an http error")
        << int(QNetworkReply::ContentNotFoundError) << 404 << -1404;
    QTest::newRow("status, then the connection broke")
        << int(QNetworkReply::RemoteHostClosedError) << 200 << -2;
}

void TestXNetworkCall::transportResults()
{
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(int, code);
    Results results;
    auto call = QSharedPointer<CannedCall>::create(QNetworkReply::NetworkError(error), status,
                                                   m_owner.get());
    call->send(results.callback());
    QVERIFY(results.waitForOne());
    QCOMPARE(results.list.first().code, code);
    QCOMPARE(call->attempts.load(), 1);
}

void TestXNetworkCall::connectionRefused()
{
    // A port that was just listened on and is closed now.
    const QUrl url = m_server->url("/gone");
    m_server.reset();
    LogCapture log;
    Results results;
    auto call = QSharedPointer<XNetworkCall>::create(url, m_owner.get());
    call->send(results.callback());
    QVERIFY(results.waitForOne());
    QCOMPARE(results.list.first().code, -int(QNetworkReply::ConnectionRefusedError));
    QVERIFY(results.list.first().body.isEmpty());
    QVERIFY(log.contains("[FAIL] \"ConnectionRefusedError\""));
}

void TestXNetworkCall::requestsOnTheWire_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("wireTarget");
    QTest::addColumn<QByteArray>("wireType");
    QTest::addColumn<QByteArray>("wireBody");

    const QVariantMap ab{{"b", 2}, {"a", true}};
    QTest::newRow("GET params after the url's own")
        << "GET"
        << "/w?x=1" << ab << "" << QByteArray() << QByteArray("/w?x=1&a=true&b=2") << QByteArray()
        << QByteArray();
    QTest::newRow("DELETE params") << "DELETE"
                                   << "/w" << ab << "" << QByteArray()
                                   << QByteArray("/w?a=true&b=2") << QByteArray() << QByteArray();
    QTest::newRow("GET value texts")
        << "GET"
        << "/w"
        << QVariantMap{{"n", 1.5},
                       {"l", QVariantList{1, "x"}},
                       {"m", QVariantMap{{"k", "v"}}},
                       {"s", "a b&c=d+e%f"}}
        << "" << QByteArray()
        << QByteArray("/w?l=%5B1%2C%22x%22%5D&m=%7B%22k%22%3A%22v%22%7D&n=1.5&"
                      "s=a%20b%26c%3Dd%2Be%25f")
        << QByteArray() << QByteArray();
    QTest::newRow("POST params become a form")
        << "POST"
        << "/w" << ab << "" << QByteArray() << QByteArray("/w")
        << QByteArray("application/x-www-form-urlencoded") << QByteArray("a=true&b=2");
    QTest::newRow("PUT form, encoded")
        << "PUT"
        << "/w" << QVariantMap{{"q", "x y/z"}} << "application/x-www-form-urlencoded"
        << QByteArray() << QByteArray("/w") << QByteArray("application/x-www-form-urlencoded")
        << QByteArray("q=x%20y%2Fz");
    QTest::newRow("POST json from params")
        << "POST"
        << "/w" << ab << "application/json" << QByteArray() << QByteArray("/w")
        << QByteArray("application/json")
        << QJsonDocument(QJsonObject{{"a", true}, {"b", 2}}).toJson(QJsonDocument::Indented);
    QTest::newRow("POST json without params")
        << "POST"
        << "/w" << QVariantMap() << "application/json" << QByteArray() << QByteArray("/w")
        << QByteArray("application/json") << QByteArray("{\n}\n");
    QTest::newRow("POST json raw body, params in the query")
        << "POST"
        << "/w" << ab << "application/json" << QByteArray("[1]") << QByteArray("/w?a=true&b=2")
        << QByteArray("application/json") << QByteArray("[1]");
    QTest::newRow("POST raw body, binary")
        << "POST"
        << "/w" << QVariantMap() << "" << QByteArray("\x01\x02") << QByteArray("/w")
        << QByteArray("application/x-binary") << QByteArray("\x01\x02");
    QTest::newRow("PUT other type: params in the query")
        << "PUT"
        << "/w" << QVariantMap{{"a", 1}} << "text/plain" << QByteArray() << QByteArray("/w?a=1")
        << QByteArray("text/plain") << QByteArray();
}

void TestXNetworkCall::requestsOnTheWire()
{
    QFETCH(QString, method);
    QFETCH(QString, url);
    QFETCH(QVariantMap, params);
    QFETCH(QString, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, wireTarget);
    QFETCH(QByteArray, wireType);
    QFETCH(QByteArray, wireBody);
    m_server->route("/w", Response(200, "done"));

    Results results;
    auto call = QSharedPointer<XNetworkCall>::create(m_server->url(url), method, m_owner.get());
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        call->setParam(it.key(), it.value());
    call->setContentType(contentType);
    call->setBody(body);
    call->send(results.callback());
    QVERIFY(results.waitForOne());
    QCOMPARE(results.list.first().code, 0);

    const QList<TestHttpServer::Request> seen = m_server->requests("/w");
    QCOMPARE(seen.size(), 1);
    QCOMPARE(QString::fromLatin1(seen.first().method), method);
    QCOMPARE(seen.first().target, wireTarget);
    QCOMPARE(seen.first().header("Content-Type"), wireType);
    QCOMPARE(seen.first().body, wireBody);
    if (method == "POST" || method == "PUT")
        QCOMPARE(seen.first().header("Content-Length"), QByteArray::number(wireBody.size()));
}

void TestXNetworkCall::headersInTheirOrder()
{
    m_server->route("/h", Response(200));
    Results results;
    auto call = QSharedPointer<XNetworkCall>::create(m_server->url("/h"), m_owner.get());
    call->setHeader("X-Second", "old");
    call->setHeader("X-First", "1");
    call->setHeader("X-Second", "2");
    call->setHeader("X-Case", "lower wins?");
    call->setHeader("X-Third", "3");
    call->setHeader("x-case", "later");
    QCOMPARE(call->headerOrder(),
             (QStringList{"X-Second", "X-First", "X-Case", "X-Third", "x-case"}));
    call->send(results.callback());
    QVERIFY(results.waitForOne());

    const TestHttpServer::Request seen = m_server->requests("/h").value(0);
    QList<QByteArray> ours;
    for (const QByteArray &name : seen.headerNames()) {
        if (name.toLower().startsWith("x-"))
            ours.append(name);
    }
    // Of two names that differ only in case, the later one goes out, after the others.
    QCOMPARE(ours, (QList<QByteArray>{"X-Second", "X-First", "X-Third", "x-case"}));
    QCOMPARE(seen.header("X-Second"), QByteArray("2"));
    QCOMPARE(seen.header("X-Case"), QByteArray("later"));
}

void TestXNetworkCall::invalidRequestsSendNothing_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("reason");
    QTest::newRow("lower-case get") << "get"
                                    << "invalid http method";
    QTest::newRow("PATCH") << "PATCH"
                           << "invalid http method";
    QTest::newRow("POST with nothing") << "POST"
                                       << "empty content-type";
    QTest::newRow("PUT with nothing") << "PUT"
                                      << "empty content-type";
}

void TestXNetworkCall::invalidRequestsSendNothing()
{
    QFETCH(QString, method);
    QFETCH(QString, reason);
    m_server->route("/x", Response(200));
    LogCapture log;
    Results results;
    auto call = QSharedPointer<XNetworkCall>::create(m_server->url("/x"), method, m_owner.get());
    call->send(results.callback());
    QVERIFY(results.waitForOne());
    QCOMPARE(results.list.first().code, -999);
    QCOMPARE(results.list.first().reason, reason);
    QCOMPARE(log.count("[REQUEST]"), 0);
    QCOMPARE(log.count("[RETRY]"), 0);
    if (reason == "empty content-type")
        QVERIFY(log.contains("[FAIL] empty content-type:"));
    else
        QVERIFY(log.contains("invalid http method \"" + method + "\""));
    QVERIFY(!m_server->waitForRequests("/x", 1, 100));
}

void TestXNetworkCall::timeoutsAreRetriedAfterARandomPause()
{
    for (QNetworkReply::NetworkError error :
         {QNetworkReply::TimeoutError, QNetworkReply::ProxyTimeoutError,
          QNetworkReply::UnknownServerError}) {
        LogCapture log;
        Results results;
        auto call = QSharedPointer<CannedCall>::create(error, 0, m_owner.get());
        call->send(results.callback());
        for (int retry = 1; retry <= 3; ++retry) {
            const QString line = QStringLiteral("[RETRY] (%1/3) retry call").arg(retry);
            QVERIFY2(log.waitFor(line), qPrintable(line));
            QCOMPARE(call->attempts.load(), retry);
            // The pause is at least 1000 ms and below 2000 ms.
            advance(999);
            QCOMPARE(call->attempts.load(), retry);
            advance(1000);
            QTRY_COMPARE(call->attempts.load(), retry + 1);
        }
        QVERIFY(results.waitForOne());
        QCOMPARE(results.list.size(), 1);
        QCOMPARE(results.list.first().code, -int(error));
        QCOMPARE(call->attempts.load(), 4);
        QCOMPARE(call->retryCount(), 4);
        QCOMPARE(log.count("[RETRY]"), 3);
        advance(5000);
        QCOMPARE(call->attempts.load(), 4);
    }
}

void TestXNetworkCall::transferTimeoutIsRetriedWhileTheSwitchIsOn()
{
    Response late(200, "late");
    late.delayMs = 2000;
    m_server->route("/t", QList<Response>{Response::stalled(), late, Response(200, "fine")});
    setTransferTimeout(150);

    LogCapture log;
    Results results;
    auto call = QSharedPointer<XNetworkCall>::create(m_server->url("/t"), m_owner.get());
    call->send(results.callback());
    QVERIFY(log.waitFor("[RETRY] (1/3) retry call"));
    QVERIFY(log.contains("[FAIL] \"OperationCanceledError\""));
    advance(2000);
    QVERIFY(log.waitFor("[RETRY] (2/3) retry call"));
    advance(2000);
    QVERIFY(results.waitForOne());
    QCOMPARE(results.list.first().code, 0);
    QCOMPARE(results.list.first().body, QByteArray("fine"));
    QCOMPARE(m_server->count("/t"), 3);
    QVERIFY(m_server->requests("/t").at(0).closedByClient);
}

void TestXNetworkCall::transferTimeoutWithTheSwitchOff()
{
    XEnvironment::envRef("network.transfer-timeout.retry") = "False";
    m_server->route("/t", Response::stalled());
    setTransferTimeout(150);

    LogCapture log;
    Results results;
    auto call = QSharedPointer<XNetworkCall>::create(m_server->url("/t"), m_owner.get());
    call->send(results.callback());
    QVERIFY(results.waitForOne());
    QCOMPARE(results.list.first().code, -int(QNetworkReply::OperationCanceledError));
    advance(5000);
    QCOMPARE(m_server->count("/t"), 1);
    QCOMPARE(log.count("[RETRY]"), 0);
}

void TestXNetworkCall::httpErrorsAreNotRetried()
{
    m_server->route("/busy", Response(503, "busy"));
    LogCapture log;
    Results results;
    auto call = QSharedPointer<XNetworkCall>::create(m_server->url("/busy"), m_owner.get());
    call->send(results.callback());
    QVERIFY(results.waitForOne());
    QCOMPARE(results.list.first().code, -1503);
    advance(5000);
    QCOMPARE(m_server->count("/busy"), 1);
    QCOMPARE(log.count("[RETRY]"), 0);
    QCOMPARE(call->retryCount(), 0);
}

void TestXNetworkCall::resultComesOnTheOwnersThread()
{
    m_server->route("/o", Response(200, "x"));
    QThread thread;
    thread.start();
    QObject owner;
    owner.moveToThread(&thread);

    std::atomic<QThread *> deliveredOn{nullptr};
    std::atomic<int> deliveries{0};
    auto call = QSharedPointer<XNetworkCall>::create(m_server->url("/o"), &owner);
    call->send([&](int, const QString &) {
        deliveredOn.store(QThread::currentThread());
        ++deliveries;
    });
    QTRY_COMPARE(deliveries.load(), 1);
    QCOMPARE(deliveredOn.load(), &thread);

    // The owner's own thread: the same, however events are processed.
    Results results;
    auto second = QSharedPointer<XNetworkCall>::create(m_server->url("/o"), m_owner.get());
    second->send(results.callback());
    QVERIFY(results.waitForOne());
    // A second result would have been handed over by now; what went to the other thread is
    // behind a hand-over made the same way after it.
    QVERIFY(networkSettles());
    std::atomic<bool> drained{false};
    XDispatch::runInContext(&owner, [&drained] { drained.store(true); });
    QTRY_VERIFY(drained.load());
    QCOMPARE(results.list.size(), 1);
    QCOMPARE(deliveries.load(), 1);

    thread.quit();
    thread.wait();
}

void TestXNetworkCall::ownerGoneDuringTheRequest()
{
    m_server->route("/slow", Response::stalled());
    LogCapture log;
    bool delivered = false;
    QWeakPointer<XNetworkCall> weak;
    {
        auto call = QSharedPointer<XNetworkCall>::create(m_server->url("/slow"), m_owner.get());
        weak = call;
        call->send([&](int, const QString &) { delivered = true; });
    }
    QVERIFY(m_server->waitForRequests("/slow", 1));
    QVERIFY(weak);
    m_owner.reset();
    // The reply is aborted at once.
    QVERIFY(m_server->waitForClientClose("/slow"));
    QVERIFY(log.waitFor("[SKIP] network call"));
    advance(5000);
    QVERIFY(networkSettles());
    QVERIFY(!delivered);
    QCOMPARE(log.count("[SKIP] network call"), 1);
    QCOMPARE(log.count("[RETRY]"), 0);
    QCOMPARE(m_server->count("/slow"), 1);
    // Nothing holds the call any more.
    QTRY_VERIFY(!weak);
}

void TestXNetworkCall::ownerGoneBeforeDelivery()
{
    m_server->route("/d", Response(200, "done"));
    LogCapture log;
    bool delivered = false;
    auto call = QSharedPointer<XNetworkCall>::create(m_server->url("/d"), m_owner.get());
    call->send([&](int, const QString &) { delivered = true; });
    // The reply completes on the network thread while this thread handles no events.
    for (int i = 0; i < 1000 && !log.contains("[REPLY]"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QVERIFY(log.contains("[REPLY]"));
    m_owner.reset();
    QVERIFY(networkSettles());
    QVERIFY(!delivered);
}

void TestXNetworkCall::callWithoutOwnerDeliversNothing()
{
    m_server->route("/n", Response(200, "x"));
    LogCapture log;
    bool delivered = false;
    auto call = QSharedPointer<XNetworkCall>::create(m_server->url("/n"), nullptr);
    call->send([&](int, const QString &) { delivered = true; });
    QVERIFY(log.waitFor("[SKIP] network call"));
    QVERIFY(networkSettles());
    QVERIFY(!delivered);
}

void TestXNetworkCall::secretsAreMasked_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("masked");
    QTest::addColumn<QStringList>("secrets");
    QTest::newRow("names in any case") << QUrl("https://h.example.invalid/p?key=K1&Token=T1&"
                                               "token_auth=A1&signature=S%2B1&AppKey=P1&x=keep")
                                       << "https://h.example.invalid/p?key=***&Token=***&"
                                          "token_auth=***&signature=***&AppKey=***&x=keep"
                                       << QStringList{"K1", "T1", "A1", "S+1", "S%2B1", "P1"};
    QTest::newRow("password") << QUrl("https://u:pw@h.example.invalid/")
                              << "https://***:***@h.example.invalid/" << QStringList{"pw"};
    QTest::newRow("names containing a secret word")
        << QUrl("https://h.example.invalid/?keys=1&mykey=2&access_token=3&X-Amz-Signature=4&"
                "X-Amz-Credential=5&sig=6&Password=7&authcode=8&client_secret=9")
        << "https://h.example.invalid/?keys=***&mykey=***&access_token=***&X-Amz-Signature=***&"
           "X-Amz-Credential=***&sig=***&Password=***&authcode=***&client_secret=***"
        << QStringList();
    QTest::newRow("more secret names")
        << QUrl("https://h.example.invalid/?passwd=PwdA1&pwd=PwdB2&session=Sess3&sid=Sid4&"
                "code=Code5&PHPSESSID=Php6&page=2")
        << "https://h.example.invalid/?passwd=***&pwd=***&session=***&sid=***&code=***&"
           "PHPSESSID=***&page=2"
        << QStringList{"PwdA1", "PwdB2", "Sess3", "Sid4", "Code5", "Php6"};
    QTest::newRow("a token as the user name")
        << QUrl("http://UserT0ken77@h.example.invalid/api/") << "http://***@h.example.invalid/api/"
        << QStringList{"UserT0ken77"};
    QTest::newRow("items after semicolons")
        << QUrl("https://h.example.invalid/?a=1;token=SemiT0k;b=2&sid=SemiSid")
        << "https://h.example.invalid/?a=1;token=***;b=2&sid=***"
        << QStringList{"SemiT0k", "SemiSid"};
    QTest::newRow("items of the fragment")
        << QUrl("https://h.example.invalid/cb#access_token=FragT0k&state=s1;id_token=FragId")
        << "https://h.example.invalid/cb#access_token=***&state=s1;id_token=***"
        << QStringList{"FragT0k", "FragId"};
    QTest::newRow("a fragment without items")
        << QUrl("https://h.example.invalid/a#part-2") << "https://h.example.invalid/a#part-2"
        << QStringList();
    QTest::newRow("other names stay")
        << QUrl("https://h.example.invalid/?page=2&lang=de&x=")
        << "https://h.example.invalid/?page=2&lang=de&x=" << QStringList();
    QTest::newRow("no query") << QUrl("https://h.example.invalid/a")
                              << "https://h.example.invalid/a" << QStringList();
}

void TestXNetworkCall::secretsAreMasked()
{
    QFETCH(QUrl, url);
    QFETCH(QString, masked);
    QFETCH(QStringList, secrets);
    QCOMPARE(XNetworkCall::maskedUrl(url), masked);
    // Qt's error texts quote the link in one form or another.
    const QString text = XNetworkCall::maskedText(
        "failed at " + url.toString() + " (" + url.toString(QUrl::FullyEncoded) + ")", url);
    QCOMPARE(text.contains("***"), masked.contains("***"));
    for (const QString &secret : secrets)
        QVERIFY2(!text.contains(secret), qPrintable(text));
}

void TestXNetworkCall::secretsNeverReachTheLog()
{
    const QString secret = "Dummy5ecretValue";
    m_server->route("/s", Response(200, "{}"));
    LogCapture log;
    Results results;
    auto call = QSharedPointer<XNetworkCall>::create(m_server->url("/s?signature=" + secret + "x"),
                                                     m_owner.get());
    call->setParam("key", secret);
    call->setParam("token", secret + "2");
    call->execute(results.json());
    QVERIFY(results.waitForOne());
    QVERIFY(log.contains("[REQUEST]"));
    QVERIFY(log.contains("[REPLY]"));
    // The server got the values.
    QCOMPARE(m_server->requests("/s").value(0).query.queryItemValue("key"), secret);
    for (const QString &line : log.texts())
        QVERIFY2(!line.contains(secret), qPrintable(line));
}

void TestXNetworkCall::bodiesAreLoggedAsExcerpts_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("secrets");
    // What the excerpt still shows.
    QTest::addColumn<QString>("shown");
    QTest::newRow("a malformed update offer")
        << QByteArray(R"({"result_code": 9906, "getUpdateList": {"downloadLink": )"
                      R"("https://dl.example.invalid/setup.exe?token=OfferT0k&X-Amz-Signature=)"
                      R"(OfferSig", "versionName": "1.0.40.0")")
        << QStringList{"OfferT0k", "OfferSig"}
        << "https://dl.example.invalid/setup.exe?token=***&X-Amz-Signature=***";
    QTest::newRow("escaped slashes")
        << QByteArray(
               R"({"downloadLink": "https:\/\/dl.example.invalid\/a?token=EscT0k;sid=EscSid")")
        << QStringList{"EscT0k", "EscSid"} << "token=***;sid=***";
    QTest::newRow("a 503 page")
        << QByteArray("<html><body>Service Unavailable. Retry at "
                      "http://PageUs3r@h.example.invalid/r?code=PageCode#access_token=PageT0k"
                      "</body></html>")
        << QStringList{"PageUs3r", "PageCode", "PageT0k"}
        << "http://***@h.example.invalid/r?code=***#access_token=***";
    QTest::newRow("an array")
        << QByteArray(R"([{"link": "https://h.example.invalid/p?session=ArrSess&pwd=ArrPwd"}])")
        << QStringList{"ArrSess", "ArrPwd"} << "session=***&pwd=***";
    QTest::newRow("form text") << QByteArray(
                                      "failed&password=FormPw1&passwd=FormPw2&auth=FormAu&n=1")
                               << QStringList{"FormPw1", "FormPw2", "FormAu"} << "&n=1";
    QTest::newRow("a link across the end of the excerpt")
        << QByteArray(190, ' ') + "http://CutAcr0ssUserName@h.example.invalid/?token=CutT0k"
        << QStringList{"CutAcr0ss", "CutT0k"} << "http://***";
    QTest::newRow("an item across the end of the excerpt")
        << QByteArray(192, '-') + "&token=CutItemT0ken" << QStringList{"CutItem"} << "&token=*";
    QTest::newRow("a long body") << QByteArray(5000, 'x') + "&token=LateT0k"
                                 << QStringList{"LateT0k"} << "xxxxxxxx";
}

// A body that is not the JSON expected is logged as its length and its first 200 characters,
// with the secrets of links and items masked.
void TestXNetworkCall::bodiesAreLoggedAsExcerpts()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, secrets);
    QFETCH(QString, shown);
    const QString excerpt = XNetworkCall::excerpt(body);
    const QString head = QString::number(body.size()) + " bytes: ";
    QVERIFY2(excerpt.startsWith(head), qPrintable(excerpt));
    QVERIFY(excerpt.size() - head.size() <= XNetworkCall::kExcerptChars);
    QVERIFY2(excerpt.contains(shown), qPrintable(excerpt));
    for (const QString &secret : secrets)
        QVERIFY2(!excerpt.contains(secret), qPrintable(excerpt));

    // As a reply: logged by the JSON step, the call's result that of a body that is no JSON
    // object.
    m_server->route("/b", Response(200, body));
    LogCapture log;
    Results results;
    auto call = QSharedPointer<XNetworkCall>::create(m_server->url("/b"), m_owner.get());
    call->execute(results.json());
    QVERIFY(results.waitForOne());
    QCOMPARE(results.list.first().code, XNetworkCall::kJsonError);
    bool logged = false;
    for (const QString &line : log.texts()) {
        logged = logged || line.contains(excerpt);
        QVERIFY2(line.size() < 600, qPrintable(line));
        for (const QString &secret : secrets)
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
    QVERIFY(logged);
}

void TestXNetworkCall::repliesPastTheLimit_data()
{
    QTest::addColumn<Response>("response");
    QTest::addColumn<int>("code");
    constexpr qsizetype limit = XNetworkCall::kMaxReplyBytes;
    const auto object = [](qsizetype size) {
        return "{\"a\": \"" + QByteArray(size - 9, 'x') + "\"}";
    };
    QTest::newRow("at the limit") << Response::json(object(limit)) << 0;
    QTest::newRow("past it, announced")
        << Response::json(object(limit + 1)) << XNetworkCall::kJsonError;
    Response chunked = Response::json(object(limit + 1));
    chunked.chunked = true;
    chunked.pieceSize = 256 * 1024;
    QTest::newRow("past it, in chunks") << chunked << XNetworkCall::kJsonError;
    QTest::newRow("an error status past it") << Response(503, QByteArray(limit + 1, '<')) << -1503;
}

// A body past the limit is not read: the call ends at once as a body that is no JSON object,
// and is not tried again.
void TestXNetworkCall::repliesPastTheLimit()
{
    QFETCH(Response, response);
    QFETCH(int, code);
    m_server->route("/big", response);
    LogCapture log;
    Results results;
    auto call = QSharedPointer<XNetworkCall>::create(m_server->url("/big"), m_owner.get());
    call->execute(results.json());
    QVERIFY(results.waitForOne());
    const Result result = results.list.first();
    QCOMPARE(result.code, code);
    const bool refused = log.contains("[FAIL] network call reply too large:");
    QCOMPARE(refused, response.body.size() > XNetworkCall::kMaxReplyBytes);
    if (refused) {
        QCOMPARE(result.reason, "reply too large");
        QVERIFY(result.object.isEmpty());
    } else {
        QCOMPARE(result.object.value("a").toString().size(), XNetworkCall::kMaxReplyBytes - 9);
    }
    advance(5000);
    QVERIFY(networkSettles());
    QCOMPARE(m_server->count("/big"), 1);
    for (const QString &line : log.texts())
        QVERIFY2(line.size() < 1000, qPrintable(line.left(1000)));
}

void TestXNetworkCall::hugeReplyIsDroppedEarly_data()
{
    QTest::addColumn<bool>("chunked");
    QTest::newRow("announced") << false;
    QTest::newRow("in chunks") << true;
}

// 100 MB that are no JSON: the client takes hardly more than the limit before it drops the
// connection, and the log gets a line of about 200 characters.
void TestXNetworkCall::hugeReplyIsDroppedEarly()
{
    QFETCH(bool, chunked);
    constexpr qint64 kHuge = 100 * 1024 * 1024;
    QByteArray piece("<html>not json, token=HugeT0k ");
    piece += QByteArray(64 * 1024 - piece.size(), 'x');
    Response huge(200, piece);
    huge.repeat = kHuge / huge.body.size();
    huge.pieceSize = 64 * 1024;
    huge.paced = true;
    huge.chunked = chunked;
    m_server->route("/huge", huge);
    LogCapture log;
    Results results;
    auto call = QSharedPointer<XNetworkCall>::create(m_server->url("/huge"), m_owner.get());
    call->execute(results.json());
    QVERIFY(results.waitForOne(30000));
    QCOMPARE(results.list.first().code, XNetworkCall::kJsonError);
    QVERIFY(m_server->waitForClientClose("/huge"));
    const qint64 sent = m_server->requests("/huge").at(0).bodyBytesSent;
    // What the connection still held is in that count (a few MB on a loopback link).
    QVERIFY2(sent < XNetworkCall::kMaxReplyBytes + 16 * 1024 * 1024,
             qPrintable(QString::number(sent)));
    QVERIFY(log.contains("[FAIL] network call reply too large:"));
    for (const QString &line : log.texts()) {
        QVERIFY2(line.size() < 600, qPrintable(line.left(1000)));
        QVERIFY2(!line.contains("HugeT0k"), qPrintable(line));
    }
}

// Aborted while the network thread had not yet made the attempt: it is never made.
void TestXNetworkCall::abortBeforeTheAttemptSendsNothing()
{
    m_server->route("/a", Response(200, "{}"));
    LogCapture log;
    Results results;
    std::promise<void> go;
    std::shared_future<void> held = go.get_future().share();
    XNetworkContext::instance()->dispatch()->post(nullptr, {}, [held] { held.wait(); });
    auto call = QSharedPointer<XNetworkCall>::create(m_server->url("/a"), m_owner.get());
    call->send(results.callback());
    // abort returns only once the network thread has seen it: from another thread here.
    std::thread aborting([call] { call->abort(); });
    QTRY_VERIFY(call->isAborted());
    go.set_value();
    aborting.join();
    QVERIFY(results.waitForOne());
    QCOMPARE(results.list.first().code, -int(QNetworkReply::OperationCanceledError));
    advance(5000);
    QVERIFY(networkSettles());
    QCOMPARE(results.list.size(), 1);
    QCOMPARE(m_server->count(), 0);
    QVERIFY(!log.contains("[REQUEST]"));
}

// Aborted while the server holds the request before reading its body: when abort returns the
// connection is on its way down, the server never reads the body, nothing is tried again.
void TestXNetworkCall::abortDropsTheRequestUnderWay()
{
    m_server->route("/h", Response(200, "{}"));
    m_server->hold("/h");
    Results results;
    auto call = QSharedPointer<XNetworkCall>::create(m_server->url("/h"), QStringLiteral("POST"),
                                                     m_owner.get());
    call->setContentType("application/json");
    call->setParam("requests", QStringList{"?e_c=app"});
    call->send(results.callback());
    QVERIFY(m_server->waitForRequests("/h", 1));
    call->abort();
    QVERIFY(m_server->waitForClientClose("/h"));
    m_server->release("/h");
    QVERIFY(results.waitForOne());
    QCOMPARE(results.list.first().code, -int(QNetworkReply::OperationCanceledError));
    advance(5000);
    QVERIFY(networkSettles());
    const QList<TestHttpServer::Request> requests = m_server->requests("/h");
    QCOMPARE(requests.size(), 1);
    QVERIFY(requests.first().held);
    QVERIFY(requests.first().body.isEmpty());
    QCOMPARE(results.list.size(), 1);
}

QTEST_MAIN(TestXNetworkCall)
#include "tst_xnetworkcall.moc"
