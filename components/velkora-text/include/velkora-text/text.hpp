#pragma once
// Unicode text as every part of the program reads it: UTF-8 code points, white space, letters
// and numbers, lower case and normalisation. White space is the Unicode White_Space set: U+0009
// to U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000. Texts are UTF-8; a byte that is not part of a well-formed sequence counts as one
// character (U+FFFD) that is neither white space nor a letter. Pure functions.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkora::text {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The character at byte `offset` (below text.size()), which moves past it; none for an ill-formed
// sequence, whose maximal ill-formed part is passed over.
std::optional<char32_t> next_scalar_value(std::string_view text, std::size_t& offset);

// The character at byte `offset` as next_scalar_value reads it, U+FFFD for an ill-formed sequence.
char32_t next_code_point(std::string_view text, std::size_t& offset);

// The characters of a UTF-8 text; an ill-formed byte becomes U+FFFD.
std::u32string code_points(std::string_view text);

// The number of characters, counted as code_points does.
std::size_t code_point_count(std::string_view text);

// The first `count` characters of the text (all of it when it has fewer), counted as
// code_points does.
std::string_view first_code_points(std::string_view text, std::size_t count);

// The text cut to at most `max_bytes` bytes at the start of a character (a continuation byte
// never begins the part left out).
std::string_view first_bytes(std::string_view text, std::size_t max_bytes);

// The UTF-8 form of one character; nothing for a value that is no Unicode scalar value.
void append_utf8(std::string& out, char32_t c);

// The bytes as UTF-8 text: each maximal ill-formed part becomes U+FFFD, the rest is unchanged.
std::string lossy_utf8(std::string_view bytes);

bool is_white_space(char32_t c);

// The text cut at white space; no empty pieces.
std::vector<std::string_view> split_at_white_space(std::string_view text);

// The text without white space at either end.
std::string_view trim_white_space(std::string_view text);

// A lower-case letter: a to z, or above U+00A9 a character with the Unicode Lowercase property.
bool is_lower_case_letter(char32_t c);

// A letter: A to Z, a to z, or above U+00A9 a character with the Unicode Alphabetic property.
bool is_letter(char32_t c);

// A character with the Unicode Alphabetic property or of a numeric general category (Nd, Nl,
// No).
bool is_alphanumeric(char32_t c);

// The full Unicode lower-case mapping of the text (root locale).
std::string full_lower_case(std::string_view text);

// The full lower-case mapping of one character taken alone (root locale), appended in UTF-8.
void append_lower_case(std::string& out, char32_t c);

// The text in Unicode normalization form C.
std::string nfc(std::string_view text);

// With `lower` the full lower-case mapping of the key, then with `trim` every character that is
// neither alphabetic nor numeric removed from both ends, the inside unchanged. May be empty.
std::string fold_key(std::string_view key, bool lower, bool trim);

// The match key of a word for finding text: the text in normalization form C, then fold_key.
std::string token_match_key(std::string_view text, bool lower, bool trim);

}  // namespace velkora::text
