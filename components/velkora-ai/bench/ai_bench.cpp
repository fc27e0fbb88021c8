// The assistant's benchmarks.
//
// A streamed answer of 20 MB (events of 200 characters of text, sent in 64 KiB pieces by the
// scripted loopback server) read through chat_completion, beside curl -sN fetching the same
// stream from the same server. And search_document over the assistant's document of a 300-page
// text PDF (bench/make_text_pdf.py of velkora-pdf; words by velkora-pdf, blocks by
// velkora-compare's layout) for a phrase of its last page, so that every block is searched,
// beside pdftotext of the file piped into grep -c. Peer times include process start.

#include <string>

#include <benchmark/benchmark.h>

#include "velkora-ai/client.hpp"
#include "velkora-ai/document.hpp"
#include "velkora-ai/tools.hpp"
#include "velkora-compare/layout.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/page_geometry.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-test-support/scoped_env.hpp"
#include "velkora-test-support/scripted_server.hpp"

#include "bench_support.hpp"
#include "text_document.hpp"

namespace {

namespace ai = velkora::ai;
namespace bench = velkora::pdf::bench;
namespace compare = velkora::compare;
using velkora::pdf::bench::PeerComparison;

constexpr std::size_t kStreamBytes = 20 * 1000 * 1000;
constexpr std::size_t kPieceBytes = 64 * 1024;
constexpr int kPages = 300;

// Events of 200 characters of Cyrillic text each, cut into pieces, ending with the end mark.
std::vector<std::string> stream_pieces() {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "ответ шёл ";
    const std::string event = R"(data: {"choices":[{"index":0,"delta":{"content":")" + text +
                              R"("}}]})"
                              "\n\n";
    std::vector<std::string> pieces(1);
    for (std::size_t total = 0; total < kStreamBytes; total += event.size()) {
        if (pieces.back().size() + event.size() > kPieceBytes) pieces.emplace_back();
        pieces.back() += event;
    }
    pieces.back() += "data: [DONE]\n\n";
    return pieces;
}

void BM_StreamedAnswer(benchmark::State& state) {
    velkora::testing::ScopedEnv no_proxy("no_proxy", "127.0.0.1,localhost");
    velkora::testing::ScriptedServer server;
    const std::vector<std::string> pieces = stream_pieces();
    server.route("POST", "/v1/chat/completions", {velkora::testing::event_stream(pieces)});
    ai::Profile profile = ai::default_profile();
    profile.base_url = server.base() + "/v1";
    profile.model = "m";
    const ai::AiClient client;
    const std::vector<nlohmann::json> messages = {{{"role", "user"}, {"content", "x"}}};
    PeerComparison peer(state, "curl",
                        {"curl", "-sN", "-o", "/dev/null", "-X", "POST", "-H", "Content-Type: application/json", "-d",
                         "{}", server.base() + "/v1/chat/completions"});
    std::size_t received = 0;
    for (auto _ : state) {
        received = 0;
        auto reply = client.chat_completion(profile, messages, std::nullopt,
                                            [&](std::string_view piece) { received += piece.size(); }, {});
        if (!reply) {
            state.SkipWithError(ai::format_ai_error(reply.error()).c_str());
            return;
        }
        benchmark::DoNotOptimize(reply->content.data());
    }
    state.counters["content_bytes"] = static_cast<double>(received);
    state.SetBytesProcessed(static_cast<std::int64_t>(kStreamBytes) * state.iterations());
}
BENCHMARK(BM_StreamedAnswer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

const bench::TextDocument& text_document() {
    static const bench::TextDocument document = bench::make_text_document("velkora-ai-bench", kPages);
    return document;
}

// The assistant's document of the text PDF, as a document chat builds it from the page words.
ai::AiDocument assistant_document(const bench::TextDocument& in) {
    auto document = velkora::pdf::load_pdf_document(in.bytes);
    if (!document) throw std::runtime_error("the bench document does not load");
    std::vector<compare::LayoutPage> pages;
    for (std::size_t index = 0; index < (*document)->pages.size(); ++index) {
        auto words = velkora::pdf::page_words(**document, index);
        if (!words) throw std::runtime_error("a page of the bench document has no words");
        const velkora::pdf::PageSize size = velkora::pdf::page_box_size((*document)->pages[index]);
        compare::LayoutPage page{{}, std::nullopt, index, size.width, size.height};
        for (const velkora::pdf::PdfWord& word : *words) {
            const compare::CompareBox box{word.bbox.x0, word.bbox.y0, word.bbox.x1, word.bbox.y1};
            page.words.push_back({word.text, word.id, box, std::max(1.0, word.size), 1.0f, false});
        }
        pages.push_back(std::move(page));
    }
    const compare::CompareDocument comparable = compare::layout_page_words("text.pdf", pages, {});
    return ai::ai_document_from_comparable(comparable, pages.size(), {});
}

void BM_SearchDocument(benchmark::State& state) {
    const bench::TextDocument& in = text_document();
    const ai::AiDocument document = assistant_document(in);
    PeerComparison peer(state, "pdftotext_grep",
                        {"sh", "-c", "pdftotext \"$0\" - | grep -c 'Chapter 300'", in.file.string()});
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = ai::search_document(document, "Chapter 300", ai::kSearchMaxHits).size();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["blocks"] = static_cast<double>(document.blocks.size());
}
BENCHMARK(BM_SearchDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_benchmarks(argc, argv, [] { return text_document().folder; });
}
