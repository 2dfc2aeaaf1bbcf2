/*
 * Runs MCCSNotify against a local HTTP server, with a simulated clock, network and storage in
 * place of the real ones. A test routes the answers for the check and the announcement file, makes
 * a notifier, calls checkNotify and moves the clock so that the delayed download becomes due. The
 * results are read from four places: the requests the server counted, the captured log, the
 * version kept in QSettings and the signals gathered in m_released. The notifier works on other
 * threads, so a test waits for a result with QTRY_*, waitFor or waitForRequests, and calls
 * settle() before it claims that something did not happen.
 */
#include <logcapture.h>
#include <networkfixture.h>
#include <osfixture.h>
#include <sim/simnetworkinterfaces.h>
#include <sim/simstorage.h>
#include <testfiles.h>
#include <testhttpserver.h>
#include <testthreads.h>

#include <context.h>
#include <osfileops.h>
#include <prismlaneversion.h>
#include <xenvironment.h>
#include <xnetworkcontext.h>
#include <xplatform.h>
#include <xplatformnotifications.h>
#include <xproject/mccsnotify.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using Response = TestHttpServer::Response;
// Lets a Response travel through the QVariant behind addColumn and QFETCH. The macro has to stand
// at global scope, ahead of the first use as a column type.
Q_DECLARE_METATYPE(TestHttpServer::Response)

