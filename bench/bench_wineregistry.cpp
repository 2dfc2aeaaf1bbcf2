// A Wine prefix's registry on generated files, read from the page cache as the program reads
// it. A system.reg of 30 MB (and one of 1.7 MB, a fresh prefix's size) is mostly class
// registrations, with the keys the launcher scanners read at its end:
//   BM_FirstScan: the catalogue from its construction (its registry watches bind) to the end of
//     its first scan (the scanners run), on the registry as the native one mounts the prefix's
//     files; the counter longest_call_ms is the longest single call into the Wine registry on
//     the main thread;
//   BM_ScannerKeys against BM_ReadFile: the registry's work for what the scanners read, against
//     a bounded read of the same file into memory; resident_growth_MB is what the registry keeps
//     once they have read it.
// And BM_SiblingKeys/150k against BM_SiblingKeys/1500k: the subkeys of one key with that many
// subkeys, per key.
// And BM_EveryPrefix/20 against BM_EveryPrefix/1: the catalogue's first scan on the native
// registry and folders of a home with twenty prefixes (~/.wine and those of Lutris, Heroic,
// Bottles and Proton, and of a Lutris and a Heroic game file), each with a system.reg of 30
// MB, against the home with ~/.wine alone; longest_stall_ms is the longest the main thread
// went without handling its events from the start of the scan to its end, resident_growth_MB
// what the process keeps of the scan.
// Ratios are of the least time over the repetitions (--benchmark_repetitions=5, say), as the
// machine's other work disturbs some runs.
#include "benchratio.h"

#include <native/nativefileops.h>
#include <native/nativefolders.h>
#include <native/nativeregistry.h>
#include <native/nativewineregistry.h>
#include <os.h>
#include <osregistry.h>
#include <osregistryprovider.h>
#include <sim/manualclock.h>
#include <sim/recordingsleeper.h>
#include <sim/simworld.h>
#include <vmprogramcontext.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr int kGames = 200;
const char *const kPrelude =
    "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";
const QStringList kUninstall{"Microsoft", "Windows", "CurrentVersion", "Uninstall"};
const QStringList kUninstall32{"Wow6432Node", "Microsoft", "Windows", "CurrentVersion",
                               "Uninstall"};

std::unique_ptr<QTemporaryDir> g_folder;
std::shared_ptr<ManualClock> g_clock;
std::map<std::string, QString> g_files;

void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("can't write %s", qPrintable(path));
}

QByteArray uninstallSection(const QByteArray &key, int i)
{
    const QByteArray n = QByteArray::number(i);
    return "\n[Software\\\\" + key + "\\\\Game " + n +
           "] 1700000000\n#time=1d9a0b0c0d0e0f0\n\"DisplayIcon\"=\"C:\\\\Games\\\\Game " + n +
           "\\\\game" + n + ".exe\"\n\"DisplayName\"=\"Game " + n +
           "\"\n\"InstallLocation\"=\"C:\\\\Games\\\\Game " + n +
           "\"\n\"Publisher\"=\"Example Games\"\n";
}

// Class registrations up to about size bytes, then the scanners' keys.
QByteArray systemReg(qint64 size)
{
    QByteArray out = kPrelude;
    out.reserve(size + kMiB);
    for (int i = 0; out.size() < size - 100 * 1024; ++i) {
        const QByteArray clsid = "{" + QByteArray::number(i, 16).rightJustified(8, '0') +
                                 "-0000-4000-8000-00000000e001}";
        out += "\n[Software\\\\Classes\\\\CLSID\\\\" + clsid +
               "] 1700000000\n#time=1d9a0b0c0d0e0f0\n@=\"Example component " +
               QByteArray::number(i) + "\"\n\n[Software\\\\Classes\\\\CLSID\\\\" + clsid +
               "\\\\InprocServer32] 1700000000\n#time=1d9a0b0c0d0e0f0\n@=\"C:\\\\windows\\\\"
               "system32\\\\example" +
               QByteArray::number(i % 500) + ".dll\"\n\"ThreadingModel\"=\"Both\"\n";
    }
    for (int i = 0; i < kGames; ++i)
        out += uninstallSection("Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall", i);
    for (int i = 0; i < kGames; ++i)
        out += uninstallSection(
            "Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall", i);
    return out;
}

