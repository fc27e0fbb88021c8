// A 2480 × 3508 page (A4 at 300 dpi) resized with the triangle filter and normalised into the
// [1, 3, 960, 672] detector tensor, once per kernel build, beside ImageMagick resizing the same
// page to 672 × 960 with its triangle filter; and the layout detector's input, the page resized
// with Catmull-Rom to 640 × 640 and divided by 255, beside ImageMagick's Catrom filter to
// 640 × 640. The peer's time includes starting the program and reading the page's PPM file; ours
// starts from the picture in memory.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "ostrel-ocr-core/models/layout_detectors.hpp"
#include "ostrel-ocr-core/processors/normalization.hpp"
#include "ostrel-ocr-core/processors/resize_detection.hpp"
#include "ostrel-ocr-core/processors/simd.hpp"
#include "velkora-test-support/rate_reporter.hpp"
#include "velkora-test-support/run_tool.hpp"
#include "velkora-test-support/temp_folder.hpp"

namespace {

using namespace ostrel::ocr;

constexpr std::uint32_t kPageWidth = 2480, kPageHeight = 3508;
constexpr std::uint32_t kTensorWidth = 672, kTensorHeight = 960;

// A page-like picture: light paper, lines of dark word blocks.
RgbImage make_page() {
    RgbImage page(kPageWidth, kPageHeight);
    for (std::uint32_t y = 0; y < kPageHeight; ++y)
        for (std::uint32_t x = 0; x < kPageWidth; ++x) {
            const bool ink = (y % 60) >= 20 && (y % 60) < 44 && (x % 170) >= 10 && (x % 170) < 150 && x > 200 &&
                             x < kPageWidth - 200 && y > 250 && y < kPageHeight - 250;
            std::uint8_t* p = page.pixel(x, y);
            const auto paper = static_cast<std::uint8_t>(240 - (x + y) % 7);
            p[0] = ink ? 25 : paper;
            p[1] = ink ? 30 : paper;
            p[2] = ink ? 45 : static_cast<std::uint8_t>(paper - 6);
        }
    return page;
}

const RgbImage& page() {
    static const RgbImage picture = make_page();
    return picture;
}

void set_pages_per_second(benchmark::State& state) {
    state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Times the resize and normalisation of one page, as a forward pass prepares it.
void time_tensor(benchmark::State& state, const DetResizeForTest& rule, const NormalizeImage& step) {
    for (auto _ : state) {
        std::vector<DynamicImage> batch;
        state.PauseTiming();
        batch.emplace_back(RgbImage(page()));
        state.ResumeTiming();
        auto resized = resize_images_for_detection(std::move(batch), rule);
        auto tensor = preprocess_batch_to_tensor(step, std::move(resized->images));
        benchmark::DoNotOptimize(tensor->data());
    }
    set_pages_per_second(state);
}

void BM_DetectorTensor(benchmark::State& state) {
    const auto build = static_cast<SimdBuild>(state.range(0));
    if (!simd_force_build(build)) {
        state.SkipWithError("the processor lacks this build");
        return;
    }
    DetResizeForTest rule;
    rule.resize_type = DetResizeForTest::Type3{{3, kTensorHeight, kTensorWidth}};
    const NormalizeImage step = *validate_normalize_params({}, {}, {}, TensorLayout::CHW, ColorOrder::RGB);
    time_tensor(state, rule, step);
    state.SetLabel(simd_build_name(build));
    simd_force_build(std::nullopt);
}

// The layout detector's resize and normalisation, as its forward pass prepares a page.
void BM_LayoutTensor(benchmark::State& state) {
    const auto preset = with_input_size(pp_doclayout_preprocess_preset(), 640, 640);
    const DetResizeForTest rule{DetResizeForTest::Type1{preset.image_shape, preset.keep_ratio}, preset.limit_side_len,
                                LimitType::Max, 4000, preset.resize_filter};
    const NormalizeImage step = *new_normalize_image(preset.scale, preset.mean, preset.std, TensorLayout::CHW,
                                                     preset.color_order);
    time_tensor(state, rule, step);
}

// `convert page.ppm -filter <filter> -resize <width>x<height>! ppm:/dev/null`.
void run_convert(benchmark::State& state, const char* filter, std::uint32_t width, std::uint32_t height) {
    velkora::testing::TempFolder folder("ostrel-bench");
    const auto file = folder / "page.ppm";
    {
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << kPageWidth << " " << kPageHeight << "\n255\n";
        out.write(reinterpret_cast<const char*>(page().pixels.data()),
                  static_cast<std::streamsize>(page().pixels.size()));
    }
    const std::vector<std::string> arguments = {
        "convert", file.string(), "-filter", filter, "-resize", fmt::format("{}x{}!", width, height), "ppm:/dev/null"};
    for (auto _ : state) {
        if (velkora::testing::run_tool_to_file(arguments) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
    }
    set_pages_per_second(state);
}

void BM_ConvertTriangle(benchmark::State& state) { run_convert(state, "Triangle", kTensorWidth, kTensorHeight); }
void BM_ConvertCatrom(benchmark::State& state) { run_convert(state, "Catrom", 640, 640); }

BENCHMARK(BM_DetectorTensor)
    ->ArgName("build")
    ->Arg(static_cast<int>(SimdBuild::Baseline))
    ->Arg(static_cast<int>(SimdBuild::Sse4))
    ->Arg(static_cast<int>(SimdBuild::Avx2))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_ConvertTriangle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LayoutTensor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ConvertCatrom)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

using velkora::testing::RateReporter;

// Our rates of the runs named `ours…` against the rate of the peer run `peer`.
void print_ratios(const RateReporter& reporter, std::string_view peer, std::string_view ours, std::string_view title) {
    const auto found = std::ranges::find_if(reporter.rates, [&](const auto& r) { return r.first.starts_with(peer); });
    if (found == reporter.rates.end() || found->second == 0) return;
    fmt::print("\n{} of a {}x{} page per second, ours against {}:\n", title, kPageWidth, kPageHeight, peer);
    for (const auto& [name, rate] : reporter.rates)
        if (name.starts_with(ours))
            fmt::print("{} / convert: {:.2f}x ({:.1f} vs {:.1f} pages/s)\n", name, rate / found->second, rate,
                       found->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateReporter reporter(RateReporter::Key::FullName);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_ratios(reporter, "BM_ConvertTriangle", "BM_DetectorTensor", "Detector tensors");
    print_ratios(reporter, "BM_ConvertCatrom", "BM_LayoutTensor", "Layout detector tensors (Catmull-Rom, 640x640)");
    return 0;
}