namespace {

const QString kCheckPath = "/tvservice_api/api/response.php";
const QString kFilePath = "/notices/kx-notice.json";
// The "extra" key checks that unknown members are ignored: the signal expected from this file
// carries the game and the link alone.
const QByteArray kAnnouncement =
    R"({"game": "Skyfall Arena", "link": "https://www.example.invalid/skyfall", "extra": 1})";

QByteArray offer(const QString &link, const QString &version = "1.0.1.0")
{
    // Despite the key it is stored under, this is a single object and not an array.
    const QJsonObject list{{"versionName", version}, {"downloadLink", link}};
    return QJsonDocument(
               QJsonObject{{"result_code", 9906}, {"message", "ok"}, {"getUpdateList", list}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, calls init and cleanup around
// every data row, and takes the rows of a test from the slot of the same name ending in _data. One
// object serves the whole run, so whatever a row leaves in the members, the settings or the
// folders has to be reset by init.
class TestMCCSNotify : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void announcementIsShownOnce();
    void versionCodes_data();
    void versionCodes();
    void onlyTheFirstServerIsAsked_data();
    void onlyTheFirstServerIsAsked();
    void fileAtTheTargetIsReplaced();
    void usersFilesAtTheServersNameStay();
    void downloadFolderOfAnotherKind_data();
    void downloadFolderOfAnotherKind();
    void openDownloadFolderIsMadePrivate_data();
    void openDownloadFolderIsMadePrivate();
    void entriesPlantedInDownloads_data();
    void entriesPlantedInDownloads();
    void emptyAnnouncements_data();
    void emptyAnnouncements();
    void oversizedAnnouncementIsCutOff_data();
    void oversizedAnnouncementIsCutOff();
    void refusedLinks_data();
    void refusedLinks();
    void refusedPages_data();
    void refusedPages();
    void downloadFailureChangesNothing();
    void signedLinkSecretsStayOutOfTheLog();
    void pageLinkIsMaskedInTheLog();
    void noSpaceChangesNothing();
    void stopDownload();
    void emptyServerList();
    void noUpdateServerNoCheck();

private:
    std::unique_ptr<MCCSNotify> make()
    {
        // The connection has the test object as its context, so a signal emitted on another thread
        // is queued and m_released is changed on the test's thread only. It therefore grows only
        // while events are processed, as QTRY_* and advance() do. The caller owns the notifier,
        // which goes at the end of the test function, before cleanup runs.
        auto notify = std::make_unique<MCCSNotify>();
        connect(
            notify.get(), &MCCSNotify::newMCCSFileReleased, this,
            [this](const QString &game, const QString &link) { m_released << game + " " + link; });
        return notify;
    }
    // Runs a check, waits for its result and lets the announcement's download start (100 ms
    // after the answer).
    bool checkThenFetch(MCCSNotify &notify, const LogCapture &log,
                        const QStringList &servers = {"world"})
    {
        // Good for the first check of a test only, since a single request at the check path
        // satisfies the wait. The log must be capturing before this call, or the result line is
        // missed and the wait times out with false.
        notify.checkNotify(servers);
        if (!m_server->waitForRequests(kCheckPath, 1) ||
            !QTest::qWaitFor([&] { return log.contains("result:"); }))
            return false;
        // The clock may move only once the result is logged. Moved earlier, the 100 ms would be
        // over before the delay had begun, and the download would never become due.
        advance(100);
        return true;
    }
    QString fileUrl(const QString &path) const { return m_server->url(path).toString(); }
    // The file name is the last part of kFilePath; the partial download lies beside it with
    // ".download" added.
    QString target() const { return downloadFolder() + "/kx-notice.json"; }
    // The program's own folder for announcements.
    static QString downloadFolder() { return XEnvironment::homePath() + "/downloads/announcement"; }
    // The user's download folder, where the program puts nothing.
    static QString userDownloads()
    {
        return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    }
    // Moves the simulated time and delivers what is already queued for the test's thread. It does
    // not wait for work that the new time starts on other threads; that is what settle() or a
    // QTRY_* check is for.
    void advance(qint64 ms)
    {
        m_os.advance(ms);
        QCoreApplication::processEvents();
    }
    // Empty when no version is stored, which the tests use as proof that a refused or failed
    // announcement left the settings alone.
    QString storedVersion() const { return QSettings().value("mccs.notify.k").toString(); }
    // What the clock made due has run to its end: the notifier's tasks on its dispatcher
    // thread and the requests they sent (one sent by mistake has reached the server), and the
    // results are delivered here.
    static bool settle() { return TestThreads::waitAsleep({"MCCSNotify"}) && networkSettles(); }

    // Installed anew by init, so a row that changes the storage or the clock does not affect the
    // next.
    OsFixture m_os;
    // One server per row: the request counts start at zero, and links must be built through
    // fileUrl() at run time, not kept between rows.
    std::unique_ptr<TestHttpServer> m_server;
    QTemporaryDir m_appFolder;
    // The announcements signalled ("<game> <link>"), counted on the test's thread.
    QStringList m_released;
};

void TestMCCSNotify::initTestCase()
{
    // These are set up once for the process and stay in place across all rows; init brings back
    // only what the rows change.
    XEnvironment::initialize("mccs", "Arcwell", PRISMLANE_VERSION);
    XNetworkContext::instance();
    Context::installFactory();
    QVERIFY(m_appFolder.isValid());
    // The temporary folder is a member, so the path stays valid until the last row has run.
    XPlatform::setApplicationPath(m_appFolder.path());
}

void TestMCCSNotify::init()
{
    m_os = OsFixture::install();
    m_server = std::make_unique<TestHttpServer>();
    // Set for every row because each has a server of its own, and because a test may have emptied
    // the value.
    XEnvironment::envRef("ota.api") = m_server->url("/").toString();
    // The network context outlives the rows while the simulated world is new, so it has to be told
    // of the change. Interfaces come first, then the signal, then three seconds of simulated time
    // for whatever it delays. A row starts only when the network counts as accessible; otherwise
    // its check could fail for a reason of its own.
    m_os.world->networkInterfaces().setInterfaces(
        {SimNetworkInterfaces::loopback(), SimNetworkInterfaces::up("eth0", {"192.0.2.10"})});
    emit XPlatformNotifications::instance()->networkConnectivityChanged();
    m_os.advance(3000);
    QTRY_VERIFY(XNetworkContext::instance()->isAccessible());
    // Without a stored version a check sends 100000000, the starting point the tests rely on.
    QSettings().clear();
    // A row may have left a link here that leads to the user's download folder. The link itself is
    // removed first, since a recursive removal through it would work on the contents of the folder
    // behind it.
    const QString downloads = XEnvironment::homePath() + "/downloads";
    if (QFileInfo(downloads).isSymLink())
        QFile::remove(downloads);
    QDir(downloads).removeRecursively();
    QDir(userDownloads()).removeRecursively();
    m_released.clear();
}

void TestMCCSNotify::cleanup()
{
    // What the network thread still logs of a row's call is logged within the row: Qt Test
    // names a message's row without a lock while it moves on to the next one.
    QVERIFY(settle());
    // Reached only when everything has settled, so no request is still using the server. If the
    // check above fails, QVERIFY returns early and the next init replaces the server instead.
    m_server.reset();
}

void TestMCCSNotify::announcementIsShownOnce()
{
    // The two answers are given in turn: the first check gets the offer, the second is told there
    // is nothing new.
    m_server->route(kCheckPath, {Response::json(offer(fileUrl(kFilePath))),
                                 Response::json(R"({"result_code": 1})")});
    m_server->route(kFilePath, Response(200, kAnnouncement));
    auto notify = make();
    LogCapture log;
    notify->checkNotify({"world", "china"});
    QVERIFY(m_server->waitForRequests(kCheckPath, 1));
    const TestHttpServer::Request check = m_server->requests(kCheckPath).at(0);
    QCOMPARE(check.query.queryItemValue("packageName"), "mccs.notify.k");
    QCOMPARE(check.query.queryItemValue("versionCode"), "100000000");
    // The signed request's header wins over the element's own.
    QCOMPARE(check.header("apiversion"), "2.0");
    QCOMPARE(check.header("action"), "CheckAndroidVerInfo");

    // The announcement is fetched 100 ms after the answer, without an MD5.
    QTRY_VERIFY(log.contains("[MCCSNotify] CheckNotify type: ModelK result: 9906"));
    // One millisecond short of the delay, so that together with the next step the moment of the
    // download is pinned to exactly 100 ms.
    advance(99);
    QCOMPARE(m_server->count(kFilePath), 0);
    QVERIFY(m_released.isEmpty());
    advance(1);
    QTRY_COMPARE(m_released, QStringList{"Skyfall Arena https://www.example.invalid/skyfall"});
    QVERIFY(
        log.contains("[MCCSNotify] game: Skyfall Arena link: https://www.example.invalid/skyfall"));
    // Both are checked without waiting: by the time the signal is delivered, the version has to be
    // stored and the file removed.
    QCOMPARE(storedVersion(), "1.0.1.0");
    QVERIFY(!QFileInfo::exists(target()));

    // The next check asks from the new version on: the same one is not offered again.
    notify->checkNotify({"world", "china"});
    QVERIFY(m_server->waitForRequests(kCheckPath, 2));
    QCOMPARE(m_server->requests(kCheckPath).at(1).query.queryItemValue("versionCode"), "100010000");
    QTRY_VERIFY(log.contains("[MCCSNotify] result code: 1"));
    // Ten times the delay, so a second download started by mistake would have become due. The
    // counts then stay at the one download and one signal of the first check.
    advance(1000);
    QCOMPARE(m_server->count(kFilePath), 1);
    QCOMPARE(m_released.size(), 1);
}

void TestMCCSNotify::versionCodes_data()
{
    // An invalid QVariant stands for a key that is not there at all, which differs from a stored
    // text that can't be read as a version.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("code");

    QTest::newRow("none") << QVariant() << "100000000";
    QTest::newRow("1.0.2.0") << QVariant("1.0.2.0") << "100020000";
    QTest::newRow("three parts") << QVariant("2.3.4") << "203040000";
    QTest::newRow("not a version") << QVariant("abc") << "0";
    QTest::newRow("trailing text") << QVariant("1.0.2.0 beta") << "0";
}

void TestMCCSNotify::versionCodes()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, code);
    if (stored.isValid())
        QSettings().setValue("mccs.notify.k", stored);
    // Result 1 means no download follows, so the test is over once the request has arrived.
    m_server->route(kCheckPath, Response::json(R"({"result_code": 1})"));
    auto notify = make();
    notify->checkNotify({"world"});
    QVERIFY(m_server->waitForRequests(kCheckPath, 1));
    QCOMPARE(m_server->requests(kCheckPath).at(0).query.queryItemValue("versionCode"), code);
}

void TestMCCSNotify::onlyTheFirstServerIsAsked_data()
{
    QTest::addColumn<QStringList>("servers");
    QTest::addColumn<QString>("packageName");
    QTest::addColumn<Response>("response");
    // Whether the log must hold the failure line. An HTTP error and an unknown result code are
    // failures; 1 and 9999 are answers the notifier knows and reports without that line.
    QTest::addColumn<bool>("failLine");

    // The first server in the list decides the package name: "world" asks for mccs.notify.k,
    // "china" for mccs.notify.k.cn. Both orders are tried with a failing server, the case in which
    // going on to the second would be most tempting.
    QTest::newRow("world, failing") << QStringList{"world", "china"} << "mccs.notify.k"
                                    << Response(500, "<html>down</html>") << true;
    QTest::newRow("china, failing") << QStringList{"china", "world"} << "mccs.notify.k.cn"
                                    << Response(500, "<html>down</html>") << true;
    QTest::newRow("nothing new") << QStringList{"world", "china"} << "mccs.notify.k"
                                 << Response::json(R"({"result_code": 1})") << false;
    QTest::newRow("server error") << QStringList{"world", "china"} << "mccs.notify.k"
                                  << Response::json(R"({"result_code": 9999})") << false;
    QTest::newRow("unknown code") << QStringList{"world", "china"} << "mccs.notify.k"
                                  << Response::json(R"({"result_code": 77})") << true;
}

void TestMCCSNotify::onlyTheFirstServerIsAsked()
{
    QFETCH(QStringList, servers);
    QFETCH(QString, packageName);
    QFETCH(Response, response);
    QFETCH(bool, failLine);
    m_server->route(kCheckPath, response);
    auto notify = make();
    LogCapture log;
    notify->checkNotify(servers);
    QVERIFY(m_server->waitForRequests(kCheckPath, 1));
    QTRY_VERIFY(log.contains("[MCCSNotify] CheckNotify type:"));
    QCOMPARE(log.contains("[FAIL] fail to check notify"), failLine);
    // Time enough for a delayed retry or a question to the second server to become due. The count
    // covers all paths, so it also rules out a download.
    advance(5000);
    QVERIFY(settle());
    QCOMPARE(m_server->count(), 1);
    QCOMPARE(m_server->requests(kCheckPath).at(0).query.queryItemValue("packageName"), packageName);
    QVERIFY(m_released.isEmpty());
}

// What an earlier run left in the program's own folder is replaced.
void TestMCCSNotify::fileAtTheTargetIsReplaced()
{
    // The folder is made private so that the notifier accepts it, and the test is about the files
    // in it alone.
    OsFileOps::makePrivateFolder(XEnvironment::homePath() + "/downloads");
    QVERIFY(TestFiles::write(target(), R"({"game": "stale"})"));
    QVERIFY(TestFiles::write(target() + ".download", "{\"game\": \"half"));
    m_server->route(kCheckPath, Response::json(offer(fileUrl(kFilePath))));
    m_server->route(kFilePath, Response(200, kAnnouncement));
    auto notify = make();
    notify->checkNotify({"world"});
    QVERIFY(m_server->waitForRequests(kCheckPath, 1));
    // The clock has not moved since the answer, so the stale file must go as soon as the offer is
    // taken up and not when the download starts. This is why checkThenFetch, which moves the clock
    // itself, is not used here.
    QTRY_VERIFY(!QFileInfo::exists(target()));
    advance(100);
    QTRY_COMPARE(m_released.size(), 1);
    QVERIFY(m_released.at(0).startsWith("Skyfall Arena"));
}

// The user's own files at the name the server gives, in the user's download folder, are
// neither replaced, resumed nor removed: the announcement goes to the program's own folder,
// and that is removed once read.
void TestMCCSNotify::usersFilesAtTheServersNameStay()
{
    const QString mine = userDownloads() + "/kx-notice.json";
    QVERIFY(TestFiles::write(mine, "my notes"));
    QVERIFY(TestFiles::write(mine + ".download", "my half"));
    m_server->route(kCheckPath, Response::json(offer(fileUrl(kFilePath))));
    m_server->route(kFilePath, Response(200, kAnnouncement));
    auto notify = make();
    LogCapture log;
    QVERIFY(checkThenFetch(*notify, log));
    QTRY_COMPARE(m_released, QStringList{"Skyfall Arena https://www.example.invalid/skyfall"});
    const TestHttpServer::Request fetch = m_server->requests(kFilePath).at(0);
    // A Range header would mean that the user's partial file had been taken for an interrupted
    // download and resumed.
    QVERIFY(fetch.header("range").isEmpty());
    QCOMPARE(TestFiles::read(mine), QByteArray("my notes"));
    QCOMPARE(TestFiles::read(mine + ".download"), QByteArray("my half"));
    // Hidden files are listed too, so a temporary file under another name would also be noticed.
    QCOMPARE(QDir(userDownloads()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"kx-notice.json", "kx-notice.json.download"}));
    QVERIFY(QDir(downloadFolder()).isEmpty());
}

