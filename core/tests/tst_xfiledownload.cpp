/*
 * Drives XFileDownload through whole runs, against a local HTTP server or a protocol the test
 * feeds by hand, and checks the signals it sends and the files it leaves. The download works on
 * the network thread: its signals are queued to a receiver on the test's thread, where Events
 * records them, and onNetwork() carries calls the other way. Timeouts, time windows and the
 * download cap follow a simulated clock that a test steps with advance(), while the waitFor
 * functions wait in real time. A test therefore first waits until a request or some data is really
 * there and only then moves the clock. The download must be gone before the limit, the server and
 * the folder it uses, which cleanup() sees to.
 */
#include <logcapture.h>
#include <networkfixture.h>
#include <osfileops.h>
#include <osfixture.h>
#include <sim/simfileops.h>
#include <sim/simnetworkinterfaces.h>
#include <sim/simstorage.h>
#include <testfiles.h>
#include <testhttpserver.h>

#include <xdispatch.h>
#include <xdownloadlimit.h>
#include <xenvironment.h>
#include <xfiledownload.h>
#include <xhttpdownloadprotocol.h>
#include <xnetworkcontext.h>
#include <xplatformnotifications.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <xnetworkcall.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using Response = TestHttpServer::Response;
// Lets a Response travel in a QVariant, which the test data column in protocolFailures_data() and
// its QFETCH need.
Q_DECLARE_METATYPE(TestHttpServer::Response)

namespace {

// Gives the same bytes for the same size and seed, so bodyOf(1000).left(300) equals bodyOf(300)
// and a part file can be made apart from its body. The letters start a, h, o, v, c and repeat
// every 26 bytes, so data written at a wrong offset shows unless it is off by a multiple of 26. A
// seed must not be negative, or the remainder could be too.
QByteArray bodyOf(int size, int seed = 0)
{
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        body[i] = char('a' + (i * 7 + seed) % 26);
    return body;
}

// Hex in lower case; md5IsVerifiedInEitherCase() makes the upper case form from it.
QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Runs f on the network thread and waits for it.
void onNetwork(const std::function<void()> &f)
{
    // As the call returns only after f has run, f may capture locals by reference and the caller
    // may read what f stored in them.
    XNetworkContext::instance()->dispatch()->flush(nullptr, f);
}

// What a download reported, in order, on the test's thread.
struct Events
{
    QStringList list; // "completed <path>", "failed <err> <reason>", "space <bytes>"
    // Byte counts of the transfer itself. They are kept out of the list because their number
    // depends on how the data was cut up on its way, which would make comparing the list
    // unreliable.
    QList<qint64> progress;
    // Counts the reports flagged as verbose, such as those of the MD5 check.
    int verboseProgress = 0;

    // The context decides the thread the lambdas run on and ends the connections when it is
    // destroyed. The lambdas keep this object's address, so it must stay in place as long as the
    // context lives.
    void watch(XFileDownload *download, QObject *context)
    {
        QObject::connect(download, &XFileDownload::downloadCompleted, context,
                         [this](const QString &path) { list.append("completed " + path); });
        QObject::connect(download, &XFileDownload::downloadFailed, context,
                         [this](int err, const QString &reason) {
                             list.append(QStringLiteral("failed %1 %2").arg(err).arg(reason));
                         });
        QObject::connect(
            download, &XFileDownload::freeSpaceRequired, context,
            [this](qlonglong bytes) { list.append(QStringLiteral("space %1").arg(bytes)); });
        QObject::connect(download, &XFileDownload::downloadProgress, context,
                         [this](qlonglong received, qlonglong, bool verbose) {
                             if (verbose)
                                 ++verboseProgress;
                             else
                                 progress.append(received);
                         });
    }
    // Waits for the n-th end of a run (completed or failed).
    bool waitForEnds(int n, int timeoutMs = 10000)
    {
        // Runs the event loop while waiting, which is what delivers the queued signals. The count
        // covers all runs since the record was made, so a second run on the same download is
        // awaited with n = 2.
        return QTest::qWaitFor([&] { return ends() >= n; }, timeoutMs);
    }
    int ends() const
    {
        int n = 0;
        // A "space" entry is no end: the run may still go on after it, as
        // freeSpaceFreedInBetween() shows.
        for (const QString &e : list)
            n += (e.startsWith("completed") || e.startsWith("failed")) ? 1 : 0;
        return n;
    }
    bool waitForProgress(qint64 bytes, int timeoutMs = 10000)
    {
        // Looks at the latest report only, and no report at all does not count as 0 bytes.
        return QTest::qWaitFor([&] { return !progress.isEmpty() && progress.last() >= bytes; },
                               timeoutMs);
    }
};

// A protocol the test drives by hand on the network thread, holding at most the read buffer
// the cap gives, as a reply does.
class FakeProtocol : public XFileDownloadProtocol
{
public:
    // Keeps the download's own dispatcher, so that fill() can announce data on the thread the
    // download works on.
    explicit FakeProtocol(XFileDownload *download) : m_dispatch(download->dispatch()) {}

    bool requiresNetwork() const override { return false; }
    bool isRunning() const override { return m_running; }
    // Without a limit the buffer has no bound. With one it follows the cap: capPacesTheWrites()
    // gets 1024 bytes for a cap of 30, newCapRestartsTheMeasurement() 10240 for 300. Lowering it
    // below what is already held drops nothing; fill() just finds no room until the next read().
    void setDownloadLimit(XDownloadLimit *limit) override
    {
        m_buffer = limit ? XHttpDownloadProtocol::readBufferSizeFor(limit->bytesPerSec())
                         : std::numeric_limits<qint64>::max();
    }
    // Only notes where the download wants to go on. The started signal comes from begin(), so the
    // test decides when the answer arrives.
    void start(const QUrl &, qint64 offset) override
    {
        m_running = true;
        startOffset = offset;
    }
    // Does nothing once the run has ended, so a run reports one end. The flag is cleared before
    // the signal, so a slot that calls abort() again finds the run over.
    void abort() override
    {
        if (!m_running)
            return;
        m_running = false;
        emit finished(-901, QStringLiteral("download aborted"));
    }
    // Bytes still waiting for room count as well: a run that has ended is not complete until
    // read() has fetched them too.
    bool isComplete() const override { return m_held.isEmpty() && m_incoming.isEmpty(); }
    // Empties the buffer first and refills it afterwards, so that fill() sees the full room. With
    // a buffer of 1024 and 65536 bytes fed, the first read() returns 1024, moves the next 1024 in
    // and has them announced, which keeps the transfer going without the test's help.
    QByteArray read() override
    {
        const QByteArray data = std::exchange(m_held, {});
        fill();
        return data;
    }

    void begin(qint64 offset, qint64 total) { emit started(offset, total); }
    // Takes any amount at once; what exceeds the buffer waits in m_incoming until read() makes
    // room.
    void feed(const QByteArray &bytes)
    {
        m_incoming += bytes;
        fill();
    }
    // Clears the flag first, so an announcement still posted is not sent after the end. Data not
    // yet read stays available, and the download has to fetch it with read() once it gets the
    // finished signal.
    void end(int error)
    {
        m_running = false;
        emit finished(error, error ? QStringLiteral("fake failure") : QString());
    }
    qint64 bufferSize() const { return m_buffer; }

