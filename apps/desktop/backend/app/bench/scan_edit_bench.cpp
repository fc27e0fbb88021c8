// Corrections on a scanned A4 page at 300 dpi (app/tests/fixtures/make_scan_edit_fixtures.py: PIL text
// on noisy off-white paper, wrapped by img2pdf), with PDFium and the font set of the build.
//
// - The plan of one corrected word (the band of the page around the word rendered for editing,
//   the word's look and ink measured, the faces of its weight ranked, the size fitted, the patch
//   built), beside `pdftoppm -r 300 -f 1 -l 1`, which only renders the page.
// - A correction of a word of the page's text layer through the command, as the window sends it
//   (the document opened afresh outside the time), beside `pdftoppm -r 300 -gray` of the page;
//   and the same after the window's picture of the page was drawn (outside the time), which
//   leaves the page loaded in PDFium with its picture decoded.
// - A clean-paper patch of 1500 × 60 pixels over dense text, where no clean block is found and
//   the patch is made of paper samples; no peer.
// Counters: ours_ms, <peer>_ms, x_<peer> (how many times faster we are); the shown scan's row
// also ours_cpu_ms and <peer>_cpu_ms.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "velkora-pdf/document.hpp"
#include "velkora-scanedit/erase_patch.hpp"
#include "velkora-documents/page_renders.hpp"
#include "velkora-documents/session.hpp"
#include "velkora-documents/words/scan/page_picture.hpp"

#include "app_fixture.hpp"
#include "bench_support.hpp"

namespace fs = std::filesystem;
using velkora::Json;
using velkora::pdf::bench::PeerComparison;
using velkora::test_support::Harness;

