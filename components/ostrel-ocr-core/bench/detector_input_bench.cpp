// A 2480 × 3508 page (A4 at 300 dpi) resized with the triangle filter and normalised into the
// [1, 3, 960, 672] detector tensor, once per kernel build, beside ImageMagick resizing the same
// page to 672 × 960 with its triangle filter. The peer's time includes starting the program and
// reading the page's PPM file; ours starts from the picture in memory.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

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

void BM_DetectorTensor(benchmark::State& state) {
    const auto build = static_cast<SimdBuild>(state.range(0));
    if (!simd_force_build(build)) {
        state.SkipWithError("the processor lacks this build");
        return;
    }
    DetResizeForTest rule;
    rule.resize_type = DetResizeForTest::Type3{{3, kTensorHeight, kTensorWidth}};
    const NormalizeImage step = *validate_normalize_params({}, {}, {}, TensorLayout::CHW, ColorOrder::RGB);
    for (auto _ : state) {
        std::vector<DynamicImage> batch;
        state.PauseTiming();
        batch.emplace_back(RgbImage(page()));
        state.ResumeTiming();
        auto resized = resize_images_for_detection(std::move(batch), rule);
        auto tensor = preprocess_batch_to_tensor(step, std::move(resized->images));
        benchmark::DoNotOptimize(tensor->data());
    }
    state.SetLabel(simd_build_name(build));
    set_pages_per_second(state);
    simd_force_build(std::nullopt);
}

void BM_ConvertTriangle(benchmark::State& state) {
    velkora::testing::TempFolder folder("ostrel-bench");
    const auto file = folder / "page.ppm";
    {
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << kPageWidth << " " << kPageHeight << "\n255\n";
        out.write(reinterpret_cast<const char*>(page().pixels.data()), static_cast<std::streamsize>(page().pixels.size()));
    }
    const std::vector<std::string> arguments = {"convert", file.string(), "-filter", "Triangle", "-resize",
                                                fmt::format("{}x{}!", kTensorWidth, kTensorHeight), "ppm:/dev/null"};
    for (auto _ : state) {
        if (velkora::testing::run_tool_to_file(arguments) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
    }
    set_pages_per_second(state);
}

BENCHMARK(BM_DetectorTensor)
    ->ArgName("build")
    ->Arg(static_cast<int>(SimdBuild::Baseline))
    ->Arg(static_cast<int>(SimdBuild::Sse4))
    ->Arg(static_cast<int>(SimdBuild::Avx2))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_ConvertTriangle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

using velkora::testing::RateReporter;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateReporter reporter(RateReporter::Key::FullName);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto peer = reporter.rates.begin();
    while (peer != reporter.rates.end() && !peer->first.starts_with("BM_ConvertTriangle")) ++peer;
    if (peer == reporter.rates.end() || peer->second == 0) return 0;
    fmt::print("\nDetector tensors of a {}x{} page per second, ours against convert -filter Triangle -resize:\n",
               kPageWidth, kPageHeight);
    for (const auto& [name, rate] : reporter.rates)
        if (name.starts_with("BM_DetectorTensor"))
            fmt::print("{} / convert: {:.2f}x ({:.1f} vs {:.1f} pages/s)\n", name, rate / peer->second, rate,
                       peer->second);
    return 0;
}
