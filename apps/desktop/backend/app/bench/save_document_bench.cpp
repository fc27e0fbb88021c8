// Saving a 1,000-page PDF by full rewrite through the save_as command, from the output bytes to
// the file on the disk and the saved document parsed and classified again, beside `qpdf in out`
// on the same file (process start included, the median of several runs).

#include <benchmark/benchmark.h>

#include "app_fixture.hpp"
#include "bench_support.hpp"

using velkora::Json;
using velkora::pdf::bench::PeerComparison;
using velkora::test_support::Harness;
using velkora::test_support::TempDir;

namespace {

void BM_SaveThousandPagePdf(benchmark::State& state) {
    const std::string path = std::string(VELKORA_BENCH_INPUTS) + "/text-1000.pdf";
    TempDir dir;
    const std::string ours = (dir / "ours.pdf").string();
    Harness h;
    if (auto opened = h.call("open_document", Json{{"path", path}}); !opened) {
        state.SkipWithError(opened.error().text().c_str());
        return;
    }
    PeerComparison peer(state, "qpdf", {"qpdf", path, (dir / "qpdf.pdf").string()});
    for (auto _ : state) {
        if (auto saved = h.call("save_as", Json{{"path", ours}}); !saved) {
            state.SkipWithError(saved.error().text().c_str());
            return;
        }
    }
}
BENCHMARK(BM_SaveThousandPagePdf)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
