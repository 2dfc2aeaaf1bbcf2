/*
 * Drives the analytics service against a local HTTP server and a simulated clock, and follows a
 * hit all the way: posted to XCoreAnalytics, written as one query string to the queue file, moved
 * aside to the ".old" file, and sent from there in batches of up to ten lines. Files written
 * before make() stand for what an earlier run left. Timers follow the simulated clock, but replies
 * arrive in real time, so a test steps the clock, waits for the request, calls waitIdle() and then
 * looks at queueState() and the files.
 */
#include <analyticsfixture.h>
#include <analyticslines.h>
#include <childprocess.h>
#include <logcapture.h>
#include <testfiles.h>

#include <osclock.h>
#include <xcoreanalytics.h>
#include <xdispatch.h>
#include <xenvironment.h>
#include <xmatomoanalyticsservice.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>

using Response = TestHttpServer::Response;

namespace {

const QString kPath = "/matomo.php";
const QString kToken = "0123456789abcdef0123456789abcdef";
// Differs from kToken so that locationChangeReachesTheNextBatch() can tell which set of options a
// batch was sent with.
const QString kChinaToken = "fedcba9876543210fedcba9876543210";
// The start of the line logged for a failed batch; sixFailuresStopScheduling() counts it to count
// the failures.
const char *const kFailText = "[FAIL] fail to upload matomo analytics data, err:";

// A valid queue line of exactly size bytes, told apart by n.
QByteArray line(int n, int size = 100)
{
    // size has to be at least the length of the fixed part. For n = 7 that part is 24 bytes, so
    // the default of 100 gets 76 bytes of padding.
    QByteArray l = "rec=1&idsite=33&n=" + QByteArray::number(n) + "&pad=";
    return l + QByteArray(size - l.size(), 'a');
}

// The content of a queue file with the numbers from to from + count - 1. The line feed comes on
// top of size, so a default line takes 101 bytes in the file.
QByteArray lines(int from, int count, int size = 100)
{
    QByteArray data;
    for (int i = from; i < from + count; ++i)
        data += line(i, size) + '\n';
    return data;
}

// A body that is not a JSON object gives an empty object, which shows up as a missing value in the
// caller's comparison.
QJsonObject bodyOf(const TestHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The n of each request string made by line().
QList<int> numbersOf(const TestHttpServer::Request &request)
{
    // A request string without an n counts as 0, so a hit posted without that property appears as
    // 0 in the list, not as a gap.
    QList<int> list;
    for (const QUrlQuery &q : AnalyticsLines::bulkQueries(request))
        list.append(q.queryItemValue("n").toInt());
    return list;
}

// Matches what lines() numbers with the same arguments: range(20, 5) is 20 to 24.
QList<int> range(int from, int count)
{
    QList<int> list;
    for (int i = from; i < from + count; ++i)
        list.append(i);
    return list;
}

} // namespace

// The fixture with its server and clock is set up and cleared around each test. A service from
// make() is a local of the test, so it is gone before cleanup() runs.
class TestXMatomoAnalytics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { m_fixture.cleanupTestCase(); }

    void recordsBecomeLines_data();
    void recordsBecomeLines();
    void cLocaleSendsNoCountry();
    void linesAreReadableByAnotherReader();
    void inactiveServiceLeavesNoLine_data();
    void inactiveServiceLeavesNoLine();
    void emptyTokenIsLoggedOnce();
    void noServerIsLoggedOnce();
    void plainHttpEndpointIsRefused();
    void twentyFiveLinesGoOutAsTenTenFive();
    void sixFailuresStopScheduling();
    void oldFileGoesFirstAfterARestart();
    void threeHitsQueueOneUploadAfterTheFirst();
    void batchOfEmptyLinesSendsNothing();
    void oversizeLinesAreDroppedWithAWarning();
    void damagedFileIsDroppedWithAWarning();
    void tornLastLineDropsOnlyItself();
    void queueFilesAreOwnerOnly();
    void unopenableQueueFileWarnsAndDropsTheLine();
    void noNetworkWaitsForTheAccessibilityChange();
    void oneBatchInFlight();
    void purgeWhileABatchIsInFlightKeepsNothing();
    void locationChangeReachesTheNextBatch();
    void destructionWritesWhatWasPosted();

private:
    // The service is built stopped or started as asked. Tests that need leftovers of an earlier
    // run write the files before this call, because starting already plans the first look at the
    // queue.
    std::unique_ptr<XMatomoAnalyticsService> make(bool running = true)
    {
        auto service = std::make_unique<XMatomoAnalyticsService>(nullptr);
        service->setRunning(running);
        return service;
    }
    QString queuePath() const { return AnalyticsFixture::homeFile("MatomoAnalytics.log"); }
    // Lines being sent live here and new hits go to queuePath(), so the two files can exist side
    // by side.
    QString oldPath() const { return queuePath() + ".old"; }
    void advance(qint64 ms, XMatomoAnalyticsService *s) { m_fixture.advance(ms, s->dispatch()); }
    // Lets the service handle what has been posted to it without moving the simulated clock, so no
    // timer falls due.
    void settle(XMatomoAnalyticsService *s) { AnalyticsFixture::settle(s->dispatch()); }
    // Waits until the result of the batch in flight has been handled.
    bool waitIdle(XMatomoAnalyticsService *s)
    {
        // The wait is in real time, as the reply comes over a socket. It returns at once while no
        // batch is out, so it means something only after the request has been seen to start.
        return QTest::qWaitFor([s] { return !s->queueState().uploading; }, 10000);
    }
    // Two tags matter here: "upload" is the next look at the queue files, and "upload.pendings" is
    // the next batch from lines already read.
    bool pending(XMatomoAnalyticsService *s, const QString &tag)
    {
        return s->dispatch()->contains(s, tag);
    }

