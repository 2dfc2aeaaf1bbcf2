/*
 * Drives XAppUpdate through a whole update: the check that asks a server for an offer, the
 * download with its restarts and change of server, and the hand-over that swaps the program file
 * and restarts. One local HTTP server plays both the update service and the download host,
 * answering a check by the package name in its query. The operating system is simulated and its
 * clock moves when a test advances it, so pauses of 100 ms or one second are tested to the
 * millisecond. Answers and routes must be set before the step that asks for them, and a hand-over
 * needs a finished download.
 */
#include <childprocess.h>
#include <fulldisk.h>
#include <logcapture.h>
#include <networkfixture.h>
#include <osfixture.h>
#include <sim/simfileops.h>
#include <sim/simnetworkinterfaces.h>
#include <sim/simprocesscontrol.h>
#include <sim/simstorage.h>
#include <testfiles.h>
#include <testhttpserver.h>
#include <testpaths.h>
#include <testthreads.h>

#include <osfileops.h>
#include <xenvironment.h>
#include <xnetworkcontext.h>
#include <xplatform.h>
#include <xplatformnotifications.h>
#include <xproject/xappupdate.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <openssl/evp.h>

#include <map>
#include <memory>
#include <mutex>

using Response = TestHttpServer::Response;
using Status = XAppUpdate::Status;

namespace {

// Before main: a mount namespace of the test's own, where the read-only mount of the program's
// folder is seen by nobody else.
const bool g_privateMounts = FullDisk::enterPrivateMounts();

// Each server family is asked at this one path, and the packageName in the query tells them apart
// ("mccs" for world, "mccs.cn" for china). That is why the answers are kept by package name and
// not by route.
const QString kCheckPath = "/tvservice_api/api/response.php";
// Both programs are shell scripts, so a test can run the installed file and see from its output
// which one it is. They are equally long, 19 bytes each, so a size tells nothing: tests compare
// the bytes.
const QByteArray kOldProgram = "#!/bin/sh\necho old\n";
const QByteArray kNewProgram = "#!/bin/sh\necho new\n";

// An Ed25519 key pair made for this test run.
class TestKey
{
public:
    // A constructor has no result to return, so a failure at any step leaves m_key null. isValid()
    // reports that, and initTestCase checks it before a test signs anything.
    TestKey()
    {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        if (ctx && EVP_PKEY_keygen_init(ctx) == 1)
            EVP_PKEY_keygen(ctx, &m_key);
        // OpenSSL's free functions accept null, so this line also holds when the context could not
        // be made. The generated key does not belong to the context: it stays in m_key until the
        // destructor frees it.
        EVP_PKEY_CTX_free(ctx);
    }
    ~TestKey() { EVP_PKEY_free(m_key); }
    // The key is a raw owning pointer. A copy would hold the same pointer, and the two destructors
    // would free it twice.
    TestKey(const TestKey &) = delete;
    TestKey &operator=(const TestKey &) = delete;

    bool isValid() const { return m_key; }
    // Base64 of the raw public key, the form of "trust.appupdate.public-key".
    QString publicKey() const
    {
        // A raw Ed25519 public key is 32 bytes long. The size goes in as the room in the buffer
        // and comes back as the number of bytes written, which is what gets encoded below.
        unsigned char raw[32];
        size_t size = sizeof raw;
        if (EVP_PKEY_get_raw_public_key(m_key, raw, &size) != 1)
            return {};
        // 32 bytes become 44 characters of Base64, padding included. A failed export returned an
        // empty string before this point.
        return QByteArray(reinterpret_cast<const char *>(raw), qsizetype(size)).toBase64();
    }
    // Base64 of the detached signature of data.
    QString sign(const QByteArray &data) const
    {
        // An Ed25519 signature is 64 bytes, so its Base64 form has 88 characters. As with the
        // public key, the size is the buffer's room on the way in and the written length on the
        // way out.
        unsigned char signature[64];
        size_t size = sizeof signature;
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        // No digest is named, because Ed25519 does its own hashing and OpenSSL requires a null
        // digest for it. It also signs in one call over the whole data, so there is no update and
        // final pair here.
        const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key) == 1 &&
                        EVP_DigestSign(ctx, signature, &size,
                                       reinterpret_cast<const unsigned char *>(data.constData()),
                                       size_t(data.size())) == 1;
        EVP_MD_CTX_free(ctx);
        // A failed signing gives an empty string. In an offer that reads as an unsigned file, so a
        // broken key would show up as a refused update in the tests that expect success.
        return ok ? QString::fromLatin1(
                        QByteArray(reinterpret_cast<const char *>(signature), qsizetype(size))
                            .toBase64())
                  : QString();
    }

private:
    EVP_PKEY *m_key = nullptr;
};

QString md5Of(const QByteArray &bytes)
{
    // The sum is written as 32 lower-case hex digits, the form in which the offers carry it in
    // fileMd5.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Builds the body of a check's answer that offers an update. The four values go in as given and
// nothing is compared here, so a test can offer an old version, an empty signature or a sum that
// does not fit the served file.
QByteArray offer(const QString &link, const QString &version, const QString &md5,
                 const QString &signature)
{
    QJsonObject list{{"versionName", version},
                     {"downloadLink", link},
                     {"fileMd5", md5},
                     {"fileSignature", signature}};
    return QJsonDocument(
               QJsonObject{{"result_code", 9906}, {"message", "ok"}, {"getUpdateList", list}})
        .toJson(QJsonDocument::Compact);
}

// Runs a hand-over in the event loop until its outcome: 0 when the program restarted (the
// restart quits the loop), 42 when it ended without one.
int runHandOver(XAppUpdate &update, SimProcessControl &processes)
{
    // Both connections below have this object as their context. They end with it when the function
    // returns, so neither lambda can run later on references to locals that are gone.
    QObject guard;
    QTimer poll;
    // The loop ends with 42 when the hand-over is over and no process was started. Once a start is
    // recorded the poll leaves the loop alone, and the restart's own quit gives 0. The list of
    // starts must therefore be empty beforehand: an earlier start in it would keep 42 from ever
    // being returned.
    QObject::connect(&poll, &QTimer::timeout, &guard, [&] {
        if (!update.isHandingOver() && processes.starts().isEmpty())
            QCoreApplication::exit(42);
    });
    // The hand-over begins from inside the running loop, since a quit sent before exec() would be
    // lost. The poll starts after the call, so the idle state before the hand-over is not taken
    // for its end.
    QTimer::singleShot(0, &guard, [&] {
        update.copyDownloadedFile();
        poll.start(1);
    });
    return QCoreApplication::exec();
}

// What an update element reported, in order, counted on the test's thread.
struct Events
{
    QList<Status> statuses;
    QStringList list; // "completed", "failed <err> <reason>", "space <bytes>"
    // -1 means that no progress was reported, which a plain 0 could not be told from.
    qlonglong lastReceived = -1;

    // Must be called once for an element, or each event would be listed twice. The lambdas keep a
    // pointer to this object, so it has to outlive the element: the tests declare their Events
    // before the update, which destroys them after it.
    void watch(XAppUpdate *update, QObject *context)
    {
        // The status is read when the slot runs. If the signal comes from another thread the
        // delivery is queued, and the list then holds the status at delivery.
        QObject::connect(update, &XAppUpdate::statusChanged, context,
                         [this, update] { statuses.append(update->status()); });
        QObject::connect(update, &XAppUpdate::downloadCompleted, context,
                         [this] { list.append("completed"); });
        QObject::connect(update, &XAppUpdate::downloadFailed, context,
                         [this](int err, const QString &reason) {
                             // The number is filled in first and the reason last, so a percent
                             // sign in the reason is not taken for a placeholder. A time-out reads
                             // "failed -907 download timeouted".
                             list.append(QStringLiteral("failed %1 %2").arg(err).arg(reason));
                         });
        QObject::connect(update, &XAppUpdate::freeSpaceRequired, context, [this](qlonglong bytes) {
            list.append(QStringLiteral("space %1").arg(bytes));
        });
        // Each report overwrites the one before, so after a completed download this holds the
        // final count of received bytes. The total is dropped.
        QObject::connect(update, &XAppUpdate::downloadProgress, context,
                         [this](qlonglong received, qlonglong) { lastReceived = received; });
    }
};

} // namespace

