#pragma once
// A benchmark reporter that prints as the console reporter does and keeps the "pages_per_s"
// counter of every run that did not fail, for the ratios a benchmark prints at its end.
// Header-only: only benchmark programs include it, and they link Google Benchmark themselves.

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace velkora::testing {

class RateReporter : public benchmark::ConsoleReporter {
public:
    // Runs are kept under their function's name ("BM_Render"), or under their whole name with
    // arguments ("BM_Tensor/build:2/…") where one function runs with several.
    enum class Key { Function, FullName };

    explicit RateReporter(Key key = Key::Function) : key_(key) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto found = run.counters.find("pages_per_s");
            if (found == run.counters.end() || run.error_occurred) continue;
            rates[key_ == Key::Function ? run.run_name.function_name : run.benchmark_name()] = found->second.value;
        }
    }

    std::map<std::string, double> rates;

private:
    Key key_;
};

}  // namespace velkora::testing