    AnalyticsFixture m_fixture;
};

void TestXMatomoAnalytics::initTestCase()
{
    AnalyticsFixture::initTestCase();
}

void TestXMatomoAnalytics::init()
{
    // First, because the options below need the address of the fixture's server.
    m_fixture.init();
    // Fixed so that the expected lang=en-GB and country=gb do not depend on the machine. It also
    // undoes what cLocaleSendsNoCountry() sets.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // The location is the last part of the option names, so it decides which of the two sets below
    // the service uses.
    XEnvironment::envRef("server.location") = "world.production";
    XEnvironment::envRef("analytics.matomo.api.world.production") =
        m_fixture.server->url(kPath).toString();
    XEnvironment::envRef("analytics.matomo.token.world.production") = kToken;
    XEnvironment::envRef("analytics.matomo.idsite.world.production") = "33";
    XEnvironment::envRef("analytics.matomo.api.china.production") =
        m_fixture.server->url("/china.php").toString();
    XEnvironment::envRef("analytics.matomo.token.china.production") = kChinaToken;
    XEnvironment::envRef("analytics.matomo.idsite.china.production") = "2";
    // An answer of 200 means the batch was accepted. Tests about failures replace this route
    // before they start the service.
    m_fixture.server->route(kPath, Response(200, "{}"));
    m_fixture.server->route("/china.php", Response(200, "{}"));
}

void TestXMatomoAnalytics::cleanup()
{
    m_fixture.cleanup();
}

// record selects the call in the switch of recordsBecomeLines(), so the numbers here and the cases
// there must stay in step. expected names the items to compare; others in the line are not looked
// at through it.
void TestXMatomoAnalytics::recordsBecomeLines_data()
{
    QTest::addColumn<int>("record");
    QTest::addColumn<QVariantMap>("expected");

    const QString app = QCoreApplication::applicationName();
    QTest::newRow("appStarted") << 0 << QVariantMap{{"e_c", "app"}, {"e_a", "start"}, {"e_n", app}};
    QTest::newRow("appEnded") << 1 << QVariantMap{{"e_c", "app"}, {"e_a", "end"}, {"e_n", app}};
    QTest::newRow("viewStarted") << 2
                                 << QVariantMap{
                                        {"e_c", "view"}, {"e_a", "start"}, {"e_n", "settings"}};
    QTest::newRow("viewEnded") << 3
                               << QVariantMap{{"e_c", "view"}, {"e_a", "end"}, {"e_n", "settings"}};
    QTest::newRow("event with desc")
        << 4 << QVariantMap{{"e_c", "monitor"}, {"e_a", "refresh"}, {"e_n", "KX271K"}};
    QTest::newRow("event without desc")
        << 5 << QVariantMap{{"e_c", "monitor"}, {"e_a", "refresh"}, {"e_n", "from props"}};
    // The property takes the place of the category argument, and with neither a description nor an
    // e_n property the line has no e_n at all, which the test checks separately.
    QTest::newRow("property e_c replaces the category")
        << 6 << QVariantMap{{"e_c", "mine"}, {"e_a", "refresh"}};
}

