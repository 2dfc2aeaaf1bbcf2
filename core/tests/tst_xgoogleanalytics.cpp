/*
 * Drives the Google Analytics back end through the shared analytics front and checks both ends of
 * its path: the hit lines it writes to a queue file and the batches it posts to a local HTTP
 * server. Typically a test posts records to the front, settles the service's dispatch so that they
 * are handled, then reads the last queued hit or moves the clock until an upload falls due. Time
 * comes from the fixture's clock, so waiting times and upload moments are compared to the
 * millisecond. Endpoint, token and locale are set again before each test.
 */
#include <analyticsfixture.h>
#include <analyticslines.h>
#include <logcapture.h>
#include <testfiles.h>

#include <osclock.h>
#include <xcoreanalytics.h>
#include <xdispatch.h>
#include <xenvironment.h>
#include <xgoogleanalyticsservice.h>

#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using Response = TestHttpServer::Response;

namespace {

const QString kPath = "/batch";
const QString kTokenValue = "UA-00000-1";
// Searched for as a substring of the captured log, so it has to match the service's message
// character for character.
const char *const kFailText = "[FAIL] fail to upload google analytics data, err:";

// The hits of a batch: one a line, lines end in "\r\n".
QList<QUrlQuery> hitsOf(const QByteArray &body)
{
    return AnalyticsLines::queries(body, "\r\n");
}

// The server's check of a batch: every hit a well-formed version-1 hit of this property and
// client, with its waiting time and without its queuing time.
Response checkBatch(const TestHttpServer::Request &request, const QString &client)
{
    const QByteArray body = request.body;
    // The separator stands between hits and not after the last one, so a body that ends in "\r\n"
    // is refused like an empty one.
    if (request.method != "POST" || request.header("Content-Type") != "application/x-binary" ||
        body.isEmpty() || body.endsWith("\r\n") || body.contains("\n\n"))
        return Response(400, "framing");
    // Splitting "a\r\nb" at '\n' gives "a\r" and "b": each part but the last must still end in
    // '\r', which is chopped off before the hit is parsed as a query.
    const QList<QByteArray> parts = body.split('\n');
    for (int i = 0; i < parts.size(); ++i) {
        const QByteArray hit = parts[i];
        if (i + 1 < parts.size() && !hit.endsWith('\r'))
            return Response(400, "separator");
        const QUrlQuery q(QString::fromLatin1(i + 1 < parts.size() ? hit.chopped(1) : hit));
        bool waited = false;
        q.queryItemValue("qt").toLongLong(&waited);
        // The order matters: || stops at the first failing test, so last() is reached only when
        // "v" was found and the item list cannot be empty. "_" is the stamp of a queued line; in a
        // sent hit "qt" stands at the end instead.
        if (q.queryItemValue("v") != "1" || q.queryItemValue("tid") != kTokenValue ||
            q.queryItemValue("cid") != client || q.queryItemValue("t").isEmpty() ||
            q.hasQueryItem("_") || !waited || q.queryItems().last().first != "qt")
            return Response(400, "hit " + QByteArray::number(i));
    }
    return Response(200);
}

} // namespace

class TestXGoogleAnalytics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AnalyticsFixture::initTestCase(); }
    void init();
    void cleanup() { m_fixture.cleanup(); }
    void cleanupTestCase() { m_fixture.cleanupTestCase(); }

    void hitsCarryTheirItems_data();
    void hitsCarryTheirItems();
    void propertiesMappingAndIdentities_data();
    void propertiesMappingAndIdentities();
    void appEndWithoutStartLastsZero();
    void inactiveServiceLeavesNoLine_data();
    void inactiveServiceLeavesNoLine();
    void serverChecksThePayload();
    void fortyFiveHitsGoOutAsTwentyTwentyFive();

private:
    // The environment has to be complete before this is called; tests that change the token or the
    // endpoint do so first.
    std::unique_ptr<XGoogleAnalyticsService> make(bool running = true)
    {
        auto service = std::make_unique<XGoogleAnalyticsService>(nullptr);
        service->setRunning(running);
        return service;
    }
    QString queuePath() const { return AnalyticsFixture::homeFile("GoogleAnalytics.log"); }
    void settle(XGoogleAnalyticsService *s) { AnalyticsFixture::settle(s->dispatch()); }
    void advance(qint64 ms, XGoogleAnalyticsService *s) { m_fixture.advance(ms, s->dispatch()); }
    // A request seen by the server does not mean that the service has handled the reply. This
    // polls for up to 10 seconds of real time and returns false on a timeout, so callers wrap it
    // in QVERIFY.
    bool waitIdle(XGoogleAnalyticsService *s)
    {
        return QTest::qWaitFor([s] { return !s->queueState().uploading; }, 10000);
    }
    // Reads the queue file anew on each call. With no hits it returns an empty query, so a
    // comparison fails with a message instead of last() being called on an empty list.
    QUrlQuery lastHit() const
    {
        const QList<QUrlQuery> hits = AnalyticsLines::ofFile(queuePath());
        return hits.isEmpty() ? QUrlQuery() : hits.last();
    }

    AnalyticsFixture m_fixture;
};

