/*
 * Runs a TestHttpServer against real client requests and checks both what the client receives and
 * what the server recorded. Each test starts its own server, so routes and records never leak
 * between tests; the network manager is the one thing they share. The usual path is to script a
 * route, send a request through fetch(), and compare the Outcome with the script. Tests on held
 * requests keep the reply in their own hands, because they must look at the server before any
 * answer exists, and one test reads the raw bytes from a socket.
 */
#include <testhttpserver.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using Response = TestHttpServer::Response;
// Lets a Response be a column of the data table, since addColumn() and QFETCH() handle it through
// its meta type. The macro has to stand at global scope.
Q_DECLARE_METATYPE(TestHttpServer::Response)

namespace {

// What remains of a reply after fetch() has destroyed it. Status stays 0 when no HTTP status
// arrived, and a header that was not sent is an empty array.
struct Outcome
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray reason;
    QByteArray body;
    QByteArray contentLength;
    QByteArray transferEncoding;
};

} // namespace

// The server every network test relies on, checked against Qt's own HTTP client.
class TestTestHttpServer : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void chunkedCutOnTheWire();
    void requestsAreRecorded();
    void sequenceRepeatsItsLast();
    void handlerSeesTheRequest();
    void delayHoldsTheAnswer();
    void stallHoldsTheConnectionUntilTheClientGoes();
    void resetForgetsScriptsAndRecords();
    void heldRequestGoesOnWhenReleased();
    void heldRequestOfAClientThatGaveUp();
    void repeatedBodyPacedByTheClient();

private:
    // Sends one request and waits up to ten seconds for its end. A reply still running then is
    // read as it stands, so a hang shows up as a wrong status or body in the caller's comparison.
    // The request is taken by value because the timeout is set on it.
    Outcome fetch(QNetworkRequest request, const QByteArray &method = "GET",
                  const QByteArray &body = {}, int transferTimeoutMs = 0)
    {
        // Zero turns the transfer timeout off. The stall tests pass 200 ms so that the client
        // gives up long before the wait below does.
        request.setTransferTimeout(transferTimeoutMs);
        std::unique_ptr<QNetworkReply> reply(m_manager.sendCustomRequest(request, method, body));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // The spy is attached after sending, so a reply that is already finished would never
        // signal it and the wait would run its full length.
        if (!reply->isFinished())
            finished.wait(10000);
        Outcome o;
        o.error = reply->error();
        o.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        o.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        // Read even after an error: a body that broke off still yields the bytes that came, as the
        // "cut off" row expects.
        o.body = reply->readAll();
        o.contentLength = reply->rawHeader("Content-Length");
        o.transferEncoding = reply->rawHeader("Transfer-Encoding");
        return o;
    }

    QNetworkAccessManager m_manager;
};

