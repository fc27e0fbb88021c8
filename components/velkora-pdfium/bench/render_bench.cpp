// Renders every page of a 50-page mixed document at 1600 pixels wide, through our binding and
// through pdftoppm and mutool at the same pixel size, and prints pages per second and the ratios.
// Raw pictures are compared with the tools writing PPM files, PNG encoding with them writing PNG
// files; the tools' numbers include starting the program once per run of the 50 pages.

#include "velkora-pdfium/render.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "velkora-test-support/rate_reporter.hpp"
#include "velkora-test-support/run_tool.hpp"

namespace {
namespace fs = std::filesystem;
using namespace velkora::pdfium;

// The width handed to our renderer and to mutool as it stands, while pdftoppm takes a resolution
// worked out from it. Changing it moves all the benchmarks together.
constexpr std::uint32_t kWidth = 1600;
// Serves both as the page loop's bound and as the factor in the rate. The peer tools are given no
// page range and draw the whole file, so the document must have exactly this many pages for the
// rates to be comparable.
constexpr int kPages = 50;
// 210 mm in points: 210 / 25.4 × 72. With kWidth at 1600 the resolution becomes 1600 × 72 /
// 595.2756, passed to pdftoppm as 193.5238.
constexpr double kA4WidthPoints = 595.2756;
const fs::path kDocument = VELKORA_BENCH_DOCUMENT;

// The benchmark document under one render key, as an open document's revision would be.
RenderSource document_source() {
    std::ifstream in(kDocument, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An anonymous source has its pages closed after each render, so later iterations load and
    // decode every page again instead of reusing kept ones, as a fresh run of a tool does.
    return anonymous_render_source(std::make_shared<const std::string>(std::move(bytes).str()));
}

PdfiumHandle shared_pdfium() {
    // Loaded on the first call and shared by both of our benchmarks. They call this before their
    // timed loops, so loading the library is not measured.
    static PdfiumHandle pdfium = [] {
        auto engine = load_pdfium_engine(std::nullopt);
        // A failed load still gives a usable lock, one whose guard returns a null engine.
        return std::make_shared<PdfiumLock>(engine ? std::optional(std::move(*engine)) : std::nullopt);
    }();
    return pdfium;
}

class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        path_ = fs::temp_directory_path() / fmt::format("velkora-bench-{:08x}", random());
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void set_pages_per_second(benchmark::State& state) {
    // kIsRate divides the total by the elapsed time: 3 iterations in 2 seconds give 150 / 2 = 75
    // pages per second. Call it after the loop, when the iteration count is final.
    state.counters["pages_per_s"] = benchmark::Counter(double(kPages) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}

void BM_RenderPageImage(benchmark::State& state) {
    const RenderSource source = document_source();
    const PdfiumHandle pdfium = shared_pdfium();
    for (auto _ : state) {
        // Taken once per iteration and held over all the pages, since render_page_image expects
        // its caller to hold the lock.
        const auto guard = pdfium->lock();
        if (!guard.engine()) {
            state.SkipWithError("PDFium is not loadable");
            return;
        }
        for (int page = 0; page < kPages; ++page) {
            auto image = render_page_image(*guard.engine(), source, std::uint64_t(page), kWidth, true);
            if (!image) {
                state.SkipWithError(image.error().message().c_str());
                return;
            }
            benchmark::DoNotOptimize(image->samples.data());
        }
    }
    set_pages_per_second(state);
}

void BM_RenderPagePng(benchmark::State& state) {
    const RenderSource source = document_source();
    const PdfiumHandle pdfium = shared_pdfium();
    for (auto _ : state) {
        for (int page = 0; page < kPages; ++page) {
            // No guard may be held here: render_page_png takes the same non-recursive mutex
            // itself, and releases it before encoding. A missing engine comes back as an error.
            auto png = render_page_png(*pdfium, "", source, std::uint64_t(page), kWidth);
            if (!png) {
                state.SkipWithError(png.error().message().c_str());
                return;
            }
            benchmark::DoNotOptimize(png->data());
        }
    }
    set_pages_per_second(state);
}

// Runs a peer tool over the whole document once per iteration.
void run_peer(benchmark::State& state, const std::vector<std::string>& arguments) {
    for (auto _ : state) {
        if (velkora::testing::run_tool_to_file(arguments) != 0) {
            state.SkipWithError(("failed: " + arguments.front()).c_str());
            return;
        }
    }
    set_pages_per_second(state);
}

// The resolution at which an A4 page is kWidth pixels wide.
std::string pdftoppm_dpi() { return fmt::format("{:.4f}", kWidth * 72.0 / kA4WidthPoints); }

void BM_PdftoppmPng(benchmark::State& state) {
    ScratchFolder out;
    // "p" is a file name prefix to which pdftoppm adds the page number. The folder outlives the
    // timed loop, so deleting the pictures is not timed.
    run_peer(state, {"pdftoppm", "-r", pdftoppm_dpi(), "-png", kDocument.string(), (out.path() / "p").string()});
}

void BM_PdftoppmPpm(benchmark::State& state) {
    ScratchFolder out;
    run_peer(state, {"pdftoppm", "-r", pdftoppm_dpi(), kDocument.string(), (out.path() / "p").string()});
}

void BM_MutoolDrawPng(benchmark::State& state) {
    ScratchFolder out;
    // mutool puts the page number in place of %d and picks the output format from the extension.
    run_peer(state, {"mutool", "draw", "-q", "-w", std::to_string(kWidth), "-o", (out.path() / "p%d.png").string(),
                     kDocument.string()});
}

void BM_MutoolDrawPpm(benchmark::State& state) {
    ScratchFolder out;
    run_peer(state, {"mutool", "draw", "-q", "-w", std::to_string(kWidth), "-o", (out.path() / "p%d.ppm").string(),
                     kDocument.string()});
}

// Real time matters for the peers: their work happens in child processes, which this process's own
// CPU time would leave out.
BENCHMARK(BM_RenderPageImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RenderPagePng)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PdftoppmPpm)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PdftoppmPng)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MutoolDrawPpm)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MutoolDrawPng)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

using velkora::testing::RateReporter;

void print_ratio(const RateReporter& reporter, const char* ours, const char* peer) {
    const auto a = reporter.rates.find(ours);
    const auto b = reporter.rates.find(peer);
    // A benchmark that was filtered out or failed may have no rate; its ratio is then left out
    // silently, and a zero rate is never divided by.
    if (a == reporter.rates.end() || b == reporter.rates.end() || b->second == 0) return;
    fmt::print("{} / {}: {:.2f}× ({:.1f} vs {:.1f} pages/s)\n", ours, peer, a->second / b->second, a->second,
               b->second);
}

}  // namespace

// The reporter gathers rates while the benchmarks run, so the ratios can be printed only
// afterwards. The names below must match the registered functions, and each pairs raw with PPM or
// PNG with PNG.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fmt::print("\nPages per second at {} pixels wide, ours against the peer tools:\n", kWidth);
    print_ratio(reporter, "BM_RenderPageImage", "BM_PdftoppmPpm");
    print_ratio(reporter, "BM_RenderPageImage", "BM_MutoolDrawPpm");
    print_ratio(reporter, "BM_RenderPagePng", "BM_PdftoppmPng");
    print_ratio(reporter, "BM_RenderPagePng", "BM_MutoolDrawPng");
    return 0;
}
