#include "velkora-documents/search/document_search.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "velkora-json/json_text.hpp"
#include "velkora-pdf/decode_budget.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/limits.hpp"
#include "velkora-text/text.hpp"
#include "velkora-app-base/memory.hpp"
#include "velkora-documents/open_document.hpp"
#include "velkora-documents/search/search_key.hpp"
#include "velkora-documents/services.hpp"
#include "velkora-documents/words/layer/page_word_layer.hpp"

namespace velkora {
namespace {

// Whether the keys of words[start ...] match the terms as a phrase of terms.size() > 1 words.
bool phrase_matches(const std::vector<std::string>& terms, const std::vector<std::string>& keys, std::size_t start) {
    const std::size_t last = terms.size() - 1;
    if (!keys[start].ends_with(terms.front())) return false;
    for (std::size_t j = 1; j < last; ++j)
        if (keys[start + j] != terms[j]) return false;
    return keys[start + last].starts_with(terms.back());
}

SearchHit hit_of(const std::vector<PageWord>& words, std::uint64_t page, std::size_t start, std::size_t count) {
    SearchHit hit;
    hit.page = page;
    hit.word_ids.reserve(count);
    for (std::size_t j = start; j < start + count; ++j) {
        hit.word_ids.push_back(words[j].id);
        if (j > start) hit.text += ' ';
        hit.text += words[j].text;
    }
    return hit;
}

// The text of a hit: {"page", "wordId", "wordIds", "text"} in this order.
void write_hit(std::string& out, const SearchHit& hit) {
    out += "{\"page\":";
    append_json_number(out, hit.page);
    out += ",\"wordId\":";
    append_json_number(out, hit.word_ids.front());
    out += ",\"wordIds\":";
    append_json_numbers(out, hit.word_ids);
    out += ",\"text\":";
    append_json_string(out, hit.text);
    out += '}';
}

// The most bytes the text of the result takes: the answer is reserved once. Its pages are only
// touched as the text is written, so the room left for escapes costs no memory.
std::size_t written_size_bound(const SearchResult& result) {
    constexpr std::string_view hit_keys = R"({"page":,"wordId":,"wordIds":[],"text":},)";
    constexpr std::string_view result_keys = R"({"query":,"hits":[],"pendingPages":[]})";
    std::size_t size = result_keys.size() + json_string_bound(result.query.size()) +
                       (kJsonNumberBound + 1) * result.pending_pages.size();
    for (const SearchHit& hit : result.hits) {
        size += hit_keys.size() + json_string_bound(hit.text.size()) +
                (kJsonNumberBound + 1) * (2 + hit.word_ids.size());
    }
    return size;
}

}  // namespace

std::vector<std::string> search_terms(std::string_view query) {
    std::vector<std::string> terms;
    std::size_t piece_start = 0, i = 0;
    auto end_piece = [&](std::size_t end) {
        std::string key = normalize_search_key(query.substr(piece_start, end - piece_start));
        if (!key.empty()) terms.push_back(std::move(key));
    };
    while (i < query.size()) {
        const std::size_t at = i;
        if (text::is_white_space(text::next_code_point(query, i))) {
            end_piece(at);
            piece_start = i;
        }
    }
    end_piece(query.size());
    return terms;
}

void find_matches(const std::vector<std::string>& terms, const std::vector<PageWord>& words, std::uint64_t page,
                  std::vector<SearchHit>& hits) {
    const std::size_t count = terms.size();
    if (count == 0 || words.size() < count) return;
    std::vector<std::string> keys;
    keys.reserve(words.size());
    for (const PageWord& word : words) keys.push_back(normalize_search_key(word.text));
    for (std::size_t start = 0; start + count <= words.size(); ++start) {
        const bool match = count == 1 ? keys[start].find(terms.front()) != std::string::npos
                                      : phrase_matches(terms, keys, start);
        if (match) hits.push_back(hit_of(words, page, start, count));
    }
}

std::vector<std::uint64_t> pending_recognition_pages(DocumentServices& services, const OpenDocument& document) {
    std::vector<std::uint64_t> pending;
    // Without an engine no run will ever start: no page is being recognised.
    if (document.ocr_pages.empty() || services.ocr_error.get().has_value()) return pending;
    auto recognition = document.recognition->lock();
    const bool current = recognition->generation == document.recognition_generation;
    for (const std::uint64_t page : document.ocr_pages)
        if (!current || !recognition->finished_pages.contains(page)) pending.push_back(page);
    return pending;
}

SearchResult search_document(DocumentServices& services, const OpenDocument& document, std::string query) {
    SearchResult result;
    const std::vector<std::string> terms = search_terms(query);
    result.query = std::move(query);
    if (!terms.empty()) {
        // Pages are searched in parallel, kPagesInterpretedAtOnce at most, each into its own
        // list; the lists are joined in page order. Only the hits outlive a page's word layer. The
        // caller holds the document's lock: isolated, this thread takes no other task while it
        // waits, so it never runs a task that waits for a lock it holds itself. What the pages
        // decode at once stays within kSearchContentBudget: pages of a large stream each are
        // read one or two at a time.
        std::vector<std::vector<SearchHit>> page_hits(document.page_count());
        pdf::DecodeBudget budget(kSearchContentBudget, kSearchWorkBudget);
        const pdf::WholeDocumentReading whole(*document.pdf);
        tbb::task_arena pages_at_once(pdf::kPagesInterpretedAtOnce);
        pages_at_once.execute([&] {
            tbb::this_task_arena::isolate([&] {
                tbb::parallel_for(std::size_t{0}, page_hits.size(), [&](std::size_t page) {
                    const pdf::DecodeHold hold(budget);
                    const PageWordLayer layer = page_word_layer(services, document, page);
                    find_matches(terms, layer.words, page, page_hits[page]);
                    // A page refused past a limit may have held hundreds of megabytes on this
                    // thread: they go back to the system before the thread reads another page.
                    if (layer.error) give_back_memory();
                });
            });
        });
        // The pages' interpretations were freed on the threads that read them: their memory
        // goes back to the system before the results are joined and answered.
        give_back_memory();
        std::size_t count = 0;
        for (const std::vector<SearchHit>& hits : page_hits) count += hits.size();
        result.hits.reserve(count);
        for (std::vector<SearchHit>& hits : page_hits) {
            std::move(hits.begin(), hits.end(), std::back_inserter(result.hits));
            std::vector<SearchHit>().swap(hits);
        }
    }
    result.pending_pages = pending_recognition_pages(services, document);
    return result;
}

std::string search_result_text(SearchResult result) {
    std::string out;
    out.reserve(written_size_bound(result));
    out += "{\"query\":";
    append_json_string(out, result.query);
    out += ",\"hits\":[";
    for (std::size_t i = 0; i < result.hits.size(); ++i) {
        if (i > 0) out += ',';
        write_hit(out, std::exchange(result.hits[i], SearchHit{}));
    }
    std::vector<SearchHit>().swap(result.hits);
    out += "],\"pendingPages\":";
    append_json_numbers(out, result.pending_pages);
    out += '}';
    return out;
}

}  // namespace velkora
