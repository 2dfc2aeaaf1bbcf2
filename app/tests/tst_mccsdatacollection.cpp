/*
 * Follows usage events from the call that fires them to the queue file on disk and on to a local
 * HTTP server that stands in for the analytics service. Tests fire events at a collector, let the
 * back end's worker finish with settle(), and then read back either the queue file or the requests
 * the server recorded. Upload delays run on simulated time that advance() moves, while the network
 * exchange itself is awaited in real time. The environment, the server location and the settings
 * are shared by the whole process, so init() sets the environment again before every test and
 * cleanup() settles the location before the fixture is taken down.
 */
#include <analyticsfixture.h>
#include <analyticslines.h>
#include <logcapture.h>
#include <testfiles.h>

#include <mccsdatacollection.h>
#include <mccsserverlocation.h>
#include <os.h>
#include <osclock.h>
#include <osregistry.h>
#include <xanalyticsqueue.h>
#include <xcoreanalytics.h>
#include <xdispatch.h>
#include <xenvironment.h>
#include <xmatomoanalyticsservice.h>
#include <xsingleton.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QTimeZone>
#include <QtQml/qqmlextensionplugin.h>
#include <QUrlQuery>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

// A statically linked QML module is found by an engine only if its plugin is imported like this;
// qmlReportsThroughTheSingleton() relies on it for "import Mccs".
Q_IMPORT_QML_PLUGIN(MccsPlugin)

using Response = TestHttpServer::Response;
using DC = MCCSDataCollection;

namespace {

// Each server family gets its own path, so the path of a recorded request shows which family's
// configuration the back end used.
const QString kPath = "/matomo.php";
const QString kChinaPath = "/china.php";
// The tokens differ for the same reason: a request sent to the right path with the other family's
// token must not pass.
const QString kToken = "0123456789abcdef0123456789abcdef";
const QString kChinaToken = "fedcba9876543210fedcba9876543210";
// This is the text form of dimension3 and dimension13. It resolves whole seconds only, so tests
// that tell two times apart move the clock by at least a second.
const QString kTimeFormat = "yyyy-MM-dd hh:mm:ss";

// Decodes fully, so results compare with plain text. A missing key and an empty value both come
// back as an empty string; a test that must tell them apart asks hasQueryItem() as well.
QString value(const QUrlQuery &query, const QString &key)
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace

class TestMCCSDataCollection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void namesOfActionsAndDimensions_data();
    void namesOfActionsAndDimensions();
    void inactiveDropsEventsForGood();
    void noAnalyticsServerQueuesNothing();
    void eventsCarryTheStandardDimensions();
    void launchCarriesTheStartTime();
    void exitCarriesTheRunLength();
    void onOffEvents_data();
    void onOffEvents();
    void unknownActionsPostEmptyNames_data();
    void unknownActionsPostEmptyNames();
    void eventsAreHeldWhileTheLocationIsDecided();
    void earlierLinesWaitForConsent();
    void withdrawnConsentPurgesTheQueue();
    void recordInTheWithdrawalWindowNeverLands();
    void withdrawalAbortsTheUploadUnderWay();
    void clientIdIsShared_data();
    void clientIdIsShared();
    void instanceIsOneObject();
    void qmlReportsThroughTheSingleton();

private:
    // Consent goes through the setter after construction, as it does in the program, so the purge
    // and upload logic tied to the setter takes part. Pass false to start without consent.
    std::unique_ptr<DC> make(bool active = true)
    {
        auto dc = std::make_unique<DC>(nullptr);
        dc->setIsActive(active);
        return dc;
    }
    QString queuePath() const { return AnalyticsFixture::homeFile("MatomoAnalytics.log"); }
    // Needed between firing an event and looking at the queue file, because the file is written on
    // the back end's worker and not by the call that fires the event.
    void settle(DC *dc) { AnalyticsFixture::settle(dc->backEnd()->dispatch()); }
    // Moves simulated time together with the back end's dispatch queue, so due upload looks take
    // place. Tests that only need a later time stamp advance m_fixture.os.clock instead.
    void advance(qint64 ms, DC *dc) { m_fixture.advance(ms, dc->backEnd()->dispatch()); }
    // Waits in real time, up to 10 seconds, because an upload ends when the server has answered
    // and not when the simulated clock moves.
    bool waitIdle(DC *dc)
    {
        return QTest::qWaitFor([dc] { return !dc->backEnd()->queueState().uploading; }, 10000);
    }
    // The server location decides from the locale again, and nothing of it is left pending.
    void settleLocation()
    {
        MCCSServerLocation *location = MCCSServerLocation::instance();
        location->setQueryWithIpEnabled(false);
        // The switch acts after a delay in simulated time, so waiting alone would not be enough;
        // the test that turns the query on makes the same step of 1000 ms.
        m_fixture.os.advance(1000);
        // A failed QVERIFY in a helper returns from the helper only, so cleanup() still goes on to
        // take the fixture down.
        QVERIFY(QTest::qWaitFor([location] { return !location->isUpdating(); }));
        QCoreApplication::processEvents();
    }

