// recognize_page on an upright and a quarter-turned A4 page of English lines and on a tilted A4
// page of Russian paragraphs, beside tesseract reading the same PNG (-l eng, -l rus); enhance_page_raster of a 2480 ×
// 3508 scan beside ImageMagick's deskew, unsharp mask and contrast stretch of the same PNG. The peers run on one thread
// (OMP_THREAD_LIMIT, MAGICK_THREAD_LIMIT: on a shared machine their spinning threads mostly wait for one another); ours
// use the default TBB and ONNX Runtime threads. Ratios are printed at the end; the peers' times include their start and
// the decoding of the picture.
//
// The page layout of the same A4 page with the shipped layout model (models/layout), resized to
// the model's 640 × 640 input, on one thread (one ONNX Runtime thread, TBB held to one), beside
// tesseract's page segmentation alone (`--psm 1 -l rus`, analysed by scripts/tesseract-layout-time
// through tesseract's own library, one thread, the language already loaded: only the analysis is
// timed).

#include "velkora-ocr/recognition.hpp"

#include <cstdio>
#include <filesystem>
#include <thread>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include "velkora-ocr/engine.hpp"
#include "velkora-ocr/enhance.hpp"
#include "velkora-test-support/ppm.hpp"
#include "velkora-test-support/rate_reporter.hpp"
#include "velkora-test-support/run_tool.hpp"
#include "velkora-test-support/scoped_env.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velkora::ocr;

const fs::path pages = VELKORA_OCR_BENCH_PAGES;

PageRaster read_page(const std::string& name) {
    auto ppm = velkora::testing::read_ppm(pages / (name + ".ppm"));
    return ppm ? PageRaster{ppm->width, ppm->height, velkora::image::PictureLayout::Rgb, std::move(ppm->samples)}
               : PageRaster{};
}

std::optional<OcrEngine> engine_of(const fs::path& folder) {
    auto made = build_ocr_engine(ocr_model_paths(folder));
    if (!made) return std::nullopt;
    return std::move(*made);
}

// The test models' engine (its recogniser reads Latin text) for the English pages, the shipped
// Cyrillic recogniser of vendor/ocr for the Russian one.
const OcrEngine* engine(const std::string& page) {
    static const std::optional<OcrEngine> latin = engine_of(VELKORA_TEST_MODELS_DIR);
    static const std::optional<OcrEngine> cyrillic = engine_of(VELKORA_OCR_BUILD_VENDOR_DIR);
    const std::optional<OcrEngine>& chosen = page.ends_with("russian") ? cyrillic : latin;
    return chosen ? &*chosen : nullptr;
}

