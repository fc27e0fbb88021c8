// Comparison benchmarks.
//
// Two 300-page PDFs (bench/make_compare_pdfs.py: reportlab prose, one word replaced on every
// page of the second): compare_start until the job is done, beside pdftotext of both and diff
// of the two texts. The token diff alone on the texts of those PDFs, beside git diff
// --no-index --patience over files with one token per line. And two sequences of 150,000
// tokens drawn at random from a vocabulary of 5,000 words (no word occurs once, so nothing
// anchors the diff), bounded by the 8-second deadline: ours_ms shows the limit. Peer times include process start.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "velkora-compare/diff.hpp"
#include "velkora-work/compare/document_blocks.hpp"

#include "app_fixture.hpp"
#include "bench_support.hpp"

namespace fs = std::filesystem;
using velkora::Json;
using velkora::pdf::bench::PeerComparison;
using velkora::test_support::Harness;
namespace compare = velkora::compare;

namespace {

constexpr int kPages = 300;

// What the benchmarks share: the two PDFs, their token files for the peer, and the documents
// already built from them, so that the token diff can be timed without opening a PDF.
struct Inputs {
    fs::path folder;
    fs::path v1, v2;
    fs::path tokens1, tokens2;  // one token per line
    compare::CompareDocument document1, document2;
};

// Goes through the open command and then takes the active document, so it relies on the file just
// opened being the active one. Either failure throws, since there would be nothing to measure.
compare::CompareDocument document_of(Harness& h, const fs::path& pdf) {
    auto view = h.call("open_document", Json{{"path", pdf.string()}, {"password", nullptr}});
    if (!view) throw std::runtime_error(view.error().text());
    auto document = velkora::lock_active_document(h.state().documents);
    if (!document) throw std::runtime_error(document.error().text());
    return velkora::build_document_blocks(h.state().documents, **document, pdf.filename().string(), false, false)
        .document;
}

// Writes the key rather than the text, and leaves boilerplate tokens out. With one token per line,
// git's line diff becomes a diff of tokens.
void write_tokens(const compare::CompareDocument& document, const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    for (const compare::CompareToken* token : compare::flatten_tokens(document))
        if (!token->boilerplate) out << token->key << '\n';
}

const Inputs& inputs() {
    // Built on the first call and shared by every later one, so the PDFs are generated and read
    // once per process and each benchmark sees the same pair.
    static const Inputs in = [] {
        Inputs i;
        // mkdtemp replaces the six X's in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "velkora-compare-bench-XXXXXX").string();
        i.folder = ::mkdtemp(pattern.data());
        // Must come before document_of, which opens the v1.pdf and v2.pdf expected from this
        // script.
        velkora::pdf::bench::run_ms(
            {"/usr/bin/python3", VELKORA_COMPARE_BENCH_SCRIPT, i.folder.string(), std::to_string(kPages)});
        i.v1 = i.folder / "v1.pdf";
        i.v2 = i.folder / "v2.pdf";
        Harness h;
        i.document1 = document_of(h, i.v1);
        i.document2 = document_of(h, i.v2);
        i.tokens1 = i.folder / "v1.tokens";
        i.tokens2 = i.folder / "v2.tokens";
        write_tokens(i.document1, i.tokens1);
        write_tokens(i.document2, i.tokens2);
        return i;
    }();
    return in;
}

void BM_CompareTwo300PagePdfsToDone(benchmark::State& state) {
    const Inputs& in = inputs();
    Harness h;
    const std::string a = in.v1.string(), b = in.v2.string(), folder = in.folder.string();
    // diff exits with 1 when the texts differ, as they do here, so `true` hides its status. The &&
    // chain still lets a failing pdftotext show.
    PeerComparison peer(state, "pdftotext_diff",
                        {"sh", "-c",
                         "pdftotext '" + a + "' '" + folder + "/a.txt' && pdftotext '" + b + "' '" + folder +
                             "/b.txt' && { diff '" + folder + "/a.txt' '" + folder + "/b.txt' > /dev/null; true; }"});
    std::size_t changes = 0;
    for (auto _ : state) {
        auto started = h.call("compare_start", Json{{"a", {{"kind", "file"}, {"path", a}}},
                                                    {"b", {{"kind", "file"}, {"path", b}}},
                                                    {"options", Json::object()}});
        if (!started) {
            state.SkipWithError(started.error().text().c_str());
            return;
        }
        // compare_start answers with an id while the work runs as a job; waiting here puts the
        // whole comparison inside the measured time and has the result ready for compare_result.
        h.state().work.jobs.wait_all();
        const Json id = (*started)["id"];
        auto result = h.call("compare_result", Json{{"id", id}});
        if (!result) {
            state.SkipWithError(result.error().text().c_str());
            return;
        }
        changes = (*result)["changes"].size();
        // Closed in each iteration, so finished comparisons do not pile up in the harness from one
        // iteration to the next.
        h.call("compare_close", Json{{"id", id}});
    }
    state.counters["changes"] = static_cast<double>(changes);
}
BENCHMARK(BM_CompareTwo300PagePdfsToDone)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TokenDiffOf300Pages(benchmark::State& state) {
    const Inputs& in = inputs();
    // git diff --no-index also exits with 1 on a difference, hence the closing `true`.
    PeerComparison peer(state, "git_diff_patience",
                        {"sh", "-c",
                         "git diff --no-index --patience '" + in.tokens1.string() + "' '" + in.tokens2.string() +
                             "' > /dev/null; true"});
    std::size_t changes = 0, tokens = 0;
    for (auto _ : state) {
        // Both documents were built by inputs(), so the loop times the diff alone, with default
        // options.
        const compare::CompareResult result = compare::diff_documents(in.document1, in.document2, {});
        changes = result.changes.size();
        tokens = result.summary.tokens_a;
    }
    state.counters["changes"] = static_cast<double>(changes);
    state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_TokenDiffOf300Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

// Draws words w0 to w4999 with text and key alike. At 150,000 tokens each word comes about 30
// times on average.
compare::CompareDocument random_document(std::mt19937& random, std::size_t count) {
    compare::CompareDocument document;
    compare::CompareLine line;
    for (std::size_t i = 0; i < count; ++i) {
        compare::CompareToken token;
        token.text = token.key = "w" + std::to_string(random() % 5000);
        token.place.line = i / 12;
        line.tokens.push_back(std::move(token));
    }
    document.blocks.push_back({compare::CompareBlockKind::Paragraph, std::nullopt, {std::move(line)}});
    return document;
}

void BM_RandomVocabularyPairStopsAtTheDeadline(benchmark::State& state) {
    // The fixed seed gives the same pair on every run. The second document continues the
    // generator's sequence, so it differs from the first.
    std::mt19937 random(5);
    const compare::CompareDocument a = random_document(random, 150000), b = random_document(random, 150000);
    std::size_t changes = 0;
    // Started after both documents are drawn, so ours_ms leaves their making out. It is the mean
    // over the iterations, here just one, to be read beside limit_ms.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) changes = compare::diff_documents(a, b, {}).changes.size();
    state.counters["ours_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    state.counters["limit_ms"] = 8000;
    state.counters["changes"] = static_cast<double>(changes);
}
// One iteration is enough, as each may last until the deadline.
BENCHMARK(BM_RandomVocabularyPairStopsAtTheDeadline)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // The folder is passed as a function, so inputs() is not run merely by reaching this call.
    return velkora::pdf::bench::run_benchmarks(argc, argv, [] { return inputs().folder; });
}