// init and cleanup run around each data row, so a row begins with a new simulated system, server
// and application folder. The two keys are made once and shared. Options in XEnvironment outlive a
// row, and init sets again the ones it names; a test that changes others has to put them back
// itself.
class TestXAppUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void checkResults_data();
    void checkResults();
    void everyCheckResetsTheStatus();
    void connectionRefusedIsANetworkError();
    void emptyServerListEndsUnknown();
    void noUpdateServerNoCheck_data();
    void noUpdateServerNoCheck();
    void offerWaitsForStartDownload();
    void refusedOffers_data();
    void refusedOffers();
    void downloadFileNames_data();
    void downloadFileNames();
    void versions_data();
    void versions();

    void wholeUpdate();
    void usersFilesAtTheServersNameStay();
    void linksPlantedInDownloads_data();
    void linksPlantedInDownloads();
    void badMd5ThreeRestartsThenNextServer();
    void failureOnEveryServerReportsTheFirstMove();
    void nextServerWithoutOfferEndsTheCycle_data();
    void nextServerWithoutOfferEndsTheCycle();
    void singleServerReportsItsFailure();
    void signedLinkSecretsStayOutOfTheLog();
    void stopDownloadReportsNothing();
    void noSpaceInTheApplicationFolder();
    void spaceFreedWhenAskedFor();

    void refusedSignatures_data();
    void refusedSignatures();
    void refusedFileIsDownloadedAgain_data();
    void refusedFileIsDownloadedAgain();
    void handOverFailures_data();
    void handOverFailures();
    void handOverInReadOnlyInstallation();
    void missingProgramChangesNothing();
    void signingToolMakesWhatTheCheckAccepts();

private:
    // The events are connected before the element is returned, so nothing a check reports can be
    // missed. Null is for tests that look at the status alone.
    std::unique_ptr<XAppUpdate> make(Events *events)
    {
        auto update = std::make_unique<XAppUpdate>();
        if (events)
            events->watch(update.get(), this);
        return update;
    }
    // The check of each package name answers with its response.
    void answer(const QString &packageName, const Response &response)
    {
        // The server's handler looks answers up under the same mutex, so an answer can be replaced
        // between two checks. A second answer for a package takes the place of the first.
        std::lock_guard lock(m_mutex);
        m_answers[packageName] = response;
    }
    QString fileUrl(const QString &path) const { return m_server->url(path).toString(); }
    // A signed offer of kNewProgram (or of bytes) at path of the test server.
    QByteArray signedOffer(const QString &path, const QByteArray &bytes = kNewProgram,
                           const QString &version = "1.0.40.0")
    {
        // The sum and the signature are made from the given bytes, not from what the server sends
        // at the path. A test can thus route other bytes there to get a file that does not fit its
        // offer, as badMd5ThreeRestartsThenNextServer does.
        return offer(fileUrl(path), version, md5Of(bytes), m_key.sign(bytes));
    }
    // Moves the simulated clock, then delivers what was posted to this thread. Work on other
    // threads and requests under way are not waited for, so callers follow with a QTRY check, a
    // wait on the server, or settle() when they must show that something did not happen.
    void advance(qint64 ms)
    {
        m_os.advance(ms);
        QCoreApplication::processEvents();
    }
    // What the clock made due has run to its end: the update's tasks on its dispatcher thread
    // and the requests they sent (one sent by mistake has reached the server), and the
    // results are delivered here.
    static bool settle() { return TestThreads::waitAsleep({"XAppUpdate"}) && networkSettles(); }
    void setAccessible(bool accessible)
    {
        // Loopback is present in both cases, so it is the second interface being up that decides
        // whether the network counts as accessible.
        m_os.world->networkInterfaces().setInterfaces(
            accessible ? QList<OsNetworkInterfaces::Interface>{SimNetworkInterfaces::loopback(),
                                                               SimNetworkInterfaces::up(
                                                                   "eth0", {"192.0.2.10"})}
                       : QList<OsNetworkInterfaces::Interface>{SimNetworkInterfaces::loopback()});
        // Changing the simulated interfaces is followed by the platform's signal and three seconds
        // of simulated time, and then the context's new answer is awaited. The function returns
        // once the wanted state is reached, so a check that follows finds the network as asked
        // for.
        emit XPlatformNotifications::instance()->networkConnectivityChanged();
        m_os.advance(3000);
        QTRY_COMPARE(XNetworkContext::instance()->isAccessible(), accessible);
    }
    // The installed program bears the file name of the running test but lies in the temporary
    // application folder. A hand-over therefore replaces a script there and not the test's own
    // executable.
    QString program() const
    {
        return m_appFolder->filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    }
    // The program's own folder for the update.
    static QString downloadFolder() { return XEnvironment::homePath() + "/downloads/update"; }
    // The user's download folder, where the program puts nothing.
    static QString userDownloads()
    {
        return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    }
    // What the program in the application folder prints when it runs; its bytes where child
    // processes cannot run.
    QByteArray programOutput() const
    {
#if defined(__SANITIZE_THREAD__)
        // Under the thread sanitizer the output is worked out from the file's bytes: the old
        // script gives "old\n", the new one "new\n". Other content is returned as it is, so a
        // failed comparison shows what was in the file.
        const QByteArray bytes = TestFiles::read(program());
        return bytes == kOldProgram ? "old\n" : bytes == kNewProgram ? "new\n" : bytes;
#else
        // Running the file checks its content and its execute permission together. The text for a
        // failed run matches neither script's output, so it cannot pass for one of them.
        const ChildProcess::Result result = ChildProcess::run(program(), {});
        return result.ok() ? result.out : "<does not run>";
#endif
    }
    // Checks on the first server, offered kNewProgram, and downloads it.
    void downloadNewProgram(XAppUpdate &update, Events &events, const QByteArray &offerBody)
    {
        // The path in the offer must already be routed to bytes that fit its sum, and events.list
        // must be empty, since it is compared with exactly one "completed". A test that downloads
        // twice clears the list in between.
        answer("mccs", Response::json(offerBody));
        update.checkAppUpdate({"world", "china"});
        QTRY_COMPARE(update.status(), XAppUpdate::StatusNewVersionAvailable);
        update.startDownload();
        // The download begins 100 ms after startDownload(), so without this step of the clock no
        // file would be requested.
        advance(100);
        QTRY_COMPARE(events.list, QStringList{"completed"});
    }
    // Checks on the first server, offered a file there that stalls, and downloads it until
    // the download times out and the next server is to be asked (a second later).
    void timeOutFirstDownload(XAppUpdate &update, LogCapture &log)
    {
        // Stops at the pause before the second check, so the caller can choose what comes next:
        // let the second pass, or call stopDownload() first. The checks in here return from this
        // helper alone on failure, so callers ask QTest::currentTestFailed() before they go on.
        m_server->route("/world/prismlane-setup.bin", Response::stalled());
        answer("mccs", Response::json(signedOffer("/world/prismlane-setup.bin")));
        update.checkAppUpdate({"world", "china"});
        QTRY_COMPARE(update.status(), XAppUpdate::StatusNewVersionAvailable);
        update.startDownload();
        advance(100);
        // The clock moves on after the request has reached the server, so the ten seconds count
        // against a transfer that is really waiting for data.
        QVERIFY(m_server->waitForRequests("/world/prismlane-setup.bin", 1));
        // The download's own timer: no data for twice its timeout.
        advance(10000);
        QTRY_VERIFY(log.contains("OTA start second checkupdate"));
    }
    QStringList appFolderEntries() const
    {
        // Folders are listed too, so a leftover "Prismlane.new" shows up whether it is a file or a
        // folder. The list comes sorted by name, which lets tests compare it with a fixed order.
        return QDir(m_appFolder->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    OsFixture m_os;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_appFolder;
    // Guards m_answers, which the tests write and the server's request handler reads.
    std::mutex m_mutex;
    std::map<QString, Response> m_answers;
    // The program is told to trust this key. m_otherKey makes signatures that are valid in
    // themselves but come from a publisher it does not trust.
    TestKey m_key;
    TestKey m_otherKey;
};

void TestXAppUpdate::initTestCase()
{
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
    // Made here because setAccessible first reaches for it after sending the change signal, and an
    // object made only then would not have heard it.
    XNetworkContext::instance();
    QVERIFY(m_key.isValid());
    QVERIFY(m_otherKey.isValid());
    // The built-in key is one whose private half nobody has.
    QCOMPARE(QByteArray::fromBase64(
                 XEnvironment::env("trust.appupdate.public-key").toString().toLatin1())
                 .size(),
             32);
}

void TestXAppUpdate::init()
{
    // The new simulated system comes first, as the interfaces, storage, file failures and process
    // starts used below belong to it.
    m_os = OsFixture::install();
    m_server = std::make_unique<TestHttpServer>();
    {
        std::lock_guard lock(m_mutex);
        m_answers.clear();
    }
    // Looks the answer up at each request, so a test may change it while the server runs. A
    // package without an answer gets 404, which makes a check of an unexpected server visible
    // instead of quietly succeeding.
    m_server->route(kCheckPath, [this](const TestHttpServer::Request &request) {
        std::lock_guard lock(m_mutex);
        const auto found = m_answers.find(request.query.queryItemValue("packageName"));
        return found == m_answers.end() ? Response(404) : found->second;
    });
    XEnvironment::envRef("ota.api") = m_server->url("/").toString();
    XEnvironment::envRef("ota.api.appkey") = "AbCdEfG";
    XEnvironment::envRef("ota.api.appsecret") = "0123456789abcdef0123456789abcdef";
    // Replaces the built-in key, so that files signed with m_key are accepted. Tests of refused
    // keys overwrite it after this point, and the next init sets it again.
    XEnvironment::envRef("trust.appupdate.public-key") = m_key.publicKey();
    setAccessible(true);

    m_appFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_appFolder->isValid());
    // Points the hand-over at the temporary folder, where the old program is written next. It must
    // be set before a test begins, as free space is asked for this folder as well.
    XPlatform::setApplicationPath(m_appFolder->path());
    QVERIFY(TestFiles::write(program(), kOldProgram, TestFiles::kExecutable));
    // The home folder stays the same from row to row. A file left here would be taken for an
    // earlier download by the next check, and one in the user's folder would upset the tests that
    // list it.
    QDir(XEnvironment::homePath() + "/downloads").removeRecursively();
    QDir(userDownloads()).removeRecursively();
}

