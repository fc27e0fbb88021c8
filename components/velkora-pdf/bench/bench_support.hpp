#pragma once
// Helpers of the component's benchmark programs: the wall time of a peer tool's command (process
// start included, the median of several runs) as counters beside our own time, and the main
// function that removes the generated inputs afterwards.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "velkora-test-support/run_tool.hpp"

namespace velkora::pdf::bench {

inline constexpr int kPeerRuns = 7;

// Runs a command with its output thrown away; its wall time in milliseconds, or -1 when it
// cannot start or fails (exit status other than 0, or 3, which qpdf --check gives for warnings).
inline double run_ms(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const int status = velkora::testing::run_tool_to_file(args);
    const auto end = std::chrono::steady_clock::now();
    if (status != 0 && status != 3) return -1;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

inline double median_ms(const std::vector<std::string>& args) {
    std::vector<double> times;
    for (int i = 0; i < kPeerRuns; ++i) {
        const double t = run_ms(args);
        if (t < 0) return -1;
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The medians of several commands added up, as for a peer that needs two tools; -1 when one fails.
inline double summed_median_ms(const std::vector<std::vector<std::string>>& commands) {
    double total = 0;
    for (const auto& command : commands) {
        const double t = median_ms(command);
        if (t < 0) return -1;
        total += t;
    }
    return total;
}

// Our wall time per iteration beside the peer's: counters ours_ms, <peer>_ms and x_<peer> (how
// many times faster we are). The peer's time is that of one command, or of several run in turn.
class PeerComparison {
public:
    PeerComparison(benchmark::State& state, std::string peer, const std::vector<std::string>& command)
        : PeerComparison(state, std::move(peer), std::vector<std::vector<std::string>>{command}) {}
    PeerComparison(benchmark::State& state, std::string peer, const std::vector<std::vector<std::string>>& commands)
        : state_(state),
          peer_(std::move(peer)),
          peer_ms_(summed_median_ms(commands)),
          start_(std::chrono::steady_clock::now()) {}
    ~PeerComparison() {
        const double ours_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count() /
            static_cast<double>(std::max<benchmark::IterationCount>(1, state_.iterations()));
        state_.counters["ours_ms"] = ours_ms;
        if (peer_ms_ > 0) {
            state_.counters[peer_ + "_ms"] = peer_ms_;
            state_.counters["x_" + peer_] = peer_ms_ / ours_ms;
        }
    }
    PeerComparison(const PeerComparison&) = delete;
    PeerComparison& operator=(const PeerComparison&) = delete;

    double peer_ms() const { return peer_ms_; }

private:
    benchmark::State& state_;
    std::string peer_;
    double peer_ms_;
    std::chrono::steady_clock::time_point start_;
};

// Runs the benchmarks the command line selects, then removes the folder that `inputs_folder`
// names (the inputs are made on first use, so that folder is asked for only afterwards).
inline int run_benchmarks(int argc, char** argv, const std::function<std::filesystem::path()>& inputs_folder) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(inputs_folder(), ignored);
    return 0;
}

}  // namespace velkora::pdf::bench