    // Stays -1 until start() is called, so a protocol that was made but not started can be told
    // from one started at byte 0.
    qint64 startOffset = -1;

private:
    // New data in the buffer is announced from the event loop, as a reply does.
    void fill()
    {
        // Can be negative after the cap was lowered, when more is held than the new buffer takes.
        const qint64 room = m_buffer - m_held.size();
        // The minimum is taken in 64 bits, since the unlimited buffer is the largest qint64; the
        // result is no more than the size of m_incoming and so fits a qsizetype.
        const qsizetype n = qsizetype(std::min<qint64>(room, m_incoming.size()));
        // Returning here also avoids announcing data when none was added.
        if (n <= 0)
            return;
        m_held += m_incoming.left(n);
        m_incoming.remove(0, n);
        // The flag is looked at when the task runs, not when it is posted, because abort() or
        // end() may come in between.
        m_dispatch->post(this, QStringLiteral("fake.ready"), [this] {
            if (m_running)
                emit readyRead();
        });
    }

    QSharedPointer<XDispatch> m_dispatch;
    // Unlimited until setDownloadLimit() is called with a limit.
    qint64 m_buffer = std::numeric_limits<qint64>::max();
    // Fed by the test but not yet in the read buffer, as bytes a sender holds back.
    QByteArray m_incoming;
    // The read buffer: what the next read() returns.
    QByteArray m_held;
    bool m_running = false;
};

// A download whose MD5 check reports progress, then holds until it is cancelled or released.
class HeldCheckDownload : public XFileDownload
{
public:
    using XFileDownload::XFileDownload;
    // The check must end here and not in the base class destructor: computeHash() uses the mutex,
    // the condition and the flags of this class, and those are destroyed before the base class's
    // part. Stopping sets off the cancel the check polls for, the flush waits for the network
    // thread, and release() lets go a check that would still hold.
    ~HeldCheckDownload() override
    {
        stop();
        dispatch()->flush();
        release();
    }

    // Blocks without running the event loop, so signals sent meanwhile stay queued until the test
    // waits for them. Returns false when no check began in time. The flag is not reset, so only
    // the first check of an object can be awaited.
    bool waitUntilChecking(int timeoutMs = 10000)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return m_checking; });
    }
    // The flag stays set, so later checks of this object no longer hold.
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }
    bool sawCancel() const { return m_sawCancel.load(); }

protected:
    // Runs beside the test's thread, which is why the test learns of its state through the mutex
    // and the atomic flag.
    QString computeHash(const QString &path, qint64 total, const std::atomic<bool> &cancel,
                        const std::function<void(double)> &progress) override
    {
        // Reported before m_checking is set, so once waitUntilChecking() returns true this report
        // has been made and a test can count on it.
        progress(0.5);
        {
            std::unique_lock lock(m_mutex);
            m_checking = true;
            m_cv.notify_all();
            // Cancelling only sets the flag and wakes nobody, so the loop looks at it every 2 ms.
            // The wait gives up the mutex meanwhile, which lets release() and waitUntilChecking()
            // in.
            while (!m_released && !cancel.load())
                m_cv.wait_for(lock, std::chrono::milliseconds(2));
        }
        // Noted before returning, so that the test can tell a check that was really cancelled from
        // one that was left running. No hash is computed in that case.
        if (cancel.load()) {
            m_sawCancel.store(true);
            return {};
        }
        // Released without a cancel, the check goes on as the real one does.
        return XFileDownload::computeHash(path, total, cancel, progress);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    // This flag and the next are guarded by m_mutex; m_sawCancel is atomic because the test reads
    // it without the lock.
    bool m_checking = false;
    bool m_released = false;
    std::atomic<bool> m_sawCancel{false};
};

// A download whose part file opens in a way that makes the next step fail.
class BrokenFileDownload : public XFileDownload
{
public:
    // NoWrite gives a file open for reading only, NoSeek one whose seek() fails. Opening succeeds
    // in both, so the run gets past that step and fails at the one named.
    enum Break { NoWrite, NoSeek };
    explicit BrokenFileDownload(Break kind) : m_kind(kind) {}

protected:
    // Replaces how the download opens its part file; the file is handed back already open, as the
    // code that follows expects to use it.
    QFile *openFile(const QString &path) override
    {
        if (m_kind == NoWrite) {
            auto *file = new QFile(path);
            // Made first, so it can be opened at all; writes then fail.
            if (!QFile::exists(path) && file->open(QIODevice::WriteOnly))
                file->close();
            // Reading only: the open and a seek to the resume offset succeed, and the first write
            // is refused.
            file->open(QIODevice::ReadOnly);
            return file;
        }
        return new UnseekableFile(path);
    }

private:
    class UnseekableFile : public QFile
    {
    public:
        // Opened for reading and writing, so that nothing but the seek can go wrong.
        explicit UnseekableFile(const QString &path) : QFile(path) { open(QIODevice::ReadWrite); }
        bool seek(qint64) override { return false; }
    };
    Break m_kind;
};

// One daily window with times as "HH:mm". The list is an array, as the setting may name several
// windows.
QJsonObject windowSetting(const QString &start, const QString &end)
{
    return QJsonObject{{"download_timing_switch", true},
                       {"download_timing_list",
                        QJsonArray{QJsonObject{{"download_start", start}, {"download_end", end}}}}};
}

