// Word corrections on a 300-page text document (components/velkora-pdf/bench/make_text_pdf.py:
// reportlab, Russian and Latin prose in embedded TrueType subsets, streams compressed by qpdf),
// with the font set of the build.
//
// - A new correction of a word of page 150 each iteration (the page's words read, the word
//   rewritten in its content stream, the edit recorded, the view with the page's word layer
//   built), beside `pdftotext -f 150 -l 150 -bbox-layout`, which only reads that page's words.
// - A re-correction of one word of page 150: the earlier edit taken out, the document rebuilt
//   from its bytes, the word rewritten again; beside the same peer.
// - An undo with 50 corrections on page 150 (the document rebuilt from its bytes with the 49
//   left), beside `qpdf in out`, which rewrites the whole file once; the undone word is
//   corrected again between iterations, outside the time.
// Counters: ours_ms, <peer>_ms, x_<peer> (how many times faster we are).

#include <chrono>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "app_fixture.hpp"
#include "bench_support.hpp"
#include "text_document.hpp"

namespace fs = std::filesystem;
using velkora::Json;
using velkora::pdf::bench::PeerComparison;
using velkora::test_support::Harness;

namespace {

constexpr int kPages = 300;
constexpr std::uint64_t kPage = 149;  // page 150

// Made once, the first time a benchmark needs it.
const velkora::pdf::bench::TextDocument& inputs() {
    static const velkora::pdf::bench::TextDocument document = velkora::pdf::bench::make_text_document(
        "velkora-word-edit-bench", kPages);
    return document;
}

velkora::EngineLoaders engines_with_fonts() {
    velkora::EngineLoaders loaders = velkora::test_support::missing_engines();
    loaders.load_fonts = velkora::default_engine_loaders().load_fonts;
    return loaders;
}

// The document open at page 150, or the error that stopped it.
std::optional<std::string> open_at_page(Harness& h) {
    if (auto view = h.call("open_document", Json{{"path", inputs().file.string()}}); !view) return view.error().text();
    if (auto view = h.call("go_to_page", Json{{"page", kPage}}); !view) return view.error().text();
    return std::nullopt;
}

std::vector<std::string> peer_command() {
    const std::string page = std::to_string(kPage + 1);
    return {"pdftotext", "-f", page, "-l", page, "-bbox-layout", inputs().file.string(), "-"};
}

Json replacement(std::uint64_t word, std::string_view text) {
    return Json{{"wordId", word}, {"text", text}, {"face", nullptr}, {"style", nullptr}};
}

void BM_ReplaceNewWordOnPage150(benchmark::State& state) {
    Harness h({"velkora"}, {}, engines_with_fonts());
    if (auto failed = open_at_page(h)) {
        state.SkipWithError(failed->c_str());
        return;
    }
    PeerComparison peer(state, "pdftotext_bbox", peer_command());
    std::uint64_t word = 2;  // words 0 and 1 are the heading, in a font without widths
    for (auto _ : state) {
        auto view = h.call("replace_word", replacement(word++, "отчёт"));
        if (!view) {
            state.SkipWithError(view.error().text().c_str());
            return;
        }
    }
}
BENCHMARK(BM_ReplaceNewWordOnPage150)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ReplaceTheSameWordAgainOnPage150(benchmark::State& state) {
    Harness h({"velkora"}, {}, engines_with_fonts());
    if (auto failed = open_at_page(h)) {
        state.SkipWithError(failed->c_str());
        return;
    }
    PeerComparison peer(state, "pdftotext_bbox", peer_command());
    bool even = false;
    for (auto _ : state) {
        auto view = h.call("replace_word", replacement(3, (even = !even) ? "отчёт" : "год"));
        if (!view) {
            state.SkipWithError(view.error().text().c_str());
            return;
        }
    }
}
BENCHMARK(BM_ReplaceTheSameWordAgainOnPage150)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_UndoOver50Edits(benchmark::State& state) {
    constexpr std::uint64_t kEdits = 50;
    Harness h({"velkora"}, {}, engines_with_fonts());
    if (auto failed = open_at_page(h)) {
        state.SkipWithError(failed->c_str());
        return;
    }
    for (std::uint64_t word = 2; word < 2 + kEdits; ++word) {
        if (auto view = h.call("replace_word", replacement(word, "отчёт")); !view) {
            state.SkipWithError(view.error().text().c_str());
            return;
        }
    }
    const fs::path copy = inputs().folder / "rewritten.pdf";
    const double peer_ms = velkora::pdf::bench::median_ms({"qpdf", inputs().file.string(), copy.string()});
    double ours_ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto undone = h.call("undo");
        ours_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        auto redone = undone ? h.call("replace_word", replacement(1 + kEdits, "отчёт")) : undone;
        state.ResumeTiming();
        if (!redone) {
            state.SkipWithError(redone.error().text().c_str());
            return;
        }
    }
    ours_ms /= static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours_ms;
    state.counters["qpdf_ms"] = peer_ms;
    if (peer_ms > 0) state.counters["x_qpdf"] = peer_ms / ours_ms;
}
BENCHMARK(BM_UndoOver50Edits)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    return velkora::pdf::bench::run_benchmarks(argc, argv, [] { return inputs().folder; });
}
