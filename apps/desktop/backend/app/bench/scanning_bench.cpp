// Scanning: a document made of 50 scanned A4 pages through the scan_open command, beside img2pdf
// making a PDF of the same JPEG files; and a 50-page feeder scan from the scripted eSCL scanner on
// loopback through scan_run's task (pages saved, previews made), beside sane-airscan's
// scanimage --batch reading the same scanner. The counters give our time, the peer's (process
// start included, the median of several runs) and how many times faster we are.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "velkora-work/scanning/scan_run.hpp"

#include "app_fixture.hpp"
#include "bench_support.hpp"
#include "fake_escl_server.hpp"

using velkora::Json;
using velkora::pdf::bench::PeerComparison;
using velkora::test_support::FakeEsclServer;
using velkora::test_support::FakePage;
using velkora::test_support::FakeScanner;
using velkora::test_support::Harness;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPages = 50;

// 50 files of the same A4 page at 300 dpi.
std::vector<std::string> page_files(const velkora::testing::TempFolder& folder) {
    const std::string jpeg = velkora::test_support::a4_page_jpeg();
    std::vector<std::string> paths;
    for (std::size_t i = 1; i <= kPages; ++i) paths.push_back(folder.write("page-" + std::to_string(i) + ".jpg", jpeg));
    return paths;
}

void BM_ScanOpenFiftyPages(benchmark::State& state) {
    velkora::testing::TempFolder folder("velkora-bench-pages");
    const std::vector<std::string> paths = page_files(folder);
    std::vector<std::string> img2pdf{"img2pdf", "-o", (folder / "peer.pdf").string()};
    img2pdf.insert(img2pdf.end(), paths.begin(), paths.end());
    PeerComparison peer(state, "img2pdf", img2pdf);
    Harness h;
    for (auto _ : state) {
        auto view = h.call("scan_open", Json{{"paths", paths}, {"name", "Скан"}});
        if (!view) {
            state.SkipWithError(view.error().text().c_str());
            return;
        }
        state.PauseTiming();
        h.call("close_document", Json{{"id", (*view)["id"]}});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScanOpenFiftyPages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FeederScanFiftyPages(benchmark::State& state) {
    FakeScanner scanner = velkora::test_support::fake_scanner(
        std::vector<FakePage>(kPages, FakePage{200, velkora::test_support::a4_page_jpeg(true), false, false}));
    scanner.pages_per_job = true;
    FakeEsclServer server(std::move(scanner));

    velkora::testing::TempFolder folder("velkora-bench-feeder");
    fs::create_directories(folder / "sane");
    folder.write("sane/dll.conf", "airscan\n");
    folder.write("sane/airscan.conf",
                 "[devices]\n\"Fake\" = " + server.base() + ", eSCL\n[options]\ndiscovery = disable\n");
    fs::create_directories(folder / "batch");
    PeerComparison peer(state, "scanimage",
                        {"env", "SANE_CONFIG_DIR=" + (folder / "sane").string(), "scanimage", "-d", "airscan:e0:Fake",
                         "--source", "ADF", "--mode", "Gray", "--resolution", "300", "--format=jpeg",
                         "--batch=" + (folder / "batch" / "page-%d.jpg").string()});

    const velkora::scanning::ScanParams params{"escl:" + server.base(), "feeder", "Grayscale8", 300};
    for (auto _ : state) {
        auto result = velkora::scanning::scan_run_task(params, std::nullopt, std::stop_token{});
        if (!result) {
            state.SkipWithError(result.error().text().c_str());
            return;
        }
        state.PauseTiming();
        if (result->pages.size() != kPages) state.SkipWithError("the feeder scan missed pages");
        std::error_code ignored;
        fs::remove_all(result->dir, ignored);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FeederScanFiftyPages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