void TestMCCSNotify::downloadFolderOfAnotherKind_data()
{
    QTest::addColumn<QString>("kind");
    // The end of the expected log line, which names what is wrong with the folder.
    QTest::addColumn<QString>("why");
    QTest::newRow("a link to the user's download folder") << "link"
                                                          << "(a link)";
    QTest::newRow("of another user") << "other"
                                     << "(owned by uid 65534)";
}

// The program's download folder must be this user's alone: where something else is at its
// path, the announcement is not fetched, and the log says why.
void TestMCCSNotify::downloadFolderOfAnotherKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    const QString downloads = XEnvironment::homePath() + "/downloads";
    QVERIFY(QDir().mkpath(userDownloads()));
    if (kind == "link") {
        QVERIFY(QFile::link(userDownloads(), downloads));
    } else {
        QVERIFY(QDir().mkpath(downloads));
        // 0x7700 sets read, write and execute for owner and user and nothing for group and others,
        // that is mode 0700. With the mode in order, the owner is the only ground left for a
        // refusal. Giving a folder to uid 65534 needs the rights to change owners, so this row has
        // to run as root.
        QVERIFY(QFile::setPermissions(downloads, QFile::Permissions(0x7700)));
        if (kind == "other")
            QVERIFY(::chown(QFile::encodeName(downloads).constData(), 65534, 65534) == 0);
    }
    m_server->route(kCheckPath, Response::json(offer(fileUrl(kFilePath))));
    m_server->route(kFilePath, Response(200, kAnnouncement));
    auto notify = make();
    LogCapture log;
    notify->checkNotify({"world"});
    // The refusal is logged before the clock moves, thus before any download is due. The second
    // afterwards shows that none was left waiting.
    QVERIFY(log.waitFor("[FAIL] announcement refused: no folder of this user's own for "
                        "downloads: " +
                        downloads + " " + why));
    advance(1000);
    QVERIFY(settle());
    QCOMPARE(m_server->count(kFilePath), 0);
    QVERIFY(QDir(userDownloads()).isEmpty());
    QVERIFY(m_released.isEmpty());
    // With no version stored, the next check can offer the announcement again.
    QVERIFY(storedVersion().isEmpty());
}