// The tests read the cap as bytes per millisecond: capSetting(30) lets about 30,000 bytes through
// in a second.
QJsonObject capSetting(int max)
{
    return QJsonObject{{"download_max_switch", true}, {"download_max", max}};
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and around each row of its data, so
// a row starts with a new server, a new folder and no download. A failed QVERIFY or QCOMPARE
// returns from the function it stands in; cleanup() still runs, but code further down in the test
// does not.
class TestXFileDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void downloadsIntoTheTarget();
    void md5IsVerifiedInEitherCase();
    void emptyFile();
    void resumesAfterATimeout();
    void rangeIgnoredRestartsThePartFile();
    void partFileOfAnotherKind_data();
    void partFileOfAnotherKind();
    void wholePartFileAnswered416();
    void unsatisfiableRangeRemovesThePartFile();
    void largestSize_data();
    void largestSize();
    void md5MismatchRemovesThePartFile();
    void stopDuringTheCheck();
    void startWhileRunning();
    void stopWhenIdle();
    void badArguments_data();
    void badArguments();
    void protocolFailures_data();
    void protocolFailures();
    void failureReasonHidesTheLinksSecrets();
    void inactivityTimeouts();
    void timeoutEndsAReplyLeftHangingByTheNetwork();
    void setTimeoutWhileRunning();
    void freeSpace();
    void freeSpaceFreedInBetween();
    void networkNotAccessible();
    void partFileErrors_data();
    void partFileErrors();
    void renameFails();
    void waitsForTheTimeWindow();
    void outsideTheWindowWithoutRescheduling();
    void windowEndsDuringTheTransfer();
    void capPacesTheWrites();
    void newCapRestartsTheMeasurement();
    void capHoldsARealTransferToTheClock();
    void destroyedWhileRunning();

private:
    // Moves the clock first and then lets what has become due run, so on return the effects of
    // those timers have reached the record, unless they depend on a socket. For those a test still
    // needs a waitFor function.
    void advance(qint64 ms)
    {
        m_os.advance(ms);
        settle();
    }
    // Lets the network thread run everything due now (chains of tasks included), then
    // delivers the download's signals.
    void settle()
    {
        // A task may post another, on this queue or on the other one, so a single pass could
        // return with work left; each round picks up what the round before handed over.
        for (int i = 0; i < 3; ++i) {
            // There may be no download yet: networkNotAccessible() steps the clock before it makes
            // one.
            if (m_download)
                m_download->dispatch()->flush();
            XNetworkContext::instance()->dispatch()->flush();
        }
        // Delivers the signals that were queued to the receiver on this thread.
        QCoreApplication::processEvents();
    }
    // Keeps the network thread busy until nothing changes any more (fake protocols).
    void settleFake()
    {
        // A value the progress cannot take, not even the -1 used below for no report, so the first
        // pass does not count as unchanged. With no progress at all the loop makes four passes:
        // one sets last to -1 and three find it the same.
        qint64 last = -2;
        int stable = 0;
        // Three equal passes are asked for because one pass may fall between a read and the next
        // announcement. The upper bound keeps a transfer that goes on and on from hanging the
        // test.
        for (int i = 0; i < 2000 && stable < 3; ++i) {
            m_download->dispatch()->flush();
            QCoreApplication::processEvents();
            const qint64 now = m_events.progress.isEmpty() ? -1 : m_events.progress.last();
            stable = now == last ? stable + 1 : 0;
            last = now;
        }
    }
    // Takes ownership of the download given, or makes a plain one. The order matters: the old
    // receiver goes first, then the old download, and only then is the record cleared, so nothing
    // of an earlier run can slip into the new record.
    XFileDownload *makeDownload(XFileDownload *download = nullptr)
    {
        // Signals of an earlier download still queued die with their receiver.
        m_receiver = std::make_unique<QObject>();
        m_download.reset(download ? download : new XFileDownload);
        // With nothing reserved, the space needed is just the size of the file; freeSpace() sets
        // its own reserve.
        m_download->setReservedSpace(0);
        m_events = Events();
        m_events.watch(m_download.get(), m_receiver.get());
        return m_download.get();
    }
    // The function given to the download is called for each run that gets a protocol, so m_fakes
    // shows whether a run has started again and m_fake points to the latest protocol. The pointer
    // does not own it.
    XFileDownload *makeFakeDownload()
    {
        m_fake = nullptr;
        m_fakes = 0;
        return makeDownload(new XFileDownload([this](XFileDownload *d) {
            auto *p = new FakeProtocol(d);
            m_fake = p;
            ++m_fakes;
            return p;
        }));
    }
    // The limit belongs to the network thread, so it is made and set there. m_limit keeps it, and
    // the pointer returned is for setDownloadLimit().
    XDownloadLimit *makeLimit(const QJsonObject &setting)
    {
        onNetwork([&] {
            m_limit.reset(new XDownloadLimit);
            m_limit->setSetting(setting);
        });
        return m_limit.get();
    }
    // Changes the limit the download already holds, so makeLimit() must have been called before.
    void setLimit(const QJsonObject &setting)
    {
        onNetwork([&] { m_limit->setSetting(setting); });
    }
    QString target(const QString &name = "file.bin") const { return m_dir->filePath(name); }
    // The name the download uses while a file is unfinished. Tests put a file there to stage a
    // resume and look there to see what a run left.
    QString part(const QString &name = "file.bin") const { return target(name) + ".download"; }
    void setLocalTime(int hour, int minute)
    {
        // The day is fixed and only the time of day matters to the windows. Call it before the
        // download starts, since the wait for a window is worked out from this time.
        m_os.clock->setWallTime(QDateTime(QDate(2024, 5, 1), QTime(hour, minute)));
    }
    // The monotonic ms since the test began.
    qint64 elapsed() const { return m_os.clock->monotonicMs() - m_t0; }

    OsFixture m_os;
    // Start of the test on the simulated monotonic clock, the zero point of elapsed().
    qint64 m_t0 = 0;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<XFileDownload> m_download;
    std::unique_ptr<QObject> m_receiver;
    // Held by the download as a plain pointer, so it must outlive it, and it has to be deleted on
    // the network thread.
    std::unique_ptr<XDownloadLimit> m_limit;
    // Made and used on the network thread; the count is read here.
    std::atomic<FakeProtocol *> m_fake{nullptr};
    std::atomic<int> m_fakes{0};
    Events m_events;
};

void TestXFileDownload::initTestCase()
{
    // The simulated system has to be in place before the environment and the network context look
    // at the system for the first time.
    m_os = OsFixture::install();
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
    // A download that needs the network fails with -905 while the network is not accessible, so
    // the tests can only begin after this.
    QVERIFY(networkBecomesAccessible(m_os));
}

void TestXFileDownload::init()
{
    m_os = OsFixture::install();
    // Read after the new fixture is installed, as elapsed() will read that fixture's clock.
    m_t0 = m_os.clock->monotonicMs();
    m_server = std::make_unique<TestHttpServer>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestXFileDownload::cleanup()
{
    // The download goes first, because it may still be running and uses the limit, the server and
    // the folder. The receiver follows, and signals still queued for it are dropped with it.
    m_download.reset();
    m_receiver.reset();
    if (m_limit) {
        // Taken out of the smart pointer so that the delete happens on the network thread and not
        // here.
        XDownloadLimit *limit = m_limit.release();
        onNetwork([limit] { delete limit; });
    }
    m_server.reset();
    m_dir.reset();
}

void TestXFileDownload::cleanupTestCase()
{
    // Replies deleted later are gone before the test ends.
    onNetwork([] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); });
}

// The folder "sub" does not exist, so the download has to make it. The body goes out in 7 pieces,
// six of 16384 bytes and one of 1696, and the last progress must still be the full size.
void TestXFileDownload::downloadsIntoTheTarget()
{
    const QByteArray body = bodyOf(100000);
    Response r(200, body);
    r.pieceSize = 16384;
    m_server->route("/file", r);
    LogCapture log;
    XFileDownload *d = makeDownload();
    d->start(m_server->url("/file"), target("sub/file.bin"), QString(), true);
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list, QStringList{"completed " + target("sub/file.bin")});
    QCOMPARE(TestFiles::read(target("sub/file.bin")), body);
    QVERIFY(!QFile::exists(part("sub/file.bin")));
    QCOMPARE(m_events.progress.last(), qint64(body.size()));
    QVERIFY(log.contains("[DOWNLOADED]"));
    QVERIFY(!log.contains("[FAIL]"));
}

void TestXFileDownload::md5IsVerifiedInEitherCase()
{
    const QByteArray body = bodyOf(5000);
    m_server->route("/file", Response(200, body));
    for (const QString &md5 : {md5Of(body), md5Of(body).toUpper()}) {
        LogCapture log;
        // A new download gives an empty record, so waiting for one end is right in both rounds.
        XFileDownload *d = makeDownload();
        d->start(m_server->url("/file"), target(), md5, true);
        QVERIFY(m_events.waitForEnds(1));
        QCOMPARE(m_events.list, QStringList{"completed " + target()});
        QVERIFY(log.contains("[VERIFIED]"));
        QCOMPARE(TestFiles::read(target()), body);
        // Otherwise the second round could find the file of the first and pass without writing its
        // own.
        QFile::remove(target());
    }
}