namespace {

const fs::path kInputs = VELKORA_SCAN_EDIT_INPUTS;

velkora::EngineLoaders engines() {
    velkora::EngineLoaders loaders = velkora::test_support::missing_engines();
    loaders.load_pdfium = velkora::default_engine_loaders().load_pdfium;
    loaders.load_fonts = velkora::default_engine_loaders().load_fonts;
    return loaders;
}

// The request to correct "мягких", the fifth word of the fixture.
velkora::scanedit::ScanWordRequest request() {
    const Json words = velkora::parse_json(velkora::test_support::read_text(kInputs / "words.json")).value();
    for (const Json& w : words)
        if (w["text"] == "мягких")
            return {{}, {w["box"][0], w["box"][1], w["box"][2], w["box"][3]}, "мягких", "тёплых", {}, {}, {}, {}};
    return {};
}

void BM_PrintWordOnScan(benchmark::State& state) {
    Harness h({"velkora"}, {}, engines());
    if (auto opened = h.call("open_document", Json{{"path", (kInputs / "scan.pdf").string()}}); !opened) {
        state.SkipWithError(opened.error().text().c_str());
        return;
    }
    auto document = velkora::lock_active_document(h.state().documents);
    const auto entry = velkora::pdf::page_entry(*(*document)->pdf, 0);
    const velkora::scanedit::ScanWordRequest word = request();
    const velkora::test_support::TempDir out;
    PeerComparison peer(
        state, "pdftoppm",
        {"pdftoppm", "-r", "300", "-f", "1", "-l", "1", (kInputs / "scan.pdf").string(), (out / "p").string()});
    for (auto _ : state) {
        auto plan = velkora::words::plan_word_on_scan(h.state().documents, **document, *entry, word);
        if (!plan) {
            state.SkipWithError(plan.error().text().c_str());
            return;
        }
        benchmark::DoNotOptimize(plan->patch);
    }
}
BENCHMARK(BM_PrintWordOnScan)->Unit(benchmark::kMillisecond)->Iterations(10);

// The processor time of this process, or of its waited-for children, in milliseconds.
double cpu_ms(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Opens the layer fixture, outside the time, and corrects one of its words through the command;
// with `shown`, the window's picture of the page is fetched first, outside the time too, as the
// user sees the page before correcting a word of it. `timed` is told how long each correction
// took, in wall and in processor time.
void correct_layer_word(benchmark::State& state, bool shown, const std::function<void(double, double)>& timed) {
    Harness h({"velkora"}, {}, engines());
    const fs::path file = kInputs / "scan-layer.pdf";
    std::uint64_t word = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto opened = h.call("open_document", Json{{"path", file.string()}});
        if (opened && shown) {
            const std::string page = "/page/" + std::to_string((*opened)["id"].get<std::uint64_t>()) + "/0/1200";
            if (auto picture = velkora::page_image_png(h.state().documents, page); !picture) {
                state.SkipWithError(picture.error().text().c_str());
                return;
            }
        }
        state.ResumeTiming();
        if (!opened) {
            state.SkipWithError(opened.error().text().c_str());
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = cpu_ms(RUSAGE_SELF);
        auto corrected = h.call(
            "replace_word", Json{{"wordId", word++ % 6}, {"text", "тёплых"}, {"face", nullptr}, {"style", nullptr}});
        timed(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
              cpu_ms(RUSAGE_SELF) - cpu_start);
        state.PauseTiming();
        auto closed = corrected ? h.call("close_document", Json{{"id", (*opened)["id"]}}) : corrected;
        state.ResumeTiming();
        if (!closed) {
            state.SkipWithError(closed.error().text().c_str());
            return;
        }
    }
}

std::vector<std::string> pdftoppm_gray_of_layer_page(const velkora::test_support::TempDir& out) {
    return {"pdftoppm",          "-r", "300", "-gray", "-f", "1", "-l", "1", (kInputs / "scan-layer.pdf").string(),
            (out / "p").string()};
}

// ours_ms is the wall time of the whole loop here, the opening and closing included.
void BM_CorrectLayerWordOnScan(benchmark::State& state) {
    const velkora::test_support::TempDir out;
    PeerComparison peer(state, "pdftoppm_gray", pdftoppm_gray_of_layer_page(out));
    correct_layer_word(state, false, [](double, double) {});
}
BENCHMARK(BM_CorrectLayerWordOnScan)->Unit(benchmark::kMillisecond)->Iterations(6);

// ours_ms is the correction alone: the window's picture is drawn outside it. ours_cpu_ms is the
// processor time of the whole process during the corrections, pdftoppm_gray_cpu_ms the mean of
// the peer's runs.
void BM_CorrectLayerWordOnShownScan(benchmark::State& state) {
    const velkora::test_support::TempDir out;
    const double children_before = cpu_ms(RUSAGE_CHILDREN);
    const double peer_ms = velkora::pdf::bench::median_ms(pdftoppm_gray_of_layer_page(out));
    const double peer_cpu_ms = (cpu_ms(RUSAGE_CHILDREN) - children_before) / velkora::pdf::bench::kPeerRuns;
    double corrections_ms = 0, corrections_cpu_ms = 0;
    correct_layer_word(state, true, [&](double ms, double cpu) { corrections_ms += ms, corrections_cpu_ms += cpu; });
    const double count = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    const double ours_ms = corrections_ms / count;
    state.counters["ours_ms"] = ours_ms;
    state.counters["ours_cpu_ms"] = corrections_cpu_ms / count;
    if (peer_ms > 0) {
        state.counters["pdftoppm_gray_ms"] = peer_ms;
        state.counters["pdftoppm_gray_cpu_ms"] = peer_cpu_ms;
        state.counters["x_pdftoppm_gray"] = peer_ms / ours_ms;
    }
}
BENCHMARK(BM_CorrectLayerWordOnShownScan)->Unit(benchmark::kMillisecond)->Iterations(6);

// An A4 picture whose every row is dense with dark letter stems.
velkora::PageRaster dense_text() {
    velkora::PageRaster picture{2480, 3508, velkora::image::PictureLayout::Rgb,
                                std::vector<std::uint8_t>(std::size_t{2480} * 3508 * 3, 236)};
    std::mt19937 random(7);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x)
            if (random() % 3 == 0)
                std::fill_n(&picture.samples[(std::size_t{y} * picture.width + x) * 3], 3, std::uint8_t{40});
    return picture;
}

void BM_CleanPatchOverDenseText(benchmark::State& state) {
    static const velkora::PageRaster picture = dense_text();
    velkora::pdf::PageEntry page;
    page.media_box = {0, 0, 595.2, 841.92};
    const auto canvas = velkora::scanedit::make_scan_canvas(picture, page);
    for (auto _ : state) {
        auto patch = velkora::scanedit::make_clean_patch(canvas, {400, 1500, 1899, 1559}, 138, {0.93, 0.93, 0.93});
        if (!patch) {
            state.SkipWithError(patch.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(patch->bytes);
    }
}
BENCHMARK(BM_CleanPatchOverDenseText)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
