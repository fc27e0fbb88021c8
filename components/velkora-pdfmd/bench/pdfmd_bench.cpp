// Markdown of every page of a 300-page text document, beside pdftotext -layout of the same file.

#include <numeric>

#include <benchmark/benchmark.h>

#include "velkora-pdfmd/pages.hpp"

#include "text_document.hpp"

namespace velkora::pdfmd {
namespace {

namespace bench = velkora::pdf::bench;

constexpr int kPages = 300;

// Built on the first call and kept until the program ends, so the benchmark and the folder lookup
// in main share one document.
const bench::TextDocument& text_document() {
    static const bench::TextDocument document = bench::make_text_document("velkora-pdfmd-bench", kPages);
    return document;
}

void BM_MarkdownOfEveryPage(benchmark::State& state) {
    const bench::TextDocument& in = text_document();
    std::vector<std::int32_t> pages(kPages);
    // Page indexes count from 0, so this asks for 0 to 299.
    std::iota(pages.begin(), pages.end(), 0);
    bench::PeerComparison peer(state, "pdftotext", {"pdftotext", "-layout", in.file.string(), "/dev/null"});
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto converted = convert_pages(in.bytes, pages);
        if (!converted) {
            state.SkipWithError(pdfmd_error_to_string(converted.error()).c_str());
            return;
        }
        // Reset on each pass: the counter reports the size of one conversion, not the sum of five.
        bytes = 0;
        for (const PageMarkdown& page : *converted) bytes += page.markdown.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["markdown_bytes"] = static_cast<double>(bytes);
}
// Wall-clock time, because the pages are read on the oneTBB pool and the calling thread's CPU time
// would miss work done by the other threads.
BENCHMARK(BM_MarkdownOfEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace velkora::pdfmd

int main(int argc, char** argv) {
    return velkora::pdf::bench::run_benchmarks(argc, argv, [] { return velkora::pdfmd::text_document().folder; });
}
