// Whole runs of velkora-cmd, process start and exit included, beside the command-line peers on
// the same files: answering app_version beside `qpdf --version`; opening and counting pages beside
// `qpdf --show-npages`; a full save beside `qpdf in out`; the first page at 150 dpi beside
// `pdftoppm -png` and `mutool draw`; and what twenty scans opened at once, and sixty quick
// open/close cycles of one scan, leave the process holding. Each row gives the medians of several
// alternating runs (cmd_process_run.hpp): wall and processor time, peak resident memory and
// threads of ours and of the peer, and the ratios. The memory rows give the resident memory and
// threads left once everything is closed, beside the size of the recognition models' files and
// what the process holds with the models loaded and nothing opened.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "velkora-test-support/temp_folder.hpp"

#include "cmd_process_run.hpp"

namespace {

using velkora::cmd_bench::cmd_program;
using velkora::cmd_bench::input;
using velkora::cmd_bench::kWaitLine;
using velkora::cmd_bench::line;
using velkora::cmd_bench::open_line;

// Ours (velkora-cmd with `script`) beside the peer's command, five alternating runs each.
void side_by_side(benchmark::State& state, const std::string& peer, const std::vector<std::string>& ours,
                  const std::string& ours_input, const std::vector<std::string>& theirs) {
    velkora::cmd_bench::side_by_side(state, peer, {ours, ours_input, {}, 0, {}}, {theirs, "", {}, 0, {}});
}

// The first three for every row; the fourth, whose pictures make it about 60 MB, for the save.
const char* kFiles[] = {"three-pages.pdf", "repeated-900.pdf", "distinct-900.pdf", "pictures-20.pdf"};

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
    side_by_side(state, "qpdf", {cmd_program()}, open_line(path) + line("save_as", {{"path", ours}, {"replace", true}}),
                 {"qpdf", path, (out.path() / "qpdf.pdf").string()});
}
BENCHMARK(BM_FullSave)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

// Page 1 of an A4 file at 150 dpi is 1240 pixels wide.
void BM_FirstPageAt150Dpi(benchmark::State& state) {
    const std::string path = input(kFiles[state.range(0) % 3]);
    const bool mutool = state.range(0) >= 3;
    state.SetLabel(kFiles[state.range(0) % 3]);
    velkora::testing::TempFolder out;
    const std::string picture = velkora::dump_json(velkora::Json{{"picture", "velkora://localhost/page/1/0/1240?v=0"},
                                                                 {"out", (out.path() / "ours.png").string()}});
    const std::vector<std::string> peer =
        mutool ? std::vector<std::string>{"mutool", "draw", "-q", "-r", "150", "-o", (out.path() / "m.png").string(),
                                          path,     "1"}
               : std::vector<std::string>{"pdftoppm",
                                          "-png",
                                          "-r",
                                          "150",
                                          "-f",
                                          "1",
                                          "-l",
                                          "1",
                                          "-singlefile",
                                          path,
                                          (out.path() / "p").string()};
    side_by_side(state, mutool ? "mutool" : "pdftoppm", {cmd_program()}, open_line(path) + picture + "\n", peer);
}
BENCHMARK(BM_FirstPageAt150Dpi)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond);

// The resident memory a session reports (selftest_rss) at the end of `script`, the threads it
// still has then, its peak memory and its most threads at once (three runs, medians).
void memory_row(benchmark::State& state, const std::string& script) {
    velkora::cmd_bench::SideFigures figures;
    std::vector<double> held, threads_left;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            const auto run = velkora::cmd_bench::run_process(
                {{cmd_program()}, script + line("selftest_rss", velkora::Json::object()), {}, 0, {}});
            const std::size_t last = run.out.rfind("{\"ok\":");
            if (run.ms < 0 || last == std::string::npos) {
                state.SkipWithError("velkora-cmd failed");
                return;
            }
            figures.add(run);
            held.push_back(std::stod(run.out.substr(last + 6)));
            threads_left.push_back(run.threads_after);
        }
    }
    state.counters["peak_MiB"] = velkora::cmd_bench::median(figures.mib);
    state.counters["cpu_ms"] = velkora::cmd_bench::median(figures.cpu_ms);
    state.counters["peak_threads"] = velkora::cmd_bench::median(figures.threads);
    state.counters["held_after_MiB"] = velkora::cmd_bench::median(held);
    state.counters["threads_after"] = velkora::cmd_bench::median(threads_left);
    state.counters["models_MiB"] = velkora::cmd_bench::recognition_models_mib();
}

// What the process holds with the engines and models loaded (selftest_env waits for them) and
// nothing opened: the floor of the rows after it.
void BM_ModelsLoadedNothingOpened(benchmark::State& state) {
    memory_row(state, line("selftest_env", velkora::Json::object()));
}
BENCHMARK(BM_ModelsLoadedNothingOpened)->Iterations(1)->Unit(benchmark::kMillisecond);

// The baseline of the two rows after it: one scan recognised, then closed.
void BM_OneScanRecognisedAndClosed(benchmark::State& state) {
    memory_row(state, open_line(input("scan-1.pdf")) + kWaitLine + line("close_document", {{"id", 1}}) + kWaitLine);
}
BENCHMARK(BM_OneScanRecognisedAndClosed)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TwentyScansAtOnceThenClosed(benchmark::State& state) {
    std::string script;
    for (int i = 0; i < 20; ++i) script += open_line(input("scan-1.pdf"));
    for (int i = 1; i <= 20; ++i) script += line("close_document", {{"id", i}});
    memory_row(state, script + kWaitLine);
}
BENCHMARK(BM_TwentyScansAtOnceThenClosed)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SixtyQuickCyclesOfOneScan(benchmark::State& state) {
    std::string script;
    for (int i = 1; i <= 60; ++i) script += open_line(input("scan-1.pdf")) + line("close_document", {{"id", i}});
    memory_row(state, script + kWaitLine);
}
BENCHMARK(BM_SixtyQuickCyclesOfOneScan)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