// Runs before every data row as well, so an endpoint or token changed by one row does not reach
// the next. The fixture comes first because its server supplies the URL. The Austrian locale is
// what the "ul" check expects as "de-AT".
void TestXGoogleAnalytics::init()
{
    m_fixture.init();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Austria));
    XEnvironment::envRef("server.location") = "world.production";
    XEnvironment::envRef("analytics.google.api") = m_fixture.server->url(kPath).toString();
    XEnvironment::envRef("analytics.google.token") = kTokenValue;
    m_fixture.server->route(kPath, Response(200));
}

void TestXGoogleAnalytics::hitsCarryTheirItems_data()
{
    // Selects the post call in the switch of the test. The map lists just the items that are
    // particular to that record; items common to the hits are checked in the test itself.
    QTest::addColumn<int>("record");
    QTest::addColumn<QVariantMap>("expected");

    QTest::newRow("appStarted") << 0
                                << QVariantMap{{"t", "screenview"}, {"cd", "app"}, {"sc", "start"}};
    // The duration 2500 is the clock step that the test makes between the starts and the record.
    QTest::newRow("appEnded") << 1
                              << QVariantMap{{"t", "screenview"},
                                             {"cd", "app"},
                                             {"sc", "end"},
                                             {"el", "duration"},
                                             {"ev", "2500"}};
    QTest::newRow("viewStarted") << 2
                                 << QVariantMap{
                                        {"t", "screenview"}, {"cd", "Settings"}, {"sc", "start"}};
    QTest::newRow("viewEnded") << 3
                               << QVariantMap{{"t", "screenview"},
                                              {"cd", "Settings"},
                                              {"sc", "end"},
                                              {"el", "duration"},
                                              {"ev", "2500"}};
    QTest::newRow("eventFired") << 4
                                << QVariantMap{{"t", "event"},
                                               {"ec", "profile"},
                                               {"ea", "export"},
                                               {"el", "file name"}};
}

void TestXGoogleAnalytics::hitsCarryTheirItems()
{
    QFETCH(int, record);
    QFETCH(QVariantMap, expected);
    XCoreAnalytics *front = XCoreAnalytics::instance();
    // Starts 2500 ms before the record, before any back end listens.
    front->postAppStart();
    front->postViewStart("Settings");
    // Pending work is finished before the clock moves, so the starts belong to the time before the
    // 2500 ms step.
    AnalyticsFixture::settle({});
    m_fixture.os.clock->advance(2500);
    auto s = make();
    // The clock is not advanced between here and the queued line, which is why "_" can be compared
    // for equality instead of within a tolerance.
    const qint64 posted = Os::clock().wallMs();
    switch (record) {
    case 0:
        front->postAppStart();
        break;
    case 1:
        front->postAppEnd();
        break;
    case 2:
        front->postViewStart("Settings");
        break;
    case 3:
        front->postViewEnd("Settings");
        break;
    case 4:
        front->postEvent("profile", "export", "file name");
        break;
    }
    settle(s.get());

    const QUrlQuery hit = lastHit();
    QCOMPARE(hit.queryItemValue("v"), "1");
    QCOMPARE(hit.queryItemValue("tid"), kTokenValue);
    QCOMPARE(hit.queryItemValue("ds"), "app");
    QCOMPARE(hit.queryItemValue("ul"), "de-AT");
    QCOMPARE(hit.queryItemValue("an"), QCoreApplication::applicationName());
    QCOMPARE(hit.queryItemValue("av"), "1.0.39.0");
    QCOMPARE(hit.queryItemValue("_").toLongLong(), posted);
    // The client id keeps its dashes here.
    QCOMPARE(hit.queryItemValue("cid"), QSettings().value("Analytics/uuid").toString());
    QVERIFY(hit.queryItemValue("cid").contains('-'));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(hit.queryItemValue(it.key(), QUrl::FullyDecoded), it.value().toString());
    // An event carries its wall time in milliseconds as "ev". That value is known only at run
    // time, so it is checked here and not in the table.
    if (record == 4)
        QCOMPARE(hit.queryItemValue("ev").toLongLong(), posted);
    // A start has no duration yet, so the item must be missing altogether, not just zero.
    if (record == 0 || record == 2)
        QVERIFY(!hit.hasQueryItem("ev"));
}

