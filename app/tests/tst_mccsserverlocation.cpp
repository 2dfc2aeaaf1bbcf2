/*
 * Drives MCCSServerLocation with a local HTTP server, simulated network interfaces and a simulated
 * clock, and checks how it chooses between "world" and "china" from the default locale or from a
 * geolocation reply. The outcome is read from the object's properties and signals, from the
 * "server.location" option and from the log. Construction already takes a first decision, so a
 * test sets locale and options before calling make(). Later decisions fall due a simulated second
 * after a trigger and are reached with advance(), while HTTP replies take real time and are waited
 * for.
 */
#include <logcapture.h>
#include <osfixture.h>
#include <testhttpserver.h>

#include <mccsserverlocation.h>
#include <prismlaneversion.h>
#include <sim/simnetworkinterfaces.h>
#include <xdispatch.h>
#include <xenvironment.h>
#include <xnetworkcontext.h>
#include <xplatformnotifications.h>

#include <QCoreApplication>
#include <QLocale>
#include <QTest>

#include <memory>

using Response = TestHttpServer::Response;
// Registers Response with the meta type system, through which QTest stores table cells and QFETCH
// reads them back.
Q_DECLARE_METATYPE(TestHttpServer::Response)

namespace {

const QString kPath = "/json/";
// Sent as the "key" query item. The log test searches for the same text as a literal, so the two
// must change together.
const QString kKey = "DUMMYKEY0123456";

// The signals of one object, counted on the test's thread (they may come from the worker).
struct Signals
{
    int worldWide = 0;
    int updating = 0;
    int status = 0;
    int query = 0;
};

// The address and coordinates here are the very texts addressCoordinatesAndKeyAreNotLogged() looks
// for in the log.
QByteArray reply(const QByteArray &country, const QByteArray &extra = {})
{
    return "{\"status\": \"success\", \"countryCode\": \"" + country +
           "\", \"lat\": 39.9042, \"lon\": 116.4074, \"query\": \"203.0.113.7\"" + extra + "}";
}

} // namespace

class TestMCCSServerLocation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void localeDecidesAtConstruction_data();
    void localeDecidesAtConstruction();
    void geolocationReplies_data();
    void geolocationReplies();
    void fiveFailuresFallBackToTheLocale();
    void withoutConsentOrNetworkTheLocaleDecides();
    void togglingWithinASecondLeavesOnePendingTask();
    void equalDecisionRewritesNothing();
    void addressCoordinatesAndKeyAreNotLogged();
    void plainHttpServiceIsRefused();
    void noLocationServerTheLocaleDecides();
    void updatingWhileTheReplyIsAwaited();
    void instanceIsOneObject();

private:
    // The signals are connected only after the constructor has returned, so the locale decision it
    // takes is not counted. A count of one for isWorldWideChanged therefore means a change after
    // construction.
    std::unique_ptr<MCCSServerLocation> make(Signals *counts = nullptr)
    {
        auto location = std::make_unique<MCCSServerLocation>(nullptr);
        if (counts) {
            MCCSServerLocation *l = location.get();
            connect(l, &MCCSServerLocation::isWorldWideChanged, this,
                    [counts] { ++counts->worldWide; });
            connect(l, &MCCSServerLocation::isUpdatingChanged, this,
                    [counts] { ++counts->updating; });
            connect(l, &MCCSServerLocation::locationStatusChanged, this,
                    [counts] { ++counts->status; });
            connect(l, &MCCSServerLocation::queryWithIpEnabledChanged, this,
                    [counts] { ++counts->query; });
        }
        return location;
    }
    // Makes the network context see the machine connected or not.
    void setAccessible(bool accessible)
    {
        // Loopback is in both lists and does not count as a connection: only the second interface
        // makes the context accessible.
        m_os.world->networkInterfaces().setInterfaces(
            accessible ? QList<OsNetworkInterfaces::Interface>{SimNetworkInterfaces::loopback(),
                                                               SimNetworkInterfaces::up(
                                                                   "eth0", {"192.0.2.10"})}
                       : QList<OsNetworkInterfaces::Interface>{SimNetworkInterfaces::loopback()});
        // Emitted after the list is replaced, so that a listener reading the interfaces finds the
        // new state.
        emit XPlatformNotifications::instance()->networkConnectivityChanged();
        // This moves the clock for a location object that already exists as well, so a decision
        // due within these three seconds can be taken before the function returns.
        advance(3000);
        QTRY_COMPARE(XNetworkContext::instance()->isAccessible(), accessible);
        QCoreApplication::processEvents();
    }
    // Moves the clock, then flushes the network context's dispatch, and only then runs this
    // thread's events, so signals queued by the flushed work are delivered before it returns. It
    // does not wait for HTTP traffic: callers do that with waitForRequests() or the QTRY macros.
    void advance(qint64 ms)
    {
        m_os.advance(ms);
        XNetworkContext::instance()->dispatch()->flush();
        QCoreApplication::processEvents();
    }
    QString location() const { return XEnvironment::env("server.location").toString(); }

    OsFixture m_os;
    // Made anew for each test, so request counts start at zero and no route is carried over.
    std::unique_ptr<TestHttpServer> m_server;
};