    // Collectors made by make() are local to a test and therefore gone before cleanup() touches
    // the fixture they use.
    AnalyticsFixture m_fixture;
};

void TestMCCSDataCollection::initTestCase()
{
    AnalyticsFixture::initTestCase();
    // Fixed before the server location is created, since it decides from the locale; with the
    // machine's own locale the chosen family would depend on where the tests run.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    XEnvironment::envRef("server.location") = "world.production";
    MCCSServerLocation::instance();
}

void TestMCCSDataCollection::init()
{
    // Comes first because the server it holds supplies the addresses set below.
    m_fixture.init();
    // Set again for each test, since eventsAreHeldWhileTheLocationIsDecided() leaves
    // "china.production" here.
    XEnvironment::envRef("server.location") = "world.production";
    XEnvironment::envRef("analytics.matomo.api.world.production") =
        m_fixture.server->url(kPath).toString();
    XEnvironment::envRef("analytics.matomo.token.world.production") = kToken;
    // The site ids, 33 and 2, also differ, so a single queued line already shows which family it
    // was made for.
    XEnvironment::envRef("analytics.matomo.idsite.world.production") = "33";
    XEnvironment::envRef("analytics.matomo.api.china.production") =
        m_fixture.server->url(kChinaPath).toString();
    XEnvironment::envRef("analytics.matomo.token.china.production") = kChinaToken;
    XEnvironment::envRef("analytics.matomo.idsite.china.production") = "2";
    // Lookups of the location by IP address go to the test server as well; a test that turns them
    // on supplies the answer with a route for "/json/".
    XEnvironment::envRef("location.api") = m_fixture.server->url("/json/").toString();
    XEnvironment::envRef("location.api.key") = "DUMMYKEY0123456";
    m_fixture.server->route(kPath, Response(200, "{}"));
    m_fixture.server->route(kChinaPath, Response(200, "{}"));
}

void TestMCCSDataCollection::cleanup()
{
    // Must precede the fixture's cleanup: a lookup still pending would otherwise be left with a
    // server and simulated timers that are being taken down.
    settleLocation();
    m_fixture.cleanup();
}

void TestMCCSDataCollection::cleanupTestCase()
{
    // The tests that use the singleton reset it themselves, but a failed check returns before they
    // get that far. Resetting here keeps the object from outliving the fixture.
    DC::resetInstance();
    m_fixture.cleanupTestCase();
}

