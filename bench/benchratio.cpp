/*
 * Runs the registered benchmarks while a reporter keeps the repetitions' times by function name,
 * then compares the candidate of each requested pair with its baseline. The map has to be filled
 * before the ratios are read, so the ratio lines follow the library's own console output. A missed
 * floor is only printed: the return value stays 0.
 */
#include "benchratio.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Aggregate rows such as the mean would count as extra samples. The adjusted time is
            // in the benchmark's own time unit, so both sides of a ratio need the same one.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Every repetition's time, in the order they ran.
    std::map<std::string, std::vector<double>> times;
};

// Needs at least one value. Sorts a copy, since the pairing of repetitions relies on the stored
// order.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

void printBenchRatio(const std::string &candidate, double candidateTime,
                     const std::string &baseline, double baselineTime, double ratio, double floor,
                     const char *note)
{
    std::printf("%s: %.3f   %s: %.3f   ratio %.3f", candidate.c_str(), candidateTime,
                baseline.c_str(), baselineTime, ratio);
    // The unrounded ratio decides: 0.8004 prints as 0.800 yet does not meet a floor of 0.8.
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
        // A benchmark that was filtered out or failed in every run has no entry.
        if (c == reporter.times.end() || b == reporter.times.end())
            continue;
        const double candidate = median(c->second);
        const double baseline = median(b->second);
        if (baseline <= 0)
            continue;
        // With repetitions, the ratio of each repetition's pair too: the machine's other work
        // disturbs some runs, and the pairs show which.
        std::string note = "(per iteration, real time";
        const size_t pairs = std::min(c->second.size(), b->second.size());
        if (pairs > 1) {
            std::vector<double> each;
            for (size_t i = 0; i < pairs; ++i)
                each.push_back(b->second[i] > 0 ? c->second[i] / b->second[i] : 0);
            char text[96];
            // This can differ from the ratio of the medians: times 2, 4, 9 against 1, 4, 3 give
            // 1.333 there, but pairs of 2, 1, 3 with median 2.
            std::snprintf(text, sizeof text, "; medians of %zu; ratios min %.3f median %.3f", pairs,
                          *std::min_element(each.begin(), each.end()), median(each));
            note += text;
        }
        note += ")";
        printBenchRatio(r.candidate, candidate, r.baseline, baseline, candidate / baseline, r.floor,
                        note.c_str());
    }
    benchmark::Shutdown();
    return 0;
}
