// Merging two 1,000-page PDFs into a new tab through merge_files, beside `qpdf --empty --pages a
// b -- out`; splitting a 1,000-page PDF every 100 pages through split_document, beside `qpdf
// --split-pages=100` (process start included, the median of several runs). Ours stays in
// memory for the merge (the tab is not saved) and writes ten files for the split.

#include <benchmark/benchmark.h>

#include "app_fixture.hpp"
#include "bench_support.hpp"

using velkora::Json;
using velkora::pdf::bench::PeerComparison;
using velkora::test_support::Harness;
using velkora::test_support::TempDir;

namespace {

std::string thousand_pages() { return std::string(VELKORA_BENCH_INPUTS) + "/text-1000.pdf"; }

void BM_MergeTwoThousandPagePdfs(benchmark::State& state) {
    const std::string path = thousand_pages();
    TempDir dir;
    Harness h;
    const Json sources = {{{"kind", "file"}, {"path", path}}, {{"kind", "file"}, {"path", path}}};
    PeerComparison peer(state, "qpdf", {"qpdf", "--empty", "--pages", path, path, "--", (dir / "qpdf.pdf").string()});
    for (auto _ : state) {
        auto merged = h.call("merge_files", Json{{"sources", sources}, {"name", "Объединённый"}});
        if (!merged) {
            state.SkipWithError(merged.error().text().c_str());
            return;
        }
        state.PauseTiming();
        h.call("close_document", Json{{"id", (*merged)["id"]}});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MergeTwoThousandPagePdfs)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SplitThousandPagePdfEveryHundred(benchmark::State& state) {
    const std::string path = thousand_pages();
    TempDir dir;
    Harness h;
    if (auto opened = h.call("open_document", Json{{"path", path}}); !opened) {
        state.SkipWithError(opened.error().text().c_str());
        return;
    }
    std::filesystem::create_directories(dir / "qpdf");
    PeerComparison peer(state, "qpdf", {"qpdf", "--split-pages=100", path, (dir / "qpdf" / "part-%d.pdf").string()});
    int round = 0;
    for (auto _ : state) {
        // A fresh folder each round, so that no part goes to a counted name.
        state.PauseTiming();
        const std::filesystem::path folder = dir / ("ours-" + std::to_string(round++));
        std::filesystem::create_directories(folder);
        state.ResumeTiming();
        auto written = h.call(
            "split_document",
            Json{{"rule", {{"kind", "every"}, {"size", 100}}}, {"dir", folder.string()}, {"base", "text"}});
        if (!written) {
            state.SkipWithError(written.error().text().c_str());
            return;
        }
    }
}
BENCHMARK(BM_SplitThousandPagePdfEveryHundred)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
