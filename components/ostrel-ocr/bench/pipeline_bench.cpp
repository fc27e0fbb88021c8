// The pipeline as the OCR engine builds it, on the 2000-px page of English words and numbers:
// the whole run and its three parts (detection, crops, recognition), beside tesseract reading
// the same page's PNG with its default threads and with one thread. tesseract's time includes
// starting the program and reading the PNG; ours starts from the picture in memory.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <tbb/info.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ostrel-ocr-core/core/inference/runtime.hpp"
#include "ostrel-ocr/pipeline.hpp"
#include "velkora-test-support/ppm.hpp"
#include "velkora-test-support/rate_reporter.hpp"
#include "velkora-test-support/run_tool.hpp"
#include "velkora-test-support/scoped_env.hpp"

namespace {

using namespace ostrel::ocr;

const std::filesystem::path models = VELKORA_TEST_MODELS_DIR;
const std::filesystem::path pages = OSTREL_BENCH_PAGES;

const RgbImage& page() {
    static const RgbImage picture = [] {
        auto ppm = velkora::testing::read_ppm(pages / "english.ppm");
        return ppm ? RgbImage(ppm->width, ppm->height, std::move(ppm->pixels)) : RgbImage();
    }();
    return picture;
}

const OcrPipeline* pipeline() {
    static const std::optional<OcrPipeline> built = []() -> std::optional<OcrPipeline> {
        if (!load_onnx_runtime(models / "libonnxruntime.so")) return std::nullopt;
        OSTRELOCRBuilder builder(models / "ppocr" / "pp-ocrv5_mobile_det.onnx",
                                 models / "ppocr" / "cyrillic_pp-ocrv5_mobile_rec.onnx",
                                 models / "ppocr" / "ppocrv5_cyrillic_dict.txt");
        builder.return_word_box = true;
        auto made = build_ocr_pipeline(std::move(builder));
        if (!made) return std::nullopt;
        return std::move(*made);
    }();
    return built ? &*built : nullptr;
}

void set_pages_per_second(benchmark::State& state) {
    state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

bool ready(benchmark::State& state) {
    if (pipeline() != nullptr && page().width != 0) return true;
    state.SkipWithError("no pipeline or no page: build the tests' fixtures and the test model folder");
    return false;
}

std::vector<Polygon> detected_polygons() {
    auto found = pipeline()->text_detection->detect(StageInput::unnamed({share_image(RgbImage(page()))}));
    std::vector<Polygon> polygons;
    if (found && !found->empty())
        for (DetectedRegion& r : found->front()) polygons.push_back(std::move(r.polygon));
    return sort_regions_reading_order(std::nullopt, polygons);
}

void BM_Pipeline(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<RgbImage> pictures{page()};
        state.ResumeTiming();
        auto run = run_ocr_pipeline(*pipeline(), std::move(pictures));
        if (!run) state.SkipWithError(run.error().display().c_str());
    }
    set_pages_per_second(state);
}

void BM_Detection(benchmark::State& state) {
    if (!ready(state)) return;
    const SharedImage picture = share_image(RgbImage(page()));
    for (auto _ : state) benchmark::DoNotOptimize(pipeline()->text_detection->detect(StageInput::unnamed({picture})));
    set_pages_per_second(state);
}

void BM_Crops(benchmark::State& state) {
    if (!ready(state)) return;
    const SharedImage picture = share_image(RgbImage(page()));
    const std::vector<Polygon> polygons = detected_polygons();
    for (auto _ : state)
        for (const Polygon& p : polygons) benchmark::DoNotOptimize(crop_region_image(picture, p));
    state.counters["regions"] = static_cast<double>(polygons.size());
    set_pages_per_second(state);
}

void BM_Recognition(benchmark::State& state) {
    if (!ready(state)) return;
    const SharedImage picture = share_image(RgbImage(page()));
    const std::vector<Polygon> polygons = detected_polygons();
    std::vector<RecognitionJob> jobs;
    for (std::size_t i = 0; i < polygons.size(); ++i)
        if (auto crop = crop_region_image(picture, polygons[i]))
            jobs.push_back({0, i, polygons[i], *crop, std::nullopt,
                            static_cast<float>((*crop)->width) / static_cast<float>(std::max<std::uint32_t>((*crop)->height, 1))});
    for (auto _ : state) {
        std::vector<std::vector<std::optional<TextRegion>>> slots(1, std::vector<std::optional<TextRegion>>(polygons.size()));
        auto done = recognize_image_regions(*pipeline(), jobs, slots);
        if (!done) state.SkipWithError(done.error().display().c_str());
    }
    set_pages_per_second(state);
}

void BM_Tesseract(benchmark::State& state) {
    std::optional<velkora::testing::ScopedEnv> one_thread;
    if (state.range(0) == 1) one_thread.emplace("OMP_THREAD_LIMIT", "1");
    const std::vector<std::string> arguments = {"tesseract", (pages / "english.png").string(), "-", "-l", "eng"};
    for (auto _ : state) {
        if (velkora::testing::run_tool_to_file(arguments) != 0) {
            state.SkipWithError("tesseract failed");
            return;
        }
    }
    set_pages_per_second(state);
}

BENCHMARK(BM_Pipeline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_Detection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_Crops)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_Recognition)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_Tesseract)->ArgName("omp_thread_limit")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

using velkora::testing::RateReporter;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateReporter reporter(RateReporter::Key::FullName);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fmt::print("\nThreads: TBB {}, machine {}\n", tbb::info::default_concurrency(), std::thread::hardware_concurrency());
    const auto ours = reporter.rates.find("BM_Pipeline/iterations:4/real_time");
    if (ours == reporter.rates.end() || ours->second == 0) return 0;
    for (const auto& [name, rate] : reporter.rates)
        if (name.starts_with("BM_Tesseract") && rate > 0)
            fmt::print("pipeline / {}: {:.2f}x ({:.0f} vs {:.0f} ms per page)\n", name, ours->second / rate,
                       1000.0 / ours->second, 1000.0 / rate);
    return 0;
}