void TestXGoogleAnalytics::propertiesMappingAndIdentities_data()
{
    using Mapping = QMap<QString, QString>;
    QTest::addColumn<QVariantMap>("props");
    QTest::addColumn<Mapping>("mapping");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("expected");
    // Keys that must not occur in the hit, such as the old name of a renamed item.
    QTest::addColumn<QStringList>("absent");

    QTest::newRow("tid and cid of the record win")
        << QVariantMap{{"tid", "UA-OTHER"}, {"cid", "their-client"}} << Mapping{} << ""
        << QVariantMap{{"tid", "UA-OTHER"}, {"cid", "their-client"}} << QStringList{"uid"};
    // Both sources supply "uid" here: the record says "theirs", the service "me", and the
    // service's value has to prevail. For "tid" and "cid" in the row above it is the other way
    // round.
    QTest::newRow("uid replaced by the user identity")
        << QVariantMap{{"uid", "theirs"}} << Mapping{} << "me" << QVariantMap{{"uid", "me"}}
        << QStringList{};
    QTest::newRow("t of the record replaces the hit type")
        << QVariantMap{{"t", "exception"}} << Mapping{} << "" << QVariantMap{{"t", "exception"}}
        << QStringList{};
    // Renaming moves the value: "cd=Settings" becomes "cd5=Settings" and no "cd" stays behind,
    // while the unmapped "t" keeps its name.
    QTest::newRow("mapping renames a built-in key")
        << QVariantMap{} << Mapping{{"cd", "cd5"}} << ""
        << QVariantMap{{"cd5", "Settings"}, {"t", "screenview"}} << QStringList{"cd"};
    QTest::newRow("mapping renames a property")
        << QVariantMap{{"model", "KX271K"}} << Mapping{{"model", "cd1"}} << ""
        << QVariantMap{{"cd1", "KX271K"}} << QStringList{"model"};
}

void TestXGoogleAnalytics::propertiesMappingAndIdentities()
{
    using Mapping = QMap<QString, QString>;
    QFETCH(QVariantMap, props);
    QFETCH(Mapping, mapping);
    QFETCH(QString, user);
    QFETCH(QVariantMap, expected);
    QFETCH(QStringList, absent);
    auto s = make();
    // Mapping and user are set before the post, so that they are in force when the hit is built.
    s->setMapping(mapping);
    s->setUserIdentity(user);
    XCoreAnalytics::instance()->postViewStart("Settings", props);
    settle(s.get());
    const QUrlQuery hit = lastHit();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(hit.queryItemValue(it.key()), it.value().toString());
    for (const QString &key : absent)
        QVERIFY2(!hit.hasQueryItem(key), qPrintable(key));
}

void TestXGoogleAnalytics::appEndWithoutStartLastsZero()
{
    // A fresh front has seen no start.
    XCoreAnalytics::resetInstance();
    auto s = make();
    XCoreAnalytics::instance()->postAppEnd();
    settle(s.get());
    QCOMPARE(lastHit().queryItemValue("sc"), "end");
    // A missing item would read as an empty string, so this also shows that "ev" is present.
    QCOMPARE(lastHit().queryItemValue("ev"), "0");
}

void TestXGoogleAnalytics::inactiveServiceLeavesNoLine_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("token");
    // "server" is a marker that keeps the test server's URL from init(); any other text replaces
    // the endpoint.
    QTest::addColumn<QString>("endpoint");

    QTest::newRow("before running") << false << kTokenValue << "server";
    QTest::newRow("empty token") << true << ""
                                 << "server";
    QTest::newRow("invalid endpoint") << true << kTokenValue << "";
    QTest::newRow("plain http endpoint") << true << kTokenValue << "http://ga.example.invalid/b";
}

void TestXGoogleAnalytics::inactiveServiceLeavesNoLine()
{
    QFETCH(bool, running);
    QFETCH(QString, token);
    QFETCH(QString, endpoint);
    XEnvironment::envRef("analytics.google.token") = token;
    if (endpoint != "server")
        XEnvironment::envRef("analytics.google.api") = endpoint;
    auto s = make(running);
    QVERIFY(!s->isActive());
    XCoreAnalytics::instance()->postEvent("a", "b", "c");
    settle(s.get());
    // Far longer than the 30000 ms between two looks at the queue, so a service that had queued or
    // sent something would show it by now.
    advance(100000, s.get());
    QVERIFY(!QFile::exists(queuePath()));
    QCOMPARE(m_fixture.server->count(), 0);
}

