/*
 * Checks an HTTP download protocol against a local server that can cut, stall, chunk or mislabel
 * its replies. The protocol lives on the network thread; a harness creates, starts and deletes it
 * there and gathers its signals in a record guarded by a mutex, while the test thread polls that
 * record until the run has finished. The expected outcome is a list of event texts, the bytes
 * received and whether the protocol calls the file complete. The static helpers for buffer sizes,
 * content ranges and lengths are tested directly, without any network.
 */
#include <osfixture.h>
#include <testhttpserver.h>

#include <xdispatch.h>
#include <xdownloadlimit.h>
#include <xenvironment.h>
#include <xhttpdownloadprotocol.h>
#include <xnetworkcontext.h>

#include <QJsonObject>
#include <QNetworkReply>
#include <QTest>

#include <climits>
#include <memory>
#include <mutex>

using Response = TestHttpServer::Response;
// Needed for a Response to travel as a test data column, since addColumn() and QFETCH work through
// Qt's meta types.
Q_DECLARE_METATYPE(TestHttpServer::Response)

namespace {

QByteArray bodyOf(int size, int seed = 0)
{
    QByteArray body(size, Qt::Uninitialized);
    // 7 and 26 have no common factor, so the letters repeat after 26 bytes and not sooner. Byte 0
    // is 'a' and byte 1000 is 'g' (7000 % 26 = 6), so a tail taken for the start of the file is
    // noticed.
    for (int i = 0; i < size; ++i)
        body[i] = char('a' + (i * 7 + seed) % 26);
    return body;
}

// What one run of a protocol reported, recorded on the network thread.
struct Record
{
    // Guards the fields below: the network thread writes them while the test thread reads them.
    std::mutex mutex;
    QStringList events; // "started <offset> <total>", "finished <error> <reason>"
    QByteArray data;
    bool done = false;
    // The protocol's own verdict, asked in the finished handler after the last read.
    bool completeAtEnd = false;
    // Counted besides the done flag, because a flag could not show that finished came twice.
    int finishedCount = 0;
};

// One protocol on the network thread, reading everything as it arrives (as a download without
// a cap does) and once more at the end.
class Harness
{
public:
    explicit Harness(XDownloadLimit *limit = nullptr) : m_record(std::make_shared<Record>())
    {
        // Creating the object inside run() gives it the network thread as its thread, and with it
        // as the context object the handlers run there too. Capturing this and limit is possible
        // because run() waits.
        run([this, limit] {
            m_protocol = new XHttpDownloadProtocol;
            if (limit)
                m_protocol->setDownloadLimit(limit);
            // The handlers hold their own reference to the record, so it does not depend on the
            // harness member alone.
            auto record = m_record;
            XHttpDownloadProtocol *p = m_protocol;
            QObject::connect(
                p, &XFileDownloadProtocol::started, p, [record](qlonglong offset, qlonglong total) {
                    std::lock_guard lock(record->mutex);
                    record->events.append(QStringLiteral("started %1 %2").arg(offset).arg(total));
                });
            QObject::connect(p, &XFileDownloadProtocol::readyRead, p, [this, record, p] {
                if (!m_readAsItComes)
                    return;
                // Read before the lock is taken: std::mutex is not recursive, so a signal raised
                // inside read() would deadlock in a handler that locks it again.
                const QByteArray data = p->read();
                std::lock_guard lock(record->mutex);
                record->data += data;
            });
            QObject::connect(p, &XFileDownloadProtocol::finished, p,
                             [record, p](int error, const QString &reason) {
                                 // Picks up whatever no readyRead has fetched. The rest, the
                                 // verdict and the event are stored under the same lock as the
                                 // done flag, so a test that sees done also sees everything else.
                                 const QByteArray rest = p->read();
                                 std::lock_guard lock(record->mutex);
                                 record->data += rest;
                                 record->completeAtEnd = p->isComplete();
                                 record->events.append(
                                     QStringLiteral("finished %1 %2").arg(error).arg(reason));
                                 record->done = true;
                                 ++record->finishedCount;
                             });
        });
    }
    ~Harness()
    {
        // Deletion has to happen on the object's own thread. Since run() waits, no handler can use
        // this harness after its destructor has ended.
        run([this] { delete m_protocol; });
    }

