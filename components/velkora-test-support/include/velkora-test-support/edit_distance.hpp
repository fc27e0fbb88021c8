#pragma once
// How far a recognised text is from the known one: the edit distance over Unicode characters.

#include <cstddef>
#include <string>
#include <string_view>

namespace velkora::testing {

// The code points of UTF-8 text; a byte that starts no valid sequence counts as U+FFFD.
std::u32string code_points(std::string_view utf8);

// Insertions, deletions and substitutions of characters that turn `a` into `b`.
std::size_t edit_distance(std::u32string_view a, std::u32string_view b);
std::size_t edit_distance(std::string_view utf8_a, std::string_view utf8_b);

}  // namespace velkora::testing