void TestXGoogleAnalytics::serverChecksThePayload()
{
    // The handler captures both locals by reference. The client id is filled in after the service
    // exists but before a hit is queued, so checkBatch() sees the real value.
    int answers = 0;
    QString client;
    m_fixture.server->route(kPath, [&](const TestHttpServer::Request &request) {
        // The first batch is refused once, as a busy server would.
        return answers++ == 0 ? Response(503) : checkBatch(request, client);
    });
    LogCapture log;
    auto s = make();
    client = s->clientIdentity();
    // Nothing queued yet: the next look is 30000 ms later.
    advance(100, s.get());
    XCoreAnalytics *front = XCoreAnalytics::instance();
    const qint64 first = Os::clock().wallMs();
    front->postEvent("profile", "import", "a b&c");
    // A hit is stamped when the back end handles it.
    settle(s.get());
    m_fixture.os.clock->advance(500);
    front->postViewStart("Main", {{"cd2", "é"}});
    settle(s.get());

    // 500 ms have already passed since the first event, so 29499 more make 29999: one millisecond
    // short of the look that sends the batch.
    advance(29499, s.get());
    QCOMPARE(m_fixture.server->count(kPath), 0);
    advance(1, s.get());
    QVERIFY(m_fixture.server->waitForRequests(kPath, 1));
    QVERIFY(waitIdle(s.get()));
    QVERIFY(log.contains(kFailText));
    // The refusal with status 503 appears in the log as this code.
    QVERIFY(log.contains("-1503"));
    // The retry comes 5000 ms after the refusal and carries the same two hits. Once it is accepted
    // the failure count is back to zero.
    advance(5000, s.get());
    QVERIFY(m_fixture.server->waitForRequests(kPath, 2));
    QVERIFY(waitIdle(s.get()));
    QCOMPARE(s->queueState().failures, 0);

    // Index 0 is the refused request, index 1 the retry. The check is repeated here so that its
    // verdict is a test result of its own.
    const TestHttpServer::Request accepted = m_fixture.server->requests(kPath).at(1);
    QCOMPARE(checkBatch(accepted, client).status, 200);
    const QList<QUrlQuery> hits = hitsOf(accepted.body);
    QCOMPARE(hits.size(), 2);
    // Sent with the retry, 35 seconds after the first hit was queued.
    const qint64 sentAt = first + 30000 + 5000;
    // Waiting time runs up to the successful send, not the first attempt: 35000 ms for the first
    // hit and 34500 ms for the one queued 500 ms later.
    QCOMPARE(hits[0].queryItemValue("qt").toLongLong(), sentAt - first);
    QCOMPARE(hits[0].queryItemValue("el", QUrl::FullyDecoded), "a b&c");
    QCOMPARE(hits[1].queryItemValue("qt").toLongLong(), sentAt - first - 500);
    QCOMPARE(hits[1].queryItemValue("cd2", QUrl::FullyDecoded), "é");
    QVERIFY(!QFile::exists(queuePath() + ".old"));
}

void TestXGoogleAnalytics::fortyFiveHitsGoOutAsTwentyTwentyFive()
{
    QByteArray data;
    for (int i = 0; i < 45; ++i) {
        QByteArray l = "_=1000&cid=c&n=" + QByteArray::number(i) +
                       "&t=event&tid=" + kTokenValue.toLatin1() + "&v=1&pad=";
        data += l + QByteArray(100 - l.size(), 'a') + '\n';
    }
    // Written before the service is made, so the hits are a backlog that it finds in the queue
    // file.
    QVERIFY(TestFiles::write(queuePath(), data));
    auto s = make();
    advance(100, s.get());
    const QList<int> sizes{20, 20, 5};
    for (int b = 0; b < sizes.size(); ++b) {
        QVERIFY(m_fixture.server->waitForRequests(kPath, b + 1));
        const QList<QUrlQuery> hits = hitsOf(m_fixture.server->requests(kPath).at(b).body);
        QCOMPARE(hits.size(), sizes[b]);
        // "n" shows that order is kept and nothing is skipped or sent twice at a batch border: the
        // batches begin with 0, 20 and 40.
        QCOMPARE(hits.first().queryItemValue("n").toInt(), 20 * b);
        QVERIFY(waitIdle(s.get()));
        // Batches are 1000 ms apart: at 999 ms the count must be unchanged, and the next
        // millisecond releases the following batch. The upload has to be over first, hence
        // waitIdle() before the clock moves.
        advance(999, s.get());
        QCOMPARE(m_fixture.server->count(kPath), b + 1);
        advance(1, s.get());
    }
    QVERIFY(!QFile::exists(queuePath() + ".old"));
}

QTEST_GUILESS_MAIN(TestXGoogleAnalytics)
#include "tst_xgoogleanalytics.moc"