// Each row pairs a scripted Response with the error, status, reason, body and two framing headers
// the client must see. The error travels as an int, and answers() converts its side to match.
void TestTestHttpServer::answers_data()
{
    QTest::addColumn<Response>("response");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("length");
    QTest::addColumn<QByteArray>("coding");

    const QByteArray text = "0123456789abcdefghij";
    // Twenty bytes in pieces of seven make chunks of 7, 7 and 6. The chunked coding takes the
    // place of Content-Length, so the row expects that header empty.
    Response chunked(200, text);
    chunked.chunked = true;
    chunked.pieceSize = 7;
    // Pieces change only how the bytes are sent, not the framing: 20 bytes go out as six pieces of
    // 3 and one of 2, and the length is still announced.
    Response paced(200, text);
    paced.pieceSize = 3;
    paced.pieceIntervalMs = 5;
    // With neither a length nor chunks, closing the connection is what marks the end of the body,
    // and the client must accept it without an error.
    Response open(200, text);
    open.noLength = true;
    // The header still promises 20 bytes while 5 are sent, which is how the client can tell that
    // the connection closed too early.
    Response cut(200, text);
    cut.cutAfter = 5;
    Response reason(500, "oops");
    reason.reason = "Very Broken";
    Response headed = Response::json("{}");
    headed.header("X-Extra", "yes");

    QTest::newRow("length") << Response(200, text) << 0 << 200 << QByteArray("OK") << text
                            << QByteArray("20") << QByteArray();
    QTest::newRow("chunked in pieces")
        << chunked << 0 << 200 << QByteArray("OK") << text << QByteArray() << QByteArray("chunked");
    QTest::newRow("paced pieces") << paced << 0 << 200 << QByteArray("OK") << text
                                  << QByteArray("20") << QByteArray();
    QTest::newRow("ends with the connection")
        << open << 0 << 200 << QByteArray("OK") << text << QByteArray() << QByteArray();
    QTest::newRow("cut off") << cut << int(QNetworkReply::RemoteHostClosedError) << 200
                             << QByteArray("OK") << QByteArray("01234") << QByteArray("20")
                             << QByteArray();
    QTest::newRow("own reason") << reason << int(QNetworkReply::InternalServerError) << 500
                                << QByteArray("Very Broken") << QByteArray("oops")
                                << QByteArray("4") << QByteArray();
    // HTTP allows no body with a 204, so the scripted text must not go out, and no length may be
    // announced for it.
    QTest::newRow("no content") << Response(204, "dropped") << 0 << 204 << QByteArray("No Content")
                                << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("json") << headed << 0 << 200 << QByteArray("OK") << QByteArray("{}")
                          << QByteArray("2") << QByteArray();
}

void TestTestHttpServer::answers()
{
    QFETCH(Response, response);
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, length);
    QFETCH(QByteArray, coding);
    TestHttpServer server;
    server.route("/item", response);

    // The route is "/item" while the request carries a query, so this also checks that routes
    // match on the path alone.
    const Outcome o = fetch(QNetworkRequest(server.url("/item?x=1")));
    QCOMPARE(int(o.error), error);
    QCOMPARE(o.status, status);
    QCOMPARE(o.reason, reason);
    QCOMPARE(o.body, body);
    QCOMPARE(o.contentLength, length);
    QCOMPARE(o.transferEncoding, coding);
}

void TestTestHttpServer::chunkedCutOnTheWire()
{
    // Qt's client takes a chunked body that ends early for a whole one: read the bytes.
    TestHttpServer server;
    // Ten body bytes in chunks of seven: the first chunk is whole, the second announces 7 but
    // carries only "789" before the connection ends.
    Response r(200, "0123456789abcdefghij");
    r.chunked = true;
    r.pieceSize = 7;
    r.cutAfter = 10;
    server.route("/c", r);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET /c HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray wire;
    // Ends when the server closes the connection, or after five seconds without data. The read
    // after the loop picks up bytes that were still buffered when the state changed.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        wire += socket.readAll();
    wire += socket.readAll();
    QVERIFY2(wire.startsWith("HTTP/1.1 200 OK\r\n"), wire.constData());
    QVERIFY(wire.contains("\r\nTransfer-Encoding: chunked\r\n"));
    // The leading blank line is the end of the headers, so this pins the whole body, including the
    // absence of a closing zero chunk.
    QVERIFY2(wire.endsWith("\r\n\r\n7\r\n0123456\r\n7\r\n789"), wire.constData());
}