void TestXAppUpdate::cleanup()
{
    // The server goes first, so no request handler is running while the rest is taken down. A test
    // that has already closed it leaves null here, which reset() accepts.
    m_server.reset();
    // The path is cleared before the folder is deleted, so the program is not left pointing at a
    // folder that no longer exists.
    XPlatform::setApplicationPath({});
    m_appFolder.reset();
}

void TestXAppUpdate::checkResults_data()
{
    QTest::addColumn<Response>("response");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("failLine");

    QTest::newRow("1: up to date")
        << Response::json(R"({"result_code": 1})") << int(XAppUpdate::StatusUpToDate) << false;
    QTest::newRow("no code: up to date")
        << Response::json("{}") << int(XAppUpdate::StatusUpToDate) << false;
    // These rows give the code as a string under "ResultCode", while the others give a number
    // under "result_code". The check has to understand both forms.
    for (int code : {9901, 9902, 9903, 9911, 9999})
        QTest::addRow("%d: other error", code)
            << Response::json(QStringLiteral(R"({"ResultCode": "%1"})").arg(code).toUtf8())
            << int(XAppUpdate::StatusOtherError) << false;
    // StatusUnknown is also what a new element has, so the status alone does not show that the
    // answer was handled. The expected failure line in the log does.
    QTest::newRow("unknown code") << Response::json(R"({"result_code": 4242})")
                                  << int(XAppUpdate::StatusUnknown) << true;
    QTest::newRow("HTTP 500 page")
        << Response(500, "<html>oops</html>") << int(XAppUpdate::StatusUnknown) << true;
    QTest::newRow("not an object")
        << Response::json("[]") << int(XAppUpdate::StatusUnknown) << true;
}

void TestXAppUpdate::checkResults()
{
    QFETCH(Response, response);
    QFETCH(int, status);
    QFETCH(bool, failLine);
    answer("mccs", response);
    Events events;
    auto update = make(&events);
    LogCapture log;
    update->checkAppUpdate({"world", "china"});
    QVERIFY(m_server->waitForRequests(kCheckPath, 1));
    // Waiting for this line proves that the answer has been processed. Without it the rows that
    // expect StatusUnknown would pass at once, since that is the status before any answer.
    QTRY_VERIFY(log.contains("result code:"));
    QTRY_COMPARE(int(update->status()), status);
    QCOMPARE(log.contains("[FAIL] fail to check update"), failLine);

    // One request, to the first server's package, with the running version.
    QCOMPARE(m_server->count(kCheckPath), 1);
    const TestHttpServer::Request request = m_server->requests(kCheckPath).at(0);
    QCOMPARE(request.query.queryItemValue("packageName"), "mccs");
    QCOMPARE(request.query.queryItemValue("versionCode"), "100390000");
    QCOMPARE(request.header("apiversion"), "2.0");
    // No download was started.
    QCOMPARE(m_server->count(), 1);
}

void TestXAppUpdate::everyCheckResetsTheStatus()
{
    answer("mccs", Response::json(R"({"result_code": 1})"));
    Events events;
    auto update = make(&events);
    update->checkAppUpdate({"world"});
    // A single change is reported here: the element starts as StatusUnknown, so the reset at the
    // start of the first check changes nothing.
    QTRY_COMPARE(events.statuses, QList<Status>{XAppUpdate::StatusUpToDate});
    update->checkAppUpdate({"world"});
    // The second check adds two changes, the reset to StatusUnknown and then the result, which
    // makes 1 + 2 = 3.
    QTRY_COMPARE(events.statuses.size(), 3);
    QCOMPARE(events.statuses, (QList<Status>{XAppUpdate::StatusUpToDate, XAppUpdate::StatusUnknown,
                                             XAppUpdate::StatusUpToDate}));
}

void TestXAppUpdate::connectionRefusedIsANetworkError()
{
    // A port nobody listens on.
    const quint16 port = m_server->port();
    // The server held this port a moment ago, so closing it leaves a port number that is valid but
    // has no listener. The connection is refused at once, with no time-out to wait for.
    m_server.reset();
    XEnvironment::envRef("ota.api") = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    auto update = make(nullptr);
    update->checkAppUpdate({"world"});
    QTRY_COMPARE(update->status(), XAppUpdate::StatusNetworkError);
}

void TestXAppUpdate::emptyServerListEndsUnknown()
{
    answer("mccs", Response::json(R"({"result_code": 1})"));
    auto update = make(nullptr);
    update->checkAppUpdate({"world"});
    // Brings the status away from StatusUnknown first. Otherwise the check with no servers below
    // would end in the status it began with and show nothing.
    QTRY_COMPARE(update->status(), XAppUpdate::StatusUpToDate);
    LogCapture log;
    update->checkAppUpdate({});
    // Compared without waiting: with an empty list the outcome is set before checkAppUpdate
    // returns.
    QCOMPARE(update->status(), XAppUpdate::StatusUnknown);
    QVERIFY(log.contains("[FAIL] fail to check update: no server"));
    // Two seconds of clock would bring out a delayed request. The count stays at the one from the
    // first check.
    advance(2000);
    QCOMPARE(m_server->count(kCheckPath), 1);
}

void TestXAppUpdate::noUpdateServerNoCheck_data()
{
    QTest::addColumn<QString>("option"); // the option that names the test server, or none
    QTest::addColumn<bool>("setUp");
    QTest::newRow("none named, as built in") << "" << false;
    // The test sets the location to "world.production", so the option looked up is
    // "ota.api.world.production". A server named for china must not be used in its place.
    QTest::newRow("only the other family's") << "ota.api.china.production" << false;
    QTest::newRow("the location's own") << "ota.api.world.production" << true;
    QTest::newRow("the key itself") << "ota.api" << true;
}

