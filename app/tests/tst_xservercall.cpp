/*
 * Runs real server calls against a local HTTP server and compares the URL, query, headers and
 * callback result with fixed expectations. Before each test function and each data row, init()
 * fixes the clock, resets the process-wide options and default locale and makes a new server, so a
 * test sees only its own settings and requests. Tests that need the server call useServer(), set a
 * route and mostly hand the call to run(), which turns the asynchronous callback into a return
 * value. cleanup() then takes back the transfer timeout, which sits in the shared network context.
 */
#include <childprocess.h>
#include <logcapture.h>
#include <osfixture.h>
#include <testhttpserver.h>

#include <prismlaneversion.h>
#include <xenvironment.h>
#include <xenvironment_p.h>
#include <xlogger.h>
#include <xnetworkcontext.h>
#include <xproject/xservercall.h>
#include <xproject/xserverurl.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <memory>
#include <optional>

using Response = TestHttpServer::Response;
// Lets a Response be a column of the serverResults() table. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(TestHttpServer::Response)

namespace {

// Where calls with XServerUrl::OtaApi arrive once its relative path is resolved against the
// server's root URL.
const QString kPath = "/tvservice_api/api/response.php";
const QString kAppKey = "AbCdEfG";
// A dummy secret of the deployment's form: 32 lower-case hexadecimal characters.
const QString kSecret = "0123456789abcdef0123456789abcdef";

// The three callback arguments as one value, so that a std::optional can tell "not called yet"
// from a call that ended with code 0.
struct Result
{
    int code = 0;
    QString reason;
    QJsonObject object;
};

// The options this test sets, removed again before every test.
const QStringList kOptions = {"ota.api",
                              "ota.api.prefix",
                              "ota.api.world.production",
                              "ota.api.world.staging",
                              "ota.api.china.production",
                              "ota.api.china.staging",
                              "ota.api.appkey",
                              "ota.api.appsecret",
                              "apprequest.api",
                              "apprequest.api.prefix",
                              "apprequest.api.world.production",
                              "server.location",
                              "test.api",
                              "test.api.prefix"};

} // namespace

class TestXServerCall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void serverUrls_data();
    void serverUrls();
    void unknownLocation();
    void languageNames_data();
    void languageNames();
    void queryStartsWithTheLanguage();
    void signedHeaders();
    void everyAttemptIsSignedAnew();
    void withoutSecretTheCallGoesOutUnsigned();
    void serverResults_data();
    void serverResults();
    void secretsNeverReachTheDailyLog();

private:
    // Spins the event loop until the callback has run, for at most 10 seconds. Not usable where a
    // test must act between two attempts of the same call.
    Result run(XServerCall &call)
    {
        std::optional<Result> result;
        call.execute([&](int code, const QString &reason, const QJsonObject &object) {
            result = Result{code, reason, object};
        });
        (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
        // After a timeout the caller gets a code that no test expects, so its comparison fails
        // with "no result" instead of hanging.
        return result.value_or(Result{1234567, "no result", {}});
    }
    // Moves the simulated time on and then drains the network dispatch, so a retry delay passes
    // without real waiting. The second flush gives work that was queued during the first a chance
    // to run as well.
    void advance(qint64 ms)
    {
        m_os.advance(ms);
        XNetworkContext::instance()->dispatch()->flush();
        XNetworkContext::instance()->dispatch()->flush();
    }
    // Changes the manager from a function run by the dispatch, not directly from the test, because
    // a QNetworkAccessManager may only be used in its own thread. The value stays on the shared
    // manager until it is set again.
    void setTransferTimeout(int ms)
    {
        XNetworkContext *context = XNetworkContext::instance();
        context->dispatch()->flush(nullptr,
                                   [context, ms] { context->manager()->setTransferTimeout(ms); });
    }
    // Sets "ota.api" itself, which wins over the keys with a location, so init()'s server.location
    // plays no part. The URL ends in a slash, so the call's relative path is appended to it.
    void useServer()
    {
        XEnvironment::envRef("ota.api") = m_server->url("/").toString();
        XEnvironment::envRef("ota.api.appkey") = kAppKey;
        XEnvironment::envRef("ota.api.appsecret") = kSecret;
    }
    // HMAC-SHA1 in Base64, computed by python3.
    static QByteArray pythonSignature(const QByteArray &time, const QString &secret)
    {
        // The secret is the HMAC key and the time is the message, so the argument order has to
        // match argv[1] and argv[2] of the script. This gives the tests an expected value that
        // doesn't come from the code under test.
        const ChildProcess::Result r = ChildProcess::python(
            "import base64, hashlib, hmac, sys\n"
            "print(base64.b64encode(hmac.new(sys.argv[1].encode(), sys.argv[2].encode(),"
            " hashlib.sha1).digest()).decode())",
            {secret, QString::fromLatin1(time)});
        // print() ends its output with a newline, which has to go before the comparison. On
        // failure python's error text is returned, so it shows up in the failed QCOMPARE.
        return r.ok() ? r.out.trimmed() : QByteArray("python failed: " + r.err);
    }

    OsFixture m_os;
    std::unique_ptr<TestHttpServer> m_server;
    // Handed to each call that the tests create, and reset before the server in cleanup().
    std::unique_ptr<QObject> m_owner;
};

