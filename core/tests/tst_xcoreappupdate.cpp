/*
 * Drives an XCoreAppUpdate subclass through checking, downloading and installing, with the test
 * playing the product's part. A check stores two callbacks in TestUpdate, and the test calls one
 * of them by hand to decide the outcome. Downloads run against a local TestHttpServer, while clock
 * and free space come from the simulated system. init() gives each test a new server, folder and
 * update object. Tests of the download first call foundInstaller() to reach StateChecked, and
 * results that arrive through the event loop are awaited with the QTRY macros.
 */
#include <logcapture.h>
#include <networkfixture.h>
#include <osfixture.h>
#include <sim/simstorage.h>
#include <testhttpserver.h>

#include <xcoreappupdate.h>
#include <xdispatch.h>
#include <xdownloadlimit.h>
#include <xenvironment.h>
#include <xnetworkcontext.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

using Response = TestHttpServer::Response;
using State = XCoreAppUpdate::State;
using Status = XCoreAppUpdate::Status;

namespace {

// Gives lower-case hex digits; installerAlreadyThere() also tries the same digest in upper case.
QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// A product whose hooks the test answers by hand.
class TestUpdate : public XCoreAppUpdate
{
public:
    // Both answers are set when a check reaches the hook and replaced by the next check. A test
    // that wants to answer an older check has to copy the callback first.
    FoundCallback foundAnswer;
    StatusCallback statusAnswer;
    QString installedPath;
    QStringList installedParams;
    StateCallback installState;

protected:
    // Answers nothing itself, so the object stays in StateChecking until the test calls a
    // callback. The tests do so right after checkUpdate(), which means the hook has to run inside
    // that call.
    void onCheckUpdate(FoundCallback f, StatusCallback s) override
    {
        foundAnswer = std::move(f);
        statusAnswer = std::move(s);
    }
    // Starts no installer; it keeps the arguments for comparison, and the test reports the outcome
    // through installState.
    void onInstallUpdate(const QString &path, const QStringList &params,
                         StateCallback state) override
    {
        installedPath = path;
        installedParams = params;
        installState = std::move(state);
    }
};

} // namespace

class TestXCoreAppUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newVersionFound();
    void firstAnswerDecides();
    void checkOutcomes_data();
    void checkOutcomes();
    void answersFromAnotherThread();
    void installerAlreadyThere_data();
    void installerAlreadyThere();
    void downloadsTheInstaller();
    void downloadFails();
    void stopDuringTheDownload();
    void notEnoughSpace();
    void downloadLimit();
    void installAndReset();
    void downloadFolderSignal();

private:
    // Found with the test server's installer, then in StateChecked.
    void foundInstaller(const QByteArray &bytes)
    {
        // The route is given with a plain space and the URL below with %20; both name the same
        // file.
        m_server->route("/dl/Setup Tool.exe", Response(200, bytes));
        m_update->checkUpdate();
        m_update->foundAnswer("1.0.40.0", m_server->url("/dl/Setup%20Tool.exe"), md5Of(bytes));
        QTRY_COMPARE(m_update->state(), XCoreAppUpdate::StateChecked);
    }
    // The limit belongs to the process-wide network context, so it outlasts the test's own objects
    // until cleanup() sets an empty one. The lambda holds the setting by reference and therefore
    // has to run before this function returns.
    void setContextLimit(const QJsonObject &setting)
    {
        XDownloadLimit *limit = XNetworkContext::instance()->downloadLimit();
        XNetworkContext::instance()->dispatch()->flush(nullptr,
                                                       [&] { limit->setSetting(setting); });
    }

    OsFixture m_os;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestUpdate> m_update;
};

void TestXCoreAppUpdate::initTestCase()
{
    // Runs before the first init(), so the network check needs a fixture of its own.
    m_os = OsFixture::install();
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
    QVERIFY(networkBecomesAccessible(m_os));
}

void TestXCoreAppUpdate::init()
{
    m_os = OsFixture::install();
    m_server = std::make_unique<TestHttpServer>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_update = std::make_unique<TestUpdate>();
    m_update->setDownloadFolder(QUrl::fromLocalFile(m_dir->path()));
}