    // Runs f on the network thread and waits for it.
    static void run(const std::function<void()> &f)
    {
        XNetworkContext::instance()->dispatch()->flush(nullptr, f);
    }

    // Returns once the protocol has been told to start, not when the download is over; waitDone()
    // is for that.
    void start(const QUrl &url, qint64 offset)
    {
        run([this, url, offset] { m_protocol->start(url, offset); });
    }
    bool waitDone(int timeoutMs = 10000)
    {
        // qWaitFor() keeps processing this thread's events between polls. A timeout gives false,
        // so callers wrap the call in QVERIFY.
        return QTest::qWaitFor(
            [this] {
                std::lock_guard lock(m_record->mutex);
                return m_record->done;
            },
            timeoutMs);
    }
    QStringList events() const
    {
        // Returns a copy made under the lock, so the caller can inspect it while the network
        // thread goes on recording.
        std::lock_guard lock(m_record->mutex);
        return m_record->events;
    }
    QByteArray data() const
    {
        std::lock_guard lock(m_record->mutex);
        return m_record->data;
    }
    bool completeAtEnd() const
    {
        std::lock_guard lock(m_record->mutex);
        return m_record->completeAtEnd;
    }
    int finishedCount() const
    {
        std::lock_guard lock(m_record->mutex);
        return m_record->finishedCount;
    }

    // The pointer may be fetched on the test thread, but calls through it belong inside run().
    XHttpDownloadProtocol *protocol() const { return m_protocol; }
    void setReadAsItComes(bool on) { m_readAsItComes = on; }

private:
    XHttpDownloadProtocol *m_protocol = nullptr;
    std::shared_ptr<Record> m_record;
    // Atomic because the test thread sets it while the network thread reads it in the readyRead
    // handler.
    std::atomic<bool> m_readAsItComes{true};
};

QJsonObject capSetting(int max)
{
    return QJsonObject{{"download_max_switch", true}, {"download_max", max}};
}

} // namespace

class TestXHttpDownloadProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void replies_data();
    void replies();
    void rangeHeader();
    void redirects();
    void abortOnce();
    void readBufferFollowsTheCap();
    void readBufferSizes_data();
    void readBufferSizes();
    void contentRanges_data();
    void contentRanges();
    void lengths_data();
    void lengths();

private:
    OsFixture m_os;
    std::unique_ptr<TestHttpServer> m_server;
};

void TestXHttpDownloadProtocol::initTestCase()
{
    // The OS fixture is installed before the environment and the network context are first used.
    m_os = OsFixture::install();
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
    XNetworkContext::instance();
}

void TestXHttpDownloadProtocol::init()
{
    // A fresh server for each test and data row, so routes and request counts start empty.
    m_server = std::make_unique<TestHttpServer>();
}

void TestXHttpDownloadProtocol::cleanup()
{
    m_server.reset();
}

