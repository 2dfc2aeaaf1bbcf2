// A 64 MiB download without a cap from a loopback server through XFileDownload (access
// manager, download protocol, part file, rename), against reading the same reply from a plain
// loopback socket. The printed ratio is the socket's time over the download's: the download's
// share of the socket's throughput (the goal is at least 0.8).
#include "benchratio.h"

#include <os.h>
#include <sim/simnetworkinterfaces.h>
#include <testhttpserver.h>
#include <xdispatch.h>
#include <xenvironment.h>
#include <xfiledownload.h>
#include <xnetworkcontext.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

constexpr qsizetype kSize = 64 * 1024 * 1024;

// Benchmark functions receive only their state, so main() passes the server and the folder through
// globals.
TestHttpServer *g_server = nullptr;
QString g_folder;

// Drops Qt's messages, so that console output neither costs time nor mixes with the results.
void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

void BM_XFileDownload(benchmark::State &state)
{
    const QString target = g_folder + QStringLiteral("/download.bin");
    XFileDownload download;
    download.setReservedSpace(0);
    for (auto _ : state) {
        QEventLoop loop;
        bool ok = false;
        // The loop is the context object, so both connections end with it. The download outlives
        // the round, and its next signal would otherwise reach lambdas whose captured variables
        // are gone.
        QObject::connect(&download, &XFileDownload::downloadCompleted, &loop, [&] {
            ok = true;
            loop.quit();
        });
        QObject::connect(&download, &XFileDownload::downloadFailed, &loop, [&] { loop.quit(); });
        download.start(g_server->url(QStringLiteral("/big")), target, QString(), false);
        loop.exec();
        // The signal alone is not enough: the file must also have its full length.
        if (!ok || QFile(target).size() != kSize) {
            state.SkipWithError("the download failed");
            return;
        }
        // Removing the file is not part of a download, so it is kept out of the time. It also lets
        // each round start without a target.
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_PlainSocket(benchmark::State &state)
{
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (auto _ : state) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, g_server->port());
        if (!socket.waitForConnected(10000)) {
            state.SkipWithError("cannot connect");
            return;
        }
        socket.write("GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        qint64 received = 0;
        // Goes on until the server closes the connection, and then drains what is still buffered.
        while (socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(10000))
                break;
            const qint64 n = socket.read(buffer.data(), buffer.size());
            if (n < 0)
                break;
            received += n;
        }
        // The count includes the reply's header, so fewer bytes than the body alone means that
        // data is missing.
        if (received < kSize) {
            state.SkipWithError("the reply was cut");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

// Wall time, because the transfer is largely waiting and work outside this thread, which CPU time
// would not show.
BENCHMARK(BM_XFileDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // Has to come before the environment is initialized, so that data and settings land in the
    // temporary folder and not in the user's home.
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    g_folder = home.path();

    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);
    // The real clock and disk; only the machine's interfaces are simulated, so the network
    // context counts as connected wherever the benchmark runs.
    Os::setNetworkInterfaces(std::make_shared<SimNetworkInterfaces>());
    XEnvironment::initialize(QStringLiteral("benchdownload"), QStringLiteral("BenchDownload"),
                             QStringLiteral("1.0"));
    XNetworkContext *context = XNetworkContext::instance();
    // Waits at most 5 seconds for the network context to count as connected, then goes on either
    // way.
    QDeadlineTimer deadline(5000);
    while (!context->isAccessible() && !deadline.hasExpired())
        QThread::msleep(10);

    TestHttpServer server;
    QByteArray body(kSize, Qt::Uninitialized);
    // Fills the body with a pattern that repeats every 251 bytes: 0, 131, 11 and so on.
    for (qsizetype i = 0; i < kSize; ++i)
        body[i] = char(i * 131 % 251);
    server.route(QStringLiteral("/big"), TestHttpServer::Response(200, body));
    g_server = &server;

    // The first name is divided by the second: 40 ms for the socket and 50 ms for the download
    // would give 0.8.
    const int result =
        runBenchmarksWithRatios(argc, argv, {{"BM_PlainSocket", "BM_XFileDownload"}});
    std::printf("ratio = plain socket time / download time: the download's share of the "
                "socket's throughput\n");
    // The server is a local of main() and ends with it.
    g_server = nullptr;
    return result;
}