void TestXCoreAppUpdate::cleanup()
{
    // Goes first, since it may still be loading from the server into the folder, which are both
    // released after it.
    m_update.reset();
    setContextLimit({});
    // Runs the pending deleteLater() calls now, while the server still exists, instead of in the
    // event loop of the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_server.reset();
    m_dir.reset();
}

void TestXCoreAppUpdate::newVersionFound()
{
    // The spies exist before the check starts, so they count both state changes: to StateChecking
    // and to StateChecked.
    QSignalSpy versions(m_update.get(), &XCoreAppUpdate::versionChanged);
    QSignalSpy states(m_update.get(), &XCoreAppUpdate::stateChanged);
    m_update->checkUpdate();
    QCOMPARE(m_update->state(), XCoreAppUpdate::StateChecking);
    QCOMPARE(m_update->status(), XCoreAppUpdate::StatusUnknown);
    // No download is started here, so nothing has to answer at this address.
    m_update->foundAnswer("1.0.40.0", QUrl("http://127.0.0.1:1/dl/Setup%20Tool.exe"), "abc");
    QTRY_COMPARE(m_update->state(), XCoreAppUpdate::StateChecked);
    QCOMPARE(m_update->status(), XCoreAppUpdate::StatusNewVersionAvailable);
    QCOMPARE(m_update->version(), QString("1.0.40.0"));
    QCOMPARE(versions.count(), 1);
    QCOMPARE(states.count(), 2);
    // The file name is decoded.
    QCOMPARE(m_update->installerPath(), m_dir->filePath("Setup Tool.exe"));
}

void TestXCoreAppUpdate::firstAnswerDecides()
{
    m_update->checkUpdate();
    m_update->foundAnswer("2", QUrl("http://127.0.0.1:1/a.exe"), "");
    m_update->statusAnswer(XCoreAppUpdate::StatusNetworkError);
    QTRY_COMPARE(m_update->state(), XCoreAppUpdate::StateChecked);
    // Gives a queued second answer the chance to run; without it the status could be compared too
    // early and pass by luck.
    QCoreApplication::processEvents();
    QCOMPARE(m_update->status(), XCoreAppUpdate::StatusNewVersionAvailable);

    m_update->checkUpdate();
    m_update->statusAnswer(XCoreAppUpdate::StatusUpToDate);
    m_update->foundAnswer("3", QUrl("http://127.0.0.1:1/b.exe"), "");
    QTRY_COMPARE(m_update->state(), XCoreAppUpdate::StateCompleted);
    QCoreApplication::processEvents();
    // The up-to-date answer came first, so "3" is dropped and the version of the previous check
    // stays.
    QCOMPARE(m_update->version(), QString("2"));

    // The answers of a check that was reset are dropped.
    m_update->checkUpdate();
    // A copy, to be called once reset() has ended the check it belongs to.
    auto late = m_update->foundAnswer;
    m_update->reset();
    late("4", QUrl("http://127.0.0.1:1/c.exe"), "");
    QCoreApplication::processEvents();
    QCOMPARE(m_update->state(), XCoreAppUpdate::StateUnknown);
    // reset() takes back the state but keeps the version found earlier.
    QCOMPARE(m_update->version(), QString("2"));
}

void TestXCoreAppUpdate::checkOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("state");
    // Being up to date completes the check, as there is nothing to download; both errors end in
    // StateFailed and keep their own status.
    QTest::newRow("up to date") << int(XCoreAppUpdate::StatusUpToDate)
                                << int(XCoreAppUpdate::StateCompleted);
    QTest::newRow("network error")
        << int(XCoreAppUpdate::StatusNetworkError) << int(XCoreAppUpdate::StateFailed);
    QTest::newRow("signature") << int(XCoreAppUpdate::StatusSignatureInvalid)
                               << int(XCoreAppUpdate::StateFailed);
}

void TestXCoreAppUpdate::checkOutcomes()
{
    QFETCH(int, status);
    QFETCH(int, state);
    m_update->checkUpdate();
    m_update->statusAnswer(Status(status));
    QTRY_COMPARE(int(m_update->state()), state);
    QCOMPARE(int(m_update->status()), status);
}

void TestXCoreAppUpdate::answersFromAnotherThread()
{
    m_update->checkUpdate();
    std::thread([this] {
        m_update->foundAnswer("5", QUrl("http://127.0.0.1:1/d.exe"), "");
    }).join();
    // Polling runs the test thread's event loop, through which an answer given on another thread
    // can arrive.
    QTRY_COMPARE(m_update->state(), XCoreAppUpdate::StateChecked);
    QCOMPARE(m_update->version(), QString("5"));
}