void TestXHttpDownloadProtocol::replies_data()
{
    QTest::addColumn<Response>("response");
    // The position the download asks to resume from. The started event names the position where
    // the reply really begins, which can differ.
    QTest::addColumn<qint64>("offset");
    // The full sequence of expected events. A text ending in "<any>" fixes just the part before
    // it, for reasons worded by Qt.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("complete");

    const QByteArray file = bodyOf(2000);
    const QByteArray tail = file.mid(1000);
    // Qt's network errors are reported as negative numbers: RemoteHostClosedError is 2, so the
    // event reads "finished -2 ...".
    const QString closed = QString::number(-int(QNetworkReply::RemoteHostClosedError));

    QTest::newRow("200 whole file") << Response(200, file) << qint64(0)
                                    << QStringList{"started 0 2000", "finished 0 "} << file << true;
    QTest::newRow("206 from 1000")
        << Response(206, tail).header("Content-Range", "bytes 1000-1999/2000") << qint64(1000)
        << QStringList{"started 1000 2000", "finished 0 "} << tail << true;
    // A 200 in answer to a resume is accepted as a restart: started reports 0, not 1000, and the
    // whole file is delivered.
    QTest::newRow("200 when the range is ignored")
        << Response(200, file) << qint64(1000) << QStringList{"started 0 2000", "finished 0 "}
        << file << true;
    // A partial reply may begin before the requested offset as long as started names its true
    // first byte, here 0.
    QTest::newRow("206 from before the offset")
        << Response(206, file).header("Content-Range", "bytes 0-1999/2000") << qint64(1000)
        << QStringList{"started 0 2000", "finished 0 "} << file << true;
    QTest::newRow("200 empty file")
        << Response(200) << qint64(0) << QStringList{"started 0 0", "finished 0 "} << QByteArray()
        << true;
    // Without a stated length the total is reported as 0, the same as for an empty file. The run
    // still counts as complete when the body ends properly.
    QTest::newRow("200 chunked") <<
        [&] {
            Response r(200, file);
            r.chunked = true;
            r.pieceSize = 300;
            return r;
        }() << qint64(0) << QStringList{"started 0 0", "finished 0 "}
                                 << file << true;
    QTest::newRow("200 until the close") <<
        [&] {
            Response r(200, file);
            r.noLength = true;
            return r;
        }() << qint64(0) << QStringList{"started 0 0", "finished 0 "}
                                         << file << true;

    // Bodies that end before their end.
    QTest::newRow("200 cut before its length") <<
        [&] {
            Response r(200, file);
            r.cutAfter = 700;
            return r;
        }() << qint64(0) << QStringList{"started 0 2000", "finished " + closed + " <any>"}
                                               << file.left(700) << false;
    // The cut falls in the second chunk: 400 bytes of the first and 200 of the next arrive, and
    // those 600 are still handed over.
    QTest::newRow("206 chunked, cut mid-chunk") <<
        [&] {
            Response r(206, tail);
            r.header("Content-Range", "bytes 1000-1999/2000");
            r.chunked = true;
            r.pieceSize = 400;
            r.cutAfter = 600;
            return r;
        }() << qint64(1000) << QStringList{"started 1000 2000", "finished " + closed + " <any>"}
                                                << tail.left(600) << false;
    QTest::newRow("206 until the close, cut early")
        <<
        [&] {
            // With no length, closing early looks like a normal end of body. The range gives it
            // away: 1000 + 250 = 1250 bytes, but the total is 2000.
            Response r(206, tail);
            r.header("Content-Range", "bytes 1000-1999/2000");
            r.noLength = true;
            r.cutAfter = 250;
            return r;
        }()
        << qint64(1000)
        << QStringList{"started 1000 2000",
                       "finished " + closed + " reply ended at byte 1250 of 2000"}
        << tail.left(250) << false;
    // The reply is consistent in itself and holds all the 500 bytes it promises, yet it stops at
    // 1500 of 2000, so the file is not complete.
    QTest::newRow("206 range short of the total")
        << Response(206, file.mid(1000, 500)).header("Content-Range", "bytes 1000-1499/2000")
        << qint64(1000)
        << QStringList{"started 1000 2000",
                       "finished " + closed + " reply ended at byte 1500 of 2000"}
        << file.mid(1000, 500) << false;
    QTest::newRow("206 body longer than its range")
        <<
        [&] {
            // 1007 bytes follow a range of 1000. Without a length the head shows nothing wrong, so
            // the excess is noticed in the body, and none of the data is handed over.
            Response r(206, tail + "garbage");
            r.header("Content-Range", "bytes 1000-1999/2000");
            r.noLength = true;
            return r;
        }()
        << qint64(1000)
        << QStringList{"started 1000 2000", "finished -902 reply runs past byte 2000"}
        << QByteArray() << false;

    // A chunked 200 cut mid-chunk is not listed: Qt itself reports some of those as whole,
    // and without a stated length nothing else can tell (the MD5 check of a download can).
    // Heads that end the run before any data.
    QTest::newRow("206 without content-range")
        << Response(206, tail) << qint64(1000)
        << QStringList{"finished -902 invalid content-range: "} << QByteArray() << false;
    QTest::newRow("206 malformed content-range")
        << Response(206, tail).header("Content-Range", "bytes 1000-/2000") << qint64(1000)
        << QStringList{"finished -902 invalid content-range: bytes 1000-/2000"} << QByteArray()
        << false;
    // Positions count from zero and the last one is inclusive, so 1999 is the highest allowed with
    // a total of 2000.
    QTest::newRow("206 range past the total")
        << Response(206, tail).header("Content-Range", "bytes 1000-2000/2000") << qint64(1000)
        << QStringList{"finished -902 invalid content-range: bytes 1000-2000/2000"} << QByteArray()
        << false;
    // Starting late would leave bytes 1000 to 1499 missing, so this is refused, unlike a reply
    // that starts too early.
    QTest::newRow("206 starting after the offset")
        << Response(206, file.mid(1500)).header("Content-Range", "bytes 1500-1999/2000")
        << qint64(1000) << QStringList{"finished -902 invalid content-range: bytes 1500-1999/2000"}
        << QByteArray() << false;
    // The range spans 1000 bytes but the stated length is 900. The contradiction is found in the
    // head, so there is no started event.
    QTest::newRow("206 length other than the range")
        << Response(206, tail.left(900)).header("Content-Range", "bytes 1000-1999/2000")
        << qint64(1000) << QStringList{"finished -902 invalid content-range: bytes 1000-1999/2000"}
        << QByteArray() << false;
    // Success codes other than 200 and 206 end the run with the plain positive status as the
    // error, without a started event.
    QTest::newRow("204") << Response(204) << qint64(0) << QStringList{"finished 204 No Content"}
                         << QByteArray() << false;
    QTest::newRow("203 with a body") << Response(203, "x").header("X", "y") << qint64(0)
                                     << QStringList{"finished 203 Status"} << QByteArray() << false;

    // The range check.
    QTest::newRow("416 when already whole")
        << Response(416, "").header("Content-Range", "bytes */2000") << qint64(2000)
        << QStringList{"finished 0 "} << QByteArray() << false;
    // 2000 bytes are present but the server's file has 3000, so the offset does not mark its end
    // and the 416 stays an error.
    QTest::newRow("416 with another length")
        << Response(416, "").header("Content-Range", "bytes */3000") << qint64(2000)
        << QStringList{"finished 416 Range Not Satisfiable"} << QByteArray() << false;
    QTest::newRow("416 with a body and no content-range")
        << Response(416, "<html>no</html>") << qint64(2000)
        << QStringList{"finished 416 Range Not Satisfiable"} << QByteArray() << false;

    // Here the error is Qt's ContentNotFoundError, 203, negated; the positive 416 above is the
    // HTTP status itself.
    QTest::newRow("404") << Response(404, "<html>gone</html>") << qint64(0)
                         << QStringList{"finished -203 <any>"} << QByteArray() << false;
}

