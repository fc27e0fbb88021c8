#pragma once
// Words that a narrow table cell broke at a line end without a hyphen: whether two tokens so
// parted are one word, told by the words of the other side of the comparison.

#include <functional>
#include <span>
#include <string>
#include <unordered_set>

#include "velkora-compare/document.hpp"

namespace velkora::compare::detail {

// The comparison key of a token.
using TokenKey = std::function<std::string(const CompareToken&)>;

// The words of one side that the other side's broken words are tried against.
struct SideWords {
    std::unordered_set<std::string> whole;   // the keys of the tokens that no cell line end parts
    std::unordered_set<std::string> joined;  // the keys of the two tokens of each such line end, run together
};

// The words of a side's tokens, in diff order; those left out of the diff are `skipped`.
SideWords side_words(std::span<const CompareToken* const> tokens, const TokenKey& key,
                     const std::function<bool(const CompareToken&)>& skipped);

// Whether `head`, whose cell's line ends after it, and `tail`, which starts the next line, are one
// word: when the other side has the two run together as a word, yes; when it has both as words,
// no; when it broke them at a line end of its own, yes; else when the line had no room left for
// the tail's first letter.
bool is_one_broken_word(const CompareToken& head, const CompareToken& tail, const SideWords& other,
                        const TokenKey& key);

// The token of the two: their texts run together, both page words, the head's place, and the
// tail's line end.
CompareToken joined_token(const CompareToken& head, const CompareToken& tail);

}  // namespace velkora::compare::detail