void TestMCCSDataCollection::namesOfActionsAndDimensions_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");

    QTest::newRow("launch") << int(DC::ACT_APP_LAUNCH) << "start"
                            << "app";
    QTest::newRow("game exit") << int(DC::ACT_GAME_EXIT) << "game_end"
                               << "game_execution";
    QTest::newRow("settings") << int(DC::ACT_SETTINGS_ENTER) << "setting_click"
                              << "setting";
    // "auto_game_mode" is the name of two actions, this one and the mode row further down; only
    // the category, "setting_basic" or "mode", tells their events apart.
    QTest::newRow("auto game mode setting")
        << int(DC::ACT_SETTINGS_AUTO_GAME_MODE) << "auto_game_mode"
        << "setting_basic";
    QTest::newRow("language") << int(DC::ACT_SETTINGS_LANGUAGE) << "language"
                              << "setting_basic";
    QTest::newRow("privacy") << int(DC::ACT_SETTINGS_PRIVACY) << "privacy"
                             << "setting_privacy";
    QTest::newRow("refresh") << int(DC::ACT_MONITOR_REFRESH) << "refresh"
                             << "monitor";
    QTest::newRow("delete") << int(DC::ACT_PROFILE_DELETE) << "delete"
                            << "profile";
    QTest::newRow("auto game mode") << int(DC::ACT_AUTO_GAME_MODE) << "auto_game_mode"
                                    << "mode";
    QTest::newRow("unbind other") << int(DC::ACT_GAME_MODE_UNBIND_OTHER) << "other_disconnect"
                                  << "mode";
    QTest::newRow("gpu") << int(DC::ACT_GPU) << "check_gpu"
                         << "monitor";
    QTest::newRow("orbdial") << int(DC::ACT_MONITOR_ORBDIAL) << "osd_sync_orbdial"
                             << "monitor";
    QTest::newRow("unknown") << int(DC::ACT_UNKNOWN) << ""
                             << "";
    // 34 and -1 lie just outside the action table on either side, so a lookup without a range
    // check would show up here.
    QTest::newRow("beyond") << 34 << ""
                            << "";
    QTest::newRow("negative") << -1 << ""
                              << "";
}

void TestMCCSDataCollection::namesOfActionsAndDimensions()
{
    QFETCH(int, action);
    QFETCH(QString, name);
    QFETCH(QString, category);
    QCOMPARE(DC::actionName(action), name);
    QCOMPARE(DC::categoryName(action), category);

    // Dimension indexes count from 0 and names from 1, so index n is named "dimension" followed by
    // n + 1. Index 12 gives "dimension13", the highest name, and 13 is already past the end.
    QCOMPARE(DC::dimensionName(DC::CD_CLIENT_ID), "dimension1");
    QCOMPARE(DC::dimensionName(DC::CD_EVENT_TIMESTAMP_UTC), "dimension13");
    QCOMPARE(DC::dimensionName(13), "");
    QCOMPARE(DC::dimensionName(-1), "");
}

void TestMCCSDataCollection::inactiveDropsEventsForGood()
{
    auto dc = make(false);
    dc->fireCustomEvent(DC::ACT_PROFILE_ADD, "a.mccs");
    // Lets the worker handle the event while consent is still missing. Without this step the
    // activation below could overtake it and the test would prove nothing.
    settle(dc.get());
    dc->setIsActive(true);
    settle(dc.get());
    QVERIFY(!QFile::exists(queuePath()));
    // 100 seconds lies far beyond the 100 ms after which an active queue first looks for lines to
    // upload, so an event kept back would have been sent by now.
    advance(100000, dc.get());
    QCOMPARE(m_fixture.server->count(), 0);
}

// With the user's consent but no analytics server in the options (none is built in), what
// the interface reports is queued nowhere and sent nowhere; the log says so once.
void TestMCCSDataCollection::noAnalyticsServerQueuesNothing()
{
    // Both families are cleared, so the result does not depend on which one the server location
    // has chosen.
    for (const char *family : {"world", "china"})
        XEnvironment::envRef(QStringLiteral("analytics.matomo.api.%1.production").arg(family)) =
            QString();
    // Installed before the collector is made, so the message is caught whether it comes from
    // construction or from an event. Two events are fired, yet the line may appear just once.
    LogCapture log;
    auto dc = make();
    dc->fireCustomEvent(DC::ACT_APP_LAUNCH);
    dc->fireOnOffEvent(DC::ACT_AUTO_GAME_MODE, true);
    settle(dc.get());
    advance(100000, dc.get());
    QVERIFY(!QFile::exists(queuePath()));
    QVERIFY(!QFile::exists(queuePath() + ".old"));
    QCOMPARE(m_fixture.server->count(), 0);
    QCOMPARE(log.count("[SKIP] no analytics server is set up, nothing is sent:"), 1);
}