// Without an update server (the built-in options name none) a check asks nothing, reports
// nothing and says so once; with one named for the server location it asks that one.
void TestXAppUpdate::noUpdateServerNoCheck()
{
    QFETCH(QString, option);
    QFETCH(bool, setUp);
    // init named the test server here. It is cleared so that the options of the row decide whether
    // there is a server.
    XEnvironment::envRef("ota.api") = QString();
    XEnvironment::envRef("server.location") = "world.production";
    if (!option.isEmpty())
        XEnvironment::envRef(option) = m_server->url("/").toString();
    // The option by location would otherwise stay set for later rows and tests. "ota.api" itself
    // needs no restoring, since init writes it before each row.
    const auto restore = qScopeGuard([&option] {
        if (!option.isEmpty() && option != "ota.api")
            XEnvironment::envRef(option) = QString();
    });
    answer("mccs", Response::json(R"({"result_code": 1})"));
    Events events;
    auto update = make(&events);
    QCOMPARE(update->isServerSetUp(), setUp);

    LogCapture log;
    update->checkAppUpdate({"world", "china"});
    advance(2000);
    // A count of zero means something only after the update's thread and the network have come to
    // rest. Checked earlier, a request still on its way would be missed.
    QVERIFY(settle());
    if (setUp) {
        QTRY_COMPARE(update->status(), XAppUpdate::StatusUpToDate);
        QCOMPARE(m_server->count(kCheckPath), 1);
        QVERIFY(!log.contains("no update server"));
        return;
    }
    QCOMPARE(m_server->count(), 0);
    // Not even a reset is reported, and the status stays as it was in the new element. The one log
    // line is a plain note, not a failure, as the next two checks show.
    QVERIFY(events.statuses.isEmpty());
    QCOMPARE(update->status(), XAppUpdate::StatusUnknown);
    QCOMPARE(log.count("[OTA] no update server is set up: no check"), 1);
    QCOMPARE(log.count("[FAIL]"), 0);
}

void TestXAppUpdate::offerWaitsForStartDownload()
{
    OsFileOps::makePrivateFolder(XEnvironment::homePath() + "/downloads");
    // The name is the one the offer below leads to: "prismlane-setup.bin" with the version put
    // before its suffix. The file is therefore met as an earlier download of this same update.
    const QString target = downloadFolder() + "/prismlane-setup.1.0.40.0.bin";
    QVERIFY(TestFiles::write(target, "an earlier download"));
    answer("mccs", Response::json(signedOffer("/world/prismlane-setup.bin")));
    m_server->route("/world/prismlane-setup.bin", Response(200, kNewProgram));
    Events events;
    auto update = make(&events);
    LogCapture log;
    update->checkAppUpdate({"world", "china"});
    QTRY_COMPARE(update->status(), XAppUpdate::StatusNewVersionAvailable);
    QCOMPARE(update->getVersionName(), "1.0.40.0");
    // The file of an earlier download is gone; nothing is downloaded yet.
    QVERIFY(log.contains("update file has been downloaded. file:"));
    QVERIFY(!QFileInfo::exists(target));
    advance(2000);
    QCOMPARE(m_server->count("/world/prismlane-setup.bin"), 0);

    update->startDownload();
    // At 99 ms nothing has been requested and the next millisecond starts the download, which
    // fixes the pause at exactly 100 ms.
    advance(99);
    QCOMPARE(m_server->count("/world/prismlane-setup.bin"), 0);
    advance(1);
    QTRY_COMPARE(events.list, QStringList{"completed"});
    QCOMPARE(TestFiles::read(target), kNewProgram);
    QCOMPARE(events.lastReceived, qlonglong(kNewProgram.size()));
}

void TestXAppUpdate::refusedOffers_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("version");

    QTest::newRow("plain http") << "http://updates.example.invalid/setup.bin"
                                << "1.0.40.0";
    QTest::newRow("ftp") << "ftp://127.0.0.1/setup.bin"
                         << "1.0.40.0";
    QTest::newRow("no link") << ""
                             << "1.0.40.0";
    QTest::newRow("same version") << "/world/setup.bin"
                                  << "1.0.39.0";
    QTest::newRow("same, short") << "/world/setup.bin"
                                 << "1.0.39";
    // The third part decides, 38 against 39, so the 99 after it does not count.
    QTest::newRow("older") << "/world/setup.bin"
                           << "1.0.38.99";
    QTest::newRow("not a version") << "/world/setup.bin"
                                   << "newest";
    // The version becomes part of the file's name, so a separator in it could lead out of the
    // download folder.
    QTest::newRow("version with a path") << "/world/setup.bin"
                                         << "1.0.40.0/../../x";
    QTest::newRow("no version") << "/world/setup.bin"
                                << "";
    // The name is judged after decoding: %2E%2E is "..", the parent folder.
    QTest::newRow("name ..") << "/world/%2E%2E"
                             << "1.0.40.0";
    // %25 stands for a percent sign. Decoded once, the name still contains %2F, and a second
    // decoding would turn that into slashes.
    QTest::newRow("encoded separators") << "/world/..%252F..%252Fsetup.bin"
                                        << "1.0.40.0";
    QTest::newRow("backslashes") << "/world/..%5C..%5Csetup.bin"
                                 << "1.0.40.0";
    QTest::newRow("empty name") << "/world/"
                                << "1.0.40.0";
}

void TestXAppUpdate::refusedOffers()
{
    QFETCH(QString, link);
    QFETCH(QString, version);
    // The base address is joined to the path as text, less its last slash, so the encoded
    // characters of a row reach the offer exactly as written.
    if (link.startsWith('/'))
        link = fileUrl("/").chopped(1) + link;
    // The sum and signature fit the new program, so the link or the version is the sole reason for
    // a refusal.
    answer("mccs",
           Response::json(offer(link, version, md5Of(kNewProgram), m_key.sign(kNewProgram))));
    Events events;
    auto update = make(&events);
    LogCapture log;
    update->checkAppUpdate({"world", "china"});
    QTRY_COMPARE(update->status(), XAppUpdate::StatusOtherError);
    QVERIFY(log.contains("[FAIL] update offer refused:"));
    QVERIFY(update->getVersionName().isEmpty());
    // Nothing was fetched or written.
    advance(2000);
    // The one request is the check. The folder may be missing or empty, as a refused offer need
    // not have created it.
    QCOMPARE(m_server->count(), 1);
    QVERIFY(!QDir(downloadFolder()).exists() || QDir(downloadFolder()).isEmpty());
}

void TestXAppUpdate::downloadFileNames_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");

    QTest::newRow("suffix") << "https://u.example.invalid/dl/setup.exe"
                            << "setup.1.0.40.0.exe";
    // The version is put before the suffix wherever that text occurs, not just at the end. With
    // the suffix "exe", both parts of "exe.exe" become "1.0.40.0.exe".
    QTest::newRow("every occurrence") << "https://u.example.invalid/exe.exe"
                                      << "1.0.40.0.exe.1.0.40.0.exe";
    QTest::newRow("no suffix") << "https://u.example.invalid/Prismlane"
                               << "Prismlane.1.0.40.0";
    // The dot at the end is not doubled: the result is the same as for a name with no suffix.
    QTest::newRow("trailing dot") << "https://u.example.invalid/Prismlane."
                                  << "Prismlane.1.0.40.0";
    QTest::newRow("decoded") << "https://u.example.invalid/my%20setup.bin"
                             << "my setup.1.0.40.0.bin";
    QTest::newRow("dot segments before it") << "https://u.example.invalid/a/../../setup.bin"
                                            << "setup.1.0.40.0.bin";
    QTest::newRow("query ignored") << "https://u.example.invalid/setup.bin?token=x"
                                   << "setup.1.0.40.0.bin";
    // An empty name stands for a refusal. Here %2F decodes to a slash inside the last part of the
    // path, so the name would hold a path of its own.
    QTest::newRow("encoded slash") << "https://u.example.invalid/a%2F..%2Fsetup.bin"
                                   << "";
    QTest::newRow("drive") << "https://u.example.invalid/C%3Asetup.bin"
                           << "";
    QTest::newRow("control") << "https://u.example.invalid/set%0Aup.bin"
                             << "";
    QTest::newRow("dot") << "https://u.example.invalid/."
                         << "";
    QTest::newRow("no path") << "https://u.example.invalid"
                             << "";
}

void TestXAppUpdate::downloadFileNames()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    // Strict parsing keeps QUrl from repairing a malformed address, so the function is given the
    // address as the row has it.
    QCOMPARE(XAppUpdate::downloadFileName(QUrl(url, QUrl::StrictMode), "1.0.40.0"), name);
}