void TestXFileDownload::emptyFile()
{
    m_server->route("/file", Response(200));
    // Makes the outcome visible: a run that took "no data" for "nothing to do" would leave the old
    // content in place.
    QVERIFY(TestFiles::write(target(), "old"));
    XFileDownload *d = makeDownload();
    d->start(m_server->url("/file"), target(), md5Of({}), true);
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list, QStringList{"completed " + target()});
    QVERIFY(QFile::exists(target()));
    QCOMPARE(TestFiles::read(target()), QByteArray());
}

void TestXFileDownload::resumesAfterATimeout()
{
    const QByteArray body = bodyOf(1000);
    Response first(200, body);
    // The server sends 400 of the 1000 bytes and then falls silent with the connection open.
    first.stallAfter = 400;
    Response rest(206, body.mid(400));
    // The last position is inclusive: 400 to 999 are the 600 bytes still missing.
    rest.header("Content-Range", "bytes 400-999/1000");
    m_server->route("/file", QList<Response>{first, rest});

    LogCapture log;
    XFileDownload *d = makeDownload();
    d->start(m_server->url("/file"), target(), md5Of(body), true);
    QVERIFY(m_events.waitForProgress(400));
    advance(5000); // no data for the timeout after the last data
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list, QStringList{"failed -907 download timeouted"});
    // A timeout keeps what has arrived, and its size is the offset the next run asks for.
    QCOMPARE(QFileInfo(part()).size(), qint64(400));
    QVERIFY(m_server->waitForClientClose("/file", 0));

    d->start(m_server->url("/file"), target(), md5Of(body), true);
    QVERIFY(m_events.waitForEnds(2));
    QCOMPARE(m_events.list.last(), "completed " + target());
    QCOMPARE(m_server->requests("/file").at(1).header("Range"), QByteArray("bytes=400-"));
    QVERIFY(log.waitFor("resume download"));
    QVERIFY(log.contains(QStringLiteral("from 400")));
    QCOMPARE(TestFiles::read(target()), body);
    QVERIFY(!QFile::exists(part()));
}

// The download asks for "bytes=1500-" but gets status 200 and the whole file, so it must write
// from byte 0 and shorten the file. Without that, 500 of the old bytes would follow the 1000 new
// ones and the MD5 would not match.
void TestXFileDownload::rangeIgnoredRestartsThePartFile()
{
    // A stale part file longer than the whole file: nothing of it may stay behind.
    QVERIFY(TestFiles::write(part(), QByteArray(1500, 'x')));
    const QByteArray body = bodyOf(1000);
    m_server->route("/file", Response(200, body));
    XFileDownload *d = makeDownload();
    d->start(m_server->url("/file"), target(), md5Of(body), true);
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list, QStringList{"completed " + target()});
    QCOMPARE(m_server->requests("/file").at(0).header("Range"), QByteArray("bytes=1500-"));
    QCOMPARE(TestFiles::read(target()), body);
}

void TestXFileDownload::partFileOfAnotherKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link to a file of the user's") << "link";
    QTest::newRow("a link to nothing") << "dangling";
    QTest::newRow("another user's file") << "foreign";
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a folder") << "folder";
}

// What is at the part file's name and is no file of this user's own is neither resumed nor
// written through: it is removed, the file is downloaded whole, and the file a link led to
// keeps what it held.
void TestXFileDownload::partFileOfAnotherKind()
{
    QFETCH(QString, kind);
    // A file of the user's that the link row points to; it must hold the same 400 bytes
    // afterwards.
    const QString mine = target("mine.txt");
    QVERIFY(TestFiles::write(mine, QByteArray(400, 'm')));
    const QByteArray name = QFile::encodeName(part());
    QVERIFY(QDir().mkpath(QFileInfo(part()).absolutePath()));
    if (kind == "link") {
        QVERIFY(QFile::link(mine, part()));
    } else if (kind == "dangling") {
        QVERIFY(QFile::link(target("gone.txt"), part()));
    } else if (kind == "foreign") {
        QVERIFY(TestFiles::write(part(), QByteArray(400, 'x')));
        // Giving a file to another user needs root, so this row fails at this point for an
        // ordinary account.
        QVERIFY(::chown(name.constData(), 65534, 65534) == 0);
    } else if (kind == "fifo") {
        QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    } else {
        // The folder is not empty, so removing just the folder itself would not do.
        QVERIFY(QDir().mkpath(part() + "/inner"));
    }
    const QByteArray body = bodyOf(1000);
    m_server->route("/file", Response(200, body));
    XFileDownload *d = makeDownload();
    d->start(m_server->url("/file"), target(), md5Of(body), true);
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list, QStringList{"completed " + target()});
    // No Range header means that the size of what lay there was not taken as an offset, although
    // it is 400 in two of the rows.
    QVERIFY(m_server->requests("/file").at(0).header("Range").isEmpty());
    QCOMPARE(TestFiles::read(target()), body);
    // Renaming a link would leave a link at the target whose content reads the same, so the kind
    // of entry is checked too.
    QCOMPARE(OsFileOps::entryKind(target()), OsFileOps::EntryKind::File);
    QCOMPARE(TestFiles::read(mine), QByteArray(400, 'm'));
    // Writing through the dangling link would have created this file.
    QVERIFY(!QFileInfo::exists(target("gone.txt")));
}

void TestXFileDownload::wholePartFileAnswered416()
{
    const QByteArray body = bodyOf(1000);
    QVERIFY(TestFiles::write(part(), body));
    m_server->route("/file", Response(416).header("Content-Range", "bytes */1000"));
    XFileDownload *d = makeDownload();
    d->start(m_server->url("/file"), target(), md5Of(body), true);
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list, QStringList{"completed " + target()});
    QVERIFY(m_events.progress.isEmpty()); // no byte moved
    QCOMPARE(TestFiles::read(target()), body);
    QVERIFY(!QFile::exists(part()));
}

// Here the server's file has 800 bytes and the part file 1000, so the part file cannot be a
// beginning of it. Keeping it would make each later run ask for the same range and fail again, so
// it is removed and the run fails with the HTTP status.
void TestXFileDownload::unsatisfiableRangeRemovesThePartFile()
{
    QVERIFY(TestFiles::write(part(), bodyOf(1000)));
    m_server->route("/file", Response(416).header("Content-Range", "bytes */800"));
    XFileDownload *d = makeDownload();
    d->start(m_server->url("/file"), target(), QString(), true);
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list, QStringList{"failed 416 Range Not Satisfiable"});
    QVERIFY(!QFile::exists(part()));
    QVERIFY(!QFile::exists(target()));
}

void TestXFileDownload::largestSize_data()
{
    QTest::addColumn<QByteArray>("partFile");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("taken");
    // The bound itself is allowed: 1000 passes and 1001 does not.
    QTest::newRow("at the bound") << QByteArray() << false << 1000 << true;
    QTest::newRow("announced past it") << QByteArray() << false << 1001 << false;
    QTest::newRow("chunks past it") << QByteArray() << true << 5000 << false;
    // Only 600 bytes are still to come, fewer than the bound, so it is the total of 1200 that has
    // to be compared.
    QTest::newRow("resumed past it") << bodyOf(600) << false << 1200 << false;
}