void TestMCCSDataCollection::eventsCarryTheStandardDimensions()
{
    LogCapture log;
    auto dc = make();
    // The test does not move the clock, so both events must carry exactly this time.
    const QDateTime now = Os::clock().wallTime();
    // Keys are dimension indexes as text: "4" ends up as dimension5. The others must be dropped:
    // "x" is no number, 99 is beyond the table, and 0 is the client id, which callers may not
    // replace.
    dc->fireCustomEvent(DC::ACT_PROFILE_IMPORT, "night.mccs",
                        {{"4", "KX271K"}, {"x", "ignored"}, {"0", "not mine"}, {"99", "no such"}});
    dc->fireCustomEvent(DC::ACT_MONITOR_REFRESH);
    settle(dc.get());
    QVERIFY(log.contains("[MCCSDataCollection] fire MCCSDataCollection::ACT_PROFILE_IMPORT"));
    QVERIFY(log.contains("[MCCSDataCollection] set active: true"));

    const QList<QUrlQuery> lines = AnalyticsLines::ofFile(queuePath());
    QCOMPARE(lines.size(), 2);
    const QUrlQuery &q = lines[0];
    QCOMPARE(value(q, "e_c"), "profile");
    QCOMPARE(value(q, "e_a"), "import");
    QCOMPARE(value(q, "e_n"), "night.mccs");
    QVERIFY(!q.hasQueryItem("e_v"));
    QCOMPARE(value(q, "dimension5"), "KX271K");
    QCOMPARE(value(q, "dimension1"), dc->clientId());
    QCOMPARE(dc->clientId(), QSettings().value("Analytics/uuid").toString());
    QCOMPARE(value(q, "dimension2"), XEnvironment::version());
    // dimension3 holds the local time and dimension13 the same moment in UTC.
    QCOMPARE(value(q, "dimension3"), now.toString(kTimeFormat));
    QCOMPARE(value(q, "dimension13"), now.toUTC().toString(kTimeFormat));
    QCOMPARE(value(q, "idsite"), "33");
    // Goes through all items rather than one key, so a dropped value is found whatever name it
    // might have been given. The value for key "0" is covered by the dimension1 check above.
    for (const auto &item : q.queryItems())
        QVERIFY2(item.second != "ignored" && item.second != "no such", qPrintable(item.first));
    // An empty name adds no "e_n".
    QVERIFY(!lines[1].hasQueryItem("e_n"));
    QCOMPARE(value(lines[1], "e_a"), "refresh");
}

void TestMCCSDataCollection::launchCarriesTheStartTime()
{
    const QDateTime start = Os::clock().wallTime();
    auto dc = make();
    // The event is fired 7 seconds after the collector was made but must carry the earlier time,
    // because a launch reports when the program started and not when the report was made.
    m_fixture.os.clock->advance(7000);
    dc->fireCustomEvent(DC::ACT_APP_LAUNCH);
    settle(dc.get());
    // value(0) yields an empty query when the file has no line, so a missing event fails the
    // comparisons instead of reading past the list.
    const QUrlQuery q = AnalyticsLines::ofFile(queuePath()).value(0);
    QCOMPARE(value(q, "e_c"), "app");
    QCOMPARE(value(q, "e_a"), "start");
    QCOMPARE(value(q, "dimension3"), start.toString(kTimeFormat));
    QCOMPARE(value(q, "dimension13"), start.toUTC().toString(kTimeFormat));
}

void TestMCCSDataCollection::exitCarriesTheRunLength()
{
    auto dc = make();
    m_fixture.os.clock->advance(95000);
    // Emitted by name, because the signal cannot be emitted from outside its class. The direct
    // connection makes the collector's reaction, an exit event of its own, happen before the next
    // line.
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit",
                                      Qt::DirectConnection));
    // A second exit event, this time from a caller. The given name is replaced by the run length
    // in whole seconds: 95000 ms become "95" in both lines.
    dc->fireCustomEvent(DC::ACT_APP_EXIT, "ignored");
    settle(dc.get());
    const QList<QUrlQuery> lines = AnalyticsLines::ofFile(queuePath());
    QCOMPARE(lines.size(), 2);
    for (const QUrlQuery &q : lines) {
        QCOMPARE(value(q, "e_c"), "app");
        QCOMPARE(value(q, "e_a"), "end");
        QCOMPARE(value(q, "e_n"), "95");
    }
}