void TestXMatomoAnalytics::recordsBecomeLines()
{
    QFETCH(int, record);
    QFETCH(QVariantMap, expected);
    XCoreAnalytics *front = XCoreAnalytics::instance();
    // Started before any back end listens, so that its end has a start.
    front->postViewStart("settings");
    // The view start has to be handled before make(), or the new service would write it as a
    // second line and the check for one line feed would fail.
    AnalyticsFixture::settle({});
    auto s = make();

    // The simulated clock stands still between this and the post, so the times in the line can be
    // compared exactly. cdt is in whole seconds: 1714557600123 ms gives 1714557600.
    const qint64 postedMs = Os::clock().wallMs();
    switch (record) {
    case 0:
        front->postAppStart();
        break;
    case 1:
        front->postAppEnd();
        break;
    case 2:
        front->postViewStart("settings");
        break;
    case 3:
        front->postViewEnd("settings");
        break;
    case 4:
        front->postEvent("monitor", "refresh", "KX271K");
        break;
    case 5:
        front->postEvent("monitor", "refresh", "", {{"e_n", "from props"}});
        break;
    case 6:
        front->postEvent("monitor", "refresh", "", {{"e_c", "mine"}});
        break;
    }
    settle(s.get());

    const QByteArray data = TestFiles::read(queuePath());
    QVERIFY(data.endsWith('\n'));
    QCOMPARE(data.count('\n'), 1);
    // The line feed is cut off first, or it would become part of the last value.
    const QUrlQuery query(QString::fromLatin1(data.chopped(1)));
    QCOMPARE(query.queryItemValue("rec"), "1");
    QCOMPARE(query.queryItemValue("idsite"), "33");
    QCOMPARE(query.queryItemValue("lang"), "en-GB");
    QCOMPARE(query.queryItemValue("country"), "gb");
    QCOMPARE(query.queryItemValue("cdt").toLongLong(), postedMs / 1000);
    QCOMPARE(query.queryItemValue("_id"), s->clientIdentity());
    QVERIFY(!s->clientIdentity().contains('-'));
    // The identity is the stored uuid without its hyphens, so it stays the same for as long as the
    // setting does.
    QCOMPARE(s->clientIdentity(), QSettings().value("Analytics/uuid").toString().remove('-'));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(query.queryItemValue(it.key(), QUrl::FullyDecoded), it.value().toString());
    // Records 0 to 4 carry the time of posting in e_v. The two events without a description, 5 and
    // 6, have no e_v.
    if (record <= 4)
        QCOMPARE(query.queryItemValue("e_v").toLongLong(), postedMs);
    else
        QVERIFY(!query.hasQueryItem("e_v"));
    if (record == 6)
        QVERIFY(!query.hasQueryItem("e_n"));
    QVERIFY(!query.hasQueryItem("uid"));

    // Keys in ascending order, as written.
    QStringList keys;
    for (const auto &item : query.queryItems())
        keys.append(item.first);
    // QString compares by character code, so "_id" sorts before the names that start with a small
    // letter.
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(keys, sorted);
}

void TestXMatomoAnalytics::cLocaleSendsNoCountry()
{
    // The C locale has a language to report but no country, so the item is left out, not sent
    // empty.
    QLocale::setDefault(QLocale::c());
    auto s = make();
    XCoreAnalytics::instance()->postEvent("a", "b", "");
    settle(s.get());
    const QUrlQuery query(QString::fromLatin1(TestFiles::read(queuePath()).trimmed()));
    QVERIFY(query.hasQueryItem("lang"));
    QVERIFY(!query.hasQueryItem("country"));
}

// Python's parser decodes the line, so the encoding is not checked by the same Qt classes that may
// have produced it. The description has a blank, an ampersand, an equals sign, a slash and a
// letter beyond ASCII, which would split or change the item if left bare.
void TestXMatomoAnalytics::linesAreReadableByAnotherReader()
{
    SKIP_CHILD_UNDER_TSAN();
    auto s = make();
    XCoreAnalytics::instance()->postEvent("profile", "import", "a b&c=d/é",
                                          {{"dimension10", "x"}, {"dimension2", "y"}});
    settle(s.get());
    // parse_qsl reads a plus sign as a blank, so the script also demands that the text has none.
    // Keys sort as text: dimension10 comes before dimension2, since '1' is less than '2'. A failed
    // assertion ends the script with an error, and its text is shown below.
    const ChildProcess::Result r = ChildProcess::python(
        "import sys, urllib.parse\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "assert data.endswith(b'\\n') and data.count(b'\\n') == 1, data\n"
        "text = data[:-1].decode('ascii')\n"
        "items = urllib.parse.parse_qsl(text, keep_blank_values=True, strict_parsing=True)\n"
        "keys = [k for k, v in items]\n"
        "assert keys == sorted(keys), keys\n"
        "d = dict(items)\n"
        "assert d['e_n'] == 'a b&c=d/\\u00e9', d['e_n']\n"
        "assert d['e_c'] == 'profile' and d['e_a'] == 'import'\n"
        "assert keys.index('dimension10') < keys.index('dimension2')\n"
        "assert '+' not in text\n",
        {queuePath()});
    QVERIFY2(r.ok(), r.err.constData());
}

void TestXMatomoAnalytics::inactiveServiceLeavesNoLine_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("endpoint");

    // Each row takes away one of the three things the service needs: being started, a token, an
    // endpoint. "server" is just a mark for keeping the endpoint that init() set.
    QTest::newRow("not running") << false << kToken << "server";
    QTest::newRow("empty token") << true << ""
                                 << "server";
    QTest::newRow("no endpoint") << true << kToken << "";
}