// Past the largest size a run ends at once with -901, whether the size is announced or the
// bytes arrive without one, and nothing is left to resume.
void TestXFileDownload::largestSize()
{
    QFETCH(QByteArray, partFile);
    QFETCH(bool, chunked);
    QFETCH(int, size);
    QFETCH(bool, taken);
    const QByteArray body = bodyOf(size);
    if (!partFile.isEmpty()) {
        QVERIFY(TestFiles::write(part(), body.left(partFile.size())));
        Response rest(206, body.mid(partFile.size()));
        // For the row with 600 bytes in the part file and a size of 1200 this gives "bytes
        // 600-1199/1200".
        rest.header("Content-Range", QStringLiteral("bytes %1-%2/%3")
                                         .arg(partFile.size())
                                         .arg(size - 1)
                                         .arg(size)
                                         .toLatin1());
        m_server->route("/file", rest);
    } else {
        Response whole(200, body);
        // A chunked answer states no size, so the download can notice the excess only by counting
        // what arrives.
        whole.chunked = chunked;
        whole.pieceSize = 100;
        m_server->route("/file", whole);
    }
    LogCapture log;
    XFileDownload *d = makeDownload();
    d->setMaxSize(1000);
    // The token is there for the log check below: the failure line names the link but must not
    // show the token's value.
    d->start(m_server->url("/file?token=MaxT0k"), target(), QString(), true);
    QVERIFY(m_events.waitForEnds(1));
    if (taken) {
        QCOMPARE(m_events.list, QStringList{"completed " + target()});
        QCOMPARE(TestFiles::read(target()), body);
        return;
    }
    QCOMPARE(m_events.list, QStringList{"failed -901 file larger than 1000 bytes"});
    QVERIFY(!QFile::exists(part()));
    QVERIFY(!QFile::exists(target()));
    QVERIFY(log.contains("[FAIL] download larger than 1000 bytes:"));
    QVERIFY(!log.contains("MaxT0k"));
    // A size announced in the headers may end the run before any progress. Where there was some,
    // it must not have gone past the bound.
    if (!m_events.progress.isEmpty())
        QVERIFY(m_events.progress.last() <= 1000);
}

// The MD5 given belongs to other data, so the check after the transfer fails. The old target
// survives because it is replaced only after the check, and the part file goes because resuming
// wrong bytes could not mend them.
void TestXFileDownload::md5MismatchRemovesThePartFile()
{
    QVERIFY(TestFiles::write(target(), "the previous file stays"));
    m_server->route("/file", Response(200, bodyOf(3000)));
    LogCapture log;
    XFileDownload *d = makeDownload();
    d->start(m_server->url("/file"), target(), md5Of("something else"), true);
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list, QStringList{"failed -902 invalid md5"});
    QVERIFY(!QFile::exists(part()));
    QCOMPARE(TestFiles::read(target()), QByteArray("the previous file stays"));
    QVERIFY(log.contains("[FAIL] fail to verify file:"));
}

void TestXFileDownload::stopDuringTheCheck()
{
    const QByteArray body = bodyOf(2000);
    m_server->route("/file", Response(200, body));
    // Kept under its own type for waitUntilChecking() and sawCancel(); makeDownload() takes it
    // over.
    auto *d = new HeldCheckDownload;
    makeDownload(d);
    d->start(m_server->url("/file"), target(), md5Of(body), true);
    QVERIFY(d->waitUntilChecking());
    d->stop();
    QVERIFY(m_events.waitForEnds(1));
    // Gives a second, unwanted end the time to show up before the list is compared.
    settle();
    QCOMPARE(m_events.list, QStringList{"failed -901 download aborted"});
    QVERIFY(d->sawCancel());
    // The 0.5 the check reported before it held.
    QVERIFY(m_events.verboseProgress >= 1);
    // The transfer was whole: the part file stays for the next run.
    QCOMPARE(TestFiles::read(part()), body);
    QVERIFY(!QFile::exists(target()));
}

// A second start() ends the first run with -901 before its own run begins, so both ends come, in
// that order, and the first connection is closed.
void TestXFileDownload::startWhileRunning()
{
    m_server->route("/slow", Response::stalled());
    const QByteArray body = bodyOf(700);
    m_server->route("/file", Response(200, body));
    XFileDownload *d = makeDownload();
    d->start(m_server->url("/slow"), target(), QString(), true);
    // Makes sure the first request is really out; otherwise the second start might meet a run that
    // had not reached the server.
    QVERIFY(m_server->waitForRequests("/slow", 1));
    d->start(m_server->url("/file"), target(), QString(), true);
    QVERIFY(m_events.waitForEnds(2));
    QCOMPARE(m_events.list, QStringList({"failed -901 download aborted", "completed " + target()}));
    QCOMPARE(TestFiles::read(target()), body);
    QVERIFY(m_server->waitForClientClose("/slow"));
}

// An idle stop() must not report an abort, neither before the first run nor after a completed one,
// as an owner would take it for the end of a run.
void TestXFileDownload::stopWhenIdle()
{
    XFileDownload *d = makeDownload();
    d->stop();
    settle();
    QVERIFY(m_events.list.isEmpty());

    // Nor after a completed run.
    m_server->route("/file", Response(200, "x"));
    d->start(m_server->url("/file"), target(), QString(), true);
    QVERIFY(m_events.waitForEnds(1));
    d->stop();
    settle();
    QCOMPARE(m_events.list, QStringList{"completed " + target()});
}

void TestXFileDownload::badArguments_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("withTarget");
    QTest::addColumn<QString>("event");
    // The address here is valid, so it can only be the missing target that fails the run.
    QTest::newRow("no target") << QUrl("http://127.0.0.1:1/file") << false
                               << "failed -902 target path is empty";
    QTest::newRow("invalid url") << QUrl("http://[bad") << true
                                 << "failed -902 source url is invalid: ";
    QTest::newRow("empty url") << QUrl() << true << "failed -902 source url is invalid: ";
}

void TestXFileDownload::badArguments()
{
    QFETCH(QUrl, url);
    QFETCH(bool, withTarget);
    QFETCH(QString, event);
    XFileDownload *d = makeDownload();
    d->start(url, withTarget ? target() : QString(), QString(), true);
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list.size(), 1);
    // Compared by its beginning, because the reason may go on with the address.
    QVERIFY2(m_events.list.first().startsWith(event), qPrintable(m_events.list.first()));
    // Bad arguments are refused before anything is sent.
    QCOMPARE(m_server->count(), 0);
}

void TestXFileDownload::protocolFailures_data()
{
    // Qt's network errors come negated: 203, content not found, as -203, and 2, the remote host
    // closed the connection, as -2. An HTTP status the download does not expect is passed on as a
    // positive number, such as 202.
    QTest::addColumn<TestHttpServer::Response>("response");
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("partStays");
    Response cut(200, bodyOf(1000));
    // The headers announce 1000 bytes and the connection ends after 300.
    cut.cutAfter = 300;
    QTest::newRow("404") << Response(404, "gone") << "failed -203 " << false;
    QTest::newRow("unexpected status") << Response(202, "later") << "failed 202 Status" << false;
    QTest::newRow("bad content-range") << Response(206, "x").header("Content-Range", "bytes x")
                                       << "failed -902 invalid content-range: bytes x" << false;
    // What arrived before a cut stays for the next run.
    QTest::newRow("cut off") << cut << "failed -2 " << true;
}