void TestXServerCall::initTestCase()
{
    // QTest runs this once before the first init(), so the environment is set up before options
    // are written to it.
    XEnvironment::initialize("mccs", "Arcwell", PRISMLANE_VERSION);
    XNetworkContext::instance();
}

// QTest calls this before each row of a data-driven test too, not just once per function.
void TestXServerCall::init()
{
    m_os = OsFixture::install();
    // A fixed wall time: the signature time is its whole seconds.
    m_os.clock->setWallMs(1700000000123);
    // The options outlive a test. Without this loop, the "ota.api" of one URL row would still win
    // over the location keys of the next.
    for (const QString &key : kOptions)
        XEnvironment::envRef(key) = QVariant();
    // The default for URL rows that only set a "world.production" key. A row with its own
    // location, such as "china.staging", overwrites it afterwards.
    XEnvironment::envRef("server.location") = "world.production";
    // Only the test of unsigned calls goes without (the log line comes once per process).
    XEnvironment::envRef("ota.api.appsecret") = kSecret;
    // The expected URLs end in "lang=en", and languageNames() leaves other default locales behind.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A new server starts with an empty request list, which the tests that count requests rely on.
    m_server = std::make_unique<TestHttpServer>();
    m_owner = std::make_unique<QObject>();
}

void TestXServerCall::cleanup()
{
    // Zero switches the timeout off in Qt. Otherwise the 150 ms of everyAttemptIsSignedAnew()
    // would also hold for later tests.
    setTransferTimeout(0);
    m_owner.reset();
    m_server.reset();
}

// The options of a row are set on top of those from init(). An empty url means that the descriptor
// must refuse the address.
void TestXServerCall::serverUrls_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("apiVersion");
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<QString>("url");

    const QString ota = "ota.api";
    // The location is appended to the key: "ota.api" and "china.staging" give
    // "ota.api.china.staging". The world entry is there to show that it is not picked.
    QTest::newRow("by location")
        << ota << 0
        << QVariantMap{{"server.location", "china.staging"},
                       {"ota.api.china.staging", "https://cs.example.invalid"},
                       {"ota.api.world.production", "https://wp.example.invalid"}}
        << "https://cs.example.invalid/tvservice_api/api/response.php?lang=en";
    QTest::newRow("key set directly wins")
        << ota << 0
        << QVariantMap{{"ota.api", "https://direct.example.invalid/"},
                       {"ota.api.world.production", "https://wp.example.invalid"}}
        << "https://direct.example.invalid/tvservice_api/api/response.php?lang=en";
    QTest::newRow("prefix on a bare host")
        << ota << 0
        << QVariantMap{{"ota.api.world.production", "https://wp.example.invalid"},
                       {"ota.api.prefix", "api/"}}
        << "https://wp.example.invalid/api/tvservice_api/api/response.php?lang=en";
    // Follows the rules for relative URLs: "api" without a slash counts as the last segment, so
    // the next path resolved against it replaces it. With "api/", as in the row above, it stays.
    QTest::newRow("prefix without slash is replaced")
        << ota << 0
        << QVariantMap{{"ota.api.world.production", "https://wp.example.invalid/"},
                       {"ota.api.prefix", "api"}}
        << "https://wp.example.invalid/tvservice_api/api/response.php?lang=en";
    // The same rule applied to the base: "b" is the last segment of "/a/b" and is replaced, while
    // "/a/" remains.
    QTest::newRow("base without trailing slash loses its last segment")
        << ota << 0 << QVariantMap{{"ota.api.world.production", "https://wp.example.invalid/a/b"}}
        << "https://wp.example.invalid/a/tvservice_api/api/response.php?lang=en";
    // The expected URL holds only the language: resolving a relative path against the base drops
    // the base's "x=1".
    QTest::newRow("base with a query keeps it first")
        << ota << 0 << QVariantMap{{"ota.api", "https://q.example.invalid/?x=1"}}
        << "https://q.example.invalid/tvservice_api/api/response.php?lang=en";
    // Version 1 puts "v1/" between base and path. The other rows use 0, which adds nothing.
    QTest::newRow("api version") << "apprequest.api" << 1
                                 << QVariantMap{{"apprequest.api.world.production",
                                                 "https://dev.example.invalid/api/"}}
                                 << "https://dev.example.invalid/api/v1/log/upload/url?lang=en";
    QTest::newRow("http to a loopback host")
        << ota << 0 << QVariantMap{{"ota.api", "http://127.0.0.1:8080/"}}
        << "http://127.0.0.1:8080/tvservice_api/api/response.php?lang=en";
    QTest::newRow("http to localhost") << ota << 0 << QVariantMap{{"ota.api", "http://localhost/"}}
                                       << "http://localhost/tvservice_api/api/response.php?lang=en";
    // Plain http passes only in the two loopback rows above. Here the result is an empty URL.
    QTest::newRow("plain http elsewhere is refused")
        << ota << 0 << QVariantMap{{"ota.api", "http://ota.example.invalid/"}} << "";
    QTest::newRow("other schemes are refused")
        << ota << 0 << QVariantMap{{"ota.api", "ftp://ota.example.invalid/"}} << "";
}

