#pragma once
// Text search over the whole word layer of a document, and the pages that cannot be searched yet
// because their recognition has not finished.
//
// The query is split at Unicode white space into terms, each turned into its search key
// (normalize_search_key); empty keys are dropped. One term matches every word whose key contains
// it. Several terms match consecutive words of a page: the first word's key ends with the first
// term, each middle word's key equals its term, and the last word's key starts with the last
// term; a word whose key is empty (a lone dash) therefore breaks a phrase. Every start position
// is tested, so overlapping matches are all reported, without a limit.
//
// Threads: the caller holds the document's lock for the whole call. The pages are searched in
// parallel on the work-stealing pool, pdf::kPagesInterpretedAtOnce at most, isolated (the parsed
// PDF is read from several threads at once), the streams they decode at once within
// kSearchContentBudget (pdf::DecodeBudget); each
// page's word layer and the pending pages take the document's recognition lock for a short
// while. Nothing is cached and nothing is changed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-documents/words/layer/page_word.hpp"

namespace velkora {

// The decoded content that the pages searched side by side hold at once.
inline constexpr std::size_t kSearchContentBudget = std::size_t{384} << 20;
// The work they do past each page's own allowance, in all: past it the pages still to read are
// refused as too complex. Pages drawing the same content share one reading
// (pdf::WholeDocumentReading).
inline constexpr std::uint64_t kSearchWorkBudget = std::uint64_t{400'000'000};

struct DocumentServices;
struct OpenDocument;

struct SearchHit {
    std::uint64_t page = 0;               // 0-based
    std::vector<std::uint64_t> word_ids;  // the words of the match, first to last
    std::string text;                     // their texts as the word layer gives them, joined by " "
};

struct SearchResult {
    std::string query;                         // as received
    std::vector<SearchHit> hits;               // by page, then by the first word's position
    std::vector<std::uint64_t> pending_pages;  // ascending
};

// The search terms of a query: the non-empty keys of its white-space separated pieces, in order.
std::vector<std::string> search_terms(std::string_view query);

// The matches of `terms` among `words` (one page's layer, in its order), appended to `hits`.
void find_matches(const std::vector<std::string>& terms, const std::vector<PageWord>& words, std::uint64_t page,
                  std::vector<SearchHit>& hits);

// The pages of the document's `ocr_pages` whose recognition has not finished for its current
// recognition generation, in the order of `ocr_pages`; none while recognition is unavailable
// (the services keep the engine's load failure). Takes the recognition error lock, then the
// recognition lock.
std::vector<std::uint64_t> pending_recognition_pages(DocumentServices& services, const OpenDocument& document);

// Searches every page of the document.
SearchResult search_document(DocumentServices& services, const OpenDocument& document, std::string query);

// The JSON text of the result, compact as dump_json writes it: {"query", "hits": [{"page",
// "wordId", "wordIds", "text"}], "pendingPages"} in this order. The text is written straight from
// the hits, each let go once written, so 45,000 hits never become a tree of JSON values.
std::string search_result_text(SearchResult result);

}  // namespace velkora
