// Building the assistant's document and the lookups of its words.

#include "velkora-ai/document.hpp"
#include "velkora-text/text.hpp"

namespace velkora::ai {
namespace {

using compare::CompareBlockKind;

std::string joined_tokens(const compare::CompareLine& line) {
    std::string out;
    for (const compare::CompareToken& token : line.tokens) {
        if (!out.empty()) out.push_back(' ');
        out += token.text;
    }
    return out;
}

// A heading's text loses its leading "#" characters and the white space after them.
std::string without_heading_marks(std::string text) {
    const std::size_t hashes = text.find_first_not_of('#');
    // A text that is empty or holds nothing but "#" becomes empty.
    if (hashes == std::string::npos) return {};
    const std::string_view rest = std::string_view(text).substr(hashes);
    // The start is found from the distance between the two views. An empty trimmed view need not
    // point into rest, so that case takes the full length instead.
    const std::string_view trimmed = text::trim_white_space(rest);
    // trim_white_space trims both ends; only the start is to go.
    const std::size_t start = trimmed.empty() ? rest.size() : std::size_t(trimmed.data() - rest.data());
    // For "## Title " the rest is " Title ", the start is 1 and the result is "Title ", its last
    // space kept.
    return std::string(rest.substr(start));
}

// Joins the lines into the block's text and lists their tokens as words. A table row with the
// lines "A B" and "C" gives the text "A B | C" and three words, as the separator is not a word.
// Heading marks are taken from the text only, so the words still hold their tokens.
AiBlock block_from(const compare::CompareBlock& source, std::uint64_t number) {
    AiBlock block;
    block.number = number;
    block.page = source.page;
    block.kind = source.kind;
    const char* separator = source.kind == CompareBlockKind::TableRow ? " | " : " ";
    for (std::size_t i = 0; i < source.lines.size(); ++i) {
        const compare::CompareLine& line = source.lines[i];
        if (i > 0) block.text += separator;
        block.text += joined_tokens(line);
        for (const compare::CompareToken& token : line.tokens) {
            // The key must be made with the same flags as in query_terms(), or searched phrases
            // would no longer equal the words of a block.
            block.words.push_back({token.text, text::token_match_key(token.text, true, true), token.refs});
        }
    }
    if (source.kind == CompareBlockKind::Heading) block.text = without_heading_marks(std::move(block.text));
    return block;
}

// Whether the terms equal the keys of the words from `first` on.
bool keys_equal_at(const AiBlock& block, std::size_t first, const std::vector<std::string>& terms) {
    if (first + terms.size() > block.words.size()) return false;
    for (std::size_t k = 0; k < terms.size(); ++k) {
        if (block.words[first + k].key != terms[k]) return false;
    }
    return true;
}

}  // namespace

AiDocument ai_document_from_comparable(const compare::CompareDocument& document, std::uint64_t page_count,
                                       std::vector<std::uint64_t> pending_pages) {
    AiDocument out;
    out.name = document.name;
    out.page_count = page_count;
    out.pending_pages = std::move(pending_pages);
    out.blocks.reserve(document.blocks.size());
    // The number of a block is its index in blocks. block_locus() and find_phrase_in_block() rely
    // on this when they index by number.
    for (std::size_t i = 0; i < document.blocks.size(); ++i) out.blocks.push_back(block_from(document.blocks[i], i));
    return out;
}

// Collects the word ids in reading order of the words, repeats included. A number past the end
// gives none, while a block without words gives its page and no ids.
std::optional<Locus> block_locus(const AiDocument& document, std::uint64_t number) {
    if (number >= document.blocks.size()) return std::nullopt;
    const AiBlock& block = document.blocks[number];
    Locus locus{block.page, {}};
    for (const AiWord& word : block.words) {
        for (const compare::WordRef& ref : word.refs) locus.word_ids.push_back(ref.word_id);
    }
    return locus;
}

std::vector<std::string> query_terms(std::string_view text) {
    std::vector<std::string> terms;
    for (const std::string_view piece : text::split_at_white_space(text)) {
        // A piece whose key is empty is left out, so the result may have fewer terms than the text
        // has pieces, or none.
        std::string key = text::token_match_key(piece, true, true);
        if (!key.empty()) terms.push_back(std::move(key));
    }
    return terms;
}

std::optional<PhraseMatch> find_phrase_in_block(const AiDocument& document, std::uint64_t number,
                                                std::string_view text) {
    if (number >= document.blocks.size()) return std::nullopt;
    const std::vector<std::string> terms = query_terms(text);
    // An empty list of terms would equal the words at the first position, so it is turned away
    // here.
    if (terms.empty()) return std::nullopt;
    const AiBlock& block = document.blocks[number];
    for (std::size_t i = 0; i + terms.size() <= block.words.size(); ++i) {
        // The end is exclusive: two terms found at word 3 give 3 and 5.
        if (keys_equal_at(block, i, terms)) return PhraseMatch{number, i, i + terms.size()};
    }
    return std::nullopt;
}

// Looks inside one block at a time, so a phrase that runs over into the next block is not found.
std::vector<PhraseMatch> find_phrase_occurrences(const AiDocument& document, std::string_view text) {
    std::vector<PhraseMatch> matches;
    const std::vector<std::string> terms = query_terms(text);
    // With no terms each position would match and i would grow by 0, so the loop would never end.
    if (terms.empty()) return matches;
    for (const AiBlock& block : document.blocks) {
        // Written as a sum because words.size() - terms.size() would wrap round for a block
        // shorter than the phrase.
        for (std::size_t i = 0; i + terms.size() <= block.words.size();) {
            if (keys_equal_at(block, i, terms)) {
                matches.push_back({block.number, i, i + terms.size()});
                // Steps past the whole match, so matches do not overlap: "a a" in the words "a a
                // a" is found once, at 0.
                i += terms.size();
            } else {
                ++i;
            }
        }
    }
    return matches;
}

}  // namespace velkora::ai