void TestXHttpDownloadProtocol::replies()
{
    QFETCH(Response, response);
    QFETCH(qint64, offset);
    QFETCH(QStringList, events);
    QFETCH(QByteArray, data);
    QFETCH(bool, complete);
    m_server->route("/file", response);

    Harness h;
    h.start(m_server->url("/file"), offset);
    QVERIFY(h.waitDone());
    const QStringList got = h.events();
    // Sizes are compared first because the loop uses the index of the expected list for both
    // lists.
    QCOMPARE(got.size(), events.size());
    for (qsizetype i = 0; i < events.size(); ++i) {
        // chopped(5) removes "<any>" but keeps the space before it, so "finished -2 " cannot match
        // a longer number such as -20.
        if (events.at(i).endsWith(" <any>"))
            QVERIFY2(got.at(i).startsWith(events.at(i).chopped(5)), qPrintable(got.at(i)));
        else
            QCOMPARE(got.at(i), events.at(i));
    }
    // Comparing the sizes first gives a short, readable failure when bytes are missing or surplus.
    QCOMPARE(h.data().size(), data.size());
    QCOMPARE(h.data(), data);
    QCOMPARE(h.completeAtEnd(), complete);
    QCOMPARE(h.finishedCount(), 1);
}

void TestXHttpDownloadProtocol::rangeHeader()
{
    // The route ignores ranges and the file is shorter than the offset used below; what counts in
    // this test is the request head.
    m_server->route("/file", Response(200, "abc"));
    {
        Harness h;
        h.start(m_server->url("/file"), 0);
        QVERIFY(h.waitDone());
    }
    {
        Harness h;
        h.start(m_server->url("/file"), 400);
        QVERIFY(h.waitDone());
    }
    const QList<TestHttpServer::Request> requests = m_server->requests("/file");
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).method, QByteArray("GET"));
    // A download from the beginning asks for the file without any range, so the server can answer
    // with a plain 200.
    QVERIFY(!requests.at(0).hasHeader("Range"));
    QCOMPARE(requests.at(1).header("Range"), QByteArray("bytes=400-"));
    // Positions are those of the file itself.
    QCOMPARE(requests.at(1).header("Accept-Encoding"), QByteArray("identity"));
}

