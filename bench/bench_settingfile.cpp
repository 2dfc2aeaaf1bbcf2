// Importing crafted setting files: some 60 MB of list text in a file of a few dozen KB, against
// inflating the same file alone (which every import does first). The ratio is what reading the
// document and the list costs on top; the counter peak_MiB is how much the import's peak
// resident memory grew (the inflated text is some 57 MiB).
#include "benchratio.h"

#include <context.h>
#include <mccsfile.h>
#include <mccsmonitormodel.h>
#include <processmemory.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSharedPointer>

#include <string>
#include <vector>

namespace {

constexpr qsizetype kRun = 60'000'000;

const QString kName = QStringLiteral("bench_crafted.mccs");

void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

QByteArray crafted(int row)
{
    QByteArray list;
    switch (row) {
    case 0: // one item followed by 60 million ':'
        list = "F3:7" + QByteArray(kRun, ':');
        break;
    case 1: // a code of 60 million characters
        list = QByteArray(kRun, 'A') + ":1";
        break;
    default: // 256 items, each followed by a run of ':'
        list = QByteArray("10:1" + QByteArray(kRun / 256, ':') + ';').repeated(256).chopped(1);
        break;
    }
    return qCompress(R"({"mode":"mode_3","model":"KX241K","vcp_list":")" + list + R"("})", 5);
}

const char *rowName(int row)
{
    return row == 0 ? "colons after an item" : row == 1 ? "a long code" : "colons in every item";
}

bool writeFile(const QByteArray &bytes)
{
    QFile file(Context::settingFilesPath() + QLatin1Char('/') + kName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void BM_InflateCrafted(benchmark::State &state)
{
    const QByteArray bytes = crafted(int(state.range(0)));
    state.SetLabel(rowName(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(MCCSFile::unpack(bytes));
}

void BM_ImportCrafted(benchmark::State &state)
{
    if (!writeFile(crafted(int(state.range(0))))) {
        state.SkipWithError("the setting file cannot be written");
        return;
    }
    state.SetLabel(rowName(int(state.range(0))));
    MCCSMonitorModel model(nullptr, QSharedPointer<MonitorInfo>());
    qint64 grew = 0;
    for (auto _ : state) {
        resetPeakResident();
        const qint64 before = peakResidentKiB();
        benchmark::DoNotOptimize(model.importMCCS(kName));
        grew = std::max(grew, peakResidentKiB() - before);
        model.vcpValues.clear();
    }
    state.counters["peak_MiB"] = double(grew) / 1024;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);
    const QString folder = Context::settingFilesPath();
    const bool madeFolder = !QDir(folder).exists();
    QDir().mkpath(folder);
    // One name per row: the ratios are found by name.
    std::vector<BenchRatio> ratios;
    for (int row = 0; row < 3; ++row) {
        const std::string suffix = std::to_string(row);
        benchmark::RegisterBenchmark(("BM_InflateCrafted" + suffix).c_str(), BM_InflateCrafted)
            ->Arg(row)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_ImportCrafted" + suffix).c_str(), BM_ImportCrafted)
            ->Arg(row)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        ratios.push_back({"BM_ImportCrafted" + suffix, "BM_InflateCrafted" + suffix});
    }
    const int result = runBenchmarksWithRatios(argc, argv, ratios);
    QFile::remove(folder + QLatin1Char('/') + kName);
    if (madeFolder)
        QDir(folder).removeRecursively();
    return result;
}
