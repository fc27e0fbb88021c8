// Classifying the pages of a freshly parsed document, as opening does, beside the full reading of
// every distinct page's words that opening used to do: the whole-process benchmark's 3-page,
// 900-page repeated and 900-page distinct files. Each iteration parses the file afresh (not
// timed), so that no font or form read by an earlier iteration is found kept.

#include <string>

#include <benchmark/benchmark.h>

#include "velkora-pdf/document.hpp"
#include "velkora-documents/page_classification.hpp"

#include "app_fixture.hpp"
#include "documents/page_readings.hpp"

namespace {

const char* kFiles[] = {"three-pages.pdf", "repeated-900.pdf", "distinct-900.pdf"};

template <typename Classify>
void classify_file(benchmark::State& state, Classify classify) {
    const char* name = kFiles[state.range(0)];
    const std::string bytes = velkora::test_support::read_text(std::string(VELKORA_CMD_BENCH_INPUTS) + "/" + name);
    for (auto _ : state) {
        state.PauseTiming();
        auto document = velkora::pdf::load_pdf_document(bytes);
        if (!document) {
            state.SkipWithError("the file does not parse");
            return;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(classify(**document));
    }
    state.SetLabel(name);
}

void BM_ClassifyPages(benchmark::State& state) {
    classify_file(state, [](const velkora::pdf::PdfDocument& d) { return velkora::classify_pages(d); });
}
BENCHMARK(BM_ClassifyPages)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_ClassifyPagesByWords(benchmark::State& state) {
    classify_file(state, [](const velkora::pdf::PdfDocument& d) { return velkora::classify_pages_by_words(d); });
}
BENCHMARK(BM_ClassifyPagesByWords)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