void TestMCCSServerLocation::initTestCase()
{
    // Done once for the whole run. The environment is shared by the tests, so init() writes the
    // options they change back to known values.
    XEnvironment::initialize("mccs", "Arcwell", PRISMLANE_VERSION);
    XNetworkContext::instance();
}

void TestMCCSServerLocation::init()
{
    m_os = OsFixture::install();
    m_server = std::make_unique<TestHttpServer>();
    // The URL belongs to the server just made, so it has to be written again for each test.
    XEnvironment::envRef("location.api") = m_server->url(kPath).toString();
    XEnvironment::envRef("location.api.key") = kKey;
    XEnvironment::envRef("server.location") = "world.production";
    // Undoes the default locale an earlier test may have left, since that setting is process-wide.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The network context is shared too. Starting offline gives the later setAccessible(true) a
    // real change to report.
    setAccessible(false);
}

void TestMCCSServerLocation::cleanup()
{
    m_server.reset();
}

// The value of "server.location" before construction and the value expected after it.
void TestMCCSServerLocation::localeDecidesAtConstruction_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "world.production"
                           << "world.production";
    QTest::newRow("zh_CN") << QLocale(QLocale::Chinese, QLocale::China) << "world.production"
                           << "china.production";
    QTest::newRow("zh_HK") << QLocale(QLocale::Chinese, QLocale::HongKong) << "world.production"
                           << "china.production";
    QTest::newRow("zh_MO") << QLocale(QLocale::Chinese, QLocale::Macao) << "world.production"
                           << "china.production";
    // The territory decides, not the language: Portuguese in Macao gives china, while Chinese in
    // Taiwan or Singapore gives world.
    QTest::newRow("pt_MO") << QLocale(QLocale::Portuguese, QLocale::Macao) << "world.production"
                           << "china.production";
    QTest::newRow("zh_TW") << QLocale(QLocale::Chinese, QLocale::Taiwan) << "world.production"
                           << "world.production";
    QTest::newRow("zh_SG") << QLocale(QLocale::Chinese, QLocale::Singapore) << "world.production"
                           << "world.production";
    // Only the part before the dot is replaced, so "world.staging" becomes "china.staging".
    QTest::newRow("staging follows") << QLocale(QLocale::Chinese, QLocale::China) << "world.staging"
                                     << "china.staging";
    // Without a dot the whole value is the family, and no stage is added to it.
    QTest::newRow("no stage") << QLocale(QLocale::Chinese, QLocale::China) << "world"
                              << "china";
}

void TestMCCSServerLocation::localeDecidesAtConstruction()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QLocale::setDefault(locale);
    XEnvironment::envRef("server.location") = before;
    // Captured from before construction, because the constructor itself writes the line checked
    // below.
    LogCapture log;
    auto l = make();
    // The other expectations follow from the expected option: "china.staging" means not
    // world-wide, china first in the preference and "cn" in the log.
    const bool world = after.startsWith("world");
    QCOMPARE(l->isWorldWide(), world);
    QCOMPARE(location(), after);
    // The decided family is asked first.
    const QStringList preference =
        world ? QStringList{"world", "china"} : QStringList{"china", "world"};
    QCOMPARE(l->serverPreference(), preference);
    QCOMPARE(l->locationStatus(), MCCSServerLocation::NoLocation);
    QVERIFY(!l->isUpdating());
    QVERIFY(log.contains(QString("[MCCSServerLocation] Update server location with locale: ") +
                         (world ? "ww" : "cn")));
    QCOMPARE(m_server->count(), 0);
}