void TestXAppUpdate::versions_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("newer");

    QTest::newRow("next build") << "1.0.40.0" << true;
    QTest::newRow("next major") << "2" << true;
    // The first four parts are equal, and a further part above zero makes the version newer. A
    // further zero, as in the row with trailing zeros, leaves it equal.
    QTest::newRow("fifth part") << "1.0.39.0.1" << true;
    QTest::newRow("equal") << "1.0.39.0" << false;
    QTest::newRow("equal, trailing zeros") << "1.0.39.0.0" << false;
    // Parts are compared as numbers: 9 is less than 39. Compared as text, "9" would come after
    // "39" and this old version would be offered as an update.
    QTest::newRow("older") << "1.0.9.9" << false;
    QTest::newRow("suffix") << "1.0.40.0-beta" << false;
    QTest::newRow("space") << " 1.0.40.0" << false;
    QTest::newRow("empty") << "" << false;
}

void TestXAppUpdate::versions()
{
    QFETCH(QString, version);
    QFETCH(bool, newer);
    QCOMPARE(XAppUpdate::isNewerVersion(version, QVersionNumber({1, 0, 39, 0})), newer);
}

void TestXAppUpdate::wholeUpdate()
{
    m_server->route("/world/prismlane-setup.bin", Response(200, kNewProgram));
    Events events;
    auto update = make(&events);
    downloadNewProgram(*update, events, signedOffer("/world/prismlane-setup.bin"));
    const QString downloaded = downloadFolder() + "/prismlane-setup.1.0.40.0.bin";
    QCOMPARE(TestFiles::read(downloaded), kNewProgram);

    LogCapture log;
    // The process control is simulated, so the restart is recorded and no second program runs. A
    // result of 0 means that the hand-over reached it.
    QCOMPARE(runHandOver(*update, m_os.world->processControl()), 0);
    QVERIFY(log.contains("copy " + downloaded + " to " + program()));
    // The new program is in place and runs; the old one is kept aside; nothing else is left.
    QCOMPARE(TestFiles::read(program()), kNewProgram);
    QCOMPARE(programOutput(), "new\n");
    // The old program was moved to this name before the new one took its place, which is what a
    // failed replacement can be undone from.
    QCOMPARE(TestFiles::read(m_appFolder->filePath("Prismlane.tmp")), kOldProgram);
    QCOMPARE(appFolderEntries(), (QStringList{"Prismlane.tmp", QFileInfo(program()).fileName()}));
    QVERIFY(!QFileInfo::exists(downloaded));
    // The program restarted from its own folder, as the restarted copy of this instance.
    const QList<SimProcessControl::Start> starts = m_os.world->processControl().starts();
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts.at(0).program, program());
    QCOMPARE(starts.at(0).workingDirectory, m_appFolder->path());
    QVERIFY(starts.at(0)
                .environment.value_or(QStringList())
                .contains(XPlatform::restartMarkerName() + '=' +
                          QString::number(QCoreApplication::applicationPid())));
    QCOMPARE(update->status(), XAppUpdate::StatusNewVersionAvailable);
}

// The user's own files at the name the update gets, in the user's download folder, are
// neither replaced, resumed nor removed, before, during or after the update, which goes
// through from the program's own folder.
void TestXAppUpdate::usersFilesAtTheServersNameStay()
{
    const QString mine = userDownloads() + "/prismlane-setup.1.0.40.0.bin";
    QVERIFY(TestFiles::write(mine, "my file"));
    // ".download" is the name of a partial download. If the update took this file for its own, it
    // would ask the server for the rest with a Range header, which is checked for below.
    QVERIFY(TestFiles::write(mine + ".download", "my half"));
    m_server->route("/world/prismlane-setup.bin", Response(200, kNewProgram));
    Events events;
    auto update = make(&events);
    LogCapture log;
    downloadNewProgram(*update, events, signedOffer("/world/prismlane-setup.bin"));
    QVERIFY(!log.contains("update file has been downloaded. file:"));
    QVERIFY(m_server->requests("/world/prismlane-setup.bin").at(0).header("range").isEmpty());
    const QString downloaded = downloadFolder() + "/prismlane-setup.1.0.40.0.bin";
    QCOMPARE(TestFiles::read(downloaded), kNewProgram);
    QCOMPARE(runHandOver(*update, m_os.world->processControl()), 0);
    QCOMPARE(TestFiles::read(program()), kNewProgram);
    QVERIFY(!QFileInfo::exists(downloaded));
    QCOMPARE(TestFiles::read(mine), QByteArray("my file"));
    QCOMPARE(TestFiles::read(mine + ".download"), QByteArray("my half"));
    QCOMPARE(
        QDir(userDownloads()).entryList(QDir::Files | QDir::Hidden),
        (QStringList{"prismlane-setup.1.0.40.0.bin", "prismlane-setup.1.0.40.0.bin.download"}));
    // The mask takes the read, write and execute bits of the group and of others. None may be set
    // on the downloads folder, while the owner's bits are left out of the comparison.
    QCOMPARE(QFileInfo(XEnvironment::homePath() + "/downloads").permissions() & 0x0077,
             QFile::Permissions());
}

void TestXAppUpdate::linksPlantedInDownloads_data()
{
    QTest::addColumn<QString>("entry"); // below downloads/update, or that folder itself
    QTest::newRow("at the update folder") << "";
    QTest::newRow("at the update's name") << "prismlane-setup.1.0.40.0.bin";
    QTest::newRow("at the partial download's name") << "prismlane-setup.1.0.40.0.bin.download";
}

// A link put in the program's own download folder is removed, not followed: the user's file
// it leads to keeps what it held, and the update is downloaded whole into a file of the
// program's own.
void TestXAppUpdate::linksPlantedInDownloads()
{
    QFETCH(QString, entry);
    const QString mine = userDownloads() + "/prismlane-setup.1.0.40.0.bin";
    QVERIFY(TestFiles::write(mine, "my file"));
    QVERIFY(TestFiles::write(mine + ".download", "my half"));
    // The time is kept as well as the content, so that rewriting the file with the same bytes
    // would also be noticed.
    const QDateTime changed = QFileInfo(mine + ".download").lastModified();
    OsFileOps::makePrivateFolder(XEnvironment::homePath() + "/downloads");
    if (entry.isEmpty()) {
        // In this row the update folder itself is the link, so it must not exist beforehand. In
        // the other rows it is a real folder with a link inside that leads to the user's file of
        // the same name.
        QVERIFY(QFile::link(userDownloads(), downloadFolder()));
    } else {
        QVERIFY(QDir().mkpath(downloadFolder()));
        QVERIFY(QFile::link(userDownloads() + "/" + entry, downloadFolder() + "/" + entry));
    }
    m_server->route("/world/prismlane-setup.bin", Response(200, kNewProgram));
    Events events;
    auto update = make(&events);
    downloadNewProgram(*update, events, signedOffer("/world/prismlane-setup.bin"));
    QVERIFY(m_server->requests("/world/prismlane-setup.bin").at(0).header("range").isEmpty());
    const QString downloaded = downloadFolder() + "/prismlane-setup.1.0.40.0.bin";
    // A link to a folder would not count as one here: after the download the entry itself has to
    // be a folder, and the file in it a regular file.
    QCOMPARE(OsFileOps::entryKind(downloadFolder()), OsFileOps::EntryKind::Folder);
    QCOMPARE(OsFileOps::entryKind(downloaded), OsFileOps::EntryKind::File);
    QCOMPARE(TestFiles::read(downloaded), kNewProgram);
    QCOMPARE(TestFiles::read(mine), QByteArray("my file"));
    QCOMPARE(TestFiles::read(mine + ".download"), QByteArray("my half"));
    QCOMPARE(QFileInfo(mine + ".download").lastModified(), changed);
}