// A game's record that the Battle.net scanner reads and the catalogue keeps.
const QByteArray kBattleNetGame =
    "\n[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\"
    "Overwatch] 1700000000\n#time=1d9a0b0c0d0e0f0\n\"DisplayIcon\"=\"C:\\\\Games\\\\Overwatch\\\\"
    "Overwatch.exe\"\n\"DisplayName\"=\"Overwatch\"\n\"Publisher\"=\"Blizzard Entertainment\"\n";

// keys subkeys of one key, in the order Wine writes them.
QByteArray siblingsReg(int keys)
{
    QByteArray out = kPrelude;
    for (int i = 0; i < keys; ++i)
        out += "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\App " +
               QByteArray::number(i).rightJustified(7, '0') +
               "] 1700000000\n\"DisplayName\"=\"App\"\n";
    return out;
}

// Made at the first use, before the first measurement, and in the page cache from then on.
const QString &file(const std::string &name)
{
    auto it = g_files.find(name);
    if (it != g_files.end())
        return it->second;
    QByteArray data;
    if (name == "system30")
        data = systemReg(30 * kMiB);
    else if (name == "system1.7")
        data = systemReg(17 * kMiB / 10);
    else if (name == "siblings150k")
        data = siblingsReg(150000);
    else if (name == "siblings1500k")
        data = siblingsReg(1500000);
    else if (name == "user")
        data = kPrelude;
    const QString path = g_folder->filePath(QString::fromStdString(name) + ".reg");
    writeFile(path, data);
    return g_files.emplace(name, path).first->second;
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// What the scanners read of the uninstall lists.
int readScannerKeys(const OsRegistryProvider &registry)
{
    int found = 0;
    for (const QStringList &list : {kUninstall, kUninstall32}) {
        if (!registry.keyExists(list))
            continue;
        for (const QString &name : registry.subKeys(list)) {
            const QStringList key = list + QStringList{name};
            for (const char *value : {"Publisher", "DisplayName", "InstallLocation", "DisplayIcon"})
                found += registry.value(key, QLatin1String(value)).has_value();
        }
    }
    return found;
}

// The least a reader pays: the file's type and size checked on the open file, its bytes read
// into one buffer of that size.
void BM_ReadFile(benchmark::State &state, const std::string &name)
{
    const QByteArray path = QFile::encodeName(file(name));
    qint64 bytes = 0;
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat s
        {};
        if (fd < 0 || ::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) ||
            s.st_size > NativeWineRegistry::kMaxFileSize) {
            state.SkipWithError("can't read the file");
            break;
        }
        QByteArray data(qsizetype(s.st_size), Qt::Uninitialized);
        qint64 done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::close(fd);
        bytes = done;
        benchmark::DoNotOptimize(data.constData());
    }
    state.counters["file_MB"] = double(bytes) / kMiB;
}

void BM_ScannerKeys(benchmark::State &state, const std::string &name)
{
    const QString &path = file(name);
    double growth = 0;
    for (auto _ : state) {
        const qint64 before = residentBytes();
        NativeWineRegistry registry(path, QStringLiteral("Software"));
        if (readScannerKeys(registry) != 2 * 4 * kGames)
            state.SkipWithError("the scanners' keys were not all read");
        growth = std::max(growth, double(residentBytes() - before) / kMiB);
    }
    state.counters["resident_growth_MB"] = growth;
}