void TestXHttpDownloadProtocol::redirects()
{
    const QByteArray target = m_server->url("/file").toEncoded();
    m_server->route("/file", Response(200, "moved here"));
    // The routes form a chain: r4, r3, r2, r1, file. Entering at r3 takes three redirects,
    // entering at r4 takes four.
    m_server->route("/r3", Response(302).header("Location", m_server->url("/r2").toEncoded()));
    m_server->route("/r2", Response(302).header("Location", m_server->url("/r1").toEncoded()));
    m_server->route("/r1", Response(302).header("Location", target));
    m_server->route("/r4", Response(302).header("Location", m_server->url("/r3").toEncoded()));
    {
        Harness h;
        h.start(m_server->url("/r3"), 0);
        QVERIFY(h.waitDone());
        QCOMPARE(h.events().last(), QStringLiteral("finished 0 "));
        QCOMPARE(h.data(), QByteArray("moved here"));
    }
    {
        // Four are too many.
        Harness h;
        h.start(m_server->url("/r4"), 0);
        QVERIFY(h.waitDone());
        QVERIFY2(
            h.events().last().startsWith(
                QStringLiteral("finished %1 ").arg(-int(QNetworkReply::TooManyRedirectsError))),
            qPrintable(h.events().last()));
        // The one request comes from the first run, so the second was stopped before it reached
        // the file.
        QCOMPARE(m_server->count("/file"), 1);
    }
}

void TestXHttpDownloadProtocol::abortOnce()
{
    m_server->route("/file", Response::stalled());
    Harness h;
    h.start(m_server->url("/file"), 0);
    // Waits until the request has reached the server, so the abort meets a transfer in progress.
    // The stalled reply keeps it from finishing by itself.
    QVERIFY(m_server->waitForRequests("/file", 1));
    // Both aborts run in one go on the network thread; the second must do nothing more. A failing
    // QVERIFY returns from the lambda alone, so the test function goes on but is marked as failed.
    Harness::run([&] {
        QVERIFY(h.protocol()->isRunning());
        h.protocol()->abort();
        h.protocol()->abort();
        QVERIFY(!h.protocol()->isRunning());
    });
    QVERIFY(h.waitDone());
    QCOMPARE(h.events(), QStringList{"finished -901 download aborted"});
    QVERIFY(m_server->waitForClientClose("/file"));
    // Checked after the connection has closed, so that a second finished signal has had time to
    // arrive.
    QCOMPARE(h.finishedCount(), 1);
}

