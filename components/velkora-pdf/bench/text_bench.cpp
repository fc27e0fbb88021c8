// Page words beside pdftotext -bbox-layout on the same file.
//
// A 300-page text document is made when the program starts (bench/make_text_pdf.py: reportlab
// with embedded TrueType subsets, then qpdf to compress the streams and pack the objects into
// object streams). One iteration opens the document and takes the words of every page, as
// pdftotext -bbox-layout does in one run (its time includes process start). Counters: ours_ms
// and pdftotext_ms per document, x_pdftotext (how many times faster we are), pages_per_s and
// pdftotext_pages_per_s.

#include <benchmark/benchmark.h>

#include <string>

#include "text_document.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_words.hpp"

using namespace velkora::pdf;

namespace {

constexpr int kPages = 300;

const bench::TextDocument& inputs() {
    static const bench::TextDocument document = bench::make_text_document("velkora-text-bench", kPages);
    return document;
}

void BM_PageWordsOfEveryPage(benchmark::State& state) {
    const bench::TextDocument& in = inputs();
    bench::PeerComparison peer(state, "pdftotext", {"pdftotext", "-bbox-layout", in.file.string(), "/dev/null"});
    std::size_t words = 0;
    for (auto _ : state) {
        auto document = load_pdf_document(in.bytes);
        if (!document || (*document)->pages.size() != kPages) {
            state.SkipWithError("the document does not load");
            return;
        }
        words = 0;
        for (std::size_t page = 0; page < kPages; ++page) {
            auto page_list = page_words(**document, page);
            if (!page_list) {
                state.SkipWithError("a page has no words");
                return;
            }
            words += page_list->size();
        }
    }
    state.counters["words"] = static_cast<double>(words);
    state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(kPages) * state.iterations(),
                                                       benchmark::Counter::kIsRate);
    if (peer.peer_ms() > 0) state.counters["pdftotext_pages_per_s"] = kPages * 1000.0 / peer.peer_ms();
}
BENCHMARK(BM_PageWordsOfEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    return velkora::pdf::bench::run_benchmarks(argc, argv, [] { return inputs().folder; });
}