void TestXMatomoAnalytics::inactiveServiceLeavesNoLine()
{
    QFETCH(bool, running);
    QFETCH(QString, token);
    QFETCH(QString, endpoint);
    XEnvironment::envRef("analytics.matomo.token.world.production") = token;
    if (endpoint.isEmpty())
        XEnvironment::envRef("analytics.matomo.api.world.production") = "";
    // Lines of an earlier run, to show that an inactive service leaves an existing file alone as
    // well.
    QVERIFY(TestFiles::write(oldPath(), lines(0, 3)));
    auto s = make(running);
    QVERIFY(!s->isActive());
    XCoreAnalytics::instance()->postEvent("a", "b", "c");
    settle(s.get());
    // More than three times the 30000 ms after which an active service would have looked at its
    // queue.
    advance(100000, s.get());
    QVERIFY(!QFile::exists(queuePath()));
    // Nor is anything queued earlier sent.
    QCOMPARE(TestFiles::read(oldPath()), lines(0, 3));
    QCOMPARE(m_fixture.server->count(), 0);
}

void TestXMatomoAnalytics::emptyTokenIsLoggedOnce()
{
    XEnvironment::envRef("analytics.matomo.token.world.production") = "";
    LogCapture log;
    auto s = make();
    // Stopping, starting and changing the site each give the service a new occasion to complain;
    // the count below must still be one.
    s->setRunning(false);
    s->setRunning(true);
    s->setIdSite("34");
    QCOMPARE(log.count("[SKIP] analytics token is empty, nothing is sent:"), 1);
    QVERIFY(!s->isActive());

    // The spy starts after the calls above, so it counts the change made by the token alone. The
    // token is enough to activate the service; no restart is needed.
    QSignalSpy active(s.get(), &XMatomoAnalyticsService::isActiveChanged);
    s->setAuthToken(kToken);
    QVERIFY(s->isActive());
    QCOMPARE(active.count(), 1);
    // The log line shows no token.
    QVERIFY(!log.texts().join('\n').contains(kToken));
}

// The options name no analytics server (none is built in): running, the service queues
// nothing and says so once.
void TestXMatomoAnalytics::noServerIsLoggedOnce()
{
    XEnvironment::envRef("analytics.matomo.api.world.production") = QString();
    LogCapture log;
    // Created stopped: a missing server is no cause for a message until the service is meant to
    // run.
    auto s = make(false);
    QVERIFY(!log.contains("no analytics server"));
    s->setRunning(true);
    s->setRunning(false);
    s->setRunning(true);
    s->setIdSite("34");
    QCOMPARE(log.count("[SKIP] no analytics server is set up, nothing is sent:"), 1);
    // The token is set here, so the log must name the server alone as the reason.
    QVERIFY(!log.contains("analytics token is empty"));
    QVERIFY(!s->isActive());
    XCoreAnalytics::instance()->postEvent("a", "b", "c");
    settle(s.get());
    advance(100000, s.get());
    QVERIFY(!QFile::exists(queuePath()));
    QCOMPARE(m_fixture.server->count(), 0);
}

void TestXMatomoAnalytics::plainHttpEndpointIsRefused()
{
    XEnvironment::envRef("analytics.matomo.api.world.production") =
        "http://analytics.example.invalid/matomo.php";
    LogCapture log;
    // An endpoint that is set but refused leaves the service inactive, just as a missing one does.
    // The fixture's own server passes the same check in the other tests because it is local.
    auto s = make();
    QVERIFY(log.contains("[FAIL] analytics endpoint is neither https nor local:"));
    QVERIFY(!s->isActive());
}