void TestMCCSDataCollection::onOffEvents_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("state");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("name");

    QTest::newRow("auto game mode on") << int(DC::ACT_AUTO_GAME_MODE) << true << "mode"
                                       << "on";
    QTest::newRow("setting off") << int(DC::ACT_SETTINGS_AUTO_GAME_MODE) << false << "setting_basic"
                                 << "off";
}

// The state travels as the event's name, "on" or "off", while the action keeps its usual name and
// category. Extra dimensions follow the same index rule as for custom events: "6" becomes
// dimension7.
void TestMCCSDataCollection::onOffEvents()
{
    QFETCH(int, action);
    QFETCH(bool, state);
    QFETCH(QString, category);
    QFETCH(QString, name);
    auto dc = make();
    dc->fireOnOffEvent(DC::Action(action), state, {{"6", "FPS1"}});
    settle(dc.get());
    const QUrlQuery q = AnalyticsLines::ofFile(queuePath()).value(0);
    QCOMPARE(value(q, "e_c"), category);
    QCOMPARE(value(q, "e_a"), "auto_game_mode");
    QCOMPARE(value(q, "e_n"), name);
    QCOMPARE(value(q, "dimension7"), "FPS1");
}

void TestMCCSDataCollection::unknownActionsPostEmptyNames_data()
{
    QTest::addColumn<int>("action");
    QTest::newRow("ACT_UNKNOWN") << int(DC::ACT_UNKNOWN);
    QTest::newRow("outside the table") << 77;
}

// An action outside the table is still queued, with its own event name kept, rather than dropped.
void TestMCCSDataCollection::unknownActionsPostEmptyNames()
{
    QFETCH(int, action);
    auto dc = make();
    dc->fireCustomEvent(DC::Action(action), "x");
    settle(dc.get());
    const QUrlQuery q = AnalyticsLines::ofFile(queuePath()).value(0);
    // Asked separately because value() would return the same for a line without this key.
    QVERIFY(q.hasQueryItem("e_c"));
    QCOMPARE(value(q, "e_c"), "");
    QCOMPARE(value(q, "e_a"), "");
    QCOMPARE(value(q, "e_n"), "x");
}

void TestMCCSDataCollection::eventsAreHeldWhileTheLocationIsDecided()
{
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    // If a check fails before the release further down, the server's handler would wait for ever;
    // this guard frees it. On the normal path the promise is already fulfilled, so the second
    // set_value() throws and the exception is swallowed.
    auto unblock = qScopeGuard([release] {
        try {
            release->set_value();
        } catch (const std::future_error &) {
        }
    });
    // Keeps the lookup unanswered until the promise is fulfilled. The handler blocks the thread it
    // runs on, so this works only because that is not the test's own thread.
    m_fixture.server->route("/json/", [released](const TestHttpServer::Request &) {
        released.wait();
        return Response::json(R"({"countryCode": "CN", "lat": 39.9, "lon": 116.4})");
    });

    auto dc = make();
    MCCSServerLocation *location = MCCSServerLocation::instance();
    location->setQueryWithIpEnabled(true);
    m_fixture.os.advance(1000);
    QVERIFY(m_fixture.server->waitForRequests("/json/", 1));
    QVERIFY(QTest::qWaitFor([&] { return dc->isHolding(); }));

    const QDateTime first = Os::clock().wallTime();
    dc->fireCustomEvent(DC::ACT_PROFILE_EXPORT, "one");
    // Two seconds between the events show that each keeps the time at which it was fired. If they
    // were stamped on release, both lines would carry the same time.
    m_fixture.os.clock->advance(2000);
    dc->fireCustomEvent(DC::ACT_PROFILE_DELETE, "two");
    // The worker has nothing left to do after this, so the missing file means the events are held
    // in the collector and not merely late.
    settle(dc.get());
    QCOMPARE(dc->heldCount(), 2);
    QVERIFY(!QFile::exists(queuePath()));

    release->set_value();
    QVERIFY(QTest::qWaitFor([&] { return !dc->isHolding(); }));
    // The country code CN in the answer selects the china family; its token and site id must be in
    // place before the held events are turned into lines.
    QCOMPARE(XEnvironment::env("server.location").toString(), "china.production");
    QCOMPARE(dc->backEnd()->authToken(), kChinaToken);
    QCOMPARE(dc->backEnd()->idSite(), "2");
    settle(dc.get());

    const QList<QUrlQuery> lines = AnalyticsLines::ofFile(queuePath());
    QCOMPARE(lines.size(), 2);
    QCOMPARE(value(lines[0], "e_n"), "one");
    QCOMPARE(value(lines[0], "dimension3"), first.toString(kTimeFormat));
    QCOMPARE(value(lines[1], "e_n"), "two");
    QCOMPARE(value(lines[1], "dimension3"), first.addSecs(2).toString(kTimeFormat));
    for (const QUrlQuery &q : lines)
        QCOMPARE(value(q, "idsite"), "2");

    // They go to the decided family's endpoint with its token.
    advance(30000, dc.get());
    QVERIFY(m_fixture.server->waitForRequests(kChinaPath, 1));
    const TestHttpServer::Request request = m_fixture.server->requests(kChinaPath).at(0);
    // The token goes in the request body, and both events travel in one bulk request.
    QCOMPARE(QJsonDocument::fromJson(request.body).object().value("token_auth").toString(),
             kChinaToken);
    QCOMPARE(AnalyticsLines::bulkQueries(request).size(), 2);
    QVERIFY(waitIdle(dc.get()));
    QCOMPARE(m_fixture.server->count(kPath), 0);
}

