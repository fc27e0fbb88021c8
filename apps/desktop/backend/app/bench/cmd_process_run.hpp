#pragma once
// Whole runs of velkora-cmd and of the command-line peers for the whole-process benchmarks: each
// run's wall time, processor time (user and system, the system's own accounting of the ended
// child), peak resident memory, the most threads it had at once and what it still held once the
// last answer of its script was out, optionally on chosen processors only. Runs of ours and the
// peer's alternate, and the rows give medians.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "velkora-json/json_text.hpp"

namespace velkora::cmd_bench {

// The program measured: the build's own, or another build's that VELKORA_CMD names (to set two
// builds side by side).
std::string cmd_program();

// A file of the inputs folder.
std::string input(const char* name);

// The runs' own configuration and data folders, so that no run reads or writes the user's.
const std::filesystem::path& private_home();

// One command line of velkora-cmd, and the lines that open a file and that wait for long work.
std::string line(const std::string& cmd, const Json& args);
std::string open_line(const std::string& path);
inline constexpr const char* kWaitLine = "{\"wait\":\"jobs\"}\n";

struct ProcessRequest {
    std::vector<std::string> args;  // no shell
    std::string script;             // standard input; each line gets one answer
    std::optional<int> first_cpu;   // run on processors first_cpu .. first_cpu + cpus − 1
    int cpus = 0;
    std::map<std::string, std::string> env;  // set in the child
};

struct ProcessRun {
    double ms = -1;            // wall time, -1 when it failed
    double cpu_ms = 0;         // user + system
    double peak_mib = 0;       // peak resident set
    double peak_threads = 0;   // the most threads seen while it ran (sampled)
    double threads_after = 0;  // threads once the script's last answer was out
    double rss_after_mib = 0;  // resident set then
    std::string out;           // standard output
};

// Runs the request with its error output dropped. Its standard input stays open until every line
// of the script has its answer (an "ok" or "err" line), so that what the process holds then can
// be read; then it is closed and the process waited for. Exit status 0 or 3 counts as success.
ProcessRun run_process(const ProcessRequest& request);

double median(std::vector<double> values);

// The size of the recognition models the build lays out (detector, recogniser, layout model).
double recognition_models_mib();

// The medians of several runs of one side: wall and processor time, peak memory and threads.
struct SideFigures {
    std::vector<double> ms, cpu_ms, mib, threads;
    void add(const ProcessRun& run);
};

// Alternating runs of ours and the peer's, `runs` of each; the medians as counters: ours_ms,
// ours_cpu_ms, ours_MiB, ours_threads, the peer's <peer>_ms, <peer>_cpu_ms, <peer>_MiB, and the
// ratios x_<peer> (how many times faster we are in wall time), cpu_x_<peer> (ours over theirs in
// processor time) and mem_x_<peer> (ours over theirs in peak memory). A run of ours that answers
// an error, or a peer that fails, skips the row. `before_each`, when given, runs before each pair.
void side_by_side(benchmark::State& state, const std::string& peer, const ProcessRequest& ours,
                  const ProcessRequest& theirs, int runs = 5, const std::function<void()>& before_each = {});

}  // namespace velkora::cmd_bench