void TestXMatomoAnalytics::twentyFiveLinesGoOutAsTenTenFive()
{
    QVERIFY(TestFiles::write(queuePath(), lines(0, 25)));
    auto s = make();
    QVERIFY(s->isActive());
    QVERIFY(pending(s.get(), "upload"));

    // 99 and 1 ms pin the first look at the queue to 100 ms after the start.
    advance(99, s.get());
    QCOMPARE(m_fixture.server->count(), 0);
    advance(1, s.get());
    QVERIFY(m_fixture.server->waitForRequests(kPath, 1));
    // The queue file was moved aside before its lines went out.
    QVERIFY(!QFile::exists(queuePath()));

    // Three batches: 0 to 9, 10 to 19 and 20 to 24.
    const QList<QList<int>> batches{range(0, 10), range(10, 10), range(20, 5)};
    for (int b = 0; b < batches.size(); ++b) {
        QVERIFY(m_fixture.server->waitForRequests(kPath, b + 1));
        const TestHttpServer::Request request = m_fixture.server->requests(kPath).at(b);
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.header("Content-Type"), "application/json");
        QCOMPARE(numbersOf(request), batches[b]);
        QCOMPARE(bodyOf(request).value("token_auth").toString(), kToken);
        QVERIFY(waitIdle(s.get()));
        // The content ends with one more line feed than lines() makes. Splitting the file at its
        // line feeds yields an empty piece after the last one, and the rewrite gives that piece a
        // line feed too.
        if (b + 1 < batches.size()) {
            // The accepted lines left the ".old" file; the rest wait there.
            QCOMPARE(TestFiles::read(oldPath()), lines(10 * (b + 1), 25 - 10 * (b + 1)) + '\n');
            // The next batch starts 1000 ms after the reply was handled: nothing goes out at 999,
            // and the last millisecond releases it.
            advance(999, s.get());
            QVERIFY(!s->queueState().uploading);
            QCOMPARE(m_fixture.server->count(kPath), b + 1);
            advance(1, s.get());
        }
    }
    QVERIFY(!QFile::exists(oldPath()));
    QCOMPARE(s->queueState().pendingLines, 0);
    // Nothing more to send: the next look 30000 ms later.
    advance(1000, s.get());
    QVERIFY(pending(s.get(), "upload"));
    QCOMPARE(m_fixture.server->count(kPath), 3);
}

void TestXMatomoAnalytics::sixFailuresStopScheduling()
{
    // Answers with 500 until the route is changed back further down, so the same batch fails again
    // and again.
    m_fixture.server->route(kPath, Response(500, "busy"));
    QVERIFY(TestFiles::write(queuePath(), lines(0, 3)));
    LogCapture log;
    auto s = make();
    advance(100, s.get());
    for (int attempt = 1; attempt <= 6; ++attempt) {
        QVERIFY(m_fixture.server->waitForRequests(kPath, attempt));
        QVERIFY(waitIdle(s.get()));
        // A failed batch is put back whole and in order, so each attempt carries the same three
        // lines.
        QCOMPARE(numbersOf(m_fixture.server->requests(kPath).last()), range(0, 3));
        if (attempt < 6) {
            QCOMPARE(s->queueState().failures, attempt);
            // A retry comes 5000 ms after the failure, and not a millisecond earlier.
            advance(4999, s.get());
            QVERIFY(!s->queueState().uploading);
            advance(1, s.get());
        }
    }
    QCOMPARE(log.count(kFailText), 6);
    QVERIFY(log.contains("-1500"));
    // After the sixth failure neither the next batch nor the next look is planned, so time alone
    // can't start another attempt.
    QVERIFY(!pending(s.get(), "upload.pendings"));
    QVERIFY(!pending(s.get(), "upload"));
    advance(60000, s.get());
    QCOMPARE(m_fixture.server->count(kPath), 6);
    // Every line is still queued.
    QCOMPARE(TestFiles::read(oldPath()), lines(0, 3));
    // Three lines and the empty piece after the last line feed.
    QCOMPARE(s->queueState().pendingLines, 4);

    // The next hit starts again, with a fresh count.
    m_fixture.server->route(kPath, Response(200, "{}"));
    XCoreAnalytics::instance()->postEvent("a", "b", "");
    settle(s.get());
    QVERIFY(pending(s.get(), "upload"));
    // A hit plans the next look for 30000 ms later. The seventh request then goes through and
    // clears the failure count.
    advance(30000, s.get());
    QVERIFY(m_fixture.server->waitForRequests(kPath, 7));
    QVERIFY(waitIdle(s.get()));
    QCOMPARE(s->queueState().failures, 0);
}

void TestXMatomoAnalytics::oldFileGoesFirstAfterARestart()
{
    QVERIFY(TestFiles::write(oldPath(), lines(0, 3)));
    QVERIFY(TestFiles::write(queuePath(), lines(100, 2)));
    auto s = make();
    advance(100, s.get());
    QVERIFY(m_fixture.server->waitForRequests(kPath, 1));
    QCOMPARE(numbersOf(m_fixture.server->requests(kPath).at(0)), range(0, 3));
    // The current queue keeps its name until the ".old" file is done.
    QCOMPARE(TestFiles::read(queuePath()), lines(100, 2));
    QVERIFY(waitIdle(s.get()));
    QVERIFY(!QFile::exists(oldPath()));

    // This step lets the service find that no line is left to send; it then plans the next look,
    // and that one, 30000 ms later, takes up the queue file.
    advance(1000, s.get());
    QVERIFY(pending(s.get(), "upload"));
    advance(30000, s.get());
    QVERIFY(m_fixture.server->waitForRequests(kPath, 2));
    QCOMPARE(numbersOf(m_fixture.server->requests(kPath).at(1)), range(100, 2));
    QVERIFY(waitIdle(s.get()));
    QVERIFY(!QFile::exists(queuePath()));
}

