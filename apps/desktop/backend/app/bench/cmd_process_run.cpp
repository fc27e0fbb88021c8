/*
 * Starts a program with its script on a pipe, samples it through /proc while it answers, and turns
 * the system's accounting of the ended child into figures. run_process forks, exec_child prepares
 * the child's side, and follow_output reads until the output ends; only then is the child reaped,
 * so its /proc entry stays readable during sampling. A run's ms stays -1 unless its exit status
 * counts as success, which side_by_side checks before adding the run to the figures behind its
 * medians.
 */
#include "cmd_process_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "velkora-test-support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace velkora::cmd_bench {
namespace {

// How often the threads of a running process are counted.
constexpr int kSampleMs = 5;

// A script without any newline gives 0, which makes follow_output close the input before it reads
// anything.
std::size_t answer_lines(const std::string& script) {
    return static_cast<std::size_t>(std::count(script.begin(), script.end(), '\n'));
}

// "Threads:" and "VmRSS:" (in MiB) of /proc/<pid>/status; zeros once it is gone.
std::pair<double, double> threads_and_rss(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    double threads = 0, rss_mib = 0;
    // Each key is read as one word and the rest of its line dropped, so words inside a value are
    // not taken for keys. VmRSS is given in kB: 20480 becomes 20 MiB.
    for (std::string key; status >> key;) {
        if (key == "Threads:") status >> threads;
        else if (key == "VmRSS:" && status >> rss_mib) rss_mib /= 1024.0;
        status.ignore(1 << 16, '\n');
    }
    return {threads, rss_mib};
}

// Leaves only through exec or _exit, so the forked copy of the benchmark neither flushes inherited
// buffers nor runs static destructors. The pipe ends are close-on-exec, but the copies dup2 makes
// at 0 and 1 are not, so they survive the exec.
[[noreturn]] void exec_child(const ProcessRequest& request, int in, int out) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::setenv("XDG_CONFIG_HOME", (private_home() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (private_home() / "data").c_str(), 1);
    // Applied after the two folders above, so an entry of the same name replaces them.
    for (const auto& [name, value] : request.env) ::setenv(name.c_str(), value.c_str(), 1);
    if (request.first_cpu) {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        // With first_cpu 2 and cpus 4 the mask holds processors 2, 3, 4 and 5. Affinity survives
        // the exec, so the measured program starts with it.
        for (int cpu = *request.first_cpu; cpu < *request.first_cpu + request.cpus; ++cpu) CPU_SET(cpu, &mask);
        if (::sched_setaffinity(0, sizeof mask, &mask) != 0) ::_exit(126);
    }
    std::vector<char*> argv;
    for (const std::string& a : request.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// Reads the child's output until it ends, counting threads as it goes; once `answers` answer
// lines are out, notes what the child holds and closes its input.
void follow_output(pid_t pid, int out, int& in, std::size_t answers, ProcessRun& run) {
    // `scanned` is the start of the first line without its newline yet, so an answer split over
    // two reads is counted once, when complete.
    std::size_t seen = 0, scanned = 0;
    // Works once, since `in` becomes -1. The figures must be read before the close: end of input
    // lets the child finish, and its threads and memory would be gone.
    const auto input_done = [&] {
        if (in < 0) return;
        const auto [threads, rss] = threads_and_rss(pid);
        run.threads_after = threads, run.rss_after_mib = rss;
        ::close(in);
        in = -1;
    };
    if (answers == 0) input_done();
    char buffer[65536];
    for (;;) {
        pollfd ready{out, POLLIN, 0};
        // The timeout keeps the sampling going while the child is silent. A closed pipe also wakes
        // poll; read then returns 0 and ends the loop.
        if (::poll(&ready, 1, kSampleMs) > 0) {
            const ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n <= 0) break;
            run.out.append(buffer, static_cast<std::size_t>(n));
        }
        run.peak_threads = std::max(run.peak_threads, threads_and_rss(pid).first);
        // After `{"ok":1}` and a newline, `scanned` is 9 and `seen` is 1. Other output lines are
        // passed over without counting.
        for (std::size_t end; (end = run.out.find('\n', scanned)) != std::string::npos; scanned = end + 1)
            if (run.out.compare(scanned, 6, "{\"ok\":") == 0 || run.out.compare(scanned, 7, "{\"err\":") == 0) ++seen;
        if (seen >= answers) input_done();
    }
    // Covers a child that ended its output before giving all its answers, so the descriptor is
    // closed on that path too.
    input_done();
}

}  // namespace

std::string cmd_program() {
    const char* other = std::getenv("VELKORA_CMD");
    return other != nullptr && *other != '\0' ? other : VELKORA_CMD_PATH;
}

std::string input(const char* name) { return std::string(VELKORA_CMD_BENCH_INPUTS) + "/" + name; }

const fs::path& private_home() {
    static const velkora::testing::TempFolder home("velkora-cmd-bench");
    return home.path();
}

std::string line(const std::string& cmd, const Json& args) {
    return dump_json(Json{{"cmd", cmd}, {"args", args}}) + "\n";
}

std::string open_line(const std::string& path) {
    return line("open_document", {{"path", path}, {"password", nullptr}});
}

ProcessRun run_process(const ProcessRequest& request) {
    int in[2], out[2];
    // Without close-on-exec the program would inherit the write end of its own input and not see
    // it end. A failed pipe returns the default run, whose ms is -1.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) exec_child(request, in[0], out[1]);
    ::close(in[0]);
    ::close(out[1]);
    (void)!::write(in[1], request.script.data(), request.script.size());
    ProcessRun run;
    int input = in[1];
    follow_output(pid, out[0], input, answer_lines(request.script), run);
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    // The output is kept on failure, so side_by_side can quote its start in the error.
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3)) return run;
    run.ms = std::chrono::duration<double, std::milli>(end - start).count();
    const auto ms_of = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    run.cpu_ms = ms_of(usage.ru_utime) + ms_of(usage.ru_stime);
    // Linux reports ru_maxrss in KiB.
    run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // The upper middle for an even count: index 2 of five values, and also index 2 of four. No
    // values give -1.
    return values.empty() ? -1 : values[values.size() / 2];
}