void TestMCCSNotify::openDownloadFolderIsMadePrivate_data()
{
    // Octal mode bits for chmod. The last row adds the sticky bit, as on a shared temporary
    // folder, which must not make an open folder acceptable.
    QTest::addColumn<int>("mode");
    QTest::newRow("open to everybody") << 0777;
    QTest::newRow("readable by all") << 0755;
    QTest::newRow("sticky, open to everybody") << 01777;
}

// The user's own download folder with a wider mode is made the user's alone again, and the
// announcement is fetched, this time and the next.
void TestMCCSNotify::openDownloadFolderIsMadePrivate()
{
    QFETCH(int, mode);
    const QString downloads = XEnvironment::homePath() + "/downloads";
    QVERIFY(QDir().mkpath(downloads));
    // chmod sets the mode exactly, untouched by the umask, and can set the sticky bit, for which
    // QFile::Permissions has no flag.
    QVERIFY(::chmod(QFile::encodeName(downloads).constData(), mode_t(mode)) == 0);
    m_server->route(kCheckPath, Response::json(offer(fileUrl(kFilePath))));
    m_server->route(kFilePath, Response(200, kAnnouncement));
    auto notify = make();
    LogCapture log;
    QVERIFY(checkThenFetch(*notify, log));
    QTRY_COMPARE(m_released, QStringList{"Skyfall Arena https://www.example.invalid/skyfall"});
    QVERIFY(OsFileOps::isPrivateFolder(downloads));
    QVERIFY(!log.contains("announcement refused"));
}

