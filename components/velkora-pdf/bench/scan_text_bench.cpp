// A 40-character line drawn into an ink mask at 48 pixels per em, beside ImageMagick's convert
// drawing the same text in the same face at 48 points (72 dpi, so 48 pixels per em) into a
// grey picture; convert's time includes its process start. Counters: ours_ms and convert_ms
// per line, x_convert (how many times faster we are), ink_pixels of our mask.

#include <algorithm>
#include <string>

#include <benchmark/benchmark.h>

#include "velkora-pdf/font_set.hpp"
#include "velkora-pdf/text_rasterizer.hpp"

#include "bench_support.hpp"

using namespace velkora::pdf;

namespace {

constexpr const char* kLine = "Съешь же ещё этих мягких булок, and tea.";  // 40 characters
constexpr double kPixelsPerEm = 48;
constexpr const char* kFaces[] = {"dejavusans", "liberationserif", "ptsans-regular"};

const FontSet& fonts() {
    static const FontSet set = [] {
        auto loaded = scan_font_dir(VELKORA_PDF_VENDOR_FONTS_DIR);
        return loaded ? std::move(*loaded) : FontSet{};
    }();
    return set;
}

void BM_RasterizeTextRun(benchmark::State& state) {
    const FontFace* face = font_by_name(fonts(), kFaces[state.range(0)]);
    if (face == nullptr) {
        state.SkipWithError("the face is not in the vendor folder");
        return;
    }
    state.SetLabel(face->key);
    // The Debian binary itself, not whatever "convert" stands first on PATH.
    bench::PeerComparison peer(
        state, "convert",
        {"/usr/bin/convert-im6.q16", "-font", face->path.string(), "-pointsize",
         std::to_string(static_cast<int>(kPixelsPerEm)), std::string("label:") + kLine, "pgm:-"});
    std::size_t ink = 0;
    for (auto _ : state) {
        auto mask = rasterize_text_run(*face, kLine, kPixelsPerEm, 1, 1);
        if (!mask) {
            state.SkipWithError("the line is not drawn");
            return;
        }
        ink = static_cast<std::size_t>(std::count(mask->pixels.begin(), mask->pixels.end(), 255));
        benchmark::DoNotOptimize(mask->pixels.data());
    }
    state.counters["ink_pixels"] = static_cast<double>(ink);
}
BENCHMARK(BM_RasterizeTextRun)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return velkora::pdf::bench::run_benchmarks(argc, argv, [] { return std::filesystem::path(); });
}
