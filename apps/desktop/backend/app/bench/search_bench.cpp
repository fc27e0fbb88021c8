// The search command over a 300-page text document beside `pdftotext file - | grep -c word`.
//
// The document is made when the program starts (components/velkora-pdf/bench/make_text_pdf.py:
// Russian and Latin prose in embedded TrueType subsets, streams compressed by qpdf) and opened
// once; each iteration searches it for a word that stands on most lines, building the word
// layer and the search keys of every page as the command does. The peer extracts the whole text
// and counts the lines holding the word (its time includes process start). Counters: ours_ms,
// pdftotext_grep_ms, x_pdftotext_grep (how many times faster we are) and hits.

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "app_fixture.hpp"
#include "bench_support.hpp"
#include "text_document.hpp"

namespace fs = std::filesystem;
using velkora::CommandResult;
using velkora::Json;
using velkora::pdf::bench::PeerComparison;
using velkora::test_support::answer_json;
using velkora::test_support::Harness;

namespace {

constexpr int kPages = 300;
constexpr const char* kWord = "страница";

// Made once, the first time a benchmark needs it.
const velkora::pdf::bench::TextDocument& inputs() {
    static const velkora::pdf::bench::TextDocument document = velkora::pdf::bench::make_text_document(
        "velkora-search-bench", kPages);
    return document;
}

void BM_SearchCommonWordOver300Pages(benchmark::State& state) {
    const auto& in = inputs();
    Harness h;
    if (auto view = h.call("open_document", Json{{"path", in.file.string()}, {"password", nullptr}}); !view) {
        state.SkipWithError(view.error().text().c_str());
        return;
    }
    PeerComparison peer(state, "pdftotext_grep",
                        {"sh", "-c", "pdftotext '" + in.file.string() + "' - | grep -c " + kWord});
    CommandResult result;
    for (auto _ : state) {
        result = h.call("search", Json{{"query", kWord}});
        if (!result) {
            state.SkipWithError(result.error().text().c_str());
            return;
        }
    }
    state.counters["hits"] = static_cast<double>(answer_json(result)["hits"].size());
}
BENCHMARK(BM_SearchCommonWordOver300Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    return velkora::pdf::bench::run_benchmarks(argc, argv, [] { return inputs().folder; });
}
