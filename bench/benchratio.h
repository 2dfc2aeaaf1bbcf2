#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// A benchmark measured against a baseline of the same run, and the floor its ratio is to reach:
// the candidate's time at most floor times the baseline's (0: none set).
struct BenchRatio
{
    std::string candidate;
    std::string baseline;
    double floor = 0;
};

// Runs the registered benchmarks, then prints, for each ratio, both real times per iteration
// (the median over the repetitions), their ratio and its floor, and with repetitions the least
// and the median of the repetitions' own ratios.
int runBenchmarksWithRatios(int argc, char **argv, const std::vector<BenchRatio> &ratios);

// The line of one ratio: "<candidate>: <time>   <baseline>: <time>   ratio <r>", the floor
// after it where one is set ("floor <= <f>, met" or "not met"), then note (none when empty).
void printBenchRatio(const std::string &candidate, double candidateTime,
                     const std::string &baseline, double baselineTime, double ratio, double floor,
                     const char *note);
