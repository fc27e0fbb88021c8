// Deleting one page of a 1,000-page PDF and saving the result by full rewrite, through the
// delete_pages and save_as commands (the rebuild from the source bytes included), beside
// `qpdf in --pages in 1-499,501-z -- out` on the same file (process start included, the median of
// several runs). Opening the document is left out of our time.

#include <chrono>

#include <benchmark/benchmark.h>

#include "app_fixture.hpp"
#include "bench_support.hpp"

using velkora::Json;
using velkora::pdf::bench::median_ms;
using velkora::test_support::Harness;
using velkora::test_support::TempDir;

namespace {

void BM_DeletePageOfThousandAndSave(benchmark::State& state) {
    const std::string path = std::string(VELKORA_BENCH_INPUTS) + "/text-1000.pdf";
    TempDir dir;
    const std::string ours = (dir / "ours.pdf").string();
    Harness h;
    const double qpdf_ms = median_ms({"qpdf", path, "--pages", path, "1-499,501-z", "--", (dir / "qpdf.pdf").string()});
    std::chrono::duration<double, std::milli> ours_total{0};
    for (auto _ : state) {
        state.PauseTiming();
        auto opened = h.call("open_document", Json{{"path", path}});
        if (!opened) {
            state.SkipWithError(opened.error().text().c_str());
            return;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (const auto& [name, args] :
             {std::pair{"delete_pages", Json{{"pages", {499}}}}, std::pair{"save_as", Json{{"path", ours}}}}) {
            if (auto done = h.call(name, args); !done) {
                state.SkipWithError(done.error().text().c_str());
                return;
            }
        }
        ours_total += std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        (void)h.call("close_document", Json{{"id", (*opened)["id"]}});
        state.ResumeTiming();
    }
    const double ours_ms = ours_total.count() / static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours_ms;
    if (qpdf_ms > 0) {
        state.counters["qpdf_ms"] = qpdf_ms;
        state.counters["x_qpdf"] = qpdf_ms / ours_ms;
    }
}
BENCHMARK(BM_DeletePageOfThousandAndSave)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