void TestXMatomoAnalytics::threeHitsQueueOneUploadAfterTheFirst()
{
    auto s = make();
    // As while batches are under way: no upload is pending.
    s->dispatch()->cancel(s.get(), "upload");
    XCoreAnalytics *front = XCoreAnalytics::instance();
    front->postEvent("hit", "1", "");
    settle(s.get());
    QVERIFY(pending(s.get(), "upload"));
    // The first hit starts the 30000 ms. The later two arrive at 10000 and must neither restart
    // the wait nor add a second upload: 10000 + 19999 + 1 is when the one batch leaves.
    advance(10000, s.get());
    front->postEvent("hit", "2", "");
    front->postEvent("hit", "3", "");
    settle(s.get());
    advance(19999, s.get());
    QVERIFY(!s->queueState().uploading);
    QCOMPARE(m_fixture.server->count(kPath), 0);
    advance(1, s.get());
    QVERIFY(m_fixture.server->waitForRequests(kPath, 1));
    const QList<QUrlQuery> requests =
        AnalyticsLines::bulkQueries(m_fixture.server->requests(kPath).at(0));
    QCOMPARE(requests.size(), 3);
    // The action of each hit is its number, so this checks the order as well.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(requests[i].queryItemValue("e_a"), QString::number(i + 1));
    QVERIFY(waitIdle(s.get()));
}

void TestXMatomoAnalytics::batchOfEmptyLinesSendsNothing()
{
    QVERIFY(TestFiles::write(queuePath(), QByteArray(10, '\n') + line(7) + '\n'));
    auto s = make();
    advance(100, s.get());
    QCOMPARE(s->queueState().pendingLines, 2);
    QVERIFY(!s->queueState().uploading);
    // An empty batch is no failure and does not end the run: the next batch is planned as after a
    // successful one.
    QVERIFY(pending(s.get(), "upload.pendings"));
    advance(1000, s.get());
    QVERIFY(m_fixture.server->waitForRequests(kPath, 1));
    QCOMPARE(numbersOf(m_fixture.server->requests(kPath).at(0)), QList<int>{7});
    QVERIFY(waitIdle(s.get()));
}

void TestXMatomoAnalytics::oversizeLinesAreDroppedWithAWarning()
{
    // One byte over the limit, so the line in the file is just too long. In the posted event the
    // value alone has this size, and the keys around it make the line longer still.
    const int huge = XMatomoAnalyticsService::kBatchBytes + 1;
    QVERIFY(TestFiles::write(queuePath(), line(1) + '\n' + line(2, huge) + '\n' + line(3) + '\n'));
    LogCapture log;
    auto s = make();
    // Posted now: not even written.
    XCoreAnalytics::instance()->postEvent("a", "b", "", {{"big", QString(huge, 'x')}});
    settle(s.get());
    QCOMPARE(log.count("[FAIL] analytics line larger than a batch dropped:"), 1);
    // The three line feeds are those of the prepared file; the posted event added none.
    QCOMPARE(TestFiles::read(queuePath()).count('\n'), 3);

    advance(100, s.get());
    QVERIFY(m_fixture.server->waitForRequests(kPath, 1));
    QCOMPARE(numbersOf(m_fixture.server->requests(kPath).at(0)), QList<int>({1, 3}));
    QCOMPARE(log.count("[FAIL] analytics line larger than a batch dropped:"), 2);
    QVERIFY(waitIdle(s.get()));
    QVERIFY(!QFile::exists(oldPath()));
}

void TestXMatomoAnalytics::damagedFileIsDroppedWithAWarning()
{
    // The length is given because the literal contains zero bytes and would otherwise end at the
    // first one. line(1) is a good line, yet it goes too, since a damaged file is dropped as a
    // whole.
    QVERIFY(TestFiles::write(oldPath(), line(1) + QByteArray("\n\0\0\0garbage\n", 12)));
    QVERIFY(TestFiles::write(queuePath(), lines(50, 2)));
    LogCapture log;
    auto s = make();
    advance(100, s.get());
    QVERIFY(log.contains("[FAIL] damaged analytics file dropped:"));
    QVERIFY(m_fixture.server->waitForRequests(kPath, 1));
    // Nothing of the damaged file was sent; the queue went next.
    QCOMPARE(numbersOf(m_fixture.server->requests(kPath).at(0)), range(50, 2));
    QVERIFY(waitIdle(s.get()));
    QVERIFY(!QFile::exists(oldPath()));
}

