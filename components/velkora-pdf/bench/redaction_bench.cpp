// Redaction of every page of a long text document and the whole write that follows, beside
// pdftotext -bbox-layout (finding the words' boxes) plus qpdf rewriting the file.
//
// The input is the 300-page document of the page-words benchmark (bench/make_text_pdf.py, then
// qpdf with compressed streams and object streams), made when the program starts. One iteration
// opens the document, burns one area into each page (across three lines of prose, so that words
// are cut out of the middle of their lines) and writes the document whole. Counters: ours_ms and
// the peer's time per document, x_peer (how many times faster we are), pages_per_s.

#include "velkora-pdf/redaction.hpp"

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "velkora-pdf/document.hpp"
#include "velkora-pdf/document_writer.hpp"

#include "text_document.hpp"

namespace fs = std::filesystem;
using namespace velkora::pdf;

namespace {

constexpr int kPages = 300;

const bench::TextDocument& inputs() {
    static const bench::TextDocument document = bench::make_text_document("velkora-redaction-bench", kPages);
    return document;
}

void BM_RedactEveryPageAndWrite(benchmark::State& state) {
    const bench::TextDocument& in = inputs();
    const fs::path out = in.folder / "qpdf-out.pdf";
    bench::PeerComparison peer(
        state, "pdftotext_qpdf",
        std::vector<std::vector<std::string>>{{"pdftotext", "-bbox-layout", in.file.string(), "/dev/null"},
                                              {"qpdf", in.file.string(), out.string()}});
    // Three lines of the prose (15.5 points apart from y 770 down), from x 150 to 400.
    const std::vector<PdfRect> area = {{150, 700, 400, 740}};
    std::size_t written = 0;
    for (auto _ : state) {
        auto document = load_pdf_document(in.bytes);
        if (!document || (*document)->pages.size() != kPages) {
            state.SkipWithError("the document does not load");
            return;
        }
        for (std::uint64_t page = 0; page < kPages; ++page) {
            if (!redact_page(**document, page, area)) {
                state.SkipWithError("a page cannot be redacted");
                return;
            }
        }
        auto bytes = write_full_document(**document);
        if (!bytes) {
            state.SkipWithError("the document cannot be written");
            return;
        }
        written = bytes->size();
    }
    state.counters["written_bytes"] = static_cast<double>(written);
    state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(kPages) * state.iterations(),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RedactEveryPageAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    return velkora::pdf::bench::run_benchmarks(argc, argv, [] { return inputs().folder; });
}
