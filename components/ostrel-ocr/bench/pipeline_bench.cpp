// The pipeline as the OCR engine builds it, on the 2000-px page of English words and numbers:
// the whole run and its three parts (detection, crops, recognition), beside tesseract reading
// the same page's PNG with its default threads and with one thread. tesseract's time includes
// starting the program and reading the PNG; ours starts from the picture in memory.
//
// Then the models the program ships (the package's detector with our Cyrillic recogniser and
// its dictionary from models/ocr): building the pipeline from the three files, as the program's
// start-up does once the runtime is loaded, and recognising a whole 300-dpi A4 page of Russian
// text beside `tesseract -l rus` on the same page.

#include "ostrel-ocr/pipeline.hpp"

#include <cstdlib>
#include <filesystem>
#include <thread>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <tbb/info.h>

#include "ostrel-ocr-core/core/inference/runtime.hpp"
#include "velkora-test-support/ppm.hpp"
#include "velkora-test-support/rate_reporter.hpp"
#include "velkora-test-support/run_tool.hpp"
#include "velkora-test-support/scoped_env.hpp"

namespace {

using namespace ostrel::ocr;

const std::filesystem::path models = VELKORA_TEST_MODELS_DIR;
const std::filesystem::path pages = OSTREL_BENCH_PAGES;
const std::filesystem::path shipped = std::filesystem::path(VELKORA_SOURCE_ROOT_DIR) / "models" / "ocr";

// A page that cannot be read becomes a default picture rather than an error. The benchmarks test
// its width against 0 before they time anything, so a missing fixture ends in a skip.
RgbImage read_page(const std::string& name) {
    auto ppm = velkora::testing::read_ppm(pages / (name + ".ppm"));
    return ppm ? RgbImage(ppm->width, ppm->height, std::move(ppm->samples)) : RgbImage();
}

// Read from disk on the first call and kept for the whole process. Callers copy it before handing
// it on, because the pipeline takes its pictures by value.
const RgbImage& page() {
    static const RgbImage picture = read_page("english");
    return picture;
}

const RgbImage& russian_page() {
    static const RgbImage picture = read_page("russian-a4");
    return picture;
}

// Makes a fresh builder on each call, since `build_ocr_pipeline` takes it by value and moves out
// of it. Word boxes are on here as in `pipeline()`, so both pipelines are asked for the same
// output.
OSTRELOCRBuilder shipped_builder() {
    OSTRELOCRBuilder builder(models / "ppocr" / "pp-ocrv5_mobile_det.onnx",
                             shipped / "cyrillic_pp-ocrv5_mobile_rec.onnx", shipped / "ppocrv5_cyrillic_dict.txt");
    builder.return_word_box = true;
    return builder;
}

// Built once, on the first call, and shared by the benchmarks. A failure is remembered too: later
// calls return null without trying again. The pointer refers to a function static, so it stays
// valid until the process exits.
const OcrPipeline* pipeline() {
    static const std::optional<OcrPipeline> built = []() -> std::optional<OcrPipeline> {
        // The runtime has to be loaded before the pipeline is built, because building opens an
        // ONNX Runtime session for each model.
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

// Each iteration counts as one page, and `kIsRate` divides the count by the measured time: 4
// iterations in 2 seconds give 2 pages per second. `print_ratios` compares rates, so a benchmark
// whose iteration handles less than a page would spoil the comparison.
void set_pages_per_second(benchmark::State& state) {
    state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Besides checking, this call builds the pipeline and reads the page, so that both costs fall
// before the timed loop. A caller must return at once when it gets false.
bool ready(benchmark::State& state) {
    if (pipeline() != nullptr && page().width != 0) return true;
    state.SkipWithError("no pipeline or no page: build the tests' fixtures and the test model folder");
    return false;
}

// Depends on `pipeline()` for the loaded runtime, so it is also null when the test folder's own
// models fail to build, even if the shipped files are fine.
const OcrPipeline* shipped_pipeline() {
    static const std::optional<OcrPipeline> built = []() -> std::optional<OcrPipeline> {
        if (pipeline() == nullptr) return std::nullopt;  // loads the runtime
        auto made = build_ocr_pipeline(shipped_builder());
        if (!made) return std::nullopt;
        return std::move(*made);
    }();
    return built ? &*built : nullptr;
}

// One picture goes in, so only the first list of regions is read. A failed detection gives an
// empty list, which shows up as 0 in the `regions` counter of BM_Crops. No text type is passed, so
// the order is by lines.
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
        // The run consumes its pictures, so each iteration needs a new copy. Copying happens with
        // the clock stopped, which keeps it out of the page time.
        std::vector<RgbImage> pictures{page()};
        state.ResumeTiming();
        auto run = run_ocr_pipeline(*pipeline(), std::move(pictures));
        if (!run) state.SkipWithError(run.error().display().c_str());
    }
    set_pages_per_second(state);
}

void BM_Detection(benchmark::State& state) {
    if (!ready(state)) return;
    // The picture is copied and shared once, before the loop. Iterations then time the detector,
    // not the copying of pixels.
    const SharedImage picture = share_image(RgbImage(page()));
    for (auto _ : state) benchmark::DoNotOptimize(pipeline()->text_detection->detect(StageInput::unnamed({picture})));
    set_pages_per_second(state);
}

void BM_Crops(benchmark::State& state) {
    if (!ready(state)) return;
    const SharedImage picture = share_image(RgbImage(page()));
    // Detection runs once, outside the loop, so its cost does not count towards the crops.
    const std::vector<Polygon> polygons = detected_polygons();
    // One iteration cuts out every region of the page, which makes the rate one of whole pages,
    // comparable with the other parts.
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
    // A region that cannot be cut gets no job, but `region_index` stays its place in `polygons`:
    // if region 1 of 3 fails, the jobs carry 0 and 2. The ratio is width over height, so a 320 by
    // 40 crop gives 8, and a height of 0 is taken as 1 to avoid dividing by zero.
    for (std::size_t i = 0; i < polygons.size(); ++i)
        if (auto crop = crop_region_image(picture, polygons[i]))
            jobs.push_back(
                {0, i, polygons[i], *crop, std::nullopt,
                 static_cast<float>((*crop)->width) / static_cast<float>(std::max<std::uint32_t>((*crop)->height, 1))});
    for (auto _ : state) {
        // Slots are rebuilt for each iteration so that no result is left over from the last. There
        // is one row, as every job has picture index 0, and it is as long as `polygons` rather
        // than `jobs`, because slots outside the lists are dropped.
        std::vector<std::vector<std::optional<TextRegion>>> slots(
            1, std::vector<std::optional<TextRegion>>(polygons.size()));
        // `jobs` is passed by value, so the list stays whole for the next iteration; the time
        // includes that copy.
        auto done = recognize_image_regions(*pipeline(), jobs, slots);
        if (!done) state.SkipWithError(done.error().display().c_str());
    }
    set_pages_per_second(state);
}

void BM_Tesseract(benchmark::State& state) {
    // Declared outside the `if` so that the override lasts through the loop and reaches each
    // tesseract process started there. With argument 0 it stays empty and the environment is left
    // as it was.
    std::optional<velkora::testing::ScopedEnv> one_thread;
    if (state.range(0) == 1) one_thread.emplace("OMP_THREAD_LIMIT", "1");
    // The "-" sends the recognised text to standard output.
    const std::vector<std::string> arguments = {"tesseract", (pages / "english.png").string(), "-", "-l", "eng"};
    for (auto _ : state) {
        if (velkora::testing::run_tool_to_file(arguments) != 0) {
            state.SkipWithError("tesseract failed");
            return;
        }
    }
    set_pages_per_second(state);
}

void BM_ShippedModelsLoad(benchmark::State& state) {
    // This first call loads the runtime and builds the pipeline once, so the loop times only
    // repeated builds whose files have been read before.
    if (shipped_pipeline() == nullptr) {
        state.SkipWithError("the shipped recogniser does not load: see models/ocr");
        return;
    }
    for (auto _ : state) {
        auto made = build_ocr_pipeline(shipped_builder());
        if (!made) state.SkipWithError(made.error().display().c_str());
        benchmark::DoNotOptimize(made);
    }
}

void BM_RussianPage(benchmark::State& state) {
    // The shipped pipeline is built and the page read here, ahead of the loop, just as `ready`
    // does for the English benchmarks.
    if (shipped_pipeline() == nullptr || russian_page().width == 0) {
        state.SkipWithError("no shipped recogniser or no Russian page");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<RgbImage> pictures{russian_page()};
        state.ResumeTiming();
        auto run = run_ocr_pipeline(*shipped_pipeline(), std::move(pictures));
        if (!run) state.SkipWithError(run.error().display().c_str());
    }
    set_pages_per_second(state);
}

void BM_RussianTesseract(benchmark::State& state) {
    std::optional<velkora::testing::ScopedEnv> one_thread;
    if (state.range(0) == 1) one_thread.emplace("OMP_THREAD_LIMIT", "1");
    const std::vector<std::string> arguments = {"tesseract", (pages / "russian-a4.png").string(), "-", "-l", "rus"};
    for (auto _ : state) {
        if (velkora::testing::run_tool_to_file(arguments) != 0) {
            state.SkipWithError("tesseract -l rus failed");
            return;
        }
    }
    set_pages_per_second(state);
}

// The fixed iteration count and the real-time setting become part of the benchmark's name, which
// `main` looks up in full, so change both together. Wall-clock time is used because the work
// spreads over several threads.
BENCHMARK(BM_Pipeline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_Detection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_Crops)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_Recognition)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
// The two arguments give two entries that both begin with "BM_Tesseract/", the prefix under which
// `main` collects the peers. 0 means no limit is set and 1 means a single thread.
BENCHMARK(BM_Tesseract)
    ->ArgName("omp_thread_limit")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_ShippedModelsLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RussianPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_RussianTesseract)
    ->ArgName("omp_thread_limit")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

