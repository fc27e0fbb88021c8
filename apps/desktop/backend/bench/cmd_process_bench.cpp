// Whole runs of velkora-cmd, process start and exit included, beside the command-line peers on
// the same files: answering app_version beside `qpdf --version`; opening and counting pages beside
// `qpdf --show-npages`; a full save beside `qpdf in out`; the first page at 150 dpi beside
// `pdftoppm -png` and `mutool draw`; and what twenty scans opened at once, and sixty quick
// open/close cycles of one scan, leave the process holding. Each row gives the medians of several
// alternating runs: ours_ms and ours_MiB (peak resident memory), the peer's, and x_<peer> (how
// many times faster we are).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "velkora-test-support/temp_folder.hpp"
#include "velkora-json/json_text.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 5;

std::string input(const char* name) { return std::string(VELKORA_CMD_BENCH_INPUTS) + "/" + name; }

// The program measured: the build's own, or another build's that VELKORA_CMD names (to set two
// builds side by side).
std::string cmd_program() {
    const char* other = std::getenv("VELKORA_CMD");
    return other != nullptr && *other != '\0' ? other : VELKORA_CMD_PATH;
}

// The runs' own configuration and data folders, so that no run reads or writes the user's.
const fs::path& private_home() {
    static const velkora::testing::TempFolder home("velkora-cmd-bench");
    return home.path();
}

struct ProcessRun {
    double ms = -1;      // wall time, -1 when it failed
    double peak_mib = 0;  // peak resident set
    std::string out;      // standard output
};

// Runs `args` (no shell) with `input` on its standard input, its error output dropped.
ProcessRun run_process(const std::vector<std::string>& args, const std::string& input = "") {
    const std::string config = (private_home() / "config").string(), data = (private_home() / "data").string();
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(in[1]);
        ::close(out[0]);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    ProcessRun run;
    char buffer[65536];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3)) return run;
    run.ms = std::chrono::duration<double, std::milli>(end - start).count();
    run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

std::string line(const std::string& cmd, const velkora::Json& args) {
    return velkora::dump_json(velkora::Json{{"cmd", cmd}, {"args", args}}) + "\n";
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// Alternating runs of ours and the peer's; the medians as counters.
void side_by_side(benchmark::State& state, const std::string& peer, const std::vector<std::string>& ours,
                  const std::string& ours_input, const std::vector<std::string>& theirs) {
    std::vector<double> our_ms, our_mib, peer_ms, peer_mib;
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i) {
            const ProcessRun a = run_process(ours, ours_input);
            const ProcessRun b = run_process(theirs);
            if (a.ms < 0 || a.out.find("\"err\"") != std::string::npos) {
                state.SkipWithError(("velkora-cmd: " + a.out).c_str());
                return;
            }
            if (b.ms < 0) {
                state.SkipWithError((peer + " failed").c_str());
                return;
            }
            our_ms.push_back(a.ms), our_mib.push_back(a.peak_mib);
            peer_ms.push_back(b.ms), peer_mib.push_back(b.peak_mib);
        }
    }
    state.counters["ours_ms"] = median(our_ms);
    state.counters["ours_MiB"] = median(our_mib);
    state.counters[peer + "_ms"] = median(peer_ms);
    state.counters[peer + "_MiB"] = median(peer_mib);
    state.counters["x_" + peer] = median(peer_ms) / median(our_ms);
    state.counters["mem_x_" + peer] = median(our_mib) / median(peer_mib);
}

// The first three for every row; the fourth, whose pictures make it about 60 MB, for the save.
const char* kFiles[] = {"three-pages.pdf", "repeated-900.pdf", "distinct-900.pdf", "pictures-20.pdf"};

std::string open_line(const std::string& path) { return line("open_document", {{"path", path}, {"password", nullptr}}); }

