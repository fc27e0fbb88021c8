// The self-test's print to a PDF file of a 20-page A4 document (every page rendered at 300 dpi
// and written as a picture), beside Ghostscript's picture PDF of the same file at 300 dpi
// (`gs -sDEVICE=pdfimage24 -r300`, process start included, the median of several runs).

#include <benchmark/benchmark.h>

#include "bench_support.hpp"
#include "test_support.hpp"

using velkora::Json;
using velkora::pdf::bench::PeerComparison;
using velkora::test_support::engines_with_pdfium;
using velkora::test_support::Harness;
using velkora::test_support::TempDir;

namespace {

void BM_PrintTwentyPagesToFile(benchmark::State& state) {
    const std::string path = std::string(VELKORA_PRINT_FIXTURES) + "/twenty-pages.pdf";
    TempDir dir;
    Harness h{{"velkora"}, {}, engines_with_pdfium()};
    if (auto opened = h.call("open_document", Json{{"path", path}}); !opened) {
        state.SkipWithError(opened.error().text().c_str());
        return;
    }
    const std::string ours = (dir / "ours.pdf").string();
    PeerComparison peer(state, "gs",
                        {"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=pdfimage24", "-r300",
                         "-sOutputFile=" + (dir / "gs.pdf").string(), path});
    for (auto _ : state) {
        if (auto printed = h.call("selftest_print_file", Json{{"path", ours}}); !printed) {
            state.SkipWithError(printed.error().text().c_str());
            return;
        }
    }
}
BENCHMARK(BM_PrintTwentyPagesToFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