// A provider that times each call made on the main thread.
class TimedProvider : public OsRegistryProvider
{
public:
    TimedProvider(std::shared_ptr<OsRegistryProvider> inner, double *longestMs)
        : m_inner(std::move(inner)), m_longestMs(longestMs)
    {}
    bool keyExists(const QStringList &path) const override
    {
        return timed([&] { return m_inner->keyExists(path); });
    }
    std::optional<QVariant> value(const QStringList &path, const QString &name) const override
    {
        return timed([&] { return m_inner->value(path, name); });
    }
    QStringList subKeys(const QStringList &path) const override
    {
        return timed([&] { return m_inner->subKeys(path); });
    }
    QStringList valueNames(const QStringList &path) const override
    {
        return timed([&] { return m_inner->valueNames(path); });
    }

private:
    template <typename F>
    std::invoke_result_t<F> timed(F f) const
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            return f();
        const auto start = std::chrono::steady_clock::now();
        auto result = f();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        *m_longestMs = std::max(*m_longestMs, took.count());
        return result;
    }

    std::shared_ptr<OsRegistryProvider> m_inner;
    double *m_longestMs;
};

void BM_FirstScan(benchmark::State &state, const std::string &name)
{
    const QString &system = file(name);
    const QString &user = file("user");
    std::vector<double> longestOfEach;
    for (auto _ : state) {
        double longest = 0;
        // The prefix's files below the registry, as the native registry mounts them.
        auto registry = std::make_shared<OsRegistry>();
        registry->mountBelow(
            QStringLiteral("HKEY_LOCAL_MACHINE\\Software"),
            std::make_shared<TimedProvider>(
                std::make_shared<NativeWineRegistry>(system, "Software"), &longest));
        registry->mountBelow(QStringLiteral("HKEY_CURRENT_USER\\Software"),
                             std::make_shared<TimedProvider>(
                                 std::make_shared<NativeWineRegistry>(user, "Software"), &longest));
        Os::setRegistry(registry);
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [] { g_clock->advance(100); });
        VmProgramContext *catalogue = VmProgramContext::instance();
        const auto connection = QObject::connect(catalogue, &VmProgramContext::allAppsChanged,
                                                 &loop, &QEventLoop::quit);
        tick.start(1);
        catalogue->startScan();
        loop.exec();
        QObject::disconnect(connection);
        state.PauseTiming();
        longestOfEach.push_back(longest);
        VmProgramContext::destroyInstance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    // The machine's other work stretches a call now and then: the median start's longest call,
    // and the longest of all.
    std::sort(longestOfEach.begin(), longestOfEach.end());
    state.counters["longest_call_ms"] = longestOfEach.at(longestOfEach.size() / 2);
    state.counters["worst_call_ms"] = longestOfEach.back();
}

// A home with prefixes of 30 MB system.reg files: ~/.wine alone, or with the 19 other prefixes
// where the managers keep theirs. Made at the first use: the files are in the page cache from
// then on, as a user's are after the first scan.
struct PrefixHome
{
    QString home, dataHome, configHome;
    int prefixes = 0;
};

void makePrefix(const QString &folder)
{
    static const QByteArray system = systemReg(30 * kMiB) + kBattleNetGame;
    if (!QDir().mkpath(folder + "/drive_c/windows") || !QDir().mkpath(folder + "/dosdevices"))
        qFatal("can't make %s", qPrintable(folder));
    writeFile(folder + "/system.reg", system);
    writeFile(folder + "/user.reg", kPrelude);
    QFile::link("../drive_c", folder + "/dosdevices/c:");
}