void TestXServerCall::serverUrls()
{
    QFETCH(QString, key);
    QFETCH(int, apiVersion);
    QFETCH(QVariantMap, options);
    QFETCH(QString, url);
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        XEnvironment::envRef(it.key()) = it.value();
    // Built by hand instead of using the ready descriptors, so that the version can come from the
    // row.
    const XServerUrl descriptor{
        key, key == "ota.api" ? XServerUrl::OtaApi.path : XServerUrl::AppRequestApi.path, "GET",
        "application/json", apiVersion};
    LogCapture log;
    QCOMPARE(descriptor.url().toString(QUrl::FullyEncoded), url);
    // Checks both directions: a refused address must be logged, and an accepted one must not be.
    QCOMPARE(log.contains("[FAIL] server url is neither https nor local:"), url.isEmpty());
}

// The location itself is set by init(). What is missing is a base address for "test.api", so only
// prefix and path are left, and the URL stays relative.
void TestXServerCall::unknownLocation()
{
    LogCapture log;
    const XServerUrl descriptor{"test.api", "a/b", "GET", "application/json", 0};
    XEnvironment::envRef("test.api.prefix") = "p/";
    const QUrl url = descriptor.url();
    QVERIFY(log.contains("[FAIL] server location is unknown"));
    QVERIFY(url.isRelative());
    QCOMPARE(url.path(), QString("p/a/b"));

    // The request then fails in transport.
    auto call = QSharedPointer<XServerCall>::create(descriptor, m_owner.get());
    const Result r = run(*call);
    // Transport errors arrive as the negated QNetworkReply code. A relative URL has no scheme,
    // hence the unknown protocol.
    QCOMPARE(r.code, -int(QNetworkReply::ProtocolUnknownError));
}

// The territory appears only where it differs from the language's usual one: de_DE gives "de",
// de_AT gives "de-AT". The separator is a hyphen, not the underscore of the locale name.
void TestXServerCall::languageNames_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("name");
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "en";
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "de";
    QTest::newRow("de_AT") << QLocale(QLocale::German, QLocale::Austria) << "de-AT";
    QTest::newRow("zh_TW") << QLocale("zh_TW") << "zh-TW";
    QTest::newRow("zh_CN") << QLocale("zh_CN") << "zh";
    QTest::newRow("C") << QLocale::c() << "en";
}

void TestXServerCall::languageNames()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, name);
    QLocale::setDefault(locale);
    QCOMPARE(XServerUrl::languageName(), name);
}

void TestXServerCall::queryStartsWithTheLanguage()
{
    useServer();
    QLocale::setDefault(QLocale("zh_TW"));
    m_server->route(kPath, Response::json("{\"result_code\": 0}"));
    auto call = QSharedPointer<XServerCall>::create(XServerUrl::OtaApi, m_owner.get());
    // Set in the reverse of the order expected below, which shows that the query is sorted by name
    // and not by insertion.
    call->setParam("versionCode", 1000039);
    call->setParam("packageName", "mccs");
    QCOMPARE(run(*call).code, 0);
    // value(0) gives an empty request if none arrived, so the comparison fails where at(0) would
    // assert.
    QCOMPARE(m_server->requests(kPath).value(0).target,
             QByteArray(kPath.toLatin1() + "?lang=zh-TW&packageName=mccs&versionCode=1000039"));
}

