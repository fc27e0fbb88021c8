#pragma once
// The Russian hyphenation patterns (those of hyphen-ru, read by libhyphen): whether a word may
// be broken at a given place. Loaded on first use; without the library or the patterns no break
// is allowed.

#include <filesystem>
#include <string_view>
#include <vector>

#include "velkora-compare/layout.hpp"

namespace velkora::compare {

// The patterns' file, in the folder "hyphen" beside the installed program and in the build's
// resource folder, and where hyphen-ru installs it.
inline constexpr std::string_view kRussianPatternsFile = "hyph_ru_RU.dic";
inline constexpr std::string_view kSystemPatternsFolder = "/usr/share/hyphen";

// Where the patterns are looked for, in order: the folder "hyphen" beside the running program
// (the package carries them there), that of the build's resource folder when VELKORA_BUILD_TREE
// names one, and the system's folder.
std::vector<std::filesystem::path> russian_patterns_candidates();

// Whether the patterns allow the word `head` + `tail` to be hyphenated between the two: the
// quotes and other signs before the head's first letter and after the tail's last are left out,
// letter case plays no part. False when either part has no letter or a sign inside.
bool patterns_allow_break(std::string_view head, std::string_view tail);

// join_hyphenated_tokens, joining only where the patterns allow the break: a hyphen at a cell's
// line end that is the word's own (a compound broken at its hyphen) stays.
void join_pattern_hyphenated_tokens(std::vector<CompareLine>& lines, const LayoutOptions& options);

}  // namespace velkora::compare