void TestXAppUpdate::badMd5ThreeRestartsThenNextServer()
{
    // The offer carries the sum of kNewProgram, so these bytes arrive in full and then fail the
    // comparison.
    const QByteArray tampered = "#!/bin/sh\necho tampered\n";
    m_server->route("/world/prismlane-setup.bin", Response(200, tampered));
    m_server->route("/china/prismlane-setup.bin", Response(200, kNewProgram));
    answer("mccs", Response::json(signedOffer("/world/prismlane-setup.bin")));
    answer("mccs.cn", Response::json(signedOffer("/china/prismlane-setup.bin")));
    Events events;
    auto update = make(&events);
    LogCapture log;
    update->checkAppUpdate({"world", "china"});
    QTRY_COMPARE(update->status(), XAppUpdate::StatusNewVersionAvailable);
    update->startDownload();
    advance(100);
    // Three restarts on the same server, a second apart.
    for (int retry = 1; retry <= 3; ++retry) {
        QTRY_COMPARE(log.count("OTA download retry: "), retry);
        // On the first pass one request has been made. It stays at one for 999 ms and becomes two
        // at 1000 ms. After three passes there are four requests: the first download and three
        // restarts.
        QCOMPARE(m_server->count("/world/prismlane-setup.bin"), retry);
        advance(999);
        QCOMPARE(m_server->count("/world/prismlane-setup.bin"), retry);
        advance(1);
        QVERIFY(m_server->waitForRequests("/world/prismlane-setup.bin", retry + 1));
    }
    // Then the next server is asked, with its package name, and downloaded from.
    QTRY_VERIFY(log.contains("OTA start second checkupdate"));
    // Giving up on the first server is logged a second before the next one is asked, so the count
    // is still one here.
    QCOMPARE(m_server->count(kCheckPath), 1);
    advance(1000);
    QVERIFY(m_server->waitForRequests(kCheckPath, 2));
    const QList<TestHttpServer::Request> checks = m_server->requests(kCheckPath);
    QCOMPARE(checks.at(1).query.queryItemValue("packageName"), "mccs.cn");
    QCOMPARE(checks.at(1).path, checks.at(0).path);
    QTRY_VERIFY(log.contains("OTA start second download"));
    advance(1000);
    QTRY_COMPARE(events.list, QStringList{"completed"});
    // The first server's file was fetched four times, once and three restarts, and the second
    // server's once, as its bytes fit the sum.
    QCOMPARE(m_server->count("/world/prismlane-setup.bin"), 4);
    QCOMPARE(m_server->count("/china/prismlane-setup.bin"), 1);
    QCOMPARE(TestFiles::read(downloadFolder() + "/prismlane-setup.1.0.40.0.bin"), kNewProgram);
    // The status stays at the reset of the second check.
    QCOMPARE(update->status(), XAppUpdate::StatusUnknown);
}

void TestXAppUpdate::failureOnEveryServerReportsTheFirstMove()
{
    // The first server stalls (the download times out), the second sends a wrong file.
    m_server->route("/china/prismlane-setup.bin", Response(200, "not it"));
    answer("mccs.cn", Response::json(signedOffer("/china/prismlane-setup.bin")));
    Events events;
    auto update = make(&events);
    LogCapture log;
    timeOutFirstDownload(*update, log);
    if (QTest::currentTestFailed())
        return;
    advance(1000);
    QTRY_VERIFY(log.contains("OTA start second download"));
    advance(1000);
    // The wrong file of the second server is fetched anew three times before the update gives up,
    // which makes the four requests counted below.
    for (int retry = 1; retry <= 3; ++retry) {
        QTRY_COMPARE(log.count("OTA download retry: "), retry);
        advance(1000);
    }
    QTRY_COMPARE(events.list.size(), 1);
    // What is reported is the time-out that caused the move from the first server, not the wrong
    // sum met on the second.
    QCOMPARE(events.list.at(0), "failed -907 download timeouted");
    QCOMPARE(m_server->count("/china/prismlane-setup.bin"), 4);
    // One check for each server: when the list is used up, the cycle does not begin again.
    QCOMPARE(m_server->count(kCheckPath), 2);
}

void TestXAppUpdate::nextServerWithoutOfferEndsTheCycle_data()
{
    QTest::addColumn<Response>("reply");
    // The user stops the download while the next server is asked.
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("reported");

    const QStringList timedOut{"failed -907 download timeouted"};
    const Response upToDate = Response::json(R"({"result_code": 1})");
    const Response serverError = Response::json(R"({"ResultCode": "9999"})");
    const Response unreadable(200, "<html>down for maintenance</html>");
    const Response older = Response::json(
        offer("https://updates.example.invalid/prismlane-setup.bin", "1.0.38.0", "", ""));
    const Response offered = Response::json(
        offer("https://updates.example.invalid/prismlane-setup.bin", "1.0.40.0", "", ""));
    // The answer's status ends the cycle, where it gives one.
    QTest::newRow("up to date") << upToDate << false << int(XAppUpdate::StatusUpToDate)
                                << QStringList();
    QTest::newRow("server error") << serverError << false << int(XAppUpdate::StatusOtherError)
                                  << QStringList();
    // Else the download's failure does.
    QTest::newRow("unreadable") << unreadable << false << int(XAppUpdate::StatusUnknown)
                                << timedOut;
    QTest::newRow("HTTP 500") << Response(500, "<html>oops</html>") << false
                              << int(XAppUpdate::StatusUnknown) << timedOut;
    // In a first check a refused offer ends in StatusOtherError. As the answer of the next server
    // it leaves the status unknown, and the time-out of the first download is reported.
    QTest::newRow("offer refused") << older << false << int(XAppUpdate::StatusUnknown) << timedOut;
    // A stopped download reports nothing, whatever comes.
    QTest::newRow("up to date, stopped")
        << upToDate << true << int(XAppUpdate::StatusUpToDate) << QStringList();
    QTest::newRow("unreadable, stopped")
        << unreadable << true << int(XAppUpdate::StatusUnknown) << QStringList();
    QTest::newRow("offer refused, stopped")
        << older << true << int(XAppUpdate::StatusUnknown) << QStringList();
    QTest::newRow("offered, stopped")
        << offered << true << int(XAppUpdate::StatusUnknown) << QStringList();
}

void TestXAppUpdate::nextServerWithoutOfferEndsTheCycle()
{
    QFETCH(Response, reply);
    QFETCH(bool, stopped);
    QFETCH(int, status);
    QFETCH(QStringList, reported);
    answer("mccs.cn", reply);
    Events events;
    auto update = make(&events);
    LogCapture log;
    timeOutFirstDownload(*update, log);
    if (QTest::currentTestFailed())
        return;
    // Comes between the time-out and the second check, while no download is running. The check is
    // still sent a second later, and the stop shows in what is no longer reported.
    if (stopped)
        update->stopDownload();
    advance(1000);
    QVERIFY(m_server->waitForRequests(kCheckPath, 2));
    QCOMPARE(m_server->requests(kCheckPath).at(1).query.queryItemValue("packageName"), "mccs.cn");
    // One line for each check. Waiting for the second matters in the rows that expect
    // StatusUnknown and no report, which would otherwise pass before the answer came.
    QTRY_COMPARE(log.count("result code:"), 2);
    QTRY_COMPARE(int(update->status()), status);
    QTRY_COMPARE(events.list, reported);
    // The cycle is over: nothing more is asked or fetched.
    advance(2000);
    QVERIFY(settle());
    QCOMPARE(events.list, reported);
    QCOMPARE(m_server->count(kCheckPath), 2);
    // Three requests in all: two checks and the one download that stalled.
    QCOMPARE(m_server->count(), 3);
}

void TestXAppUpdate::singleServerReportsItsFailure()
{
    // No route is set for this path, so the server answers 404.
    answer("mccs", Response::json(signedOffer("/world/missing.bin")));
    Events events;
    auto update = make(&events);
    update->checkAppUpdate({"world"});
    QTRY_COMPARE(update->status(), XAppUpdate::StatusNewVersionAvailable);
    update->startDownload();
    advance(100);
    QTRY_COMPARE(events.list.size(), 1);
    // The protocol's code for a 404 (the negated content-not-found error).
    QVERIFY2(events.list.at(0).startsWith("failed -203 "), qPrintable(events.list.at(0)));
    // With no other server in the list, the pause of a second passes without another check.
    advance(2000);
    QCOMPARE(m_server->count(kCheckPath), 1);
}