void TestXHttpDownloadProtocol::readBufferFollowsTheCap()
{
    m_server->route("/file", Response::stalled());
    // Declared before the harness and therefore destroyed after it, so the protocol never outlives
    // the limit it was given.
    XDownloadLimit limit;
    limit.setSetting(capSetting(300));
    Harness h(&limit);
    h.start(m_server->url("/file"), 0);
    qint64 size = 0;
    Harness::run([&] { size = h.protocol()->readBufferSize(); });
    // One KiB for each full 30 of the cap: 300 / 30 = 10.
    QCOMPARE(size, qint64(10 * 1024));

    // A new cap takes effect when the limit is handed over again, as a download does.
    limit.setSetting(capSetting(90));
    Harness::run([&] {
        h.protocol()->setDownloadLimit(&limit);
        size = h.protocol()->readBufferSize();
    });
    QCOMPARE(size, qint64(3 * 1024));
    // A setting without the cap entries lifts the cap. The buffer then goes to the fixed 16 MiB
    // and not to Qt's unlimited 0.
    limit.setSetting(QJsonObject());
    Harness::run([&] {
        h.protocol()->setDownloadLimit(&limit);
        size = h.protocol()->readBufferSize();
    });
    QCOMPARE(size, qint64(16777216));

    // Without a limit object Qt's default (unlimited) stays.
    Harness free;
    free.start(m_server->url("/file"), 0);
    Harness::run([&] { size = free.protocol()->readBufferSize(); });
    QCOMPARE(size, qint64(0));
}

void TestXHttpDownloadProtocol::readBufferSizes_data()
{
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<qint64>("size");
    QTest::newRow("no cap") << qint64(0) << qint64(16777216);
    QTest::newRow("negative cap") << qint64(-5) << qint64(16777216);
    // Below 30 a cap still limits: 0 would be unlimited to Qt.
    QTest::newRow("1") << qint64(1) << qint64(1024);
    QTest::newRow("29") << qint64(29) << qint64(1024);
    QTest::newRow("30") << qint64(30) << qint64(1024);
    // The division rounds down: 59 / 30 is 1 and 60 / 30 is 2, while 100 / 30 gives 3 and so 3072
    // bytes.
    QTest::newRow("59") << qint64(59) << qint64(1024);
    QTest::newRow("60") << qint64(60) << qint64(2048);
    QTest::newRow("100") << qint64(100) << qint64(3072);
    // INT_MAX / 30 is 71582788, which times 1024 is 73300774912. That does not fit in 32 bits,
    // hence the conversion to qint64 before the multiplication.
    const qint64 largest = qint64(INT_MAX / 30) * 1024;
    QTest::newRow("int max") << qint64(INT_MAX) << largest;
    // Larger caps cannot come from the setting; they must not overflow.
    QTest::newRow("2^62") << (qint64(1) << 62) << largest;
    QTest::newRow("int64 max") << std::numeric_limits<qint64>::max() << largest;
}

void TestXHttpDownloadProtocol::readBufferSizes()
{
    QFETCH(qint64, cap);
    QFETCH(qint64, size);
    QCOMPARE(XHttpDownloadProtocol::readBufferSizeFor(cap), size);
}

