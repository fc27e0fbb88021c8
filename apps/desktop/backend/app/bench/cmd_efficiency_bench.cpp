// Whole runs of velkora-cmd beside their peers where an ordinary laptop feels the cost most
// (cmd_process_run.hpp: wall and processor time, peak memory and threads, each side's medians and
// the ratios):
//
// - recognising a two-page 300-dpi Russian scan (opened, recognised, every job waited for)
//   beside `tesseract scan.tif - -l rus` on one thread, on every processor of the machine, on
//   four (0-3) and on one (0), both sides pinned alike; the same for one page stored as a JPEG;
// - splitting a 300-page document into single pages beside `qpdf --split-pages`;
// - printing a 20-page document to a PDF file at 300 dpi beside `gs -sDEVICE=pdfimage24 -r300`,
//   with both files' sizes (ours_mb, gs_mb);
// - the peak memory of a search over 900 pages beside `pdftotext | grep -c`, and of a Markdown
//   export of them beside `pdftotext`;
// - the peak memory of an assistant turn whose model server answers every request with a tool
//   call of one 30 MB string, beside curl reading one such answer of the same server;
// - the time and peak memory of one run over each hostile file of make_hostile_pages.py: its open
//   with the first page's thumbnail and picture, or its open with a search (no peer).
//
// `make bench-rows` runs these rows with the memory rows of velkora-cmd-bench and the scan
// correction of velkora-scan-edit-bench.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "velkora-ai/chat_rules.hpp"
#include "velkora-test-support/temp_folder.hpp"

#include "cmd_process_run.hpp"

namespace fs = std::filesystem;
using velkora::Json;
using velkora::cmd_bench::cmd_program;
using velkora::cmd_bench::input;
using velkora::cmd_bench::kWaitLine;
using velkora::cmd_bench::line;
using velkora::cmd_bench::open_line;
using velkora::cmd_bench::ProcessRequest;

