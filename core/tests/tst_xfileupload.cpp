/*
 * Exercises XFileUpload end to end against a local HTTP server, checking both what the server
 * receives and which end signal the uploader emits. Each test gets a new server, temporary
 * directory and uploader from init(), whose lambdas turn the completed and failed signals into
 * strings in m_ends. Tests start or stop an upload, spin the event loop until an end is recorded,
 * then compare the whole list, so a duplicate end fails as surely as a wrong one.
 */
#include <networkfixture.h>
#include <osfixture.h>
#include <testhttpserver.h>

#include <xdispatch.h>
#include <xenvironment.h>
#include <xfileupload.h>

#include <QFile>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Response = TestHttpServer::Response;
// Needed for Response to be a test data column, since addColumn and QFETCH go through the
// meta-type system.
Q_DECLARE_METATYPE(TestHttpServer::Response)

namespace {

// Fills the body with a pattern that repeats only every 251 bytes, so lost or shifted blocks of
// common power-of-two sizes show up in a comparison. Index 1 gives 31, index 8 gives 248, and
// index 9 wraps to 279 % 251 = 28.
QByteArray bodyOf(int size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        body[i] = char(i * 31 % 251);
    return body;
}

} // namespace

class TestXFileUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void uploadsTheFile();
    void outcomes_data();
    void outcomes();
    void missingFile();
    void stopDuringTheUpload();
    void stopWhenIdle();

private:
    // Returns at once if m_ends already holds an entry, so a test that runs a second upload must
    // clear the list first. Gives false on timeout.
    bool waitForEnd(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([this] { return !m_ends.isEmpty(); }, timeoutMs);
    }
    // Lets pending work run after the expected outcome, so that a late or unwanted end signal
    // reaches m_ends before the test checks it.
    void settle()
    {
        m_upload->dispatch()->flush();
        QCoreApplication::processEvents();
    }
    QString writeSource(const QByteArray &bytes)
    {
        const QString path = m_dir->filePath("source.bin");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        // The local QFile closes on return, which flushes the bytes to disk before the caller
        // starts the upload.
        return path;
    }

    OsFixture m_os;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<XFileUpload> m_upload;
    QStringList m_ends;
    // -1 means no progress was reported, which differs from a report of 0 bytes sent.
    qint64 m_lastSent = -1;
};

void TestXFileUpload::initTestCase()
{
    m_os = OsFixture::install();
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
    QVERIFY(networkBecomesAccessible(m_os));
}

void TestXFileUpload::init()
{
    m_server = std::make_unique<TestHttpServer>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_upload = std::make_unique<XFileUpload>();
    m_ends.clear();
    m_lastSent = -1;
    connect(m_upload.get(), &XFileUpload::uploadCompleted, this,
            [this] { m_ends.append("completed"); });
    connect(m_upload.get(), &XFileUpload::uploadFailed, this,
            [this](int err, const QString &reason) {
                m_ends.append(QStringLiteral("failed %1 %2").arg(err).arg(reason));
            });
    connect(m_upload.get(), &XFileUpload::uploadProgress, this,
            [this](qlonglong sent, qlonglong) { m_lastSent = sent; });
}

void TestXFileUpload::cleanup()
{
    // The uploader goes first, while its server and source file still exist.
    m_upload.reset();
    QCoreApplication::processEvents();
    m_server.reset();
    m_dir.reset();
}

void TestXFileUpload::uploadsTheFile()
{
    const QByteArray bytes = bodyOf(200000);
    m_server->route("/upload", Response(201, "stored"));
    m_upload->startUpload(m_server->url("/upload?name=source"), writeSource(bytes));
    QVERIFY(waitForEnd());
    QCOMPARE(m_ends, QStringList{"completed"});
    QCOMPARE(m_lastSent, qint64(bytes.size()));
    const QList<TestHttpServer::Request> requests = m_server->requests("/upload");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("PUT"));
    QCOMPARE(requests.first().header("Content-Type"), QByteArray("application/octet-stream"));
    QCOMPARE(requests.first().header("Content-Length"), QByteArray::number(bytes.size()));
    QCOMPARE(requests.first().body, bytes);
}

void TestXFileUpload::outcomes_data()
{
    QTest::addColumn<TestHttpServer::Response>("response");
    QTest::addColumn<QString>("end");
    QTest::newRow("200") << Response(200) << "completed";
    QTest::newRow("204") << Response(204) << "completed";
    QTest::newRow("404")
        << Response(404, "gone")
        << QStringLiteral("failed %1 ").arg(-int(QNetworkReply::ContentNotFoundError));
    QTest::newRow("500")
        << Response(500)
        << QStringLiteral("failed %1 ").arg(-int(QNetworkReply::InternalServerError));
}

void TestXFileUpload::outcomes()
{
    QFETCH(TestHttpServer::Response, response);
    QFETCH(QString, end);
    m_server->route("/upload", response);
    m_upload->startUpload(m_server->url("/upload"), writeSource("abc"));
    QVERIFY(waitForEnd());
    QCOMPARE(m_ends.size(), 1);
    // Only the prefix is compared because the failure rows leave the reason text open.
    QVERIFY2(m_ends.first().startsWith(end), qPrintable(m_ends.first()));
}

void TestXFileUpload::missingFile()
{
    m_upload->startUpload(m_server->url("/upload"), m_dir->filePath("none.bin"));
    QVERIFY(waitForEnd());
    QCOMPARE(m_ends, QStringList{"failed -903 can't open file"});
    // Without this, the next waitForEnd() would return on the first failure.
    m_ends.clear();
    m_upload->startUpload(m_server->url("/upload"), QString());
    QVERIFY(waitForEnd());
    QCOMPARE(m_ends, QStringList{"failed -902 source path is empty"});
    QCOMPARE(m_server->count(), 0);
}

void TestXFileUpload::stopDuringTheUpload()
{
    m_server->route("/upload", Response::stalled());
    m_upload->startUpload(m_server->url("/upload"), writeSource(bodyOf(1000)));
    // Ensures the request has reached the server, so the stop hits a transfer in progress rather
    // than one not yet begun.
    QVERIFY(m_server->waitForRequests("/upload", 1));
    m_upload->stopUpload();
    QVERIFY(waitForEnd());
    settle();
    QCOMPARE(m_ends, QStringList{"failed -901 upload aborted"});
    QVERIFY(m_server->waitForClientClose("/upload"));
}

void TestXFileUpload::stopWhenIdle()
{
    m_upload->stopUpload();
    settle();
    QVERIFY(m_ends.isEmpty());
}

QTEST_GUILESS_MAIN(TestXFileUpload)
#include "tst_xfileupload.moc"