// Each row joins a place with a kind of entry. The kind is compared as text in the test's chain of
// branches, so a new or renamed one must be changed in both: a kind that matches no branch plants
// nothing, and the row would pass without testing anything.
void TestMCCSNotify::entriesPlantedInDownloads_data()
{
    QTest::addColumn<QString>("entry"); // below downloads/announcement, or that folder itself
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link at the announcement folder") << ""
                                                       << "link to the user's folder";
    QTest::newRow("another user's folder at the announcement folder") << ""
                                                                      << "another user's folder";
    QTest::newRow("a file at the announcement folder") << ""
                                                       << "own file";
    QTest::newRow("a link at the announcement's name") << "kx-notice.json"
                                                       << "link to the file";
    QTest::newRow("another user's folder at the announcement's name") << "kx-notice.json"
                                                                      << "another user's folder";
    QTest::newRow("a link at the partial download's name") << "kx-notice.json.download"
                                                           << "link to the file";
    QTest::newRow("another user's file at the partial download's name") << "kx-notice.json.download"
                                                                        << "another user's file";
    QTest::newRow("a FIFO at the partial download's name") << "kx-notice.json.download"
                                                           << "FIFO";
}

// What was put in the program's own download folder is never followed nor used: a link there
// leaves the user's file it leads to untouched, another user's file or folder is removed, and
// the announcement is fetched whole and shown.
void TestMCCSNotify::entriesPlantedInDownloads()
{
    QFETCH(QString, entry);
    QFETCH(QString, kind);
    const QString mine = userDownloads() + "/kx-notice.json";
    // A true beginning of kAnnouncement, 17 bytes long. Resumed from there, the download would
    // still give a correct announcement, so the signal alone can't tell; the missing Range header
    // checked below can.
    const QByteArray half = "{\"game\": \"Skyfall";
    QVERIFY(TestFiles::write(mine, half));
    QVERIFY(TestFiles::write(mine + ".download", half));
    // Kept to notice a rewrite of the user's file even if it put back the same bytes.
    const QDateTime changed = QFileInfo(mine).lastModified();
    QVERIFY(QDir().mkpath(XEnvironment::homePath() + "/downloads"));
    // The parent folder is private and the user's own, so the notifier does not refuse it and gets
    // as far as the planted entry.
    QVERIFY(
        QFile::setPermissions(XEnvironment::homePath() + "/downloads", QFile::Permissions(0x7700)));
    // With an empty entry the announcement folder itself is what gets planted, so its path must
    // still be free.
    if (!entry.isEmpty())
        QVERIFY(QDir().mkpath(downloadFolder()));
    const QString path = entry.isEmpty() ? downloadFolder() : downloadFolder() + "/" + entry;
    const QByteArray name = QFile::encodeName(path);
    if (kind == "link to the user's folder") {
        QVERIFY(QFile::link(userDownloads(), path));
    } else if (kind == "link to the file") {
        // Each name is linked to its counterpart, so following the link would hit a file the test
        // compares afterwards.
        QVERIFY(QFile::link(entry.endsWith(".download") ? mine + ".download" : mine, path));
    } else if (kind == "another user's folder") {
        // The foreign folder has a file in it, so removing it takes more than deleting an empty
        // folder.
        QVERIFY(TestFiles::write(path + "/kx-notice.json", half));
        QVERIFY(::chown(QFile::encodeName(path + "/kx-notice.json").constData(), 65534, 65534) ==
                0);
        QVERIFY(::chown(name.constData(), 65534, 65534) == 0);
    } else if (kind == "another user's file") {
        QVERIFY(TestFiles::write(path, half));
        QVERIFY(::chown(name.constData(), 65534, 65534) == 0);
    } else if (kind == "own file") {
        QVERIFY(TestFiles::write(path, half));
    } else if (kind == "FIFO") {
        // Opening a FIFO normally blocks until the other end is opened as well, so a download that
        // simply opened this path could hang.
        QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    }

    m_server->route(kCheckPath, Response::json(offer(fileUrl(kFilePath))));
    m_server->route(kFilePath, Response(200, kAnnouncement));
    auto notify = make();
    LogCapture log;
    QVERIFY(checkThenFetch(*notify, log));
    QTRY_COMPARE(m_released, QStringList{"Skyfall Arena https://www.example.invalid/skyfall"});
    // Nothing planted was resumed: the whole file was asked for.
    QVERIFY(m_server->requests(kFilePath).at(0).header("range").isEmpty());
    QCOMPARE(TestFiles::read(mine), half);
    QCOMPARE(TestFiles::read(mine + ".download"), half);
    QCOMPARE(QFileInfo(mine).lastModified(), changed);
    // A real folder of this user's has to be there now, not the link, the file or the foreign
    // folder planted at its path. It is empty because the announcement is removed once read.
    QCOMPARE(OsFileOps::entryKind(downloadFolder()), OsFileOps::EntryKind::Folder);
    QCOMPARE(QFileInfo(downloadFolder()).ownerId(), ::geteuid());
    QVERIFY(QDir(downloadFolder()).isEmpty());
}