void TestMCCSServerLocation::geolocationReplies_data()
{
    QTest::addColumn<Response>("response");
    // 1 world, 0 china, -1 a failed reply.
    QTest::addColumn<int>("decision");

    QTest::newRow("CN") << Response::json(reply("CN")) << 0;
    QTest::newRow("MO") << Response::json(reply("MO")) << 0;
    QTest::newRow("HK") << Response::json(reply("HK")) << 0;
    // The country code is compared exactly, so lower case is still a successful reply but decides
    // for world.
    QTest::newRow("cn in lower case") << Response::json(reply("cn")) << 1;
    QTest::newRow("TW") << Response::json(reply("TW")) << 1;
    QTest::newRow("US") << Response::json(reply("US")) << 1;
    QTest::newRow("coordinates as texts")
        << Response::json("{\"countryCode\": \"CN\", \"lat\": \"1\", \"lon\": \"2\"}") << 0;
    // Both coordinates must be present for a reply to count, although the country alone decides
    // the family.
    QTest::newRow("no lat") << Response::json("{\"countryCode\": \"CN\", \"lon\": 2}") << -1;
    QTest::newRow("no lon") << Response::json("{\"countryCode\": \"CN\", \"lat\": 1}") << -1;
    QTest::newRow("no country") << Response::json("{\"lat\": 1, \"lon\": 2}") << -1;
    QTest::newRow("empty country")
        << Response::json("{\"countryCode\": \"\", \"lat\": 1, \"lon\": 2}") << -1;
    // The body alone would decide for china, so this row shows that the HTTP status is checked as
    // well.
    QTest::newRow("http error with a good object") << Response::json(reply("CN"), 500) << -1;
    QTest::newRow("not json") << Response(200, "<html/>") << -1;
    // Valid JSON, but not an object.
    QTest::newRow("array") << Response::json("[]") << -1;
    QTest::newRow("empty") << Response(200) << -1;
}

void TestMCCSServerLocation::geolocationReplies()
{
    QFETCH(Response, response);
    QFETCH(int, decision);
    m_server->route(kPath, response);
    // The network is up before the object exists, so giving consent is the only trigger in this
    // test.
    setAccessible(true);
    Signals counts;
    auto l = make(&counts);
    // Begins after make(), which keeps the constructor's locale line out of the capture.
    LogCapture log;
    l->setQueryWithIpEnabled(true);
    QCOMPARE(counts.query, 1);
    // The query is due exactly 1000 ms after consent: nothing may have been sent at 999, and one
    // more millisecond releases it.
    advance(999);
    QCOMPARE(m_server->count(), 0);
    advance(1);
    QVERIFY(m_server->waitForRequests(kPath, 1));
    const TestHttpServer::Request request = m_server->requests(kPath).first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.query.queryItemValue("key"), kKey);

    if (decision < 0) {
        QVERIFY(log.waitFor("[FAIL] fail to get server urls:"));
        QTRY_COMPARE(l->failureCount(), 1);
        // Between attempts the object is not updating, even though the next attempt is already due
        // in a second.
        QVERIFY(!l->isUpdating());
        QCOMPARE(l->locationStatus(), MCCSServerLocation::NoLocation);
        // A failed reply leaves the decision taken from the locale at construction in place.
        QCOMPARE(location(), QString("world.production"));
        // The next attempt a second later.
        advance(1000);
        QVERIFY(m_server->waitForRequests(kPath, 2));
        QVERIFY(log.waitFor("[FAIL] fail to get server urls:") &&
                QTest::qWaitFor([&] { return l->failureCount() == 2; }));
        return;
    }
    const bool world = decision == 1;
    QVERIFY(log.waitFor(QString("[MCCSServerLocation] Update server location with api: ") +
                        (world ? "ww" : "cn")));
    QTRY_VERIFY(!l->isUpdating());
    QCOMPARE(l->isWorldWide(), world);
    QCOMPARE(location(), world ? QString("world.production") : QString("china.production"));
    QCOMPARE(l->locationStatus(), MCCSServerLocation::LatandLon);
    QCOMPARE(l->failureCount(), 0);
    QTRY_COMPARE(counts.status, 1);
    // The en_US locale has already decided for world, so a world reply changes nothing and only a
    // china reply emits the signal.
    QCOMPARE(counts.worldWide, world ? 0 : 1);
    // Decided: no further request until something changes.
    advance(5000);
    QCOMPARE(m_server->count(), 1);
}

