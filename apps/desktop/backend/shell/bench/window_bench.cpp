// The real window under a private Xvfb, driven by tests/window_e2e.py as its end-to-end tests
// are: the time from starting the program with the path of a 300-page document to its first page
// picture shown, and the animation frames of scrolling that document with the wheel. The page view's frames
// are set beside those of a plain column of blank boxes scrolled the same way, which tells the
// page view's own share from the machine's (software drawing under Xvfb). A word corrected in
// place is timed from Enter to its line shown anew and to the page's new picture on the screen,
// beside the page's page_render and the fetch of its picture alone, and beside those with the
// frame that shows the fetched picture over the page: the screen's own share of showing any new
// picture.
// The assistant's answer of 5,000 streamed pieces from a loopback stand-in is counted in frames
// beside a plain column of blank boxes scrolled one step a frame on the same screen.
// The program's own timing run gives its notes' times over a 300-page document.

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "velkora-test-support/run_tool.hpp"
#include "velkora-test-support/temp_folder.hpp"

namespace {

using nlohmann::json;

// Runs one measuring scenario; its figures, or null when it failed.
json run_scenario(const std::string& scenario) {
    const velkora::testing::TempFolder out("velkora-window-bench");
    const std::string figures = (out / "figures.json").string();
    const int code = velkora::testing::run_tool_to_file(
        {"/usr/bin/python3", VELKORA_WINDOW_E2E, scenario, "--host", VELKORA_TEST_HOST, "--program", VELKORA_PROGRAM,
         "--page-script", VELKORA_PAGE_SCRIPT, "--out", out.path().string(), "--figures", figures});
    std::ifstream in(figures);
    json found = code == 0 && in ? json::parse(in, nullptr, false) : json(nullptr);
    return found.is_object() ? found : json(nullptr);
}

// Sums of figures over the iterations, given as counters averaged over them at the end.
class Figures {
public:
    Figures(benchmark::State& state, std::initializer_list<const char*> names) : state_(state), names_(names) {}
    ~Figures() {
        for (const char* name : names_) {
            state_.counters[name] = benchmark::Counter(sums_[name], benchmark::Counter::kAvgIterations);
        }
    }
    Figures(const Figures&) = delete;
    Figures& operator=(const Figures&) = delete;

    void add(const json& figures) {
        for (const char* name : names_) sums_[name] += figures.value(name, 0.0);
    }

private:
    benchmark::State& state_;
    std::vector<const char*> names_;
    std::map<std::string, double> sums_;
};

void BM_WindowFirstPicture(benchmark::State& state) {
    Figures sums(state, {"firstPictureFromStartMs", "firstPictureFromPageMs"});
    for (auto _ : state) {
        const json figures = run_scenario("measure-launch");
        if (figures.is_null()) {
            state.SkipWithError("the measuring run failed (run window_e2e.py measure-launch to see why)");
            return;
        }
        state.SetIterationTime(figures.value("firstPictureFromStartMs", 0.0) / 1000);
        sums.add(figures);
    }
}
BENCHMARK(BM_WindowFirstPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The iteration time is the mean frame of the wheel scrolling.
void BM_WindowScroll300Pages(benchmark::State& state) {
    Figures sums(state, {"refreshMs", "wheelFrames", "wheelDropped", "wheelDroppedPercent", "wheelLongestFrameMs",
                         "pageViewMeanFrameMs", "pageViewDroppedPercent", "plainColumnMeanFrameMs",
                         "plainColumnDroppedPercent"});
    for (auto _ : state) {
        const json figures = run_scenario("measure-scroll");
        if (figures.is_null()) {
            state.SkipWithError("the measuring run failed (run window_e2e.py measure-scroll to see why)");
            return;
        }
        state.SetIterationTime(figures.value("wheelMeanFrameMs", 0.0) / 1000);
        sums.add(figures);
    }
}
BENCHMARK(BM_WindowScroll300Pages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The iteration time is the mean time from Enter to the edited line shown anew (from a band of
// the new picture, or from the whole picture); the whole picture's time is beside it.
void BM_WindowWordEdit(benchmark::State& state) {
    Figures sums(state, {"enterToLineMs", "enterToPictureMs", "renderAndFetchMs", "renderFetchAndShowMs", "rounds"});
    double line = 0;
    double edit = 0;
    double alone = 0;
    double shown = 0;
    for (auto _ : state) {
        const json figures = run_scenario("measure-word-edit");
        if (figures.is_null()) {
            state.SkipWithError("the measuring run failed (run window_e2e.py measure-word-edit to see why)");
            return;
        }
        state.SetIterationTime(figures.value("enterToLineMs", 0.0) / 1000);
        line += figures.value("enterToLineMs", 0.0);
        edit += figures.value("enterToPictureMs", 0.0);
        alone += figures.value("renderAndFetchMs", 0.0);
        shown += figures.value("renderFetchAndShowMs", 0.0);
        sums.add(figures);
    }
    state.counters["lineToAloneRatio"] = alone > 0 ? line / alone : 0;
    state.counters["editToAloneRatio"] = alone > 0 ? edit / alone : 0;
    state.counters["editToShownAloneRatio"] = shown > 0 ? edit / shown : 0;
}
BENCHMARK(BM_WindowWordEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The iteration time is the mean frame while the answer streams.
void BM_WindowAssistantStream(benchmark::State& state) {
    Figures sums(state, {"refreshMs", "deltas", "streamMs", "streamFrames", "streamDroppedPercent",
                         "streamLongestFrameMs", "plainColumnMeanFrameMs", "plainColumnDroppedPercent"});
    double stream = 0;
    double plain = 0;
    for (auto _ : state) {
        const json figures = run_scenario("measure-stream");
        if (figures.is_null()) {
            state.SkipWithError("the measuring run failed (run window_e2e.py measure-stream to see why)");
            return;
        }
        state.SetIterationTime(figures.value("streamMeanFrameMs", 0.0) / 1000);
        stream += figures.value("streamMeanFrameMs", 0.0);
        plain += figures.value("plainColumnMeanFrameMs", 0.0);
        sums.add(figures);
    }
    state.counters["streamToPlainColumnRatio"] = plain > 0 ? stream / plain : 0;
}
BENCHMARK(BM_WindowAssistantStream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The program's own timing run ("--zamer") over a 300-page document; the iteration time is the
// time to its first page, the counters are the times of its other notes.
void BM_WindowTimingRun300Pages(benchmark::State& state) {
    Figures sums(state,
                 {"firstPageMs", "scrollToEndMs", "topPageMs", "searchAndMs", "searchContractMs", "searchPageMs"});
    for (auto _ : state) {
        const json figures = run_scenario("measure-timing-run");
        if (figures.is_null()) {
            state.SkipWithError("the measuring run failed (run window_e2e.py measure-timing-run to see why)");
            return;
        }
        state.SetIterationTime(figures.value("firstPageMs", 0.0) / 1000);
        sums.add(figures);
    }
}
BENCHMARK(BM_WindowTimingRun300Pages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