using velkora::testing::RateReporter;

// Our pages per second over each peer's, and the time of a page of each: a time ratio under
// 0.33 means our page takes under a third of the peer's.
void print_ratios(const RateReporter& reporter, const std::string& ours_name, const std::string& peer_prefix) {
    const auto ours = reporter.rates.find(ours_name);
    // Our entry is absent when a command-line filter left the benchmark out. The zero test
    // protects the divisions below.
    if (ours == reporter.rates.end() || ours->second == 0) return;
    // With ours at 10 pages per second and a peer at 2, the line reads 5.00x as fast, time ratio
    // 0.20, 100 vs 500 ms per page.
    for (const auto& [name, rate] : reporter.rates)
        if (name.starts_with(peer_prefix) && rate > 0)
            fmt::print("{} / {}: {:.2f}x as fast, time ratio {:.2f} ({:.0f} vs {:.0f} ms per page)\n", ours_name, name,
                       ours->second / rate, rate / ours->second, 1000.0 / ours->second, 1000.0 / rate);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateReporter reporter(RateReporter::Key::FullName);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fmt::print("\nThreads: TBB {}, ONNX Runtime its default (one per core), machine {}\n",
               tbb::info::default_concurrency(), std::thread::hardware_concurrency());
    // The ratios need the rates the reporter gathered, so they are printed after the run.
    print_ratios(reporter, "BM_Pipeline/iterations:4/real_time", "BM_Tesseract/");
    print_ratios(reporter, "BM_RussianPage/iterations:4/real_time", "BM_RussianTesseract/");
    return 0;
}