void TestMCCSServerLocation::fiveFailuresFallBackToTheLocale()
{
    m_server->route(kPath, Response(503, "busy"));
    setAccessible(true);
    // Chinese here, so that the fallback's "cn" line differs from what init()'s locale would give.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    LogCapture log;
    auto l = make();
    QCOMPARE(location(), QString("china.production"));
    l->setQueryWithIpEnabled(true);
    for (int n = 1; n <= 5; ++n) {
        advance(1000);
        QVERIFY(m_server->waitForRequests(kPath, n));
        // Each failure has to be handled before the clock moves on, because the next attempt is
        // timed from it. Advancing earlier could pass the second before the retry is pending.
        QTRY_COMPARE(log.count("[FAIL] fail to get server urls:"), n);
    }
    // One line comes from the constructor and the second from the fallback after the fifth
    // failure.
    QTRY_COMPARE(log.count("Update server location with locale: cn"), 2);
    QTRY_VERIFY(!l->isUpdating());
    // The fallback also clears the count, so a later series starts from zero again.
    QCOMPARE(l->failureCount(), 0);
    QCOMPARE(l->locationStatus(), MCCSServerLocation::NoLocation);
    // The series ends here ...
    advance(10000);
    QCOMPARE(m_server->count(kPath), 5);
    // ... until the network comes back.
    setAccessible(false);
    setAccessible(true);
    advance(1000);
    QVERIFY(m_server->waitForRequests(kPath, 6));
}

void TestMCCSServerLocation::withoutConsentOrNetworkTheLocaleDecides()
{
    // The reply contradicts the en_US locale, so a query made by mistake would also show as a
    // change to china.
    m_server->route(kPath, Response::json(reply("CN")));
    LogCapture log;
    auto l = make();
    // Without consent, every change of accessibility leads to the locale a second later.
    setAccessible(true);
    advance(1000);
    // The constructor wrote the first line, so each trigger in this test adds one: going online,
    // going offline, then consent while offline.
    QTRY_COMPARE(log.count("Update server location with locale: ww"), 2);
    setAccessible(false);
    advance(1000);
    QTRY_COMPARE(log.count("Update server location with locale: ww"), 3);
    // With consent but no network: the locale as well.
    l->setQueryWithIpEnabled(true);
    advance(1000);
    QTRY_COMPARE(log.count("Update server location with locale: ww"), 4);
    // Waits 100 ms of real time for a request that must not come.
    QVERIFY(!m_server->waitForRequests(kPath, 1, 100));
}

void TestMCCSServerLocation::togglingWithinASecondLeavesOnePendingTask()
{
    m_server->route(kPath, Response::json(reply("CN")));
    setAccessible(true);
    Signals counts;
    auto l = make(&counts);
    LogCapture log;
    l->setQueryWithIpEnabled(true);
    advance(500);
    // Consent at 0 ms had set a task for 1000 ms. Withdrawing it at 500 ms replaces that task with
    // one due at 1500 ms.
    l->setQueryWithIpEnabled(false);
    // Setting the same value again emits no signal, which is why the count below is two and not
    // three.
    l->setQueryWithIpEnabled(false);
    QCOMPARE(counts.query, 2);
    // This reaches 1499 ms, well past the first task's time, so a line here would mean that task
    // had survived. The next millisecond brings the one that is left.
    advance(999);
    QCOMPARE(log.count("Update server location with locale"), 0);
    advance(1);
    QTRY_COMPARE(log.count("Update server location with locale: ww"), 1);
    advance(5000);
    QCOMPARE(log.count("Update server location with locale"), 1);
    QCOMPARE(m_server->count(), 0);
}

void TestMCCSServerLocation::equalDecisionRewritesNothing()
{
    m_server->route(kPath, Response::json(reply("US")));
    // A stage other than production shows that an equal decision leaves the whole option
    // untouched.
    XEnvironment::envRef("server.location") = "world.staging";
    setAccessible(true);
    Signals counts;
    auto l = make(&counts);
    l->setQueryWithIpEnabled(true);
    advance(1000);
    QVERIFY(m_server->waitForRequests(kPath, 1));
    QTRY_COMPARE(l->locationStatus(), MCCSServerLocation::LatandLon);
    QTRY_VERIFY(!l->isUpdating());
    QCOMPARE(location(), QString("world.staging"));
    QCOMPARE(counts.worldWide, 0);
    // The status still goes from NoLocation to LatandLon once, although the family stays the same.
    QTRY_COMPARE(counts.status, 1);

    // A china reply next time switches, keeping the stage.
    m_server->route(kPath, Response::json(reply("HK")));
    // Going offline and back is what triggers a new query, since a successful decision is
    // otherwise final.
    setAccessible(false);
    setAccessible(true);
    advance(1000);
    QTRY_COMPARE(location(), QString("china.staging"));
    QTRY_COMPARE(counts.worldWide, 1);
    QVERIFY(!l->isWorldWide());
}