void TestMCCSNotify::emptyAnnouncements_data()
{
    // None of these files yields an announcement. Where text is logged, it comes with the length
    // of the file: [{"game": "x"}] is 15 bytes. An empty "logged" leaves that check out.
    QTest::addColumn<QByteArray>("file");
    // What the log says of the file besides that it is empty.
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QStringList>("secrets");
    QTest::newRow("empty object") << QByteArray("{}") << QString() << QStringList();
    QTest::newRow("empty array") << QByteArray("[]") << "2 bytes: []" << QStringList();
    QTest::newRow("array") << QByteArray(R"([{"game": "x"}])") << R"(15 bytes: [{"game": "x"}])"
                           << QStringList();
    QTest::newRow("not json") << QByteArray("<html>moved</html>") << "18 bytes: <html>moved</html>"
                              << QStringList();
    QTest::newRow("nothing") << QByteArray() << QString() << QStringList();
    // The object breaks off after "x":, so the file can't be parsed and its link can't be picked
    // out as a field. The tokens in the query and the fragment must stay out of the log all the
    // same.
    QTest::newRow("malformed, with secrets")
        << QByteArray(R"({"game": "Skyfall", "link": "https://www.example.invalid/p?token=FileT0k)"
                      R"(&auth=FileAuth#access_token=FileFrag", "x": )")
        << "[FAIL] announcement file is not a json object:"
        << QStringList{"FileT0k", "FileAuth", "FileFrag"};
}

void TestMCCSNotify::emptyAnnouncements()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, logged);
    QFETCH(QStringList, secrets);
    QSettings().setValue("mccs.notify.k", "1.0.0.5");
    m_server->route(kCheckPath, Response::json(offer(fileUrl(kFilePath))));
    m_server->route(kFilePath, Response(200, file));
    auto notify = make();
    LogCapture log;
    QVERIFY(checkThenFetch(*notify, log));
    QVERIFY(log.waitFor("[MCCSNotify] file is empty: " + target()));
    QVERIFY(m_released.isEmpty());
    QCOMPARE(storedVersion(), "1.0.0.5");
    // It stays for a look; the next check offers it again.
    QVERIFY(QFileInfo::exists(target()));
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged), qPrintable(log.texts().join('\n')));
    for (const QString &line : log.texts()) {
        // Holds each log line below 1000 characters, so a file's contents can't flood the log.
        QVERIFY2(line.size() < 1000, qPrintable(line.left(1000)));
        for (const QString &secret : secrets)
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

void TestMCCSNotify::oversizedAnnouncementIsCutOff_data()
{
    // An announced length lets the client see the size before the body; a chunked body has none,
    // so the bound must also hold for the bytes as they arrive.
    QTest::addColumn<bool>("chunked");
    QTest::newRow("announced") << false;
    QTest::newRow("in chunks") << true;
}

// 100 MB where an announcement is expected: the download stops as it passes the bound, keeps
// nothing, and the next check offers it again.
void TestMCCSNotify::oversizedAnnouncementIsCutOff()
{
    QFETCH(bool, chunked);
    constexpr qint64 kHuge = 100 * 1024 * 1024;
    // The opening {"game": " is 10 bytes, so the body is exactly 64 KB and is repeated 104857600 /
    // 65536 = 1600 times.
    Response huge(200, "{\"game\": \"" + QByteArray(64 * 1024 - 10, 'x'));
    huge.repeat = kHuge / huge.body.size();
    huge.pieceSize = 64 * 1024;
    huge.paced = true;
    huge.chunked = chunked;
    QSettings().setValue("mccs.notify.k", "1.0.0.5");
    m_server->route(kCheckPath, Response::json(offer(fileUrl(kFilePath))));
    m_server->route(kFilePath, huge);
    auto notify = make();
    LogCapture log;
    QVERIFY(checkThenFetch(*notify, log));
    QVERIFY(log.waitFor("[FAIL] can't download from"));
    // stopDownload ends with -901 too, so the text is what tells this case apart.
    QVERIFY(log.contains(
        QString("error: -901 : \"file larger than %1 bytes\"").arg(MCCSNotify::kMaxFileBytes)));
    // The number of bytes sent is final only when the client has closed the connection.
    QVERIFY(m_server->waitForClientClose(kFilePath));
    // What the connection still held is in that count (a few MB on a loopback link).
    const qint64 sent = m_server->requests(kFilePath).at(0).bodyBytesSent;
    // The 16 MB on top allow for data sent but not yet read when the download was stopped.
    QVERIFY2(sent < MCCSNotify::kMaxFileBytes + 16 * 1024 * 1024,
             qPrintable(QString::number(sent)));
    QVERIFY(!QFileInfo::exists(target()));
    QVERIFY(!QFileInfo::exists(target() + ".download"));
    QVERIFY(m_released.isEmpty());
    QCOMPARE(storedVersion(), "1.0.0.5");
}

// Links starting with a slash are put on the test server. "..%252F..%252F.bashrc" decodes once to
// "..%2F..%2F.bashrc" and a second time to "../../.bashrc"; "%5C" is a backslash and "%2E%2E" is
// "..". None may become a file name, nor may the empty name after a closing slash.
void TestMCCSNotify::refusedLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("plain http") << "http://notices.example.invalid/kx-notice.json";
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("encoded separators") << "/notices/..%252F..%252F.bashrc";
    QTest::newRow("backslashes") << "/notices/..%5C..%5Ckx-notice.json";
    QTest::newRow("name ..") << "/notices/%2E%2E";
    QTest::newRow("empty name") << "/notices/";
}

