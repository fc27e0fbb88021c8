/*
 * Tells whether two tokens on either side of a cell line end are halves of one word, and builds
 * the token that stands for both. side_words first collects the words of a side;
 * is_one_broken_word then weighs a pair against the other side's collection, and joined_token
 * merges an accepted pair. Nothing is kept between calls.
 */
#include "cell_line_ends.hpp"

#include <cmath>

namespace velkora::compare::detail {

SideWords side_words(std::span<const CompareToken* const> tokens, const TokenKey& key,
                     const std::function<bool(const CompareToken&)>& skipped) {
    SideWords words;
    bool parted_from_previous = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const CompareToken& token = *tokens[i];
        const bool parted = token.cell_line_end != CellLineEnd::None && i + 1 < tokens.size();
        if (skipped(token)) {
            parted_from_previous = false;
            continue;
        }
        if (parted && !skipped(*tokens[i + 1])) words.joined.insert(key(token) + key(*tokens[i + 1]));
        // A token beside a parting line end may be half a word, so it stays out of whole; a
        // skipped token in between lifts that doubt from the one after it.
        if (!parted && !parted_from_previous) words.whole.insert(key(token));
        parted_from_previous = parted;
    }
    return words;
}

bool is_one_broken_word(const CompareToken& head, const CompareToken& tail, const SideWords& other,
                        const TokenKey& key) {
    const std::string left = key(head), right = key(tail);
    const std::string joined = left + right;
    if (other.whole.contains(joined)) return true;
    // Comes before the joined test: two words that stand whole on the other side stay apart even
    // if a line end there parted them too.
    if (other.whole.contains(left) && other.whole.contains(right)) return false;
    if (other.joined.contains(joined)) return true;
    return head.cell_line_end == CellLineEnd::Full;
}

CompareToken joined_token(const CompareToken& head, const CompareToken& tail) {
    CompareToken token = head;
    token.text += tail.text;
    token.key += tail.key;
    token.refs.insert(token.refs.end(), tail.refs.begin(), tail.refs.end());
    token.confidence = std::fmin(head.confidence, tail.confidence);
    // Keeping the tail's line end lets a caller join the result to yet another line.
    token.cell_line_end = tail.cell_line_end;
    return token;
}

}  // namespace velkora::compare::detail