double recognition_models_mib() {
    std::error_code failed;
    double bytes = 0;
    for (const auto& entry : fs::directory_iterator(VELKORA_OCR_MODELS_DIR, failed))
        if (entry.path().extension() == ".onnx") bytes += static_cast<double>(entry.file_size(failed));
    return bytes / (1024.0 * 1024.0);
}

void SideFigures::add(const ProcessRun& run) {
    ms.push_back(run.ms), cpu_ms.push_back(run.cpu_ms), mib.push_back(run.peak_mib),
        threads.push_back(run.peak_threads);
}

void side_by_side(benchmark::State& state, const std::string& peer, const ProcessRequest& ours,
                  const ProcessRequest& theirs, int runs, const std::function<void()>& before_each) {
    SideFigures a, b;
    for (auto _ : state) {
        for (int i = 0; i < runs; ++i) {
            if (before_each) before_each();
            const ProcessRun our_run = run_process(ours);
            const ProcessRun peer_run = run_process(theirs);
            // A session can exit successfully after answering an error, so the output is searched
            // as well as the status.
            if (our_run.ms < 0 || our_run.out.find("{\"err\"") != std::string::npos) {
                state.SkipWithError(("velkora-cmd: " + our_run.out.substr(0, 400)).c_str());
                return;
            }
            if (peer_run.ms < 0) {
                state.SkipWithError((peer + " failed").c_str());
                return;
            }
            a.add(our_run), b.add(peer_run);
        }
    }
    state.counters["ours_ms"] = median(a.ms);
    state.counters["ours_cpu_ms"] = median(a.cpu_ms);
    state.counters["ours_MiB"] = median(a.mib);
    state.counters["ours_threads"] = median(a.threads);
    state.counters[peer + "_ms"] = median(b.ms);
    state.counters[peer + "_cpu_ms"] = median(b.cpu_ms);
    state.counters[peer + "_MiB"] = median(b.mib);
    // This ratio is peer over ours, the two below ours over peer: 300 ms against our 100 ms gives
    // 3, where above 1 favours us; below, under 1 does.
    state.counters["x_" + peer] = median(b.ms) / median(a.ms);
    state.counters["cpu_x_" + peer] = median(a.cpu_ms) / median(b.cpu_ms);
    state.counters["mem_x_" + peer] = median(a.mib) / median(b.mib);
}

}  // namespace velkora::cmd_bench