// A signed link answered 404: Qt's error text quotes it whole, and the reason is logged and
// handed to the interface.
void TestXAppUpdate::signedLinkSecretsStayOutOfTheLog()
{
    // Five different values, one for each query parameter below, so a failure names the parameter
    // whose value got through.
    const QStringList secrets{"T0kenDummy1", "S1gnatureDummy", "Cr3dentialDummy", "AccessT0kDummy",
                              "K3yDummy22"};
    const QString signedPath =
        QString("?token=%1&X-Amz-Signature=%2&X-Amz-Credential=%3&access_token=%4&key=%5")
            .arg(secrets[0], secrets[1], secrets[2], secrets[3], secrets[4]);
    answer("mccs", Response::json(signedOffer("/world/missing.bin" + signedPath)));
    Events events;
    auto update = make(&events);
    LogCapture log;
    update->checkAppUpdate({"world"});
    QTRY_COMPARE(update->status(), XAppUpdate::StatusNewVersionAvailable);
    update->startDownload();
    advance(100);
    QTRY_COMPARE(events.list.size(), 1);
    QVERIFY(log.contains("[FAIL] can't download from"));
    // The server received the token, so the link is requested as offered and its values are kept
    // out of the texts alone. value(0) gives an empty request when none came, which fails the
    // comparison instead of stopping the test.
    QCOMPARE(m_server->requests("/world/missing.bin").value(0).query.queryItemValue("token"),
             secrets[0]);
    for (const QString &secret : secrets) {
        QVERIFY2(!events.list.at(0).contains(secret), qPrintable(events.list.at(0)));
        for (const QString &line : log.texts())
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

void TestXAppUpdate::stopDownloadReportsNothing()
{
    m_server->route("/world/prismlane-setup.bin", Response::stalled());
    answer("mccs", Response::json(signedOffer("/world/prismlane-setup.bin")));
    Events events;
    auto update = make(&events);
    update->checkAppUpdate({"world", "china"});
    QTRY_COMPARE(update->status(), XAppUpdate::StatusNewVersionAvailable);

    // Stopped before it starts: it never does.
    update->startDownload();
    // Falls within the 100 ms before the download begins, so it has to cancel a start that is
    // still waiting.
    update->stopDownload();
    advance(100);
    QVERIFY(settle());
    QCOMPARE(m_server->count("/world/prismlane-setup.bin"), 0);

    // Stopped while it runs: the download's own -901 does not reach the element.
    update->startDownload();
    advance(100);
    QVERIFY(m_server->waitForRequests("/world/prismlane-setup.bin", 1));
    update->stopDownload();
    // The closed connection shows that the transfer was really broken off and not just no longer
    // reported.
    QVERIFY(m_server->waitForClientClose("/world/prismlane-setup.bin"));
    advance(2000);
    QVERIFY(settle());
    QVERIFY(events.list.isEmpty());
    // A stopped download is not a failed one: although a second server is in the list, it is not
    // asked.
    QCOMPARE(m_server->count(kCheckPath), 1);
}

void TestXAppUpdate::noSpaceInTheApplicationFolder()
{
    answer("mccs", Response::json(signedOffer("/world/prismlane-setup.bin")));
    Events events;
    auto update = make(&events);
    update->checkAppUpdate({"world"});
    QTRY_COMPARE(update->status(), XAppUpdate::StatusNewVersionAvailable);
    // One byte below the limit. The required space is 314572800 bytes, which is 300 * 1024 * 1024.
    m_os.world->storage().setBytesAvailable(XAppUpdate::kRequiredSpace - 1);
    update->startDownload();
    // Compared without waiting, as both reports are made before startDownload returns. The request
    // for space comes first, so that room can be made before the failure is declared.
    QCOMPARE(events.list,
             (QStringList{"space 314572800", "failed -904 free space required: 314572800"}));
    // The application folder's volume was asked, not the download folder's.
    QVERIFY(m_os.world->storage().queries().contains(m_appFolder->path()));
    advance(200);
    QCOMPARE(m_server->count("/world/prismlane-setup.bin"), 0);
}

void TestXAppUpdate::spaceFreedWhenAskedFor()
{
    m_server->route("/world/prismlane-setup.bin", Response(200, kNewProgram));
    answer("mccs", Response::json(signedOffer("/world/prismlane-setup.bin")));
    Events events;
    auto update = make(&events);
    update->checkAppUpdate({"world"});
    QTRY_COMPARE(update->status(), XAppUpdate::StatusNewVersionAvailable);
    SimStorage &storage = m_os.world->storage();
    storage.setBytesAvailable(1000);
    // The user frees room once asked.
    connect(update.get(), &XAppUpdate::freeSpaceRequired, this,
            [&storage] { storage.setBytesAvailable(SimStorage::kPlenty); });
    // The request for space is answered inside this call, by the slot connected above. The
    // download goes on, so the space must be measured again after the signal.
    update->startDownload();
    advance(100);
    QTRY_COMPARE(events.list, (QStringList{"space 314572800", "completed"}));
}

void TestXAppUpdate::refusedSignatures_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("reason");

    const QString key = m_key.publicKey();
    const QString wrong = "signature does not match";
    QTest::newRow("unsigned") << "" << key << "no signature";
    // A sound signature over the right bytes, but made with a key that the program does not trust.
    QTest::newRow("other publisher") << m_otherKey.sign(kNewProgram) << key << wrong;
    QTest::newRow("other file") << m_key.sign(kOldProgram) << key << wrong;
    QTest::newRow("not base64") << "!!!!" << key << wrong;
    // 40 characters of Base64 hold 30 bytes, less than half of the 64 that a signature has.
    QTest::newRow("cut short") << m_key.sign(kNewProgram).left(40) << key << wrong;
    QTest::newRow("no key") << m_key.sign(kNewProgram) << ""
                            << "no valid update key";
    // Four characters decode to three bytes where an Ed25519 key has 32. This is reported as a
    // missing key and not as a wrong signature.
    QTest::newRow("key of the wrong size") << m_key.sign(kNewProgram) << "AAAA"
                                           << "no valid update key";
}

// A refused file is said: the status, then the failure the interface shows, and one line
// with the reason in the log.
void TestXAppUpdate::refusedSignatures()
{
    QFETCH(QString, signature);
    QFETCH(QString, key);
    QFETCH(QString, reason);
    XEnvironment::envRef("trust.appupdate.public-key") = key;
    m_server->route("/world/prismlane-setup.bin", Response(200, kNewProgram));
    Events events;
    auto update = make(&events);
    downloadNewProgram(
        *update, events,
        offer(fileUrl("/world/prismlane-setup.bin"), "1.0.40.0", md5Of(kNewProgram), signature));
    const QString downloaded = downloadFolder() + "/prismlane-setup.1.0.40.0.bin";
    // The download completes in spite of the bad signature, since its sum fits. The signature is
    // checked in the hand-over, before anything is replaced.
    QVERIFY(QFileInfo::exists(downloaded));

    LogCapture log;
    QCOMPARE(runHandOver(*update, m_os.world->processControl()), 42);
    QCOMPARE(log.count("[FAIL]"), 1);
    QCOMPARE(log.count("[FAIL] update file refused: " + reason + " - removed: " + downloaded), 1);
    QTRY_COMPARE(update->status(), XAppUpdate::StatusSignatureInvalid);
    QCOMPARE(events.statuses.last(), XAppUpdate::StatusSignatureInvalid);
    QCOMPARE(events.list, (QStringList{"completed", "failed -908 " + reason}));
    // Deleted, nothing replaced, no restart.
    QVERIFY(!QFileInfo::exists(downloaded));
    QCOMPARE(TestFiles::read(program()), kOldProgram);
    QCOMPARE(appFolderEntries(), QStringList{QFileInfo(program()).fileName()});
    QVERIFY(m_os.world->processControl().starts().isEmpty());
}

void TestXAppUpdate::refusedFileIsDownloadedAgain_data()
{
    QTest::addColumn<bool>("removable");
    QTest::newRow("refused file removed") << true;
    QTest::newRow("refused file stays") << false;
}

// After a refusal the user tries again (a check, then "Update"): the whole file is fetched
// anew and what is checked and installed is what was fetched then, never the refused file.
void TestXAppUpdate::refusedFileIsDownloadedAgain()
{
    QFETCH(bool, removable);
    const QString path = "/world/prismlane-setup.bin";
    const QString downloaded = downloadFolder() + "/prismlane-setup.1.0.40.0.bin";
    m_server->route(path, Response(200, kNewProgram));
    // Makes the removal of the refused file fail, so the second attempt begins with that file
    // still in place under the update's name.
    if (!removable)
        m_os.world->fileOps().fail(SimFileOps::Remove, downloaded);
    Events events;
    auto update = make(&events);
    downloadNewProgram(
        *update, events,
        offer(fileUrl(path), "1.0.40.0", md5Of(kNewProgram), m_otherKey.sign(kNewProgram)));
    QCOMPARE(runHandOver(*update, m_os.world->processControl()), 42);
    QCOMPARE(events.list.last(), "failed -908 signature does not match");
    QCOMPARE(QFileInfo::exists(downloaded), !removable);

    // The server has the signature right by now.
    events.list.clear();
    downloadNewProgram(*update, events, signedOffer(path));
    const QList<TestHttpServer::Request> fetched = m_server->requests(path);
    // Two full requests: the refused file was not offered again as an earlier download, nor, as
    // the missing Range header shows, continued as a partial one.
    QCOMPARE(fetched.size(), 2);
    QVERIFY(!fetched.at(1).hasHeader("Range"));
    QCOMPARE(runHandOver(*update, m_os.world->processControl()), 0);
    QCOMPARE(TestFiles::read(program()), kNewProgram);
    QCOMPARE(m_os.world->processControl().starts().size(), 1);
    m_os.world->fileOps().clear();
}

void TestXAppUpdate::handOverFailures_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("reading the download") << "read";
    QTest::newRow("writing the private copy") << "copy";
    QTest::newRow("moving the program aside") << "aside";
    QTest::newRow("putting the copy in place") << "place";
    QTest::newRow("putting the copy in place, and renaming back") << "place and back";
}