void TestTestHttpServer::requestsAreRecorded()
{
    TestHttpServer server;
    server.route("/a", Response(200, "fine"));

    // "%26" is an escaped ampersand inside the value of k, and "flag" is a key without a value.
    // The target must keep the escape while the decoded query gives "v&w".
    QNetworkRequest request(server.url("/a?k=v%26w&flag"));
    request.setRawHeader("X-First", "1");
    request.setRawHeader("x-second", "two");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
    QCOMPARE(fetch(request, "POST", "payload").status, 200);
    // A path without a route is answered with 404 but is recorded and counted like the others.
    QCOMPARE(fetch(QNetworkRequest(server.url("/unknown")), "DELETE").status, 404);

    const QList<TestHttpServer::Request> all = server.requests();
    QCOMPARE(all.size(), 2);
    const TestHttpServer::Request &a = all.at(0);
    QCOMPARE(a.method, QByteArray("POST"));
    QCOMPARE(a.path, QString("/a"));
    QCOMPARE(a.target, QByteArray("/a?k=v%26w&flag"));
    QCOMPARE(a.query.queryItemValue("k", QUrl::FullyDecoded), QString("v&w"));
    QVERIFY(a.query.hasQueryItem("flag"));
    QCOMPARE(a.body, QByteArray("payload"));
    // Header lookup ignores case: the names here are spelled differently from those set on the
    // request.
    QCOMPARE(a.header("x-first"), QByteArray("1"));
    QCOMPARE(a.header("X-SECOND"), QByteArray("two"));
    QCOMPARE(a.header("content-type"), QByteArray("text/plain"));
    QVERIFY(!a.hasHeader("X-Missing"));
    QVERIFY(a.headerNames().indexOf("X-First") < a.headerNames().indexOf("x-second"));
    QVERIFY(!a.closedByClient);
    QCOMPARE(all.at(1).method, QByteArray("DELETE"));
    QCOMPARE(server.count("/a"), 1);
    QCOMPARE(server.count("/unknown"), 1);
    QCOMPARE(server.count(), 2);
}

void TestTestHttpServer::sequenceRepeatsItsLast()
{
    TestHttpServer server;
    // Five requests meet three answers: the first three use them up in order, and the fourth and
    // fifth get the 200 again.
    server.route("/s", QList<Response>{Response(503), Response(404), Response(200, "ok")});
    QList<int> statuses;
    for (int i = 0; i < 5; ++i)
        statuses.append(fetch(QNetworkRequest(server.url("/s"))).status);
    QCOMPARE(statuses, (QList<int>{503, 404, 200, 200, 200}));
}

void TestTestHttpServer::handlerSeesTheRequest()
{
    TestHttpServer server;
    server.route("/echo", [](const TestHttpServer::Request &r) {
        // Method, body and a header go into the answer, so one comparison of "PUT data t" shows
        // that all three reached the handler.
        Response out(201, r.method + " " + r.body + " " + r.header("X-Tag"));
        out.header("X-Query", r.query.query().toUtf8());
        return out;
    });
    QNetworkRequest request(server.url("/echo?q=1"));
    request.setRawHeader("X-Tag", "t");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
    const Outcome o = fetch(request, "PUT", "data");
    QCOMPARE(o.status, 201);
    QCOMPARE(o.body, QByteArray("PUT data t"));
}

void TestTestHttpServer::delayHoldsTheAnswer()
{
    TestHttpServer server;
    Response late(200, "late");
    late.delayMs = 150;
    server.route("/late", late);
    QElapsedTimer timer;
    timer.start();
    const Outcome o = fetch(QNetworkRequest(server.url("/late")));
    QCOMPARE(o.body, QByteArray("late"));
    // The timer starts before the request is sent, so the scripted delay lies wholly inside it.
    // Only the lower bound is checked, as the rest depends on the machine.
    QVERIFY(timer.elapsed() >= 150);
}

void TestTestHttpServer::stallHoldsTheConnectionUntilTheClientGoes()
{
    TestHttpServer server;
    Response midway(200, "0123456789");
    // The headers and four of the ten bytes go out before the silence, so the client knows status
    // 200 although the request ends in an error.
    midway.stallAfter = 4;
    server.route("/silent", Response::stalled());
    server.route("/midway", midway);

    // The client gives up through its transfer timeout; the server notices it hung up.
    const Outcome silent = fetch(QNetworkRequest(server.url("/silent")), "GET", {}, 200);
    QCOMPARE(int(silent.error), int(QNetworkReply::OperationCanceledError));
    QVERIFY(server.waitForClientClose("/silent"));

    const Outcome partial = fetch(QNetworkRequest(server.url("/midway")), "GET", {}, 200);
    QCOMPARE(int(partial.error), int(QNetworkReply::OperationCanceledError));
    QCOMPARE(partial.status, 200);
    // The server learns of the hang-up some time after the client's timeout, so closedByClient can
    // be read only after this wait.
    QVERIFY(server.waitForClientClose("/midway"));
    QVERIFY(server.requests("/midway").at(0).closedByClient);
}