void TestMCCSDataCollection::earlierLinesWaitForConsent()
{
    // A line left by an earlier run, in the form the queue stores it.
    const QByteArray earlier = "e_a=start&e_c=app&idsite=33&rec=1\n";
    QVERIFY(TestFiles::write(queuePath(), earlier));
    auto dc = make(false);
    // Covers the short first look and then a long stretch; without consent neither may send the
    // lines nor alter a byte of the file.
    advance(100, dc.get());
    advance(100000, dc.get());
    QCOMPARE(m_fixture.server->count(), 0);
    QCOMPARE(TestFiles::read(queuePath()), earlier);

    dc->setIsActive(true);
    advance(100, dc.get());
    QVERIFY(m_fixture.server->waitForRequests(kPath, 1));
    QCOMPARE(AnalyticsLines::bulkQueries(m_fixture.server->requests(kPath).at(0)).size(), 1);
    QVERIFY(waitIdle(dc.get()));
}

void TestMCCSDataCollection::withdrawnConsentPurgesTheQueue()
{
    LogCapture log;
    auto dc = make();
    // Not yet uploaded: the first look is 100 ms after consent.
    dc->fireCustomEvent(DC::ACT_SETTINGS_PRIVACY, "disagree");
    settle(dc.get());
    // The queue also has an ".old" file beside the current one. Giving it a line shows that the
    // purge covers both.
    QVERIFY(TestFiles::write(queuePath() + ".old", "e_a=start&e_c=app&idsite=33&rec=1\n"));
    QVERIFY(QFile::exists(queuePath()));

    dc->setIsActive(false);
    // There is deliberately no settle() before this check: the purge must be finished when the
    // setter returns.
    QVERIFY(!QFile::exists(queuePath()));
    QVERIFY(!QFile::exists(queuePath() + ".old"));
    QVERIFY(log.contains("[MCCSDataCollection] set active: false"));
    dc->fireCustomEvent(DC::ACT_SETTINGS_PRIVACY, "after");
    advance(100000, dc.get());
    QCOMPARE(m_fixture.server->count(), 0);
    QVERIFY(!QFile::exists(queuePath()));
}