void TestMCCSServerLocation::addressCoordinatesAndKeyAreNotLogged()
{
    m_server->route(kPath, Response::json(reply("CN")));
    setAccessible(true);
    LogCapture log;
    auto l = make();
    l->setQueryWithIpEnabled(true);
    advance(1000);
    QVERIFY(log.waitFor("Update server location with api: cn"));
    // Proves that the request itself was logged, so the search below has the line in which the key
    // could appear.
    QVERIFY(log.contains("[REQUEST]"));
    for (const QString &line : log.texts()) {
        for (const char *secret : {"203.0.113.7", "39.9042", "116.4074", "DUMMYKEY0123456"})
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

void TestMCCSServerLocation::plainHttpServiceIsRefused()
{
    // Plain HTTP passes for the local test server but not for a remote host.
    XEnvironment::envRef("location.api") = "http://geolocation.example.invalid/json/";
    setAccessible(true);
    LogCapture log;
    auto l = make();
    l->setQueryWithIpEnabled(true);
    advance(1000);
    QVERIFY(log.waitFor("[FAIL] server url is neither https nor local:"));
    QVERIFY(log.waitFor("[FAIL] fail to get server urls:"));
    // The refusal is counted like a failed reply.
    QTRY_COMPARE(l->failureCount(), 1);
    QVERIFY(!log.contains("[REQUEST] \"GET\" \"http://geolocation"));
}

// With consent and network but no geolocation service in the options (none is built in):
// nothing is asked, the locale decides at once as after failed replies, and nothing is
// retried.
void TestMCCSServerLocation::noLocationServerTheLocaleDecides()
{
    XEnvironment::envRef("location.api") = QString();
    setAccessible(true);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    Signals counts;
    auto l = make(&counts);
    QCOMPARE(location(), QString("china.production"));
    // Starts after construction, so the locale line awaited below comes from the trigger and not
    // from the constructor.
    LogCapture log;
    l->setQueryWithIpEnabled(true);
    advance(1000);
    QVERIFY(log.waitFor("[MCCSServerLocation] Update server location with locale: cn"));
    QTRY_VERIFY(!l->isUpdating());
    QCOMPARE(log.count("[MCCSServerLocation] no location server is set up: no query"), 1);
    QCOMPARE(l->locationStatus(), MCCSServerLocation::NoLocation);
    QCOMPARE(l->failureCount(), 0);
    // Updating goes on and off once even though no request is made.
    QTRY_COMPARE(counts.updating, 2);
    advance(10000);
    QCOMPARE(log.count("[FAIL]"), 0);
    QCOMPARE(log.count("no location server"), 1);
    QVERIFY(!log.contains("[REQUEST]"));
    QCOMPARE(m_server->count(), 0);
    QCOMPARE(location(), QString("china.production"));
}

void TestMCCSServerLocation::updatingWhileTheReplyIsAwaited()
{
    Response late = Response::json(reply("CN"));
    // Keeps the reply outstanding while the triggers below arrive, yet stays under the five
    // seconds QTRY_VERIFY waits by default.
    late.delayMs = 3000;
    m_server->route(kPath, late);
    setAccessible(true);
    Signals counts;
    auto l = make(&counts);
    l->setQueryWithIpEnabled(true);
    advance(1000);
    QVERIFY(m_server->waitForRequests(kPath, 1));
    QVERIFY(l->isUpdating());
    // Another trigger meanwhile starts nothing.
    l->setQueryWithIpEnabled(false);
    l->setQueryWithIpEnabled(true);
    advance(1000);
    QTRY_VERIFY(!l->isUpdating());
    QCOMPARE(l->isWorldWide(), false);
    // One change to true and one to false: a single run in spite of the extra triggers.
    QTRY_COMPARE(counts.updating, 2);
    QCOMPARE(m_server->count(kPath), 1);
}

void TestMCCSServerLocation::instanceIsOneObject()
{
    MCCSServerLocation *a = MCCSServerLocation::instance();
    QCOMPARE(MCCSServerLocation::instance(), a);
    // create() has the signature of a QML singleton factory. It must hand out the C++ instance, or
    // the interface would follow a different object from the rest of the program.
    QCOMPARE(MCCSServerLocation::create(nullptr, nullptr), a);
    QCOMPARE(a->thread(), QCoreApplication::instance()->thread());
}

QTEST_GUILESS_MAIN(TestMCCSServerLocation)
#include "tst_mccsserverlocation.moc"
