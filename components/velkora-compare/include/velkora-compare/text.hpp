#pragma once
// The Unicode rules of the comparison: the comparison key of a word, and the rules of white
// space, case and code points that it shares with the rest of the program (velkora-text), named
// here as the comparison uses them. Pure functions.

#include <string>
#include <string_view>

#include "velkora-text/text.hpp"

namespace velkora::compare {

// The comparison key of a word: NFKC, then the fold of quotes, apostrophes, dashes, Ё and the
// invisible characters (soft hyphen, zero-width space, word joiner, U+FEFF are removed), then
// with ignore_case the full lower-case mapping, then with ignore_punct every character that is
// neither a letter nor a number removed from both ends. May be empty.
std::string token_key(std::string_view text, bool ignore_case, bool ignore_punct);

using text::append_utf8;
using text::code_point_count;
using text::code_points;
using text::full_lower_case;
using text::is_alphanumeric;
using text::is_letter;
using text::is_lower_case_letter;
using text::is_valid_utf8;
using text::is_white_space;
using text::next_code_point;
using text::split_at_white_space;
using text::token_match_key;
using text::trim_white_space;

}  // namespace velkora::compare
