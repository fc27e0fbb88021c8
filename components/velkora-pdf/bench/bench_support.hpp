#pragma once
// Helpers of the component's benchmark programs: the wall time of a peer tool's command (process
// start included, the median of several runs) as counters beside our own time, and the main
// function that removes the generated inputs afterwards.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace velkora::pdf::bench {

inline constexpr int kPeerRuns = 7;

// Runs a command with its output thrown away; its wall time in milliseconds, or -1 when it
// cannot start or fails (exit status other than 0, or 3, which qpdf --check gives for warnings).
inline double run_ms(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3)) return -1;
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

// Our wall time per iteration beside the peer's: counters ours_ms, <peer>_ms and x_<peer> (how
// many times faster we are).
class PeerComparison {
public:
    PeerComparison(benchmark::State& state, std::string peer, const std::vector<std::string>& command)
        : state_(state), peer_(std::move(peer)), peer_ms_(median_ms(command)),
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