const PrefixHome &prefixHome(int prefixes)
{
    static std::map<int, PrefixHome> homes;
    auto it = homes.find(prefixes);
    if (it != homes.end())
        return it->second;
    PrefixHome h;
    h.home = g_folder->filePath("home" + QString::number(prefixes));
    h.dataHome = h.home + "/.local/share";
    h.configHome = h.home + "/.config";
    h.prefixes = prefixes;
    QDir().mkpath(h.dataHome + "/applications");
    makePrefix(h.home + "/.wine");
    if (prefixes > 1) {
        QStringList others;
        for (int i = 1; i <= 5; ++i)
            others.append(h.home + "/Games/lutris-" + QString::number(i));
        const QString heroic = h.home + "/Games/Heroic/Prefixes/default";
        others.append(heroic);
        for (int i = 1; i <= 3; ++i)
            others.append(heroic + "/heroic-" + QString::number(i));
        for (int i = 1; i <= 3; ++i)
            others.append(h.dataHome + "/bottles/bottles/bottle-" + QString::number(i));
        for (int i = 1; i <= 2; ++i)
            others.append(h.home + "/.var/app/com.usebottles.bottles/data/bottles/bottles/flat-" +
                          QString::number(i));
        const QString steam = h.dataHome + "/Steam";
        QDir().mkpath(steam + "/config");
        writeFile(steam + "/config/libraryfolders.vdf",
                  "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                      QFile::encodeName(steam) + "\"\n\t}\n}\n");
        for (int i = 1; i <= 3; ++i)
            others.append(steam + "/steamapps/compatdata/" + QString::number(1000 + i) + "/pfx");
        // The prefixes two games' files name, outside the managers' folders.
        const QString lutrisGame = h.home + "/Wine/lutris-game";
        const QString heroicGame = h.home + "/Wine/heroic-game";
        others += {lutrisGame, heroicGame};
        QDir().mkpath(h.dataHome + "/lutris/games");
        writeFile(h.dataHome + "/lutris/games/game.yml",
                  "game:\n  exe: " + QFile::encodeName(lutrisGame) +
                      "/drive_c/game.exe\n  prefix: " + QFile::encodeName(lutrisGame) +
                      "\nrunner: wine\n");
        QDir().mkpath(h.configHome + "/heroic/GamesConfig");
        writeFile(h.configHome + "/heroic/GamesConfig/game.json",
                  "{\"game\": {\"winePrefix\": \"" + QFile::encodeName(heroicGame) + "\"}}");
        for (const QString &folder : std::as_const(others))
            makePrefix(folder);
        if (others.size() + 1 != prefixes)
            qFatal("%lld prefixes made", qlonglong(others.size() + 1));
    }
    return homes.emplace(prefixes, h).first->second;
}

void BM_EveryPrefix(benchmark::State &state, int prefixes)
{
    const PrefixHome &h = prefixHome(prefixes);
    qputenv("HOME", QFile::encodeName(h.home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(h.dataHome));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(h.configHome));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(h.home + "/no-system-data"));
    qunsetenv("WINEPREFIX");
    Os::setFileOps(std::make_shared<NativeFileOps>());
    std::vector<double> stalls;
    std::vector<double> growths;
    for (auto _ : state) {
        malloc_trim(0);
        const qint64 before = residentBytes();
        Os::setRegistry(std::make_shared<NativeRegistry>(h.home + "/registry.json",
                                                         h.home + "/nodmi", h.home + "/autostart"));
        Os::setFolders(std::make_shared<NativeFolders>());
        // The longest time the main thread handled no event: between two ticks of a timer that
        // is due at once each time.
        double longest = 0;
        auto last = std::chrono::steady_clock::now();
        const auto tock = [&] {
            const auto now = std::chrono::steady_clock::now();
            longest =
                std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        };
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            tock();
            g_clock->advance(100);
        });
        // From the catalogue's construction on: its registry watches bind, which reads the
        // default prefix's file.
        last = std::chrono::steady_clock::now();
        VmProgramContext *catalogue = VmProgramContext::instance();
        const auto connection = QObject::connect(catalogue, &VmProgramContext::allAppsChanged,
                                                 &loop, &QEventLoop::quit);
        tock();
        tick.start(0);
        catalogue->startScan();
        tock();
        loop.exec();
        tock();
        QObject::disconnect(connection);
        state.PauseTiming();
        if (catalogue->gameApps().size() != h.prefixes)
            state.SkipWithError("not every prefix's game was found");
        stalls.push_back(longest);
        malloc_trim(0);
        growths.push_back(double(residentBytes() - before) / kMiB);
        VmProgramContext::destroyInstance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Os::setRegistry(std::make_shared<OsRegistry>());
        state.ResumeTiming();
    }
    // The machine's other work stretches a stall now and then: the median scan's, and the
    // longest of all.
    std::sort(stalls.begin(), stalls.end());
    std::sort(growths.begin(), growths.end());
    state.counters["longest_stall_ms"] = stalls.at(stalls.size() / 2);
    state.counters["worst_stall_ms"] = stalls.back();
    state.counters["resident_growth_MB"] = growths.at(growths.size() / 2);
}