void BM_AppVersion(benchmark::State& state) {
    side_by_side(state, "qpdf", {cmd_program()}, line("app_version", velkora::Json::object()), {"qpdf", "--version"});
}
BENCHMARK(BM_AppVersion)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OpenAndCountPages(benchmark::State& state) {
    const std::string path = input(kFiles[state.range(0)]);
    state.SetLabel(kFiles[state.range(0)]);
    side_by_side(state, "qpdf", {cmd_program()}, open_line(path) + line("document_tabs", velkora::Json::object()),
                 {"qpdf", "--show-npages", path});
}
BENCHMARK(BM_OpenAndCountPages)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FullSave(benchmark::State& state) {
    const std::string path = input(kFiles[state.range(0)]);
    state.SetLabel(kFiles[state.range(0)]);
    velkora::testing::TempFolder out;
    const std::string ours = (out.path() / "ours.pdf").string();
    side_by_side(state, "qpdf", {cmd_program()},
                 open_line(path) + line("save_as", {{"path", ours}, {"replace", true}}),
                 {"qpdf", path, (out.path() / "qpdf.pdf").string()});
}
BENCHMARK(BM_FullSave)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

// Page 1 of an A4 file at 150 dpi is 1240 pixels wide.
void BM_FirstPageAt150Dpi(benchmark::State& state) {
    const std::string path = input(kFiles[state.range(0) % 3]);
    const bool mutool = state.range(0) >= 3;
    state.SetLabel(kFiles[state.range(0) % 3]);
    velkora::testing::TempFolder out;
    const std::string picture = velkora::dump_json(velkora::Json{
        {"picture", "velkora://localhost/page/1/0/1240?v=0"}, {"out", (out.path() / "ours.png").string()}});
    const std::vector<std::string> peer =
        mutool ? std::vector<std::string>{"mutool", "draw", "-q", "-r", "150", "-o", (out.path() / "m.png").string(), path, "1"}
               : std::vector<std::string>{"pdftoppm", "-png", "-r", "150", "-f", "1", "-l", "1", "-singlefile", path,
                                          (out.path() / "p").string()};
    side_by_side(state, mutool ? "mutool" : "pdftoppm", {cmd_program()}, open_line(path) + picture + "\n", peer);
}
BENCHMARK(BM_FirstPageAt150Dpi)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond);

// The resident memory a session reports (selftest_rss) at the points of `script`, and its peak.
void memory_row(benchmark::State& state, const std::string& script) {
    std::vector<double> peak, held;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            const ProcessRun run = run_process({cmd_program()}, script + line("selftest_rss", velkora::Json::object()));
            const std::size_t last = run.out.rfind("{\"ok\":");
            if (run.ms < 0 || last == std::string::npos) {
                state.SkipWithError("velkora-cmd failed");
                return;
            }
            peak.push_back(run.peak_mib);
            held.push_back(std::stod(run.out.substr(last + 6)));
        }
    }
    state.counters["peak_MiB"] = median(peak);
    state.counters["held_after_MiB"] = median(held);
}

// The baseline of the two rows after it: one scan recognised, then closed.
void BM_OneScanRecognisedAndClosed(benchmark::State& state) {
    memory_row(state, open_line(input("scan-1.pdf")) + "{\"wait\":\"jobs\"}\n" + line("close_document", {{"id", 1}}) +
                          "{\"wait\":\"jobs\"}\n");
}
BENCHMARK(BM_OneScanRecognisedAndClosed)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TwentyScansAtOnceThenClosed(benchmark::State& state) {
    std::string script;
    for (int i = 0; i < 20; ++i) script += open_line(input("scan-1.pdf"));
    for (int i = 1; i <= 20; ++i) script += line("close_document", {{"id", i}});
    memory_row(state, script + "{\"wait\":\"jobs\"}\n");
}
BENCHMARK(BM_TwentyScansAtOnceThenClosed)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SixtyQuickCyclesOfOneScan(benchmark::State& state) {
    std::string script;
    for (int i = 1; i <= 60; ++i) script += open_line(input("scan-1.pdf")) + line("close_document", {{"id", i}});
    memory_row(state, script + "{\"wait\":\"jobs\"}\n");
}
BENCHMARK(BM_SixtyQuickCyclesOfOneScan)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
