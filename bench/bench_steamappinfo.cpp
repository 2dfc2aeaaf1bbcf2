// The Steam scan of an account with a large library: a generated "appinfo.vdf" of about 300 MB
// (format 29, 150,000 apps of 2 KB each, as Steam's cache holds every app the account has seen),
// 20 of them installed in the one library. Scanned as the catalogue scans it on its thread (the
// main thread): the scanner made, its reader program checked and run, the library list and the
// manifests read, the entries made. That whole block of the thread against only reading the
// same file through. The counter reader_peak_MiB is the reader program's peak resident memory
// (a value of 0 means it was never seen running).
#include "benchratio.h"

#include <appinfocachewriter.h>
#include <os.h>
#include <sim/recordingsleeper.h>
#include <sim/simworld.h>
#include <vmappsetting.h>
#include <vmsteamapputil.h>
#include <xenvironment.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kApps = 150000;
constexpr std::uint32_t kInstalled = 20;

std::unique_ptr<QTemporaryDir> g_dir;
QString g_steam;
QString g_cache;

void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("can't write %s", qPrintable(path));
}

std::string appName(std::uint32_t id)
{
    return "Generated Game " + std::to_string(id);
}

// Every kApps / kInstalled-th app is installed, the first at the middle of its stretch.
bool installed(std::uint32_t index)
{
    return index % (kApps / kInstalled) == kApps / kInstalled / 2;
}

void makeSteamFolder()
{
    g_dir = std::make_unique<QTemporaryDir>();
    g_steam = g_dir->filePath(QStringLiteral("Steam"));
    const std::string filler(40, 'd');
    AppInfoCacheWriter w(29);
    for (std::uint32_t i = 0; i < kApps; ++i) {
        const std::uint32_t id = 10 + i;
        const std::string n = std::to_string(id);
        w.beginApp(id);
        w.section("appinfo");
        w.int32("appid", std::int32_t(id));
        w.section("common");
        w.string("name", appName(id));
        w.string("type", "Game");
        w.string("clienticon", "icon" + n);
        w.endSection();
        w.section("config");
        w.string("installdir", "Game" + n);
        w.section("launch");
        w.section("0");
        w.string("executable", "bin/game" + n + ".exe");
        w.endSection();
        w.endSection();
        w.endSection();
        // What else Steam keeps of an app (depots, branches, languages) makes up the rest.
        w.section("depots");
        for (int k = 0; k < 38; ++k)
            w.string(std::to_string(k), filler);
        w.endSection();
        w.endSection();
        w.endApp();
        if (installed(i)) {
            writeFile(g_steam + QStringLiteral("/steamapps/appmanifest_%1.acf").arg(id),
                      "\"AppState\"\n{\n\t\"appid\"\t\t\"" + QByteArray::number(id) +
                          "\"\n\t\"name\"\t\t\"" + QByteArray::fromStdString(appName(id)) +
                          "\"\n\t\"installdir\"\t\t\"Game" + QByteArray::number(id) + "\"\n}\n");
        }
    }
    const std::string cache = w.finish();
    g_cache = g_steam + QStringLiteral("/appcache/appinfo.vdf");
    writeFile(g_cache, QByteArray::fromRawData(cache.data(), qsizetype(cache.size())));
    writeFile(g_steam + QStringLiteral("/config/libraryfolders.vdf"),
              "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + g_steam.toUtf8() +
                  "\"\n\t}\n}\n");
    std::printf("cache: %u apps, %u installed, %zu bytes\n", kApps, kInstalled, cache.size());
}

// The reader program's peak resident memory while it runs: the high-water mark of its own
// memory (VmHWM; the fork's copy of this process before the program starts is not counted),
// sampled every millisecond from the children of this process.
class ReaderPeak
{
public:
    ReaderPeak()
        : m_thread([this] {
              while (!m_stop.load()) {
                  sample();
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {}
    ~ReaderPeak()
    {
        m_stop.store(true);
        m_thread.join();
    }
    double mebibytes() const { return double(m_peakKiB.load()) / 1024.0; }

private:
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void sample()
    {
        const QStringList tasks =
            QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            const QList<QByteArray> children =
                readAll(QStringLiteral("/proc/self/task/%1/children").arg(task)).split(' ');
            for (const QByteArray &child : children) {
                if (child.trimmed().isEmpty())
                    continue;
                const QString proc =
                    QStringLiteral("/proc/") + QString::fromLatin1(child.trimmed());
                // The kernel keeps 15 characters of the program's name.
                if (!readAll(proc + QStringLiteral("/comm")).startsWith("SteamAppInfoPar"))
                    continue;
                for (const QByteArray &line :
                     readAll(proc + QStringLiteral("/status")).split('\n')) {
                    if (line.startsWith("VmHWM:")) {
                        const long kib = line.mid(6).trimmed().split(' ').value(0).toLong();
                        if (kib > m_peakKiB.load())
                            m_peakKiB.store(kib);
                    }
                }
            }
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<long> m_peakKiB{0};
    std::thread m_thread;
};

void BM_SteamScan(benchmark::State &state)
{
    qsizetype found = 0;
    ReaderPeak peak;
    for (auto _ : state) {
        VmSteamAppUtil util;
        const QList<VmAppSetting *> entries =
            util.getInstalledApps(g_steam + QStringLiteral("/steam.exe"), {});
        found = entries.size();
        qDeleteAll(entries);
    }
    state.counters["reader_peak_MiB"] = peak.mebibytes();
    if (found != qsizetype(kInstalled))
        state.SkipWithError("the scan did not find every installed app");
}

void BM_ReadCacheFile(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(g_cache);
    std::string buffer(1024 * 1024, '\0');
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        std::size_t total = 0;
        for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
            total += std::size_t(got);
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
}

BENCHMARK(BM_SteamScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadCacheFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The reader is copied below a home of the run's own, never the user's.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral(".cache"))));
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);
    Os::setSleeper(std::make_shared<RecordingSleeper>());
    Os::installWorld(std::make_shared<SimWorld>());
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
    makeSteamFolder();
    const int result = runBenchmarksWithRatios(argc, argv, {{"BM_SteamScan", "BM_ReadCacheFile"}});
    g_dir.reset();
    return result;
}