void TestMCCSNotify::refusedLinks()
{
    QFETCH(QString, link);
    // The server's address without its last slash is joined to the link as plain text, so the
    // percent escapes reach the notifier as the row wrote them.
    if (link.startsWith('/'))
        link = fileUrl("/").chopped(1) + link;
    m_server->route(kCheckPath, Response::json(offer(link)));
    auto notify = make();
    LogCapture log;
    notify->checkNotify({"world"});
    QVERIFY(log.waitFor("[FAIL] announcement refused"));
    advance(1000);
    QVERIFY(settle());
    // The check is the only request on any path: the refusal comes before the fetch.
    QCOMPARE(m_server->count(), 1);
    // A link may be refused before the folder is ever made, so a missing folder is as good as an
    // empty one.
    QVERIFY(!QDir(downloadFolder()).exists() || QDir(downloadFolder()).isEmpty());
    QVERIFY(m_released.isEmpty());
    QVERIFY(storedVersion().isEmpty());
}

void TestMCCSNotify::refusedPages_data()
{
    QTest::addColumn<QString>("page");
    // A page is optional, so the row without one is shown. One that is given must be https, or the
    // announcement is dropped although its file was fetched.
    QTest::addColumn<bool>("shown");
    QTest::newRow("https") << "https://www.example.invalid/x" << true;
    QTest::newRow("none") << "" << true;
    QTest::newRow("plain http") << "http://www.example.invalid/x" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("local file") << "file:///home/user/x.html" << false;
}

void TestMCCSNotify::refusedPages()
{
    QFETCH(QString, page);
    QFETCH(bool, shown);
    m_server->route(kCheckPath, Response::json(offer(fileUrl(kFilePath))));
    // For the row without a page the "link" key is left out altogether, not set to an empty text.
    QJsonObject file{{"game", "Skyfall Arena"}};
    if (!page.isEmpty())
        file.insert("link", page);
    m_server->route(kFilePath, Response(200, QJsonDocument(file).toJson()));
    auto notify = make();
    LogCapture log;
    QVERIFY(checkThenFetch(*notify, log));
    QVERIFY(log.waitFor("[MCCSNotify] game: "));
    if (shown) {
        // Without a page the expected entry ends in a space, as make() joins game and link with
        // one.
        QTRY_COMPARE(m_released, QStringList{"Skyfall Arena " + page});
        QCOMPARE(storedVersion(), "1.0.1.0");
    } else {
        QVERIFY(log.contains("[FAIL] announcement refused, its page"));
        QVERIFY(m_released.isEmpty());
        QVERIFY(storedVersion().isEmpty());
    }
    // Read in full, the file goes whether or not the announcement was shown; one without usable
    // content stays, as emptyAnnouncements checks.
    QVERIFY(!QFileInfo::exists(target()));
}

void TestMCCSNotify::downloadFailureChangesNothing()
{
    // No route is set for this path, so the server answers the download with an error.
    m_server->route(kCheckPath, Response::json(offer(fileUrl("/notices/missing.json"))));
    auto notify = make();
    LogCapture log;
    QVERIFY(checkThenFetch(*notify, log, {"world", "china"}));
    QVERIFY(log.waitFor("[FAIL] can't download from"));
    advance(2000);
    QVERIFY(settle());
    // One check and one download attempt: in two seconds there is neither a retry nor a question
    // to the second server.
    QCOMPARE(m_server->count(), 2);
    QVERIFY(m_released.isEmpty());
    QVERIFY(storedVersion().isEmpty());
}