void TestXServerCall::signedHeaders()
{
    // pythonSignature() starts a child process, so both tests that use it begin with this macro.
    SKIP_CHILD_UNDER_TSAN();
    useServer();
    m_server->route(kPath, Response::json("{\"result_code\": 0, \"message\": \"fine\"}"));
    auto call = QSharedPointer<XServerCall>::create(XServerUrl::OtaApi, m_owner.get());
    call->setHeader("X-Caller", "mine");
    // Differs from the call's own "accept" in case and value, to provoke a clash of the two.
    call->setHeader("ACCEPT", "text/plain");
    const Result r = run(*call);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.reason, QString("fine"));

    const TestHttpServer::Request seen = m_server->requests(kPath).value(0);
    QCOMPARE(seen.method, QByteArray("GET"));
    QCOMPARE(seen.header("action"), QByteArray("CheckAndroidVerInfo"));
    QCOMPARE(seen.header("apiversion"), QByteArray("2.0"));
    // The later value of a name set twice in different case goes out.
    QCOMPARE(seen.header("Accept"), QByteArray("application/json"));
    QCOMPARE(seen.header("appkey"), kAppKey.toLatin1());
    // The clock stands at 1700000000123 ms. Whole seconds drop the 123.
    QCOMPARE(seen.header("signaturetime"), QByteArray("1700000000"));
    QCOMPARE(seen.header("signature"), pythonSignature("1700000000", kSecret));
    // Checks the static function on its own, so a failure shows whether the algorithm or the
    // header is wrong.
    QCOMPARE(XServerCall::signature("1700000000", kSecret).toLatin1(),
             pythonSignature("1700000000", kSecret));
    QVERIFY(!seen.hasHeader("appsecret"));
    for (const TestHttpServer::Header &h : seen.headers)
        QVERIFY2(!h.second.contains(kSecret.toLatin1()), h.first.constData());

    // The caller's own header stays ahead of the six.
    QList<QByteArray> order;
    // Headers that the network stack adds itself are passed over, as their position doesn't matter
    // here.
    for (const QByteArray &name : seen.headerNames()) {
        const QByteArray lower = name.toLower();
        if (lower == "x-caller" || lower == "action" || lower == "apiversion" ||
            lower == "accept" || lower == "appkey" || lower == "signature" ||
            lower == "signaturetime")
            order.append(lower);
    }
    // "accept" must appear once and after "apiversion", so the caller's "ACCEPT" neither goes out
    // as a second header nor keeps its earlier place. The parentheses keep the commas of the list
    // from splitting the macro's arguments.
    QCOMPARE(order, (QList<QByteArray>{"x-caller", "action", "apiversion", "accept", "appkey",
                                       "signature", "signaturetime"}));
}

void TestXServerCall::everyAttemptIsSignedAnew()
{
    SKIP_CHILD_UNDER_TSAN();
    useServer();
    // The first attempt gets no complete answer and can only end by the transfer timeout. The
    // second gets an empty object.
    m_server->route(kPath, QList<Response>{Response::stalled(), Response::json("{}")});
    setTransferTimeout(150);
    LogCapture log;
    std::optional<Result> result;
    auto call = QSharedPointer<XServerCall>::create(XServerUrl::OtaApi, m_owner.get());
    // Not through run(), because the clock has to be moved while the call is still under way.
    call->execute([&](int code, const QString &reason, const QJsonObject &object) {
        result = Result{code, reason, object};
    });
    // The clock may move only after the first attempt has failed. Moved earlier, it would pass
    // before the retry delay had begun.
    QVERIFY(log.waitFor("[RETRY] (1/3) retry call"));
    advance(2000);
    QTRY_VERIFY(result.has_value());
    // An object without a result code counts as 1, as in the "neither member" row of
    // serverResults_data().
    QCOMPARE(result->code, 1);

    const QList<TestHttpServer::Request> seen = m_server->requests(kPath);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).header("signaturetime"), QByteArray("1700000000"));
    // 1700000000123 ms plus the 2000 ms gives 1700000002 in whole seconds. The time is part of
    // what is signed, so the signature has to change with it.
    QCOMPARE(seen.at(1).header("signaturetime"), QByteArray("1700000002"));
    QVERIFY(seen.at(0).header("signature") != seen.at(1).header("signature"));
    QCOMPARE(seen.at(1).header("signature"), pythonSignature("1700000002", kSecret));
}

