#pragma once
// The Russian hyphenation patterns of the system (hyphen-ru, read by libhyphen): whether a word
// may be broken at a given place. Loaded on first use; without the library or the patterns no
// break is allowed.

#include <string_view>
#include <vector>

#include "velkora-compare/layout.hpp"

namespace velkora::compare {

// Where the patterns are installed.
inline constexpr std::string_view kRussianPatternsPath = "/usr/share/hyphen/hyph_ru_RU.dic";

// Whether the patterns allow the word `head` + `tail` to be hyphenated between the two: the
// quotes and other signs before the head's first letter and after the tail's last are left out,
// letter case plays no part. False when either part has no letter or a sign inside.
bool patterns_allow_break(std::string_view head, std::string_view tail);

// join_hyphenated_tokens, joining only where the patterns allow the break: a hyphen at a cell's
// line end that is the word's own (a compound broken at its hyphen) stays.
void join_pattern_hyphenated_tokens(std::vector<CompareLine>& lines, const LayoutOptions& options);

}  // namespace velkora::compare
