// The app-info reader on a generated cache of 20,000 apps (format 29): reading the file,
// taking every app's name, icon and executables and writing the JSON, against only reading
// the same file into memory.
#include "benchratio.h"

#include <appinfocachewriter.h>
#include <steamappinforeader.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

constexpr int kApps = 20000;

std::string g_path;

std::string readFile()
{
    std::ifstream file(g_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void BM_ReaderWholeRun(benchmark::State &state)
{
    std::size_t apps = 0;
    for (auto _ : state) {
        const std::string data = readFile();
        const std::vector<SteamAppInfo::App> list = SteamAppInfo::read(data);
        const std::string json = SteamAppInfo::toJson(list);
        apps = list.size();
        benchmark::DoNotOptimize(json.data());
    }
    if (apps != std::size_t(kApps))
        state.SkipWithError("the reader did not read every app");
}

void BM_ReadIntoMemory(benchmark::State &state)
{
    for (auto _ : state) {
        const std::string data = readFile();
        benchmark::DoNotOptimize(data.data());
    }
}

BENCHMARK(BM_ReaderWholeRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadIntoMemory)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    AppInfoCacheWriter writer(29);
    for (int i = 0; i < kApps; ++i) {
        const std::string n = std::to_string(i + 1);
        writer.app(std::uint32_t(i + 10), "Generated Game " + n, "icon" + n,
                   {"bin/game" + n + ".exe", "bin/launcher" + n + ".exe"});
    }
    const std::string data = writer.finish();
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("bench_appinfo_" + std::to_string(std::random_device{}()) + ".vdf");
    g_path = path.string();
    {
        std::ofstream out(g_path, std::ios::binary);
        out.write(data.data(), std::streamsize(data.size()));
    }
    std::printf("cache: %d apps, %zu bytes\n", kApps, data.size());
    const int result =
        runBenchmarksWithRatios(argc, argv, {{"BM_ReaderWholeRun", "BM_ReadIntoMemory"}});
    std::filesystem::remove(path);
    return result;
}