void TestXFileDownload::protocolFailures()
{
    QFETCH(TestHttpServer::Response, response);
    QFETCH(QString, event);
    QFETCH(bool, partStays);
    m_server->route("/file", response);
    LogCapture log;
    XFileDownload *d = makeDownload();
    d->start(m_server->url("/file"), target(), QString(), true);
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list.size(), 1);
    QVERIFY2(m_events.list.first().startsWith(event), qPrintable(m_events.list.first()));
    QVERIFY(log.contains("[FAIL] download failed, error:"));
    QCOMPARE(QFile::exists(part()), partStays);
    QVERIFY(!QFile::exists(target()));
}

// Qt's error text quotes the whole link; the reason handed on is masked where it is made, so
// neither the download's own line nor its owners' lines (which log the reason) show a secret.
void TestXFileDownload::failureReasonHidesTheLinksSecrets()
{
    // Each value is different and unlike any other word in the log, so a match can only come from
    // the link.
    const QStringList secrets{"T0kenDummy1",     "K3yDummy22",    "S1gnatureDummy",
                              "Cr3dentialDummy", "ShortS1gDummy", "AccessT0kDummy"};
    m_server->route("/signed", Response(404, "gone"));
    LogCapture log;
    XFileDownload *d = makeDownload();
    const QUrl url = m_server->url(
        QString("/signed?token=%1&key=%2&X-Amz-Signature=%3&X-Amz-Credential=%4&sig=%5&"
                "access_token=%6&part=1")
            .arg(secrets[0], secrets[1], secrets[2], secrets[3], secrets[4], secrets[5]));
    d->start(url, target(), QString(), true);
    QVERIFY(m_events.waitForEnds(1));
    const QString event = m_events.list.value(0);
    // The harmless parameter has to stay readable: masking hides values and does not drop the
    // query.
    QVERIFY2(event.startsWith("failed -203 ") && event.contains("part=1"), qPrintable(event));
    // What an owner does with the reason.
    qWarning() << "[FAIL] can't download from" << XNetworkCall::maskedUrl(url)
               << ", error:" << event;
    // Covers the reason itself and the captured lines, among them the one just logged in an
    // owner's place.
    for (const QString &secret : secrets) {
        QVERIFY2(!event.contains(secret), qPrintable(event));
        for (const QString &line : log.texts())
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

// The default timeout is 5000 ms, so a silent server is given 10000 and a stalled one 5000 from
// the last data on. Both are tested to the millisecond: nothing happens one before, and the run
// ends on it.
void TestXFileDownload::inactivityTimeouts()
{
    // Twice the timeout before the first data...
    m_server->route("/silent", Response::stalled());
    XFileDownload *d = makeDownload();
    d->start(m_server->url("/silent"), target(), QString(), true);
    // The clock may move only once the run is under way, or the steps would pass before the
    // timeout is armed.
    QVERIFY(m_server->waitForRequests("/silent", 1));
    advance(9999);
    QVERIFY(m_events.list.isEmpty());
    advance(1);
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list, QStringList{"failed -907 download timeouted"});

    // ...then the timeout after each data.
    Response stall(200, bodyOf(1000));
    stall.stallAfter = 100;
    m_server->route("/stall", stall);
    // The same download again, so its record already holds one end and the next is the second.
    d->start(m_server->url("/stall"), target(), QString(), true);
    QVERIFY(m_events.waitForProgress(100));
    advance(4999);
    QCOMPARE(m_events.ends(), 1);
    advance(1);
    QVERIFY(m_events.waitForEnds(2));
    QCOMPARE(m_events.list.last(), "failed -907 download timeouted");
}

void TestXFileDownload::timeoutEndsAReplyLeftHangingByTheNetwork()
{
    // A status change clears the access manager's connection cache while a reply is out; with
    // no transfer timeout of the manager, only the download's own timeout ends it.
    Response stall(200, bodyOf(1000));
    stall.stallAfter = 10;
    m_server->route("/file", stall);
    XFileDownload *d = makeDownload();
    d->start(m_server->url("/file"), target(), QString(), true);
    QVERIFY(m_events.waitForProgress(10));
    // A new address on the interface makes the refresh see a change of status; a signal with
    // nothing changed would not.
    m_os.world->networkInterfaces().setInterfaces(
        {SimNetworkInterfaces::loopback(), SimNetworkInterfaces::up("eth0", {"192.0.2.77"})});
    emit XPlatformNotifications::instance()->networkConnectivityChanged();
    LogCapture log;
    advance(3000); // the status refresh runs
    QVERIFY(log.contains("[NETWORK] status changed"));
    QCOMPARE(m_events.ends(), 0);
    // Together with the 3000 ms above this makes the 5000 ms since the last data, so the change of
    // status neither ended nor prolonged the wait.
    advance(2000);
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list, QStringList{"failed -907 download timeouted"});
    QCOMPARE(QFileInfo(part()).size(), qint64(10));
}

// A new timeout replaces the wait that is running and is taken as it is, not doubled as at the
// start of a run: although no data has come, 300 ms end it.
void TestXFileDownload::setTimeoutWhileRunning()
{
    m_server->route("/silent", Response::stalled());
    XFileDownload *d = makeDownload();
    d->start(m_server->url("/silent"), target(), QString(), true);
    QVERIFY(m_server->waitForRequests("/silent", 1));
    d->setTimeout(300); // re-armed at once with the new value
    QCOMPARE(d->timeout(), 300);
    // Lets the network thread take up the new value before the clock moves.
    settle();
    advance(299);
    QVERIFY(m_events.list.isEmpty());
    advance(1);
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list, QStringList{"failed -907 download timeouted"});
}

void TestXFileDownload::freeSpace()
{
    m_server->route("/file", Response(200, bodyOf(1000)));
    // The file takes 1000 bytes and the reserve another 1000, so this is one byte short of the
    // 2000 needed.
    m_os.world->storage().setBytesAvailable(1999);
    LogCapture log;
    XFileDownload *d = makeDownload();
    d->setReservedSpace(1000);
    QCOMPARE(d->reservedSpace(), qint64(1000));
    d->start(m_server->url("/file"), target(), QString(), true);
    QVERIFY(m_events.waitForEnds(1));
    // The request for space comes before the failure, which gives a receiver the chance to make
    // room.
    QCOMPARE(m_events.list,
             QStringList({"space 2000", "failed -904 free space required: 2000, available: 1999"}));
    QVERIFY(log.contains("[FAIL] free space required:"));
    QVERIFY(!QFile::exists(target()));
    // The volume of the target folder was asked.
    QCOMPARE(m_os.world->storage().queries().last(), m_dir->path());

    // Exactly enough is enough.
    m_os.world->storage().setBytesAvailable(2000);
    d->start(m_server->url("/file"), target(), QString(), true);
    QVERIFY(m_events.waitForEnds(2));
    QCOMPARE(m_events.list.last(), "completed " + target());
}

void TestXFileDownload::freeSpaceFreedInBetween()
{
    // The whole file is required also when resuming.
    const QByteArray body = bodyOf(1000);
    QVERIFY(TestFiles::write(part(), body.left(600)));
    m_server->route("/file",
                    Response(206, body.mid(600)).header("Content-Range", "bytes 600-999/1000"));
    // One byte short of the whole file, although only 400 bytes are still to come.
    m_os.world->storage().setBytesAvailable(999);
    XFileDownload *d = makeDownload();
    // A receiver on the network thread makes room when asked.
    connect(
        d, &XFileDownload::freeSpaceRequired, d,
        [this](qlonglong) { m_os.world->storage().setBytesAvailable(1000); }, Qt::DirectConnection);
    // The slot runs inside the emit, so there is room by the time the download looks again. The
    // request is therefore recorded without a failure after it.
    d->start(m_server->url("/file"), target(), QString(), true);
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list, QStringList({"space 1000", "completed " + target()}));
    QCOMPARE(TestFiles::read(target()), body);
}