// A signed link answered 404: Qt's error text quotes it whole, and the reason is logged.
void TestMCCSNotify::signedLinkSecretsStayOutOfTheLog()
{
    const QStringList secrets{"T0kenDummy1", "S1gnatureDummy", "Cr3dentialDummy", "AccessT0kDummy",
                              "K3yDummy22"};
    // Five parameter names, each with a value of its own, so a name the masking misses shows up as
    // its secret in the log.
    const QString signedPath =
        QString("?token=%1&X-Amz-Signature=%2&X-Amz-Credential=%3&access_token=%4&key=%5")
            .arg(secrets[0], secrets[1], secrets[2], secrets[3], secrets[4]);
    m_server->route(kCheckPath,
                    Response::json(offer(fileUrl("/notices/missing.json" + signedPath))));
    auto notify = make();
    LogCapture log;
    QVERIFY(checkThenFetch(*notify, log));
    QVERIFY(log.waitFor("[FAIL] can't download from"));
    // The request must carry the token unchanged, as masking is for the log alone. value(0) gives
    // an empty request if none came, so the comparison fails instead of reading past the list.
    QCOMPARE(m_server->requests("/notices/missing.json").value(0).query.queryItemValue("token"),
             secrets[0]);
    for (const QString &line : log.texts()) {
        for (const QString &secret : secrets)
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

// The page may be a signed link: the log shows it masked, the toast gets it whole.
void TestMCCSNotify::pageLinkIsMaskedInTheLog()
{
    // The secrets sit behind each separator a link may use: "?", "&", ";" and the fragment's "#".
    // The masked form keeps names and separators and replaces just the values.
    const QString page = "https://www.example.invalid/skyfall?token=PageT0k&auth=PageAuth;"
                         "sid=PageSid#access_token=PageFrag";
    m_server->route(kCheckPath, Response::json(offer(fileUrl(kFilePath))));
    m_server->route(
        kFilePath,
        Response(200, QJsonDocument(QJsonObject{{"game", "Skyfall"}, {"link", page}}).toJson()));
    auto notify = make();
    LogCapture log;
    QVERIFY(checkThenFetch(*notify, log));
    QTRY_COMPARE(m_released, QStringList{"Skyfall " + page});
    QVERIFY(log.contains("[MCCSNotify] game: Skyfall link: https://www.example.invalid/"
                         "skyfall?token=***&auth=***;sid=***#access_token=***"));
    for (const QString &line : log.texts()) {
        for (const char *secret : {"PageT0k", "PageAuth", "PageSid", "PageFrag"})
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

void TestMCCSNotify::noSpaceChangesNothing()
{
    // One byte less than required, so the test sits right at the bound.
    m_os.world->storage().setBytesAvailable(MCCSNotify::kRequiredSpace - 1);
    m_server->route(kCheckPath, Response::json(offer(fileUrl(kFilePath))));
    m_server->route(kFilePath, Response(200, kAnnouncement));
    auto notify = make();
    LogCapture log;
    notify->checkNotify({"world"});
    QVERIFY(log.waitFor("[MCCSNotify] free space required"));
    // The space is asked for at the application's path, not at the folder the announcement goes
    // to.
    QVERIFY(m_os.world->storage().queries().contains(XEnvironment::appPath()));
    advance(1000);
    QVERIFY(settle());
    QCOMPARE(m_server->count(kFilePath), 0);
    QVERIFY(m_released.isEmpty());
}

void TestMCCSNotify::stopDownload()
{
    m_server->route(kCheckPath, Response::json(offer(fileUrl(kFilePath))));
    // An answer that does not finish keeps the download running until it is stopped.
    m_server->route(kFilePath, Response::stalled());
    auto notify = make();
    LogCapture log;
    QVERIFY(checkThenFetch(*notify, log));
    // The request must have reached the server first, so that the stop meets a running download
    // and not one still waiting to start.
    QVERIFY(m_server->waitForRequests(kFilePath, 1));
    notify->stopDownload();
    QVERIFY(log.waitFor("[FAIL] can't download from"));
    QVERIFY(log.contains("-901"));
    QVERIFY(m_released.isEmpty());
}

void TestMCCSNotify::emptyServerList()
{
    auto notify = make();
    LogCapture log;
    notify->checkNotify({});
    // Looked for without waiting: the failure has to be logged before checkNotify returns.
    QVERIFY(log.contains("[FAIL] fail to check notify: no server"));
    advance(1000);
    QVERIFY(settle());
    QCOMPARE(m_server->count(), 0);
}

// The built-in options name no update server: the announcement check asks nothing and says
// so once, without a failure.
void TestMCCSNotify::noUpdateServerNoCheck()
{
    // Undoes the address init has set, so the lookup is left with the built-in entry for the
    // chosen location.
    XEnvironment::envRef("ota.api") = QString();
    XEnvironment::envRef("server.location") = "world.production";
    // A condition of the test: with an address built in, the check would go there and the count of
    // zero here would prove nothing.
    QVERIFY(XEnvironment::env("ota.api.world.production").toString().isEmpty());
    m_server->route(kCheckPath, Response::json(offer(fileUrl(kFilePath))));
    auto notify = make();
    LogCapture log;
    notify->checkNotify({"world", "china"});
    advance(1000);
    QVERIFY(settle());
    QCOMPARE(m_server->count(), 0);
    // Two servers are given, yet the line may appear just once: it belongs to the check and not to
    // each server.
    QCOMPARE(log.count("[MCCSNotify] no update server is set up: no check"), 1);
    QCOMPARE(log.count("[FAIL]"), 0);
    QVERIFY(m_released.isEmpty());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMCCSNotify)
#include "tst_mccsnotify.moc"