// A full disk or a power loss cuts the last line short: the complete lines before it still go
// out, from the file waiting to be sent and from the queue a new run writes on.
void TestXMatomoAnalytics::tornLastLineDropsOnlyItself()
{
    // The last line stops after 40 bytes and has no line feed, which is what marks it as torn.
    QVERIFY(TestFiles::write(oldPath(), lines(1, 3) + line(4).left(40)));
    QVERIFY(TestFiles::write(queuePath(), lines(10, 2) + "rec=1&idsite=3"));
    LogCapture log;
    auto s = make();
    // The n property lets numbersOf() recognise this hit among the prepared lines.
    XCoreAnalytics::instance()->postEvent("hit", "x", "", {{"n", "12"}});
    settle(s.get());
    // Written after the last complete line, not onto the torn one.
    const QByteArray queue = TestFiles::read(queuePath());
    QVERIFY2(queue.startsWith(lines(10, 2) + "_id=") && queue.endsWith("&n=12&rec=1\n") &&
                 queue.count('\n') == 3,
             queue.constData());

    advance(100, s.get());
    QVERIFY(m_fixture.server->waitForRequests(kPath, 1));
    QCOMPARE(numbersOf(m_fixture.server->requests(kPath).at(0)), range(1, 3));
    QVERIFY(waitIdle(s.get()));
    // As after a restart with two files: one step to finish the ".old" file, then 30000 ms until
    // the queue file has its turn.
    advance(1000, s.get());
    advance(30000, s.get());
    QVERIFY(m_fixture.server->waitForRequests(kPath, 2));
    QCOMPARE(numbersOf(m_fixture.server->requests(kPath).at(1)), QList<int>({10, 11, 12}));
    QVERIFY(!log.contains("[FAIL] damaged analytics file dropped:"));
    // One for each file. A missing end is reported as a torn line and not as damage, which would
    // have cost the whole file.
    QCOMPARE(log.count("[FAIL] torn analytics line dropped:"), 2);
    QVERIFY(waitIdle(s.get()));
}