void TestXFileDownload::networkNotAccessible()
{
    auto setOnline = [this](bool online) {
        QList<OsNetworkInterfaces::Interface> list{SimNetworkInterfaces::loopback()};
        if (online)
            list.append(SimNetworkInterfaces::up("eth0", {"192.0.2.1"}));
        m_os.world->networkInterfaces().setInterfaces(list);
        emit XPlatformNotifications::instance()->networkConnectivityChanged();
        // The network status is refreshed some time after the signal, so the clock has to move for
        // the change to be seen.
        advance(3000);
    };
    setOnline(false);
    QVERIFY(!XNetworkContext::instance()->isAccessible());
    m_server->route("/file", Response(200, "x"));
    XFileDownload *d = makeDownload();
    d->start(m_server->url("/file"), target(), QString(), true);
    QVERIFY(m_events.waitForEnds(1));
    // Done before the comparisons, since a failed one returns at once and would leave the network
    // down for the tests that follow.
    setOnline(true);
    QCOMPARE(m_events.list, QStringList{"failed -905 network is not accessable"});
    QCOMPARE(m_server->count(), 0);
    QVERIFY(XNetworkContext::instance()->isAccessible());
}

void TestXFileDownload::partFileErrors_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("log");
    // -1 is no Break value: this failure comes from the simulated file operations and needs no
    // special download.
    QTest::newRow("open") << -1 << "failed -903 can't open file"
                          << "[FAIL] can't open file:";
    QTest::newRow("seek") << int(BrokenFileDownload::NoSeek) << "failed -903 can't seek file"
                          << "[FAIL] can't seek file:";
    QTest::newRow("write") << int(BrokenFileDownload::NoWrite) << "failed -903 can't write file"
                           << "[FAIL] can't write file:";
}

void TestXFileDownload::partFileErrors()
{
    QFETCH(int, kind);
    QFETCH(QString, event);
    QFETCH(QString, log);
    // An answer to a resumed run makes the download take each step in turn: open the part file,
    // seek to byte 500, write. Each row breaks one of them.
    m_server->route("/file",
                    Response(206, bodyOf(500)).header("Content-Range", "bytes 500-999/1000"));
    QVERIFY(TestFiles::write(part(), bodyOf(500)));
    if (kind < 0) {
        m_os.world->fileOps().fail(SimFileOps::Open, part());
        makeDownload();
    } else {
        makeDownload(new BrokenFileDownload(BrokenFileDownload::Break(kind)));
    }
    LogCapture capture;
    m_download->start(m_server->url("/file"), target(), QString(), true);
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list, QStringList{event});
    QVERIFY(capture.contains(log));
    // The part file is removed, so the next run starts at byte 0.
    QVERIFY(!QFile::exists(part()));
}

// The transfer is whole but cannot be moved to its final name. The part file keeps its content, so
// the bytes need not be fetched again.
void TestXFileDownload::renameFails()
{
    m_server->route("/file", Response(200, "complete"));
    m_os.world->fileOps().fail(SimFileOps::Rename, part());
    XFileDownload *d = makeDownload();
    d->start(m_server->url("/file"), target(), QString(), true);
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list, QStringList{"failed -902 can't rename file"});
    QCOMPARE(TestFiles::read(part()), QByteArray("complete"));
}

void TestXFileDownload::waitsForTheTimeWindow()
{
    setLocalTime(23, 0);
    const QByteArray body = bodyOf(2000);
    m_server->route("/file", Response(200, body));
    XFileDownload *d = makeDownload();
    // With true, a run started outside the window waits for the next one instead of failing.
    d->setDownloadLimit(makeLimit(windowSetting("08:00", "09:00")), true);
    d->start(m_server->url("/file"), target(), QString(), true);
    settle();
    // The next window opens at 08:00, nine hours on.
    advance(9 * 3600000 - 1);
    // One millisecond before the window opens nothing has been sent and nothing reported.
    QCOMPARE(m_server->count(), 0);
    QVERIFY(m_events.list.isEmpty());
    advance(1);
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list, QStringList{"completed " + target()});
    QCOMPARE(m_server->count(), 1);
    QCOMPARE(TestFiles::read(target()), body);
}

// With false, the same start at 23:00 fails at once and no request goes out.
void TestXFileDownload::outsideTheWindowWithoutRescheduling()
{
    setLocalTime(23, 0);
    XFileDownload *d = makeDownload();
    d->setDownloadLimit(makeLimit(windowSetting("08:00", "09:00")), false);
    d->start(m_server->url("/file"), target(), QString(), true);
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list, QStringList{"failed -906 violate download limit"});
    QCOMPARE(m_server->count(), 0);
}

void TestXFileDownload::windowEndsDuringTheTransfer()
{
    // One minute before the window closes, so the run may begin.
    setLocalTime(8, 59);
    XFileDownload *d = makeFakeDownload();
    d->setTimeout(0); // no inactivity timeout across the hours stepped here
    d->setDownloadLimit(makeLimit(windowSetting("08:00", "09:00")), true);
    d->start(QUrl("fake:file"), target(), QString(), true);
    settle();
    QCOMPARE(m_fakes.load(), 1);
    onNetwork([this] {
        m_fake.load()->begin(0, 1000);
        // The test plays the server on the network thread: 300 of 1000 bytes arrive while the
        // window is open.
        m_fake.load()->feed(bodyOf(1000).left(300));
    });
    settleFake();
    QCOMPARE(m_events.progress.last(), qint64(300));

    // Past 09:00 the next data finds the window closed: the run stops without a signal and
    // waits for 08:00 next day.
    advance(60000);
    onNetwork([this] { m_fake.load()->feed(bodyOf(1000).mid(300, 100)); });
    settleFake();
    QVERIFY(m_events.list.isEmpty());
    // The 100 bytes that came after the window closed were not written, so the next run has to ask
    // for them again.
    QCOMPARE(QFileInfo(part()).size(), qint64(300));
    // From 09:00 to 08:00 the next day is 23 hours; the step stops one millisecond short, and no
    // new protocol has been made.
    advance(23 * 3600000 - 1);
    QCOMPARE(m_fakes.load(), 1);
    advance(1);
    QCOMPARE(m_fakes.load(), 2);
    qint64 offset = -1;
    onNetwork([&] { offset = m_fake.load()->startOffset; });
    // The second run takes up after the 300 bytes on disk, not after the 400 that were fed.
    QCOMPARE(offset, qint64(300));
    onNetwork([this] {
        m_fake.load()->begin(300, 1000);
        m_fake.load()->feed(bodyOf(1000).mid(300));
        // Sent in the same task as the data, before the announcement posted by feed() can run. The
        // 700 bytes are then still unread when the run ends, and the download has to fetch them
        // before it can complete.
        m_fake.load()->end(0);
    });
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(m_events.list, QStringList{"completed " + target()});
    QCOMPARE(TestFiles::read(target()), bodyOf(1000));
}