// The record of the choice is handled on the worker while consent is withdrawn: its handler
// has passed the consent check, and the worker is held there until the withdrawal has
// cancelled what was queued and queued its purge, the moment a late write used to land after
// the purge, to go out after a later consent.
void TestMCCSDataCollection::recordInTheWithdrawalWindowNeverLands()
{
    auto dc = make();
    settle(dc.get());
    // Written by the worker and read by the test, hence atomic. It is declared before the guard
    // that removes the hook, so the hook goes first if the test returns early.
    std::atomic<bool> held{false};
    XAnalyticsQueue::setPostHook([&held](XAnalyticsQueue &queue) {
        held = true;
        const QDeadlineTimer deadline(10000);
        // Holds the worker until consent is withdrawn and something, the purge, waits in the
        // dispatch queue. The deadline keeps a broken withdrawal from hanging the worker.
        while ((queue.isActive() || !queue.dispatch()->contains(nullptr)) && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    auto unhook = qScopeGuard([] { XAnalyticsQueue::setPostHook({}); });
    dc->fireCustomEvent(DC::ACT_SETTINGS_PRIVACY, "disagree");
    // The withdrawal may start only once the worker is inside the hook; otherwise the window under
    // test would not occur.
    QVERIFY(QTest::qWaitFor([&held] { return held.load(); }, 10000));
    dc->setIsActive(false);
    unhook.dismiss();
    XAnalyticsQueue::setPostHook({});
    settle(dc.get());
    QVERIFY2(!QFile::exists(queuePath()), TestFiles::read(queuePath()).constData());

    // A line that slipped past the purge would be uploaded after this new consent, so the requests
    // are searched as well as the file.
    dc->setIsActive(true);
    advance(100000, dc.get());
    QVERIFY(waitIdle(dc.get()));
    for (const TestHttpServer::Request &request : m_fixture.server->requests(kPath)) {
        for (const QUrlQuery &line : AnalyticsLines::bulkQueries(request))
            QVERIFY2(value(line, "e_n") != "disagree", qPrintable(line.toString()));
    }
    QVERIFY(!TestFiles::read(queuePath()).contains("disagree"));
}

// The upload is under way when consent is withdrawn: the server holds it before reading its
// body. Once the withdrawal has returned, the client drops it, so the server never reads the
// batch; its events are purged with the rest and go out neither then nor after a later consent.
void TestMCCSDataCollection::withdrawalAbortsTheUploadUnderWay()
{
    auto dc = make();
    dc->fireCustomEvent(DC::ACT_PROFILE_EXPORT, "in flight");
    settle(dc.get());
    // Must be set before time advances, because the upload starts 100 ms after consent.
    m_fixture.server->hold(kPath);
    advance(100, dc.get());
    QVERIFY(m_fixture.server->waitForRequests(kPath, 1));
    QVERIFY(dc->backEnd()->queueState().uploading);

    dc->setIsActive(false);
    // The connection is closed by the client while the server still holds the request, which
    // proves that the upload was aborted and did not simply finish.
    QVERIFY(m_fixture.server->waitForClientClose(kPath));
    m_fixture.server->release(kPath);
    QVERIFY(waitIdle(dc.get()));
    const TestHttpServer::Request held = m_fixture.server->requests(kPath).at(0);
    QVERIFY(held.held);
    QVERIFY(held.body.isEmpty());
    QVERIFY(!QFile::exists(queuePath()));
    QVERIFY(!QFile::exists(queuePath() + ".old"));

    dc->setIsActive(true);
    dc->fireCustomEvent(DC::ACT_PROFILE_DELETE, "later");
    advance(100, dc.get());
    advance(30000, dc.get());
    // The count includes the aborted request, so the first upload after the new consent is the
    // second one.
    QVERIFY(m_fixture.server->waitForRequests(kPath, 2));
    QVERIFY(waitIdle(dc.get()));
    advance(100000, dc.get());
    QVERIFY(waitIdle(dc.get()));
    QStringList sent;
    for (const TestHttpServer::Request &request : m_fixture.server->requests(kPath)) {
        for (const QUrlQuery &line : AnalyticsLines::bulkQueries(request))
            sent.append(value(line, "e_n"));
    }
    // Comparing the complete list catches both a purged event that returns and a new event sent
    // twice. The aborted request has no body and adds nothing.
    QCOMPARE(sent, QStringList{"later"});
}

// "shared" is the id in the registry, "stored" the one in the program's settings, and the other
// two columns are what is expected afterwards. "<new>" stands for an id generated during the test.
void TestMCCSDataCollection::clientIdIsShared_data()
{
    QTest::addColumn<QString>("shared");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("sharedAfter");

    QTest::newRow("first start") << ""
                                 << ""
                                 << "<new>"
                                 << "<new>";
    QTest::newRow("another program's id") << "11111111-2222-3333-4444-555555555555"
                                          << ""
                                          << "11111111-2222-3333-4444-555555555555"
                                          << "11111111-2222-3333-4444-555555555555";
    // When both places hold an id, the program keeps its own and leaves the shared one as it is.
    QTest::newRow("own id kept") << "11111111-2222-3333-4444-555555555555"
                                 << "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"
                                 << "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"
                                 << "11111111-2222-3333-4444-555555555555";
}

void TestMCCSDataCollection::clientIdIsShared()
{
    QFETCH(QString, shared);
    QFETCH(QString, stored);
    QFETCH(QString, client);
    QFETCH(QString, sharedAfter);
    OsRegistry &registry = Os::registry();
    // A blank column means that the value is not written at all, so the collector meets a missing
    // entry.
    if (!shared.isEmpty())
        registry.setValue(DC::kSharedKey, "UUID", shared);
    if (!stored.isEmpty())
        QSettings().setValue("Analytics/uuid", stored);

    auto dc = make(false);
    const QString id = QSettings().value("Analytics/uuid").toString();
    QCOMPARE(dc->clientId(), id);
    if (client == "<new>")
        QVERIFY(QUuid::fromString(id).isNull() == false);
    else
        QCOMPARE(id, client);
    QCOMPARE(registry.value(DC::kSharedKey, "UUID").toString(),
             sharedAfter == "<new>" ? id : sharedAfter);
    // The back end sends the same id without its dashes.
    QCOMPARE(dc->backEnd()->clientIdentity(), QString(id).remove('-'));
}

void TestMCCSDataCollection::instanceIsOneObject()
{
    DC *a = DC::instance();
    QCOMPARE(DC::instance(), a);
    QCOMPARE(a->thread(), QCoreApplication::instance()->thread());
    QVERIFY(!a->isActive());
    QCOMPARE(a->backEnd()->parent(), a);
    DC::resetInstance();
    // existing() looks for the object without making one; instance() would create it again.
    QCOMPARE(XSingleton<DC>::existing(), nullptr);
}

void TestMCCSDataCollection::qmlReportsThroughTheSingleton()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(
        "import QtQml\nimport Mccs\nQtObject {\n"
        "    Component.onCompleted: {\n"
        "        MCCSDataCollection.isActive = true\n"
        "        MCCSDataCollection.fireCustomEvent(MCCSDataCollection.ACT_PROFILE_ADD,\n"
        "            'night.mccs', {'4': 'KX271K', '7': 'night.mccs'})\n"
        "        MCCSDataCollection.fireOnOffEvent(MCCSDataCollection.ACT_GAME_FOCUS_MODE,\n"
        "            true)\n"
        "        MCCSDataCollection.fireCustomEvent(MCCSDataCollection.ACT_CPU)\n"
        "    }\n}\n",
        QUrl());
    // create() runs Component.onCompleted before it returns, so the three events have been fired
    // by the next line.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    DC *dc = DC::instance();
    QVERIFY(dc->isActive());
    settle(dc);
    const QList<QUrlQuery> lines = AnalyticsLines::ofFile(queuePath());
    QCOMPARE(lines.size(), 3);
    QCOMPARE(value(lines[0], "e_a"), "add");
    QCOMPARE(value(lines[0], "dimension5"), "KX271K");
    QCOMPARE(value(lines[0], "dimension8"), "night.mccs");
    QCOMPARE(value(lines[1], "e_a"), "game_focus_mode");
    QCOMPARE(value(lines[1], "e_n"), "on");
    QCOMPARE(value(lines[2], "e_a"), "check_cpu");
    // The QML object goes before the singleton it used. The reset then keeps the consent given
    // here from reaching a later test.
    object.reset();
    DC::resetInstance();
}

// A QCoreApplication is enough, as the QML above uses nothing visual.
QTEST_GUILESS_MAIN(TestMCCSDataCollection)
#include "tst_mccsdatacollection.moc"