namespace {

// Processors of the rows: 0 is every one the machine gives, else the first `cpus` from 0.
void pin(ProcessRequest& request, int cpus) {
    if (cpus == 0) return;
    request.first_cpu = 0;
    request.cpus = cpus;
}

void recognition_row(benchmark::State& state, const char* pdf, const char* picture) {
    const int cpus = static_cast<int>(state.range(0));
    state.SetLabel(cpus == 0 ? "all processors" : std::to_string(cpus) + (cpus == 1 ? " processor" : " processors"));
    ProcessRequest ours{{cmd_program()}, open_line(input(pdf)) + kWaitLine, {}, 0, {}};
    ProcessRequest theirs{{"tesseract", input(picture), "-", "-l", "rus"}, "", {}, 0, {{"OMP_THREAD_LIMIT", "1"}}};
    pin(ours, cpus);
    pin(theirs, cpus);
    velkora::cmd_bench::side_by_side(state, "tesseract", ours, theirs, 3);
}

void BM_RecogniseTwoPageScan(benchmark::State& state) { recognition_row(state, "scan-2.pdf", "scan-2.tif"); }
BENCHMARK(BM_RecogniseTwoPageScan)->Arg(0)->Arg(4)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RecogniseJpegScanPage(benchmark::State& state) { recognition_row(state, "scan-jpeg.pdf", "scan-jpeg.jpg"); }
BENCHMARK(BM_RecogniseJpegScanPage)->Arg(0)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

// Both sides write into emptied folders before each pair of runs.
void BM_SplitThreeHundredPagesIntoSingles(benchmark::State& state) {
    const velkora::testing::TempFolder out;
    const fs::path ours = out.path() / "ours", theirs = out.path() / "qpdf";
    const auto empty_folders = [&] {
        for (const fs::path& folder : {ours, theirs}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
    };
    const std::string split = line(
        "split_document", {{"rule", {{"kind", "every"}, {"size", 1}}}, {"dir", ours.string()}, {"base", "part"}});
    velkora::cmd_bench::side_by_side(
        state, "qpdf", {{cmd_program()}, open_line(input("distinct-300.pdf")) + split, {}, 0, {}},
        {{"qpdf", "--split-pages", input("distinct-300.pdf"), (theirs / "part-%d.pdf").string()}, "", {}, 0, {}}, 5,
        empty_folders);
    const auto count = [](const fs::path& folder) {
        return static_cast<double>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    };
    state.counters["ours_parts"] = count(ours);
    state.counters["qpdf_parts"] = count(theirs);
}
BENCHMARK(BM_SplitThreeHundredPagesIntoSingles)->Iterations(1)->Unit(benchmark::kMillisecond);

double megabytes(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? -1.0 : static_cast<double>(size) / 1e6;
}

void BM_PrintTwentyPagesToFileAt300Dpi(benchmark::State& state) {
    const velkora::testing::TempFolder out;
    const fs::path ours = out.path() / "ours.pdf", theirs = out.path() / "gs.pdf";
    const std::string pdf = input("twenty-pages.pdf");
    velkora::cmd_bench::side_by_side(
        state, "gs",
        {{cmd_program()},
         open_line(pdf) + line("selftest_print_file", {{"path", ours.string()}}) + kWaitLine,
         {},
         0,
         {}},
        {{"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=pdfimage24", "-r300",
          "-sOutputFile=" + theirs.string(), pdf},
         "",
         {},
         0,
         {}},
        3);
    state.counters["ours_mb"] = megabytes(ours);
    state.counters["gs_mb"] = megabytes(theirs);
}
BENCHMARK(BM_PrintTwentyPagesToFileAt300Dpi)->Iterations(1)->Unit(benchmark::kMillisecond);

// A word on every line of distinct-900.pdf.
constexpr const char* kCommonWord = "sentence";

void BM_SearchNineHundredPages(benchmark::State& state) {
    const std::string pdf = input("distinct-900.pdf");
    velkora::cmd_bench::side_by_side(
        state, "pdftotext_grep",
        {{cmd_program()}, open_line(pdf) + line("search", {{"query", kCommonWord}}), {}, 0, {}},
        {{"sh", "-c", "pdftotext '" + pdf + "' - | grep -c " + kCommonWord}, "", {}, 0, {}});
}
BENCHMARK(BM_SearchNineHundredPages)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MarkdownExportNineHundredPages(benchmark::State& state) {
    const velkora::testing::TempFolder out;
    const std::string pdf = input("distinct-900.pdf");
    velkora::cmd_bench::side_by_side(
        state, "pdftotext",
        {{cmd_program()},
         open_line(pdf) + line("export_markdown", {{"path", (out.path() / "ours.md").string()}}),
         {},
         0,
         {}},
        {{"pdftotext", pdf, (out.path() / "theirs.txt").string()}, "", {}, 0, {}});
}
BENCHMARK(BM_MarkdownExportNineHundredPages)->Iterations(1)->Unit(benchmark::kMillisecond);

// A model server of its own process (bench/huge_tool_call_server.py) that answers every request
// with one streamed call of the search tool with a query of `bytes`: what it holds counts toward
// no measured run, as the runs are forked from this one.
class HugeToolCallServer {
public:
    explicit HugeToolCallServer(std::size_t bytes) {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        std::string script = VELKORA_BENCH_SOURCE_DIR "/huge_tool_call_server.py", size = std::to_string(bytes);
        std::string python = "/usr/bin/python3";
        char* argv[] = {python.data(), script.data(), size.data(), nullptr};
        if (::posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_ends[1]);
        std::string line;
        for (char c = 0; ::read(pipe_ends[0], &c, 1) == 1 && c != '\n';) line += c;
        ::close(pipe_ends[0]);
        port_ = line;
    }
    ~HugeToolCallServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    HugeToolCallServer(const HugeToolCallServer&) = delete;
    HugeToolCallServer& operator=(const HugeToolCallServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + port_; }

private:
    pid_t pid_ = -1;
    std::string port_;
};

// A turn against such a server with a query of 30 MB: the calls are refused, the third ends the
// turn. The peer is curl reading one answer to /dev/null.
void BM_TurnAgainstThirtyMegabyteToolCalls(benchmark::State& state) {
    const HugeToolCallServer server(30 << 20);
    const std::string pdf = input("three-pages.pdf");
    const Json profile = {
        {"id", "p1"}, {"name", "Стенд"}, {"baseUrl", server.base() + "/v1"}, {"model", "m"}, {"stream", true}};
    const Json settings = {
        {"settings", {{"profiles", Json::array({profile})}, {"active", "p1"}, {"consents", Json::array()}}},
        {"keys", Json::object()}};
    const Json scope = {{"kind", "document"}, {"id", 1}};
    const std::string script =
        line("ai_settings_set", settings) + open_line(pdf) + line("ai_chat_open", {{"scope", scope}}) +
        line("ai_send",
             {{"scope", scope}, {"chat", velkora::ai::chat_id_for(pdf, 0)}, {"text", "найди"}, {"profile", nullptr}}) +
        kWaitLine;
    const std::map<std::string, std::string> loopback = {{"no_proxy", "127.0.0.1"}, {"NO_PROXY", "127.0.0.1"}};
    velkora::cmd_bench::side_by_side(state, "curl", {{cmd_program()}, script, {}, 0, loopback},
                                     {{"curl", "-sN", "-X", "POST", "-H", "Content-Type: application/json", "-d", "{}",
                                       "-o", "/dev/null", server.base() + "/v1/chat/completions"},
                                      "",
                                      {},
                                      0,
                                      loopback},
                                     3);
}
BENCHMARK(BM_TurnAgainstThirtyMegabyteToolCalls)->Iterations(1)->Unit(benchmark::kMillisecond);

// The hostile files of make_hostile_pages.py, made for the row in a folder of its own: one run of
// velkora-cmd that opens the file and searches it, or opens it and answers the first page's
// thumbnail and its picture at 1600 pixels; its wall time and peak memory.
void BM_HostileFile(benchmark::State& state, const char* kind, bool search) {
    const velkora::testing::TempFolder folder;
    const fs::path pdf = folder.path() / (std::string(kind) + ".pdf");
    const std::string make = "/usr/bin/python3 '" + std::string(VELKORA_HOSTILE_PAGES_SCRIPT) + "' '" + pdf.string() +
                             "' " + kind;
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("the hostile file was not made");
        return;
    }
    const std::string then = search ? line("search", {{"query", "the"}})
                                    : line("page_thumbnail", {{"page", 0}}) +
                                          velkora::dump_json(Json{{"picture", "velkora://localhost/page/1/0/1600?v=0"},
                                                                  {"out", (folder.path() / "page.png").string()}}) +
                                          "\n";
    velkora::cmd_bench::ProcessRun run;
    for (auto _ : state)
        run = velkora::cmd_bench::run_process({{cmd_program()}, open_line(pdf.string()) + then, {}, 0, {}});
    state.counters["ms"] = run.ms;
    state.counters["peak_mib"] = run.peak_mib;
    state.counters["file_kb"] = static_cast<double>(fs::file_size(pdf)) / 1024;
}
BENCHMARK_CAPTURE(BM_HostileFile, NestedFormsPicture, "nested-forms", false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileFile, SharedTextPicture, "shared-text", false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileFile, ContentArrayPicture, "content-array", false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileFile, PaintedFormsPicture, "painted-forms", false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileFile, PaintedFormsSearch, "painted-forms", true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileFile, InlineImagesSearch, "inline-images", true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// Within every limit: the pages share one reading of their 200 000 words.
BENCHMARK_CAPTURE(BM_HostileFile, SharedWordsSearch, "shared-words", true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileFile, NestedFormsSearch, "nested-forms", true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
