// The self-test's print to a PDF file of a 20-page A4 document (every page rendered at 300 dpi
// and written as a picture), beside Ghostscript's picture PDF of the same file at 300 dpi
// (`gs -sDEVICE=pdfimage24 -r300`, process start included, the median of several runs). Both
// files must hold the 20 pages; their sizes are counters too (ours_mb, gs_mb).

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "app_fixture.hpp"
#include "bench_support.hpp"

using velkora::Json;
using velkora::pdf::bench::PeerComparison;
using velkora::test_support::engines_with_pdfium;
using velkora::test_support::Harness;
using velkora::test_support::TempDir;

namespace {

// The page count pdfinfo reads in `pdf`; -1 when it cannot read the file.
int page_count(const std::string& pdf) {
    const auto info = velkora::testing::run_tool({"pdfinfo", pdf});
    const auto at = info.output.find("Pages:");
    if (info.exit_code != 0 || at == std::string::npos) return -1;
    return std::stoi(info.output.substr(at + 6));
}

double megabytes(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1.0 : static_cast<double>(size) / 1e6;
}

void BM_PrintTwentyPagesToFile(benchmark::State& state) {
    const std::string path = std::string(VELKORA_PRINT_FIXTURES) + "/twenty-pages.pdf";
    TempDir dir;
    Harness h{{"velkora"}, {}, engines_with_pdfium()};
    if (auto opened = h.call("open_document", Json{{"path", path}}); !opened) {
        state.SkipWithError(opened.error().text().c_str());
        return;
    }
    const std::string ours = (dir / "ours.pdf").string();
    const std::string theirs = (dir / "gs.pdf").string();
    {
        PeerComparison peer(state, "gs",
                            {"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=pdfimage24", "-r300",
                             "-sOutputFile=" + theirs, path});
        for (auto _ : state) {
            if (auto printed = h.call("selftest_print_file", Json{{"path", ours}}); !printed) {
                state.SkipWithError(printed.error().text().c_str());
                return;
            }
        }
    }
    for (const std::string& printed : {ours, theirs}) {
        if (std::filesystem::exists(printed) && page_count(printed) != 20) {
            state.SkipWithError(("not 20 pages in " + printed).c_str());
        }
    }
    state.counters["ours_mb"] = megabytes(ours);
    state.counters["gs_mb"] = megabytes(theirs);
}
BENCHMARK(BM_PrintTwentyPagesToFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