void TestXFileDownload::capPacesTheWrites()
{
    // 30 bytes per millisecond: a read buffer of 1 KiB. The rate compares whole bytes per
    // millisecond, so writes go on at once until the average exceeds the cap, that is until
    // it reaches 31; then they wait.
    const int total = 65536;
    XFileDownload *d = makeFakeDownload();
    d->setDownloadLimit(makeLimit(capSetting(30)), true);
    d->start(QUrl("fake:file"), target(), QString(), true);
    settle();
    QCOMPARE(m_fakes.load(), 1);
    qint64 buffer = 0;
    onNetwork([&] { buffer = m_fake.load()->bufferSize(); });
    QCOMPARE(buffer, qint64(1024));

    // Puts the first bytes at 1 ms, so that there is a span of time to divide by.
    advance(1);
    onNetwork([this] {
        m_fake.load()->begin(0, 65536);
        m_fake.load()->feed(bodyOf(65536));
    });
    settleFake();
    // At 1 ms: the first buffer, then 1024 bytes per ms is over the cap; the pause is
    // 1024 * 1000 / 30 - 1000 ms, lowered to 1000.
    QCOMPARE(m_events.progress, QList<qint64>{1024});
    advance(999);
    settleFake();
    QCOMPARE(m_events.progress.last(), qint64(1024));
    advance(1);
    settleFake();
    // At 1001 ms writes go on while 1001 ms average at most 30 bytes per ms: 31 buffers
    // (31,744 bytes, 31 per ms) are the first above it.
    QCOMPARE(m_events.progress.last(), qint64(31 * 1024));
    // Each report must be one full buffer: the cap is kept by holding back reads, not by cutting
    // them up.
    for (int i = 1; i < m_events.progress.size(); ++i)
        QCOMPARE(m_events.progress.at(i) - m_events.progress.at(i - 1), qint64(1024));
    // 31 per ms is paused for 31 * 1000 / 30 - 1000 = 33 ms, one buffer at a time.
    advance(32);
    settleFake();
    QCOMPARE(m_events.progress.last(), qint64(31 * 1024));
    advance(1);
    settleFake();
    QCOMPARE(m_events.progress.last(), qint64(32 * 1024));

    // From here the average stays just above the cap until everything is written.
    int steps = 0;
    // One more buffer is due about every 34 ms, so steps of 10 ms are fine enough. The bound on
    // the steps ends the loop should the transfer stop.
    while (m_events.progress.last() < total && steps++ < 10000)
        advance(10);
    QCOMPARE(m_events.progress.last(), qint64(total));
    const double average = double(total) / double(elapsed());
    // For 65536 bytes these limits mean a transfer of between about 2016 and 2340 simulated ms.
    QVERIFY2(average > 28.0 && average < 32.5, qPrintable(QString::number(average)));
    onNetwork([this] { m_fake.load()->end(0); });
    QVERIFY(m_events.waitForEnds(1));
    QCOMPARE(TestFiles::read(target()), bodyOf(total));
}

void TestXFileDownload::newCapRestartsTheMeasurement()
{
    XFileDownload *d = makeFakeDownload();
    d->setDownloadLimit(makeLimit(capSetting(30)), true);
    d->start(QUrl("fake:file"), target(), QString(), true);
    settle();
    advance(1);
    onNetwork([this] {
        // Far more than the caps let through here, so the data does not run out during the
        // measurement.
        m_fake.load()->begin(0, 1000000);
        m_fake.load()->feed(bodyOf(1000000));
    });
    settleFake();
    QCOMPARE(m_events.progress.last(), qint64(1024));

    // A higher cap resizes the read buffer and measures from now on.
    setLimit(capSetting(300));
    qint64 buffer = 0;
    // Read on the network thread after the setting was changed there, so the new buffer size must
    // already be in force, even during a pause.
    onNetwork([&] { buffer = m_fake.load()->bufferSize(); });
    QCOMPARE(buffer, qint64(10240));
    advance(1000); // the pause set under the old cap ends
    settleFake();
    // One held buffer, then the new measurement starts at 1024 bytes and 0 ms: at 1000 ms it
    // allows 301 * 1000 bytes more.
    const qint64 written = m_events.progress.last();
    // The amount must lie above 301,024 and not exceed 322,504 bytes. Under the old cap it would
    // stay near 30 per ms, and with the old start of the measurement the count would differ by
    // less than the slack of two buffers.
    QVERIFY2(written > 1024 + 300 * 1000 && written <= 1024 + 301 * 1000 + 2 * 10240,
             qPrintable(QString::number(written)));
}

void TestXFileDownload::capHoldsARealTransferToTheClock()
{
    // A cap over the test server: 300 bytes per ms, a read buffer of 10 KiB. The transfer
    // keeps to the manual clock. (Qt holds a reply to its read buffer only roughly: a small
    // body that arrives in one piece is taken whole, so the body here is large.)
    const QByteArray body = bodyOf(1024 * 1024);
    std::mutex mutex;
    std::condition_variable cv;
    bool go = false;
    m_server->route("/file", [&](const TestHttpServer::Request &) {
        std::unique_lock lock(mutex);
        // Holds the answer until the clock stands at 1 ms. The handler must run on a thread other
        // than the test's, which has to go on to set the flag; the predicate covers a flag set
        // before the wait begins.
        cv.wait(lock, [&] { return go; });
        return Response(200, body);
    });
    XFileDownload *d = makeDownload();
    d->setDownloadLimit(makeLimit(capSetting(300)), true);
    d->start(m_server->url("/file"), target(), md5Of(body), true);
    QVERIFY(m_server->waitForRequests("/file", 1));
    advance(1); // the rate is measured from the first millisecond on
    {
        std::lock_guard lock(mutex);
        go = true;
        cv.notify_all();
    }
    // Waits in real time for the first bytes to cross the socket; stepping the clock before that
    // would only add idle time to the average.
    QVERIFY(m_events.waitForProgress(1));
    int steps = 0;
    // At 300 bytes per ms the body needs about 3500 ms, some 350 steps; the bound leaves room for
    // steps taken while the socket is still delivering.
    while (m_events.ends() == 0 && steps++ < 100000)
        advance(10);
    QCOMPARE(m_events.list, QStringList{"completed " + target()});
    QCOMPARE(TestFiles::read(target()), body);
    // Never much faster than the cap: 300 per ms, the rounding, one buffer per pause.
    const double average = double(body.size()) / double(elapsed());
    // Only an upper limit is checked: the clock is stepped without waiting for the socket, so a
    // slow machine lowers the average.
    QVERIFY2(average < 330.0, qPrintable(QString::number(average)));
}

// Destroying the download during a run must end its reply as well, which shows in the server
// seeing the connection close.
void TestXFileDownload::destroyedWhileRunning()
{
    m_server->route("/slow", Response::stalled());
    XFileDownload *d = makeDownload();
    d->start(m_server->url("/slow"), target(), QString(), true);
    QVERIFY(m_server->waitForRequests("/slow", 1));
    m_download.reset();
    QVERIFY(m_server->waitForClientClose("/slow"));
}

// Runs the tests under a QCoreApplication, which supplies the event loop the queued signals need,
// without a display.
QTEST_GUILESS_MAIN(TestXFileDownload)
#include "tst_xfiledownload.moc"