void BM_SiblingKeys(benchmark::State &state, const std::string &name, int keys)
{
    const QString &path = file(name);
    for (auto _ : state) {
        auto registry = std::make_unique<NativeWineRegistry>(path, QStringLiteral("Software"));
        if (registry->subKeys(kUninstall).size() != keys)
            state.SkipWithError("not every key was read");
        // Each read starts on memory fresh from the system, as the program's does (a file is
        // read once): what one read freed is given back before the next.
        state.PauseTiming();
        registry.reset();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["per_key"] = benchmark::Counter(
        keys, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_ReadFile, 30MB, std::string("system30"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ScannerKeys, 30MB, std::string("system30"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadFile, 1_7MB, std::string("system1.7"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ScannerKeys, 1_7MB, std::string("system1.7"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstScan, 30MB, std::string("system30"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstScan, 1_7MB, std::string("system1.7"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EveryPrefix, 1, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_EveryPrefix, 20, 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SiblingKeys, 150k, std::string("siblings150k"), 150000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SiblingKeys, 1500k, std::string("siblings1500k"), 1500000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The least real time per iteration of each benchmark over its repetitions: the run the
// machine's other work disturbed least.
class LeastTimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name;
            const double time = run.GetAdjustedRealTime();
            const auto it = least.find(name);
            if (it == least.end() || time < it->second)
                least[name] = time;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> least;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);
    g_folder = std::make_unique<QTemporaryDir>();
    auto world = std::make_shared<SimWorld>();
    g_clock = std::make_shared<ManualClock>();
    Os::setClock(g_clock);
    Os::setSleeper(std::make_shared<RecordingSleeper>());
    Os::installWorld(world);
    benchmark::Initialize(&argc, argv);
    LeastTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nLeast real time per iteration over the repetitions:\n");
    const auto ratio = [&](const std::string &candidate, const std::string &baseline, double scale,
                           double floor, const char *what) {
        const auto c = reporter.least.find(candidate);
        const auto b = reporter.least.find(baseline);
        if (c == reporter.least.end() || b == reporter.least.end() || b->second <= 0)
            return;
        printBenchRatio(candidate, c->second, baseline, b->second, c->second / b->second / scale,
                        floor, what);
    };
    // The scanners' keys of a large file at most twice its read.
    ratio("BM_ScannerKeys/30MB", "BM_ReadFile/30MB", 1, 2, "");
    // And those of a fresh prefix's at most three times its read.
    ratio("BM_ScannerKeys/1_7MB", "BM_ReadFile/1_7MB", 1, 3, "");
    // Those of a fresh prefix's file, whose read takes next to nothing, in at most 0.5 ms.
    const auto fresh = reporter.least.find("BM_ScannerKeys/1_7MB");
    if (fresh != reporter.least.end()) {
        std::printf("BM_ScannerKeys/1_7MB: %.3f ms, floor <= 0.500 ms, %s\n", fresh->second,
                    fresh->second <= 0.5 ? "met" : "not met");
    }
    // Ten times the keys.
    ratio("BM_SiblingKeys/1500k", "BM_SiblingKeys/150k", 10, 0, "per key");
    ratio("BM_EveryPrefix/20", "BM_EveryPrefix/1", 1, 0, "");
    benchmark::Shutdown();
    return 0;
}
