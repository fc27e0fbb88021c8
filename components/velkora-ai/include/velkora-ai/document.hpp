#pragma once
// The assistant's document: the text of one document cut into numbered blocks with labels such
// as "[стр. 3, b12]", made from the comparable document, and every text and lookup the turn and
// the tools make of it. Page numbers the model reads are 1-based; block numbers are 0-based
// positions. Character counts are Unicode scalar values. Nothing here fails.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-ai/proposal.hpp"
#include "velkora-compare/document.hpp"

namespace velkora::ai {

struct AiWord {
    std::string text;  // as the document holds it
    std::string key;   // text::token_match_key(text, true, true); may be empty
    std::vector<compare::WordRef> refs;

    friend bool operator==(const AiWord&, const AiWord&) = default;
};

struct AiBlock {
    std::uint64_t number = 0;
    std::optional<std::uint64_t> page;
    compare::CompareBlockKind kind = compare::CompareBlockKind::Paragraph;
    std::string text;
    std::vector<AiWord> words;

    friend bool operator==(const AiBlock&, const AiBlock&) = default;
};

struct AiDocument {
    std::string name;
    std::uint64_t page_count = 0;
    std::vector<std::uint64_t> pending_pages;  // 0-based pages still being recognised
    std::vector<AiBlock> blocks;

    friend bool operator==(const AiDocument&, const AiDocument&) = default;
};

struct RenderedBlocks {
    std::string text;
    bool truncated = false;

    friend bool operator==(const RenderedBlocks&, const RenderedBlocks&) = default;
};

struct AiSearchHit {
    std::uint64_t block = 0;
    std::string line;

    friend bool operator==(const AiSearchHit&, const AiSearchHit&) = default;
};

// Words [first, end) of one block.
struct PhraseMatch {
    std::uint64_t block = 0;
    std::uint64_t first = 0;
    std::uint64_t end = 0;

    friend bool operator==(const PhraseMatch&, const PhraseMatch&) = default;
};

inline constexpr std::size_t kTocSnippetChars = 90;
inline constexpr std::size_t kSearchContextWords = 8;

// One block per comparable block, in order: its words with their match keys, its text (tokens
// joined by " ", lines by " | " in a table row and by " " otherwise; a heading without its
// leading "#" and the white space after them).
AiDocument ai_document_from_comparable(const compare::CompareDocument& document, std::uint64_t page_count,
                                       std::vector<std::uint64_t> pending_pages);

// "[стр. {page + 1}, b{number}]", or "[b{number}]" without a page.
std::string block_label(const AiBlock& block);

// The label, a blank, the kind's prefix ("## ", "| ", "- ", none for a paragraph) and the text.
std::string block_line(const AiBlock& block);

// The blocks' lines within `budget` characters, each paged run under "--- страница N ---"; a
// block that does not fit ends the text with the cut note and sets truncated.
RenderedBlocks render_block_list(std::span<const AiBlock* const> blocks, std::size_t budget);
RenderedBlocks render_document_text(const AiDocument& document, std::size_t budget);

// The pages from..to (1-based as the model gave them; 0 counts as 1, to below from reads from),
// after a note for each of them still being recognised; blocks without a page count as page 1.
std::string render_pages(const AiDocument& document, std::uint64_t from, std::uint64_t to, std::size_t budget);

// The blocks of the numbers below the block count, in the order given, repetitions kept;
// "Таких блоков нет." when none is left.
std::string render_blocks_by_number(const AiDocument& document, std::span<const std::uint64_t> numbers,
                                    std::size_t budget);

// The header line and the table of contents: every heading and the first block of each run of
// blocks on one page, with the first 90 characters of its text.
std::string document_info_text(const AiDocument& document);

// The block's page and the word ids of all its words; none for a number that names no block.
std::optional<Locus> block_locus(const AiDocument& document, std::uint64_t number);

// The match keys of the text's pieces between white space, empty keys dropped.
std::vector<std::string> query_terms(std::string_view text);

// At most max_hits blocks, in document order, where the query's terms match (one term: inside a
// word's key; several: the first ends a key, the middle equal keys, the last begins one), each
// with its label and the words around its first match.
std::vector<AiSearchHit> search_document(const AiDocument& document, std::string_view query, std::size_t max_hits);

// The first words of the block whose keys equal the text's terms, one by one.
std::optional<PhraseMatch> find_phrase_in_block(const AiDocument& document, std::uint64_t number,
                                                std::string_view text);

// Every non-overlapping run of words whose keys equal the text's terms, in document order.
std::vector<PhraseMatch> find_phrase_occurrences(const AiDocument& document, std::string_view text);

}  // namespace velkora::ai