void TestXAppUpdate::handOverFailures()
{
    QFETCH(QString, step);
    m_server->route("/world/prismlane-setup.bin", Response(200, kNewProgram));
    Events events;
    auto update = make(&events);
    downloadNewProgram(*update, events, signedOffer("/world/prismlane-setup.bin"));
    const QString downloaded = downloadFolder() + "/prismlane-setup.1.0.40.0.bin";

    SimFileOps &files = m_os.world->fileOps();
    if (step == "read")
        files.fail(SimFileOps::Open, downloaded);
    // The folder is not empty, so it can neither be overwritten by a file nor removed as an empty
    // folder.
    if (step == "copy") // a folder in the way of the private copy
        QVERIFY(QDir().mkpath(m_appFolder->filePath("Prismlane.new/x")));
    if (step == "aside")
        files.fail(SimFileOps::Rename, program());
    // Matches both of the last two rows. The second of them also lets the rename back from
    // "Prismlane.tmp" fail, so the old program has to be restored in another way.
    if (step.startsWith("place"))
        files.fail(SimFileOps::Rename, "*/Prismlane.new");
    if (step == "place and back")
        files.fail(SimFileOps::Rename, "*/Prismlane.tmp");

    LogCapture log;
    // The result is 0 even though the update failed: the hand-over restarts the old program, so
    // the user is not left without one.
    QCOMPARE(runHandOver(*update, m_os.world->processControl()), 0);
    QVERIFY(log.contains("[FAIL] fail to copy"));
    files.clear();
    // The program the user had is where it was and still starts.
    QCOMPARE(TestFiles::read(program()), kOldProgram);
    QCOMPARE(programOutput(), "old\n");
    QVERIFY(QFileInfo(program()).isExecutable());
    QStringList left = appFolderEntries();
    left.removeAll("Prismlane.tmp"); // a copy of the program, when it was renamed back by copying
    // This is the folder that the test itself put in the way, so it does not count as something
    // the update left behind.
    if (step == "copy")
        left.removeAll("Prismlane.new");
    QCOMPARE(left, QStringList{QFileInfo(program()).fileName()});
    QVERIFY(!QFileInfo::exists(downloaded));
    // It starts again, as the old program.
    QCOMPARE(m_os.world->processControl().starts().size(), 1);
    QCOMPARE(m_os.world->processControl().starts().at(0).program, program());
}

void TestXAppUpdate::missingProgramChangesNothing()
{
    m_server->route("/world/prismlane-setup.bin", Response(200, kNewProgram));
    Events events;
    auto update = make(&events);
    downloadNewProgram(*update, events, signedOffer("/world/prismlane-setup.bin"));
    QVERIFY(QFile::remove(program()));
    LogCapture log;
    // With no program to replace there is nothing to restart, so the hand-over ends with 42. The
    // downloaded file stays, unlike after the failures in handOverFailures.
    QCOMPARE(runHandOver(*update, m_os.world->processControl()), 42);
    QVERIFY(log.contains("[FAIL] file does not exist:"));
    QVERIFY(QFileInfo::exists(downloadFolder() + "/prismlane-setup.1.0.40.0.bin"));
    QVERIFY(appFolderEntries().isEmpty());
    QVERIFY(m_os.world->processControl().starts().isEmpty());
}

void TestXAppUpdate::signingToolMakesWhatTheCheckAccepts()
{
    SKIP_CHILD_UNDER_TSAN();
    QTemporaryDir keys;
    const QString tool = TestPaths::fromEnvironment("PRISMLANE_SIGN_UPDATE");
    const QString key = keys.filePath("update.pem");
    // The tool writes the private key to the given file and prints the public key, which is read
    // from this output below.
    const ChildProcess::Result made = ChildProcess::run("sh", {tool, "keygen", key});
    QVERIFY2(made.ok(), made.err.constData());
    // The private key is the owner's alone.
    QCOMPARE(QFile::permissions(key) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    const QString file = keys.filePath("update.bin");
    QVERIFY(TestFiles::write(file, kNewProgram));
    const ChildProcess::Result signature = ChildProcess::run("sh", {tool, "sign", key, file});
    QVERIFY2(signature.ok(), signature.err.constData());
    const QString publicKey = QString::fromLatin1(made.out.trimmed());
    QVERIFY(XAppUpdate::isSignatureValid(kNewProgram, QString::fromLatin1(signature.out.trimmed()),
                                         publicKey));
    // The same signature over other bytes must fail. Without this, a check that accepts anything
    // would pass the test.
    QVERIFY(!XAppUpdate::isSignatureValid(kOldProgram, QString::fromLatin1(signature.out.trimmed()),
                                          publicKey));
    // An existing key is never replaced.
    QVERIFY(!ChildProcess::run("sh", {tool, "keygen", key}).ok());
}

// Installed where the user cannot write (for root, who may write anywhere, a read-only mount of
// the program's folder, in a mount namespace of this test's own): the update cannot be put
// beside the program. The hand-over ends on its failure path, with the reason in the log, and
// the program the user had starts again.
void TestXAppUpdate::handOverInReadOnlyInstallation()
{
    SKIP_CHILD_UNDER_TSAN();
    if (!g_privateMounts)
        QSKIP("no mount namespaces here");
    m_server->route("/world/prismlane-setup.bin", Response(200, kNewProgram));
    Events events;
    auto update = make(&events);
    downloadNewProgram(*update, events, signedOffer("/world/prismlane-setup.bin"));
    const QString folder = m_appFolder->path();
    // Listed before the mount, so that the comparison at the end shows that the hand-over left
    // nothing behind.
    const QStringList installed = appFolderEntries();
    // The folder is mounted over itself as read-only. Its content and path stay the same, and
    // writing fails even for root, whom file permissions would not stop.
    QCOMPARE(ChildProcess::run("mount", {"--bind", "-o", "ro", folder, folder}).exitCode, 0);
    // Runs on each way out, also when a check fails and returns early. With the mount still there,
    // cleanup could not delete the temporary folder.
    const auto unmount = qScopeGuard([&] { ChildProcess::run("umount", {folder}); });

    LogCapture log;
    QCOMPARE(runHandOver(*update, m_os.world->processControl()), 0);
    QVERIFY(log.contains("[FAIL] can't write the update beside the program: \"" + folder +
                         "/Prismlane.new\""));
    // The system's own error text must be in the log, which also proves that the read-only mount
    // was the cause of the failure.
    QVERIFY2(log.contains("Read-only file system"), qPrintable(log.texts().join("\n")));
    QVERIFY(log.contains("[FAIL] fail to copy"));
    QCOMPARE(TestFiles::read(program()), kOldProgram);
    QCOMPARE(appFolderEntries(), installed);
    QCOMPARE(m_os.world->processControl().starts().size(), 1);
    QCOMPARE(m_os.world->processControl().starts().at(0).program, program());
}

QTEST_GUILESS_MAIN(TestXAppUpdate)
#include "tst_xappupdate.moc"