void TestXHttpDownloadProtocol::contentRanges_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("unsatisfied");

    QTest::newRow("range") << QByteArray("bytes 1000-1999/2000") << true << qint64(1000)
                           << qint64(1999) << qint64(2000) << qint64(-1);
    // Both ends are inclusive, so "0-0" is one byte and not an empty range.
    QTest::newRow("one byte") << QByteArray("bytes 0-0/1") << true << qint64(0) << qint64(0)
                              << qint64(1) << qint64(-1);
    QTest::newRow("unsatisfied") << QByteArray("bytes */2000") << false << qint64(-1) << qint64(-1)
                                 << qint64(-1) << qint64(2000);
    // Surrounding blanks are tolerated, and a length of 0 is a real result, which is why failure
    // is reported as -1.
    QTest::newRow("unsatisfied, blanks around") << QByteArray(" bytes */0 ") << false << qint64(-1)
                                                << qint64(-1) << qint64(-1) << qint64(0);
    // A range whose total is unknown is rejected, so an accepted one has a total to measure the
    // reply against.
    QTest::newRow("unknown total") << QByteArray("bytes 0-9/*") << false << qint64(-1) << qint64(-1)
                                   << qint64(-1) << qint64(-1);
    QTest::newRow("empty") << QByteArray() << false << qint64(-1) << qint64(-1) << qint64(-1)
                           << qint64(-1);
    QTest::newRow("first after last") << QByteArray("bytes 10-9/20") << false << qint64(-1)
                                      << qint64(-1) << qint64(-1) << qint64(-1);
    // Position 20 does not exist in 20 bytes; the last one is 19.
    QTest::newRow("last at the total") << QByteArray("bytes 0-20/20") << false << qint64(-1)
                                       << qint64(-1) << qint64(-1) << qint64(-1);
    // Twenty digits exceed the qint64 maximum 9223372036854775807; such numbers must be rejected,
    // not wrapped round or cut off.
    QTest::newRow("numbers too long")
        << QByteArray("bytes 0-99999999999999999999/999999999999999999999") << false << qint64(-1)
        << qint64(-1) << qint64(-1) << qint64(-1);
    QTest::newRow("unsatisfied too long") << QByteArray("bytes */99999999999999999999") << false
                                          << qint64(-1) << qint64(-1) << qint64(-1) << qint64(-1);
    // The highest total that fits in qint64, with the last position one below it, must still be
    // accepted.
    QTest::newRow("largest total")
        << QByteArray("bytes 0-9223372036854775806/9223372036854775807") << true << qint64(0)
        << qint64(9223372036854775806) << qint64(9223372036854775807) << qint64(-1);
    QTest::newRow("other unit") << QByteArray("items 0-9/10") << false << qint64(-1) << qint64(-1)
                                << qint64(-1) << qint64(-1);
}

void TestXHttpDownloadProtocol::contentRanges()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, valid);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(qint64, total);
    QFETCH(qint64, unsatisfied);
    XHttpDownloadProtocol::ContentRange range;
    QCOMPARE(XHttpDownloadProtocol::parseContentRange(header, &range), valid);
    // For rejected headers the three numbers in the table are fillers and are not compared. The
    // unsatisfied length is checked for every row.
    if (valid) {
        QCOMPARE(range.first, first);
        QCOMPARE(range.last, last);
        QCOMPARE(range.total, total);
    }
    QCOMPARE(XHttpDownloadProtocol::unsatisfiedRangeLength(header), unsatisfied);
}

void TestXHttpDownloadProtocol::lengths_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("length");
    QTest::newRow("number") << QByteArray("1000") << qint64(1000);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("blanks") << QByteArray(" 12 ") << qint64(12);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
    // -1 here is the sign of an unusable value, not the number that was parsed; a length cannot be
    // negative.
    QTest::newRow("negative") << QByteArray("-1") << qint64(-1);
    // Plain digits are required: a leading plus sign, which ordinary number parsing would accept,
    // makes the value invalid.
    QTest::newRow("signed") << QByteArray("+5") << qint64(-1);
    QTest::newRow("letters") << QByteArray("12a") << qint64(-1);
    QTest::newRow("too long") << QByteArray("99999999999999999999") << qint64(-1);
}

void TestXHttpDownloadProtocol::lengths()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, length);
    QCOMPARE(XHttpDownloadProtocol::parseLength(value), length);
}

QTEST_GUILESS_MAIN(TestXHttpDownloadProtocol)
#include "tst_xhttpdownloadprotocol.moc"
