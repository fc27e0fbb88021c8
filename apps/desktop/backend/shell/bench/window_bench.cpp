// The real window under a private Xvfb, driven by tests/window_e2e.py as its end-to-end tests
// are: the time from starting the program with a PDF path to the first page picture shown, and
// the animation frames of scrolling a 300-page document with the wheel. The page view's frames
// are set beside those of a plain column of blank boxes scrolled the same way, which tells the
// page view's own share from the machine's (software drawing under Xvfb).

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "velkora-test-support/run_tool.hpp"
#include "velkora-test-support/temp_folder.hpp"

namespace {

using nlohmann::json;

// Runs one measuring scenario; its figures, or null when it failed.
json run_scenario(const std::string& scenario) {
    const velkora::testing::TempFolder out("velkora-window-bench");
    const std::string figures = (out / "figures.json").string();
    const int code = velkora::testing::run_tool_to_file(
        {"/usr/bin/python3", VELKORA_WINDOW_E2E, scenario, "--host", VELKORA_TEST_HOST, "--program",
         VELKORA_PROGRAM, "--page-script", VELKORA_PAGE_SCRIPT, "--out", out.path().string(),
         "--figures", figures});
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
    Figures sums(state, {"refreshMs", "wheelFrames", "wheelDropped", "wheelDroppedPercent",
                         "wheelLongestFrameMs", "pageViewMeanFrameMs", "pageViewDroppedPercent",
                         "plainColumnMeanFrameMs", "plainColumnDroppedPercent"});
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

}  // namespace

BENCHMARK_MAIN();