void pages_per_second(benchmark::State& state) {
    state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RecognizePage(benchmark::State& state, const char* name) {
    const PageRaster page = read_page(name);
    const OcrEngine* reader = engine(name);
    if (reader == nullptr || page.width == 0) return state.SkipWithError("no engine or no page");
    for (auto _ : state) {
        auto read = recognize_page(*reader, page);
        if (!read) return state.SkipWithError(format_ocr_engine_error(read.error()).c_str());
        benchmark::DoNotOptimize(read->lines.data());
    }
    pages_per_second(state);
}

void BM_Tesseract(benchmark::State& state, const char* name, const char* language) {
    const velkora::testing::ScopedEnv one_thread("OMP_THREAD_LIMIT", "1");
    for (auto _ : state)
        if (velkora::testing::run_tool_to_file(
                {"tesseract", (pages / (std::string(name) + ".png")).string(), "-", "-l", language}) != 0)
            return state.SkipWithError("tesseract failed");
    pages_per_second(state);
}

void BM_EnhancePage(benchmark::State& state) {
    const PageRaster page = read_page("skewed");
    if (page.width == 0) return state.SkipWithError("no page");
    for (auto _ : state) benchmark::DoNotOptimize(enhance_page_raster(page, EnhanceOptions{}).raster.samples.data());
    pages_per_second(state);
}

void BM_Convert(benchmark::State& state) {
    const std::string out = (pages / "convert-out.png").string();
    const velkora::testing::ScopedEnv one_thread("MAGICK_THREAD_LIMIT", "1");
    for (auto _ : state)
        if (velkora::testing::run_tool_to_file({"convert", (pages / "skewed.png").string(), "-deskew", "40%",
                                                "-unsharp", "0x1+0.7", "-contrast-stretch", "1%x1%", out}) != 0)
            return state.SkipWithError("convert failed");
    pages_per_second(state);
}

// The shipped layout model as the program builds it, with one ONNX Runtime thread.
const LayoutEngine* one_thread_layout() {
    static const std::optional<LayoutEngine> built = []() -> std::optional<LayoutEngine> {
        if (engine("upright") == nullptr) return std::nullopt;  // loads the runtime
        const ostrel::ocr::LayoutDetectionConfig config;
        auto description = ostrel::ocr::layout_model_config_for_name("pp_doclayout_l");
        ostrel::ocr::SessionSettings settings;
        settings.intra_threads = 1;
        settings.inter_threads = 1;
        auto adapter = ostrel::ocr::build_layout_detection_adapter({settings, config, std::nullopt},
                                                                   ostrel::ocr::to_model_source(VELKORA_LAYOUT_MODEL),
                                                                   std::move(*description));
        if (!adapter) return std::nullopt;
        return LayoutEngine{
            config, {config, config, std::make_shared<const ostrel::ocr::LayoutDetectionAdapter>(std::move(*adapter))}};
    }();
    return built ? &*built : nullptr;
}

void BM_LayoutPage(benchmark::State& state) {
    const PageRaster page = read_page("upright");
    if (one_thread_layout() == nullptr || page.width == 0) return state.SkipWithError("no layout model or no page");
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    for (auto _ : state) {
        auto regions = detect_page_layout(*one_thread_layout(), page);
        if (!regions) return state.SkipWithError(format_ocr_engine_error(regions.error()).c_str());
        benchmark::DoNotOptimize(regions->data());
    }
    pages_per_second(state);
}

void BM_TesseractLayout(benchmark::State& state) {
    const velkora::testing::ScopedEnv one_thread("OMP_THREAD_LIMIT", "1");
    for (auto _ : state) {
        const auto run = velkora::testing::run_tool(
            {VELKORA_TESSERACT_LAYOUT_TIME, (pages / "upright.png").string(), "1"});
        double seconds = 0;
        if (run.exit_code != 0 || std::sscanf(run.output.c_str(), "%lf", &seconds) != 1)
            return state.SkipWithError("tesseract's layout analysis failed");
        state.SetIterationTime(seconds);
    }
    pages_per_second(state);
}

BENCHMARK(BM_LayoutPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TesseractLayout)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_RecognizePage, upright, "upright")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_RecognizePage, turned90, "turned-90")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_RecognizePage, tilted_russian, "tilted-russian")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Tesseract, upright, "upright", "eng")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Tesseract, turned90, "turned-90", "eng")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Tesseract, tilted_russian, "tilted-russian", "rus")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_EnhancePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

using velkora::testing::RateReporter;

void print_ratio(const RateReporter& reporter, const std::string& ours, const std::string& peer) {
    const auto a = reporter.rates.find(ours), b = reporter.rates.find(peer);
    if (a == reporter.rates.end() || b == reporter.rates.end() || a->second == 0 || b->second == 0) return;
    fmt::print("{} / {}: {:.2f}x as fast, time ratio {:.2f} ({:.0f} vs {:.0f} ms per page)\n", ours, peer,
               a->second / b->second, b->second / a->second, 1000.0 / a->second, 1000.0 / b->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateReporter reporter(RateReporter::Key::FullName);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fmt::print("\nThreads: TBB {}, machine {}\n", tbb::info::default_concurrency(),
               std::thread::hardware_concurrency());
    print_ratio(reporter, "BM_RecognizePage/upright/iterations:3/real_time",
                "BM_Tesseract/upright/iterations:2/real_time");
    print_ratio(reporter, "BM_RecognizePage/turned90/iterations:2/real_time",
                "BM_Tesseract/turned90/iterations:2/real_time");
    print_ratio(reporter, "BM_RecognizePage/tilted_russian/iterations:3/real_time",
                "BM_Tesseract/tilted_russian/iterations:2/real_time");
    print_ratio(reporter, "BM_EnhancePage/iterations:3/real_time", "BM_Convert/iterations:2/real_time");
    print_ratio(reporter, "BM_LayoutPage/iterations:5/real_time", "BM_TesseractLayout/iterations:2/manual_time");
    return 0;
}