void TestXMatomoAnalytics::queueFilesAreOwnerOnly()
{
    // The comparisons below mask with owner, group and other bits, because Qt also reports bits
    // for the current user, which would spoil an exact match.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther |
                                            QFileDevice::ExeGroup | QFileDevice::ExeOther;
    auto s = make();
    XCoreAnalytics::instance()->postEvent("a", "b", "");
    settle(s.get());
    QCOMPARE(QFile::permissions(queuePath()) & (ownerOnly | others), ownerOnly);
    // Ends the first run, so that the next service opens the prepared file as one it did not
    // create.
    s.reset();

    // A file of an older run readable by others is narrowed when it is opened.
    QVERIFY(TestFiles::write(queuePath(), lines(0, 12),
                             ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    s = make();
    XCoreAnalytics::instance()->postEvent("a", "b", "");
    settle(s.get());
    QCOMPARE(QFile::permissions(queuePath()) & (ownerOnly | others), ownerOnly);

    // The ".old" file rewritten after a batch stays so.
    advance(100, s.get());
    QVERIFY(m_fixture.server->waitForRequests(kPath, 1));
    QVERIFY(waitIdle(s.get()));
    // Twelve prepared lines and the posted one, with the empty piece at the end, make 14. The
    // first batch takes ten, so 4 remain and the file has to be rewritten.
    QCOMPARE(TestFiles::read(oldPath()).count('\n'), 4);
    QCOMPARE(QFile::permissions(oldPath()) & (ownerOnly | others), ownerOnly);
}

void TestXMatomoAnalytics::unopenableQueueFileWarnsAndDropsTheLine()
{
    // A directory in the place of the queue file makes opening it fail.
    QVERIFY(QDir().mkpath(queuePath()));
    LogCapture log;
    auto s = make();
    XCoreAnalytics::instance()->postEvent("a", "b", "");
    settle(s.get());
    QVERIFY(log.contains("[FAIL] can't open analytics file:"));
    // The service goes before the directory does, so that it can't create a file there in between.
    // The directory must not stay, or a later test could not write its queue.
    s.reset();
    QVERIFY(QDir(queuePath()).removeRecursively());
}

void TestXMatomoAnalytics::noNetworkWaitsForTheAccessibilityChange()
{
    // Set before the service starts. Having no network does not make it inactive; it merely plans
    // no upload.
    m_fixture.setAccessible(false);
    QVERIFY(TestFiles::write(queuePath(), lines(0, 1)));
    auto s = make();
    QVERIFY(s->isActive());
    QVERIFY(!pending(s.get(), "upload"));
    advance(60000, s.get());
    QCOMPARE(m_fixture.server->count(), 0);

    // The change itself has to plan the upload, as no hit is posted and the earlier 60000 ms left
    // nothing pending.
    m_fixture.setAccessible(true);
    settle(s.get());
    QVERIFY(pending(s.get(), "upload"));
    advance(1000, s.get());
    QVERIFY(m_fixture.server->waitForRequests(kPath, 1));
    QVERIFY(waitIdle(s.get()));
}

void TestXMatomoAnalytics::oneBatchInFlight()
{
    // The reply never comes within the test, so the first batch stays in flight while the other
    // triggers are tried.
    m_fixture.server->route(kPath, Response::stalled());
    QVERIFY(TestFiles::write(queuePath(), lines(0, 15)));
    LogCapture log;
    auto s = make();
    advance(100, s.get());
    QVERIFY(m_fixture.server->waitForRequests(kPath, 1));
    QVERIFY(s->queueState().uploading);

    // Every way of starting an upload finds the batch under way.
    m_fixture.setAccessible(false);
    m_fixture.setAccessible(true);
    XCoreAnalytics::instance()->postEvent("a", "b", "");
    settle(s.get());
    s->scheduleUpload(10);
    // Two waits of 30000 ms, so that a look planned by the hit, and one planned after it, would
    // both have fallen due.
    advance(30000, s.get());
    advance(30000, s.get());
    QCOMPARE(log.count("[REQUEST]"), 1);
    QCOMPARE(m_fixture.server->count(kPath), 1);
    // 15 lines and the empty piece make 16, and the batch in flight took ten. The posted hit is
    // not among the 6; it waits in the queue file.
    QCOMPARE(s->queueState().pendingLines, 6);

    // The batch dies with its owner, and says so, before the test ends.
    s.reset();
    QVERIFY(log.waitFor("[SKIP] network call"));
}

void TestXMatomoAnalytics::purgeWhileABatchIsInFlightKeepsNothing()
{
    // Shared between the guard and the test. The reply is held back until the promise is kept,
    // which lets the purge happen while the batch is out.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    // The server thread must never be left waiting, whatever fails.
    auto unblock = qScopeGuard([release] {
        // A promise can be kept just once. If the test has already done so, a second set_value()
        // throws, and an exception must not leave the guard.
        try {
            release->set_value();
        } catch (const std::future_error &) {
        }
    });
    m_fixture.server->route(kPath, [released](const TestHttpServer::Request &) {
        released.wait();
        return Response(500, "late");
    });
    QVERIFY(TestFiles::write(queuePath(), lines(0, 15)));
    auto s = make();
    advance(100, s.get());
    QVERIFY(m_fixture.server->waitForRequests(kPath, 1));

    // The purge comes after the stop and before the reply. The batch's lines are in memory at this
    // point, so removing the files alone would not get rid of them.
    s->setRunning(false);
    s->purgeQueue();
    QVERIFY(!QFile::exists(queuePath()));
    QVERIFY(!QFile::exists(oldPath()));
    unblock.dismiss();
    // The late answer is a 500, which would normally put the batch back into the queue, as
    // sixFailuresStopScheduling() shows.
    release->set_value();
    QVERIFY(waitIdle(s.get()));
    // The failed batch was not put back, and nothing was written again.
    QCOMPARE(s->queueState().pendingLines, 0);
    QVERIFY(!QFile::exists(oldPath()));

    // A new start would send whatever had survived: the first look comes after 100 ms, the later
    // ones within the 60000. The count stays at the one request made before the purge.
    s->setRunning(true);
    advance(100, s.get());
    advance(60000, s.get());
    QCOMPARE(m_fixture.server->count(kPath), 1);
}

void TestXMatomoAnalytics::locationChangeReachesTheNextBatch()
{
    QVERIFY(TestFiles::write(queuePath(), lines(0, 1)));
    auto s = make();
    QCOMPARE(s->idSite(), "33");
    // Changed after the service has read the first location and before its first upload, so the
    // options must be looked up again when the batch is made.
    XEnvironment::envRef("server.location") = "china.production";
    advance(100, s.get());
    QVERIFY(m_fixture.server->waitForRequests("/china.php", 1));
    QCOMPARE(bodyOf(m_fixture.server->requests("/china.php").at(0)).value("token_auth"),
             kChinaToken);
    QCOMPARE(s->authToken(), kChinaToken);
    QCOMPARE(s->idSite(), "2");
    // The old endpoint got nothing: address, token and site changed together.
    QCOMPARE(m_fixture.server->count(kPath), 0);
    QVERIFY(waitIdle(s.get()));
}

void TestXMatomoAnalytics::destructionWritesWhatWasPosted()
{
    auto s = make();
    XCoreAnalytics::instance()->postEvent("last", "words", "");
    // No settle() before this, so the event may still be waiting in the dispatch. The destructor
    // has to see it written before it returns, because the file is read right afterwards.
    s.reset();
    const QUrlQuery query(QString::fromLatin1(TestFiles::read(queuePath()).trimmed()));
    QCOMPARE(query.queryItemValue("e_c"), "last");
}

QTEST_GUILESS_MAIN(TestXMatomoAnalytics)
#include "tst_xmatomoanalytics.moc"