void TestXCoreAppUpdate::installerAlreadyThere_data()
{
    QTest::addColumn<QString>("md5");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("kept");
    const QString right = md5Of("installer");
    // A file with the right MD5 counts as downloaded and stays; one with another MD5 is removed,
    // and the state is StateChecked as if no file had been there.
    QTest::newRow("matching") << right << int(XCoreAppUpdate::StateDownloaded) << true;
    // The digests are compared without regard to the case of the hex digits.
    QTest::newRow("matching, upper case")
        << right.toUpper() << int(XCoreAppUpdate::StateDownloaded) << true;
    QTest::newRow("other md5") << md5Of("other") << int(XCoreAppUpdate::StateChecked) << false;
}

void TestXCoreAppUpdate::installerAlreadyThere()
{
    QFETCH(QString, md5);
    QFETCH(int, state);
    QFETCH(bool, kept);
    const QString path = m_dir->filePath("setup.exe");
    {
        // The inner scope closes the file, so its content is written out before the check reads
        // it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("installer");
    }
    LogCapture log;
    m_update->checkUpdate();
    m_update->foundAnswer("6", QUrl("http://127.0.0.1:1/dl/setup.exe"), md5);
    // Waits for the end of the check, whatever it is, so a wrong state fails at the next
    // comparison instead of running into the timeout.
    QTRY_VERIFY(m_update->state() != XCoreAppUpdate::StateChecking);
    QCOMPARE(int(m_update->state()), state);
    QCOMPARE(m_update->status(), kept ? XCoreAppUpdate::StatusNewVersionDownloaded
                                      : XCoreAppUpdate::StatusNewVersionAvailable);
    QCOMPARE(QFile::exists(path), kept);
    QCOMPARE(log.contains("[UPDATE] installer has been downloaded:"), kept);
}

void TestXCoreAppUpdate::downloadsTheInstaller()
{
    const QByteArray bytes(300000, 'i');
    foundInstaller(bytes);
    QSignalSpy completed(m_update.get(), &XCoreAppUpdate::downloadCompleted);
    QSignalSpy progress(m_update.get(), &XCoreAppUpdate::downloadProgress);
    m_update->startDownload();
    // Compared without waiting: startDownload() changes the state before it returns.
    QCOMPARE(m_update->state(), XCoreAppUpdate::StateDownloading);
    QTRY_COMPARE(m_update->state(), XCoreAppUpdate::StateDownloaded);
    QCOMPARE(completed.count(), 1);
    QVERIFY(!progress.isEmpty());
    // The first argument is the number of bytes received, which has to reach the full 300000.
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(bytes.size()));
    QFile file(m_dir->filePath("Setup Tool.exe"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void TestXCoreAppUpdate::downloadFails()
{
    foundInstaller("x");
    // Replaces the route set by foundInstaller(), so the installer is found by the check but gone
    // when the download asks for it.
    m_server->route("/dl/Setup Tool.exe", Response(404, "gone"));
    QSignalSpy failed(m_update.get(), &XCoreAppUpdate::downloadFailed);
    LogCapture log;
    m_update->startDownload();
    QTRY_COMPARE(m_update->state(), XCoreAppUpdate::StateFailed);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toInt(), -203);
    QVERIFY(log.contains("[FAIL] can't download from:"));
}

void TestXCoreAppUpdate::stopDuringTheDownload()
{
    foundInstaller("x");
    m_server->route("/dl/Setup Tool.exe", Response::stalled());
    QSignalSpy failed(m_update.get(), &XCoreAppUpdate::downloadFailed);
    m_update->startDownload();
    // Makes sure that the request has reached the server, so the stop hits a running transfer and
    // not one yet to begin.
    QVERIFY(m_server->waitForRequests("/dl/Setup Tool.exe", 1));
    m_update->stopDownload();
    QCOMPARE(m_update->state(), XCoreAppUpdate::StateUnknown);
    QVERIFY(m_server->waitForClientClose("/dl/Setup Tool.exe"));
    QCoreApplication::processEvents();
    // Events have run by now, so a late failure would have been counted: a stop is not reported as
    // one.
    QCOMPARE(failed.count(), 0);
}

void TestXCoreAppUpdate::notEnoughSpace()
{
    foundInstaller("x");
    // One byte below the required 314572800, which is 300 * 1024 * 1024.
    m_os.world->storage().setBytesAvailable(314572799);
    QSignalSpy space(m_update.get(), &XCoreAppUpdate::freeSpaceRequired);
    QSignalSpy failed(m_update.get(), &XCoreAppUpdate::downloadFailed);
    m_update->startDownload();
    // The space is checked inside startDownload(), so the signals are there without waiting.
    QCOMPARE(space.count(), 1);
    QCOMPARE(space.first().at(0).toLongLong(), qint64(314572800));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toInt(), -904);
    QCOMPARE(failed.first().at(1).toString(),
             QString("free space required: 314572800, available: 314572799"));
    QCOMPARE(m_update->state(), XCoreAppUpdate::StateChecked);
    // Counts requests for any path: the refusal comes before the server is contacted.
    QCOMPARE(m_server->count(), 0);
}

