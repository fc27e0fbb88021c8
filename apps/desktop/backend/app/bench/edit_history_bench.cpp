// Changes that rebuild a document after many word corrections, beside the first corrections, on
// one page of a LibreOffice Writer file (bench/make_edit_history_inputs.py: about 300 words in a
// Liberation Serif subset without capitals, so that every new word is set in a face of the font
// set), with the font set of the build, whole commands as the window sends them.
//
// - The first corrections of the page: ten new words corrected one after another.
// - With 150 words of the page corrected: a re-correction of an already corrected word (the
//   earlier edit taken out, the document rebuilt, the word corrected again), an undo (the word
//   corrected again between iterations, outside the time) and a page rotation.
// - The replay alone of 150 corrections from the source bytes, past every checkpoint: keeping
//   what was read from step to step, and as a plain replay makes it (every step reading afresh and
//   compressing what it changed at once, as each replayed edit did before replays kept reads).
// Counters: ours_ms; on the rows after 150 corrections x_first (how many times the first
// corrections' time, measured in the same run, the change takes).

#include <chrono>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "velkora-documents/edit_log.hpp"
#include "velkora-app/app_state.hpp"

#include "app_fixture.hpp"

namespace fs = std::filesystem;
using velkora::Json;
using velkora::test_support::Harness;

namespace {

const fs::path kInput = fs::path(VELKORA_EDIT_HISTORY_INPUTS) / "writer-page.pdf";
constexpr std::uint64_t kHistory = 150;

double first_edits_ms = 0;  // set by the first row

velkora::EngineLoaders engines_with_fonts() {
    velkora::EngineLoaders loaders = velkora::test_support::missing_engines();
    loaders.load_fonts = velkora::default_engine_loaders().load_fonts;
    return loaders;
}

Json replacement(std::uint64_t word, std::string_view text) {
    return Json{{"wordId", word}, {"text", text}, {"face", nullptr}, {"style", nullptr}};
}

// Ends the row with `failed` when a command fails.
bool call(benchmark::State& state, Harness& h, std::string_view name, Json args) {
    auto answer = h.call(name, std::move(args));
    if (!answer) state.SkipWithError(answer.error().text().c_str());
    return answer.has_value();
}

// The Writer page open, with the first `edits` of its words corrected.
bool open_with_history(benchmark::State& state, Harness& h, std::uint64_t edits) {
    if (!call(state, h, "open_document", Json{{"path", kInput.string()}})) return false;
    for (std::uint64_t word = 0; word < edits; ++word)
        if (!call(state, h, "replace_word", replacement(word, word % 2 ? "Щёлк" : "Ёжик"))) return false;
    return true;
}

// The counters of a row: its mean time, and that time in first corrections.
void report(benchmark::State& state, double total_ms) {
    const double ours_ms = total_ms / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ours_ms"] = ours_ms;
    if (first_edits_ms > 0) state.counters["x_first"] = ours_ms / first_edits_ms;
}

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_FirstCorrections(benchmark::State& state) {
    Harness h({"velkora"}, {}, engines_with_fonts());
    if (!open_with_history(state, h, 0)) return;
    std::uint64_t word = 0;
    const auto start = Clock::now();
    for (auto _ : state)
        if (!call(state, h, "replace_word", replacement(word++, "Щёлк"))) return;
    report(state, ms_since(start));
    first_edits_ms = state.counters["ours_ms"];
}
BENCHMARK(BM_FirstCorrections)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReCorrectionAfter150(benchmark::State& state) {
    Harness h({"velkora"}, {}, engines_with_fonts());
    if (!open_with_history(state, h, kHistory)) return;
    bool even = false;
    const auto start = Clock::now();
    for (auto _ : state)
        if (!call(state, h, "replace_word", replacement(kHistory / 2, (even = !even) ? "Ёлка" : "Щука"))) return;
    report(state, ms_since(start));
}
BENCHMARK(BM_ReCorrectionAfter150)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UndoAfter150(benchmark::State& state) {
    Harness h({"velkora"}, {}, engines_with_fonts());
    if (!open_with_history(state, h, kHistory)) return;
    double total_ms = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool undone = call(state, h, "undo", Json::object());
        total_ms += ms_since(start);
        state.PauseTiming();
        const bool redone = undone && call(state, h, "replace_word", replacement(kHistory - 1, "Щёлк"));
        state.ResumeTiming();
        if (!redone) return;
    }
    report(state, total_ms);
}
BENCHMARK(BM_UndoAfter150)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RotateAfter150(benchmark::State& state) {
    Harness h({"velkora"}, {}, engines_with_fonts());
    if (!open_with_history(state, h, kHistory)) return;
    const auto start = Clock::now();
    for (auto _ : state)
        if (!call(state, h, "rotate_page", Json{{"page", 0}, {"delta", 90}})) return;
    report(state, ms_since(start));
}
BENCHMARK(BM_RotateAfter150)->Unit(benchmark::kMillisecond)->Iterations(5);

void rebuild_after_150(benchmark::State& state, velkora::ReplayReads reads) {
    Harness h({"velkora"}, {}, engines_with_fonts());
    if (!open_with_history(state, h, kHistory)) return;
    auto document = velkora::lock_active_document(h.state().documents);
    const auto start = Clock::now();
    for (auto _ : state)
        if (auto rebuilt = velkora::replay_from_source(**document, h.state().documents.font_set.get(), reads);
            !rebuilt) {
            state.SkipWithError(rebuilt.error().text().c_str());
            return;
        }
    report(state, ms_since(start));
}

void BM_RebuildAfter150(benchmark::State& state) { rebuild_after_150(state, velkora::ReplayReads::Reusing); }
BENCHMARK(BM_RebuildAfter150)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlainRebuildAfter150(benchmark::State& state) { rebuild_after_150(state, velkora::ReplayReads::Plain); }
BENCHMARK(BM_PlainRebuildAfter150)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