void TestTestHttpServer::resetForgetsScriptsAndRecords()
{
    TestHttpServer server;
    server.route("/r", Response(200, "x"));
    QCOMPARE(fetch(QNetworkRequest(server.url("/r"))).status, 200);
    server.reset();
    QCOMPARE(server.count(), 0);
    QCOMPARE(fetch(QNetworkRequest(server.url("/r"))).status, 404);
    QVERIFY(server.waitForRequests("/r", 1));
    // No second request is on its way, so the call must come back false once its 50 ms are over.
    QVERIFY(!server.waitForRequests("/r", 2, 50));
}

// A held request is recorded with its head alone and answered only once released; then its
// body is read as ever.
void TestTestHttpServer::heldRequestGoesOnWhenReleased()
{
    TestHttpServer server;
    server.route("/held", Response(200, "done"));
    server.hold("/held");
    QNetworkRequest request(server.url("/held"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
    // Posted directly, since fetch() would sit waiting for an answer that release() has yet to
    // allow.
    std::unique_ptr<QNetworkReply> reply(m_manager.post(request, QByteArray("the body")));
    QVERIFY(server.waitForRequests("/held", 1));
    TestHttpServer::Request held = server.requests("/held").at(0);
    QVERIFY(held.held);
    QCOMPARE(held.method, QByteArray("POST"));
    QVERIFY(held.body.isEmpty());
    QVERIFY(!reply->isFinished());

    server.release("/held");
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(reply->isFinished() || finished.wait(10000));
    QCOMPARE(reply->readAll(), QByteArray("done"));
    // The earlier record is a copy from before the release, so it has to be fetched again to show
    // the body.
    held = server.requests("/held").at(0);
    QCOMPARE(held.body, QByteArray("the body"));
    QVERIFY(!held.closedByClient);
    // Released: later requests are not held.
    QCOMPARE(fetch(QNetworkRequest(server.url("/held"))).body, QByteArray("done"));
    QCOMPARE(server.count("/held"), 2);
}

// A client that drops a held request leaves it closed by the client, its body never read.
void TestTestHttpServer::heldRequestOfAClientThatGaveUp()
{
    TestHttpServer server;
    server.route("/held", Response(200, "done"));
    server.hold("/held");
    std::unique_ptr<QNetworkReply> reply(
        m_manager.post(QNetworkRequest(server.url("/held")), QByteArray("the body")));
    // The request must have reached the server before the abort, or there would be no held record
    // to close.
    QVERIFY(server.waitForRequests("/held", 1));
    reply->abort();
    QVERIFY(server.waitForClientClose("/held"));
    server.release("/held");
    // A round trip after the release shows that the server still answers, and only then is the
    // abandoned request's record examined.
    QCOMPARE(fetch(QNetworkRequest(server.url("/other"))).status, 404);
    const TestHttpServer::Request held = server.requests("/held").at(0);
    QVERIFY(held.closedByClient);
    QVERIFY(held.body.isEmpty());
    QCOMPARE(held.bodyBytesSent, 0);
}

// A body sent many times over, in pieces as the client takes them.
void TestTestHttpServer::repeatedBodyPacedByTheClient()
{
    TestHttpServer server;
    Response answer(200, "abc");
    // Three bytes a thousand times make 3000, sent as eleven pieces of 256 and one of 184. Since
    // 256 is no multiple of 3, pieces end in the middle of "abc" and the next must go on from
    // there.
    answer.repeat = 1000;
    answer.pieceSize = 256;
    answer.paced = true;
    server.route("/many", answer);
    const Outcome o = fetch(QNetworkRequest(server.url("/many")));
    QCOMPARE(o.contentLength, QByteArray("3000"));
    QCOMPARE(o.body, QByteArray("abc").repeated(1000));
    QCOMPARE(server.requests("/many").at(0).bodyBytesSent, 3000);
}

// Creates the application object before the test object, which the network manager among its
// members needs.
QTEST_MAIN(TestTestHttpServer)
#include "tst_testhttpserver.moc"
