// Page words beside pdftotext -bbox-layout on the same file, and the marks of every page that
// opening reads instead; one word rewritten on every page beside the same pdftotext run, and the
// check of each rewritten stream alone; the font set of the vendor folder beside fc-scan of it,
// with the resident memory the set holds.
//
// A 300-page text document is made when the program starts (bench/make_text_pdf.py: reportlab
// with embedded TrueType subsets, then qpdf to compress the streams and pack the objects into
// object streams). One iteration opens the document and takes the words of every page, as
// pdftotext -bbox-layout does in one run (its time includes process start). Counters: ours_ms
// and pdftotext_ms per document, x_pdftotext (how many times faster we are), pages_per_s and
// pdftotext_pages_per_s.

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "velkora-pdf/content_check.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/font_set.hpp"
#include "velkora-pdf/page_marks.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/word_rewrite.hpp"

#include "text_document.hpp"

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

// The marks of every page (page_marks.hpp) of the same document, one page after another, as
// classification reads them at opening; each iteration on a fresh parse, so the fonts are loaded
// again.
void BM_PageMarksOfEveryPage(benchmark::State& state) {
    const bench::TextDocument& in = inputs();
    for (auto _ : state) {
        auto document = load_pdf_document(in.bytes);
        if (!document || (*document)->pages.size() != kPages) {
            state.SkipWithError("the document does not load");
            return;
        }
        const PageMarksReader reader(**document);
        for (std::size_t page = 0; page < kPages; ++page) {
            const auto marks = reader.read(page);
            if (!marks || !marks->has_visible_word) {
                state.SkipWithError("a page shows no words");
                return;
            }
        }
    }
    state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(kPages) * state.iterations(),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PageMarksOfEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One word of every page (the first editable one, by index) replaced with its letters rotated,
// in its own font, after the document is opened: the whole edit as a word edit does it.
void BM_RewriteOneWordOnEveryPage(benchmark::State& state) {
    const bench::TextDocument& in = inputs();
    std::vector<std::pair<std::uint64_t, std::string>> edits;  // word index, new text
    {
        auto document = load_pdf_document(in.bytes);
        if (!document) {
            state.SkipWithError("the document does not load");
            return;
        }
        for (std::size_t page = 0; page < kPages; ++page) {
            auto words = page_words(**document, page);
            if (!words) break;
            for (const PdfWord& word : *words) {
                if (!word.editable || word.text.size() < 4) continue;
                // The first letter moved to the end: the same letters, so the own font has them.
                const unsigned char lead = static_cast<unsigned char>(word.text[0]);
                const std::size_t first = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                edits.emplace_back(word.id, word.text.substr(first) + word.text.substr(0, first));
                break;
            }
        }
    }
    if (edits.size() != kPages) {
        state.SkipWithError("a page has no editable word");
        return;
    }
    bench::PeerComparison peer(state, "pdftotext", {"pdftotext", "-bbox-layout", in.file.string(), "/dev/null"});
    for (auto _ : state) {
        auto document = load_pdf_document(in.bytes);
        for (std::size_t page = 0; page < kPages; ++page) {
            if (!check_word_edit(**document, page, edits[page].first, edits[page].second, EditFont::own())) {
                state.SkipWithError("a rewrite failed");
                return;
            }
        }
    }
    state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(kPages) * state.iterations(),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RewriteOneWordOnEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The check of each rewritten stream alone (content_check.hpp), as the rewrite above makes it on
// every page: the old stream's shape from the page's operations and one tokenisation of the new
// stream. Beside the row above it gives the share of the edit the check takes.
void BM_CheckEveryRewrittenStream(benchmark::State& state) {
    const bench::TextDocument& in = inputs();
    auto document = load_pdf_document(in.bytes);
    if (!document) {
        state.SkipWithError("the document does not load");
        return;
    }
    struct Rewritten {
        std::vector<ContentOp> ops;  // of the page before the rewrite
        ContentSegment segment;
        std::string before, after;
    };
    std::vector<Rewritten> pages;
    std::size_t bytes = 0;
    for (std::size_t page = 0; page < kPages; ++page) {
        auto scan = shared_page_text(**document, page);
        auto words = page_words(**document, page);
        if (!scan || !words || (*scan)->content.segments.size() != 1) break;
        const auto word = std::find_if(words->begin(), words->end(), [](const PdfWord& w) { return w.editable; });
        if (word == words->end()) break;
        const std::vector<ContentOp> ops = (*scan)->ops;
        const ContentSegment segment = (*scan)->content.segments.front();
        const std::string before = (*scan)->content.bytes;
        if (!check_word_edit(**document, page, word->id, word->text + word->text, EditFont::own())) break;
        auto streams = page_content_streams(**document, page);
        if (!streams || streams->size() != 1) break;
        bytes += streams->front().content.data.size();
        pages.push_back({ops, segment, before, streams->front().content.data});
    }
    if (pages.size() != kPages) {
        state.SkipWithError("a page could not be rewritten");
        return;
    }
    for (auto _ : state) {
        for (const Rewritten& page : pages) {
            const ContentShape known = content_shape(page.ops, page.segment);
            if (!check_rewritten_content(page.before, page.after, &known)) {
                state.SkipWithError("a rewritten stream does not pass");
                return;
            }
        }
    }
    state.counters["stream_bytes"] = static_cast<double>(bytes) / kPages;
    state.counters["streams_per_s"] = benchmark::Counter(static_cast<double>(kPages) * state.iterations(),
                                                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CheckEveryRewrittenStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The process's resident memory in KiB, mapped file pages that were read included.
double resident_kib() {
    std::ifstream statm("/proc/self/statm");
    double size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

// The font set of the vendor folder: every file mapped, its tables named and measured, the faces
// sorted. resident_KiB: what one set held adds to the process's resident memory.
void BM_LoadVendorFontSet(benchmark::State& state) {
    const std::string folder = VELKORA_PDF_VENDOR_FONTS_DIR;
    bench::PeerComparison peer(state, "fc_scan", {"fc-scan", folder});
    std::size_t faces = 0;
    double resident = 0;
    for (auto _ : state) {
        const double before = resident_kib();
        auto set = scan_font_dir(folder);
        if (!set) {
            state.SkipWithError("the vendor folder has no font set");
            return;
        }
        resident = std::max(resident, resident_kib() - before);
        faces = set->faces.size();
    }
    state.counters["faces"] = static_cast<double>(faces);
    state.counters["resident_KiB"] = resident;
}
BENCHMARK(BM_LoadVendorFontSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    return velkora::pdf::bench::run_benchmarks(argc, argv, [] { return inputs().folder; });
}
