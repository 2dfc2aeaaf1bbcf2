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

int runBenchmarksWithRatios(int argc, char **argv,
                            const std::vector<std::pair<std::string, std::string>> &pairs)
{
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const auto &[candidate, baseline] : pairs) {
        const auto c = reporter.times.find(candidate);
        const auto b = reporter.times.find(baseline);
        if (c == reporter.times.end() || b == reporter.times.end() || b->second <= 0)
            continue;
        std::printf("%s: %.3f   %s: %.3f   ratio %.3f (per iteration, real time)\n",
                    candidate.c_str(), c->second, baseline.c_str(), b->second,
                    c->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}
