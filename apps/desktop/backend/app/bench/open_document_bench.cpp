// Opening documents through the open_document command, from reading the file to the answered
// view, beside the peer tools that read the same files: qpdf --show-npages for a 1,000-page PDF
// and tiffinfo for a 20-page 300-dpi TIFF scan. Each iteration opens the file into a new tab and
// closes it again; the counters give our time, the peer's (process start included, the median of
// several runs) and how many times faster we are.

#include <benchmark/benchmark.h>

#include "app_fixture.hpp"
#include "bench_support.hpp"

using velkora::Json;
using velkora::pdf::bench::PeerComparison;
using velkora::test_support::Harness;

namespace {

std::string input(const char* name) { return std::string(VELKORA_BENCH_INPUTS) + "/" + name; }

void open_and_close(benchmark::State& state, const std::string& path) {
    Harness h;
    for (auto _ : state) {
        auto view = h.call("open_document", Json{{"path", path}, {"password", nullptr}});
        if (!view) {
            state.SkipWithError(view.error().text().c_str());
            return;
        }
        state.PauseTiming();
        h.call("close_document", Json{{"id", (*view)["id"]}});
        state.ResumeTiming();
    }
}

void BM_OpenThousandPagePdf(benchmark::State& state) {
    const std::string path = input("text-1000.pdf");
    PeerComparison peer(state, "qpdf", {"qpdf", "--show-npages", path});
    open_and_close(state, path);
}
BENCHMARK(BM_OpenThousandPagePdf)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenTwentyPageTiff(benchmark::State& state) {
    const std::string path = input("scan-20.tif");
    PeerComparison peer(state, "tiffinfo", {"tiffinfo", path});
    open_and_close(state, path);
}
BENCHMARK(BM_OpenTwentyPageTiff)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