void TestXCoreAppUpdate::downloadLimit()
{
    m_os.clock->setWallTime(QDateTime(QDate(2024, 5, 1), QTime(23, 0)));
    // Without a setting there is no delay at any hour; the window set below, 08:00 to 09:00,
    // leaves out the current 23:00.
    QVERIFY(!m_update->isDelayed());
    setContextLimit(QJsonObject{
        {"download_timing_switch", true},
        {"download_timing_list",
         QJsonArray{QJsonObject{{"download_start", "08:00"}, {"download_end", "09:00"}}}}});
    QVERIFY(m_update->isDelayed());

    foundInstaller("x");
    QSignalSpy failed(m_update.get(), &XCoreAppUpdate::downloadFailed);
    // With false the download fails outside the window instead of waiting for it.
    m_update->startDownload(false);
    QTRY_COMPARE(m_update->state(), XCoreAppUpdate::StateFailed);
    QCOMPARE(failed.first().at(0).toInt(), int(XCoreAppUpdate::ErrorDownloadLimit));

    // Rescheduled, it waits for the window.
    m_update->startDownload(true);
    QCOMPARE(m_update->state(), XCoreAppUpdate::StateDownloading);
    // Nine hours after 23:00 it is 08:00 on the next day, the start of the window.
    m_os.advance(9 * 3600000);
    QTRY_COMPARE(m_update->state(), XCoreAppUpdate::StateDownloaded);
    // One request in all: neither the refused attempt nor the waiting one asked the server before
    // the window opened.
    QCOMPARE(m_server->count("/dl/Setup Tool.exe"), 1);
}

void TestXCoreAppUpdate::installAndReset()
{
    foundInstaller("x");
    // Called from StateChecked with nothing downloaded: the hook gets the path where the installer
    // belongs, whether or not the file exists.
    m_update->installUpdate({"/quiet"});
    QCOMPARE(m_update->state(), XCoreAppUpdate::StateInstalling);
    QCOMPARE(m_update->installedPath, m_dir->filePath("Setup Tool.exe"));
    QCOMPARE(m_update->installedParams, QStringList{"/quiet"});
    m_update->installState(XCoreAppUpdate::StateCompleted);
    QTRY_COMPARE(m_update->state(), XCoreAppUpdate::StateCompleted);

    m_update->reset();
    QCOMPARE(m_update->state(), XCoreAppUpdate::StateUnknown);
    QCOMPARE(m_update->status(), XCoreAppUpdate::StatusUnknown);
}

void TestXCoreAppUpdate::downloadFolderSignal()
{
    QSignalSpy changed(m_update.get(), &XCoreAppUpdate::downloadFolderChanged);
    m_update->setDownloadFolder(QUrl::fromLocalFile(m_dir->path()));
    // init() has already set this very folder, and setting an equal value emits nothing.
    QCOMPARE(changed.count(), 0);
    m_update->setProperty("downloadFolder", QUrl::fromLocalFile(m_dir->filePath("other")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_update->property("state").toInt(), int(XCoreAppUpdate::StateUnknown));
}

QTEST_GUILESS_MAIN(TestXCoreAppUpdate)
#include "tst_xcoreappupdate.moc"