void TestXServerCall::withoutSecretTheCallGoesOutUnsigned()
{
    useServer();
    // Has to follow useServer(), which sets the secret.
    XEnvironment::envRef("ota.api.appsecret") = "";
    m_server->route(kPath, Response::json("{\"ResultCode\": 0}"));
    LogCapture log;
    // Two calls, to show that both go out unsigned while the log line comes once.
    for (int i = 0; i < 2; ++i) {
        auto call = QSharedPointer<XServerCall>::create(XServerUrl::OtaApi, m_owner.get());
        QCOMPARE(run(*call).code, 0);
    }
    const QList<TestHttpServer::Request> seen = m_server->requests(kPath);
    QCOMPARE(seen.size(), 2);
    for (const TestHttpServer::Request &r : seen) {
        QCOMPARE(r.header("appkey"), kAppKey.toLatin1());
        QVERIFY(!r.hasHeader("signature"));
        QVERIFY(!r.hasHeader("signaturetime"));
    }
    QCOMPARE(log.count("server calls go out unsigned"), 1);
}

// Each row gives a reply and the code and reason that the callback must get from it. A code sent
// by the server goes before the HTTP status. Without a JSON object, the result comes from the
// transport or the parser.
void TestXServerCall::serverResults_data()
{
    QTest::addColumn<Response>("response");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");

    QTest::newRow("numeric text") << Response::json(
                                         "{\"ResultCode\": \"9906\", \"message\": \"ok\"}")
                                  << 9906 << "ok";
    QTest::newRow("result_code wins")
        << Response::json("{\"result_code\": 1, \"ResultCode\": 5}") << 1 << "";
    QTest::newRow("neither member") << Response::json("{\"message\": \"hi\"}") << 1 << "hi";
    // Text is converted if it is a number, as with "9906" above. Other text gives -1.
    QTest::newRow("not a number") << Response::json("{\"result_code\": \"abc\"}") << -1 << "";
    QTest::newRow("fraction truncated") << Response::json("{\"result_code\": 7.9}") << 7 << "";
    QTest::newRow("message not a string")
        << Response::json("{\"result_code\": 3, \"message\": 5}") << 3 << "";
    QTest::newRow("server code under an http error")
        << Response::json("{\"result_code\": 7, \"message\": \"m\"}", 500) << 7 << "m";
    // Status 404 becomes -(1000 + 404). "<parser>" is a marker that serverResults() replaces with
    // the JSON parser's own message.
    QTest::newRow("no object: transport result") << Response(404, "<html/>") << -1404 << "<parser>";
    // Valid JSON, but not an object, so it has a code and reason of its own.
    QTest::newRow("array") << Response::json("[1]") << -901 << "json is not an object";
    QTest::newRow("empty body") << Response(200) << 0 << "OK";
}

void TestXServerCall::serverResults()
{
    QFETCH(Response, response);
    QFETCH(int, code);
    QFETCH(QString, reason);
    useServer();
    m_server->route(kPath, response);
    auto call = QSharedPointer<XServerCall>::create(XServerUrl::OtaApi, m_owner.get());
    const Result r = run(*call);
    QCOMPARE(r.code, code);
    // Parses the same body again to get the expected text, so the test doesn't depend on Qt's
    // wording of the error.
    if (reason == "<parser>") {
        QJsonParseError error;
        QJsonDocument::fromJson(response.body, &error);
        QCOMPARE(r.reason, error.errorString());
    } else {
        QCOMPARE(r.reason, reason);
    }
}

void TestXServerCall::secretsNeverReachTheDailyLog()
{
    useServer();
    // An error first and a success after it, so that the log lines of both kinds of reply are
    // searched.
    m_server->route(kPath, QList<Response>{Response(503, "busy"), Response::json("{}")});
    for (int i = 0; i < 2; ++i) {
        auto call = QSharedPointer<XServerCall>::create(XServerUrl::OtaApi, m_owner.get());
        // Parameters go into the URL's query, so a request logged with its full URL would reveal
        // this value.
        call->setParam("token", "tokenValue12345");
        run(*call);
    }
    // The clock has not moved since init(), so this is the signature that the calls sent.
    const QString signature = XServerCall::signature("1700000000", kSecret);
    // Lines still held by the logger would be missing from the files read below.
    XEnvironmentPrivate::instance()->logger->flush();

    QByteArray all;
    QDirIterator it(XEnvironment::homePath() + "/log", {"*.log"}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        all += file.readAll();
    }
    // Without these two checks, an empty log would pass the search for secrets.
    QVERIFY(all.contains("[REQUEST]"));
    QVERIFY(all.contains("[REPLY]"));
    for (const QString &secret : {kSecret, signature, kAppKey, QString("tokenValue12345")})
        QVERIFY2(!all.contains(secret.toUtf8()), qPrintable(secret));
}

QTEST_MAIN(TestXServerCall)
#include "tst_xservercall.moc"
