#include "benchratio.h"

#include <cstdio>
#include <map>

namespace {

class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

void printBenchRatio(const std::string &candidate, double candidateTime,
                     const std::string &baseline, double baselineTime, double ratio, double floor,
                     const char *note)
{
    std::printf("%s: %.3f   %s: %.3f   ratio %.3f", candidate.c_str(), candidateTime,
                baseline.c_str(), baselineTime, ratio);
    if (floor > 0)
        std::printf(", floor <= %.3f, %s", floor, ratio <= floor ? "met" : "not met");
    if (note && *note)
        std::printf(" %s", note);
    std::printf("\n");
}

int runBenchmarksWithRatios(int argc, char **argv, const std::vector<BenchRatio> &ratios)
{
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const BenchRatio &r : ratios) {
        const auto c = reporter.times.find(r.candidate);
        const auto b = reporter.times.find(r.baseline);
        if (c == reporter.times.end() || b == reporter.times.end() || b->second <= 0)
            continue;
        printBenchRatio(r.candidate, c->second, r.baseline, b->second, c->second / b->second,
                        r.floor, "(per iteration, real time)");
    }
    benchmark::Shutdown();
    return 0;
}
