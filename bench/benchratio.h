#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

// Runs the registered benchmarks, then prints, for each (candidate, baseline) pair of
// benchmark names, both real times per iteration and their ratio.
int runBenchmarksWithRatios(int argc, char **argv,
                            const std::vector<std::pair<std::string, std::string>> &pairs);
