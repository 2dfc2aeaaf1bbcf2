// The update hand-over of a 128 MiB download: copied, its Ed25519 signature checked and put
// in place of the program. Against the earlier way (the download read into memory, checked
// and written on the interface's thread), it reports the longest stall of the interface's
// thread, measured by a 16 ms frame timer running through the hand-over, and the growth of
// the peak resident memory.
#include "benchratio.h"

#include <osfixture.h>
#include <prismlaneversion.h>
#include <processmemory.h>
#include <xappupdate.h>
#include <xenvironment.h>
#include <xplatform.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <openssl/evp.h>

#include <functional>
#include <memory>

namespace {

constexpr qsizetype kSize = 128 * 1024 * 1024;
constexpr int kFrameMs = 16;

QTemporaryDir *g_folder = nullptr;
QString g_download;
QString g_signature;
QString g_publicKey;

QString program()
{
    return XEnvironment::appPath() + QLatin1Char('/') +
           QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

// The highest anonymous resident memory a frame saw, in KiB.
qint64 g_peakAnonKiB = 0;

// Runs the frame timer while step runs and until done() holds; the longest gap between two
// frames beyond the frame time, in milliseconds. Each frame also samples the anonymous
// resident memory.
double longestStall(const std::function<void()> &step, const std::function<bool()> &done)
{
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer frame;
    frame.setTimerType(Qt::PreciseTimer);
    frame.setInterval(kFrameMs);
    QObject::connect(&frame, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - last);
        last = now;
        g_peakAnonKiB = qMax(g_peakAnonKiB, anonResidentKiB());
        if (done())
            loop.quit();
    });
    QTimer::singleShot(0, &loop, [&] {
        clock.start();
        frame.start();
        step();
        g_peakAnonKiB = qMax(g_peakAnonKiB, anonResidentKiB());
    });
    loop.exec();
    return double(qMax<qint64>(0, longest - kFrameMs));
}

void resetProgram()
{
    QFile::remove(program());
    QFile::remove(XEnvironment::appPath() + QStringLiteral("/Prismlane.tmp"));
    QFile old(program());
    if (old.open(QIODevice::WriteOnly))
        old.write("#!/bin/sh\necho old\n");
    old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// peakKiB: the growth of the peak resident memory (mapped file pages count there too);
// anonKiB: the growth of the anonymous resident memory at its highest.
void report(benchmark::State &state, double stall, qint64 peakKiB, qint64 anonKiB)
{
    state.counters["longest_stall_ms"] = stall;
    state.counters["peak_growth_MiB"] = double(peakKiB) / 1024.0;
    state.counters["anon_growth_MiB"] = double(anonKiB) / 1024.0;
}

void BM_HandOver(benchmark::State &state)
{
    double stall = 0;
    qint64 peak = 0;
    qint64 anon = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetProgram();
        QFile::copy(g_download, g_download + QStringLiteral(".run"));
        XAppUpdate update;
        update.setDownloadedFile(g_download + QStringLiteral(".run"), g_signature);
        resetPeakResident();
        const qint64 before = peakResidentKiB();
        const qint64 anonBefore = anonResidentKiB();
        g_peakAnonKiB = anonBefore;
        state.ResumeTiming();
        stall = qMax(stall, longestStall([&] { update.copyDownloadedFile(); },
                                         [&] { return !update.isHandingOver(); }));
        state.PauseTiming();
        peak = qMax(peak, peakResidentKiB() - before);
        anon = qMax(anon, g_peakAnonKiB - anonBefore);
        if (QFileInfo(program()).size() != kSize)
            state.SkipWithError("the update was not installed");
        state.ResumeTiming();
    }
    report(state, stall, peak, anon);
}

bool verifyInMemory(const QByteArray &bytes)
{
    return XAppUpdate::isSignatureValid(bytes, g_signature, g_publicKey);
}

// The earlier hand-over: everything on the interface's thread, the download in memory.
void BM_HandOverInMemory(benchmark::State &state)
{
    double stall = 0;
    qint64 peak = 0;
    qint64 anon = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetProgram();
        resetPeakResident();
        const qint64 before = peakResidentKiB();
        const qint64 anonBefore = anonResidentKiB();
        g_peakAnonKiB = anonBefore;
        bool installed = false;
        state.ResumeTiming();
        stall = qMax(stall, longestStall(
                                [&] {
                                    QFile in(g_download);
                                    if (!in.open(QIODevice::ReadOnly))
                                        return;
                                    const QByteArray bytes = in.readAll();
                                    if (!verifyInMemory(bytes))
                                        return;
                                    QSaveFile copy(XEnvironment::appPath() +
                                                   QStringLiteral("/Prismlane.new"));
                                    installed = copy.open(QIODevice::WriteOnly) &&
                                                copy.write(bytes) == bytes.size() && copy.commit();
                                },
                                [] { return true; }));
        state.PauseTiming();
        peak = qMax(peak, peakResidentKiB() - before);
        anon = qMax(anon, g_peakAnonKiB - anonBefore);
        if (!installed)
            state.SkipWithError("the update was not written");
        state.ResumeTiming();
    }
    report(state, stall, peak, anon);
}

// An Ed25519 key made for the run; the download signed with it.
bool signDownload(const QByteArray &bytes)
{
    EVP_PKEY *key = nullptr;
    EVP_PKEY_CTX *pctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    const bool made = pctx && EVP_PKEY_keygen_init(pctx) == 1 && EVP_PKEY_keygen(pctx, &key) == 1;
    EVP_PKEY_CTX_free(pctx);
    if (!made)
        return false;
    unsigned char raw[32];
    size_t rawSize = sizeof raw;
    unsigned char sig[64];
    size_t sigSize = sizeof sig;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    const bool ok = EVP_PKEY_get_raw_public_key(key, raw, &rawSize) == 1 &&
                    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestSign(ctx, sig, &sigSize,
                                   reinterpret_cast<const unsigned char *>(bytes.constData()),
                                   size_t(bytes.size())) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    g_publicKey = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(raw), qsizetype(rawSize)).toBase64());
    g_signature = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(sig), qsizetype(sigSize)).toBase64());
    return ok;
}

} // namespace

BENCHMARK(BM_HandOver)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_HandOverInMemory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    g_folder = &folder;
    const OsFixture os = OsFixture::install();
    XEnvironment::initialize(QStringLiteral("mccs"), QStringLiteral("Arcwell"),
                             QStringLiteral(PRISMLANE_VERSION));
    XPlatform::setApplicationPath(folder.filePath(QStringLiteral("app")));
    QDir().mkpath(folder.filePath(QStringLiteral("app")));
    g_download = folder.filePath(QStringLiteral("prismlane-setup.bin"));
    {
        QByteArray bytes(kSize, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 131) >> 7);
        if (!signDownload(bytes))
            return 1;
        QFile out(g_download);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return 1;
    }
    XEnvironment::envRef(QStringLiteral("trust.appupdate.public-key")) = g_publicKey;
    qInstallMessageHandler(quietHandler);
    return runBenchmarksWithRatios(argc, argv, {{"BM_HandOver", "BM_HandOverInMemory"}});
}
