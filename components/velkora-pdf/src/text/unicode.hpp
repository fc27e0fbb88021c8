#pragma once
// Small UTF-8 and UTF-16 helpers of the text code. Texts made here are always valid UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkora::pdf::detail {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Whether the value is a Unicode scalar value (at most 10FFFF and not a surrogate).
constexpr bool is_scalar_value(std::uint64_t value) { return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF); }

// Unicode White_Space: U+0009–U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000–U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);

// Appends one scalar value as UTF-8 (anything else as U+FFFD).
void append_utf8(std::string& out, char32_t c);

// Reads the code point at `pos` of valid UTF-8 and moves `pos` past it; an invalid sequence
// counts as one U+FFFD byte.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// The one character of a text that is exactly one character long; none otherwise.
std::optional<char32_t> single_character(std::string_view text);

// Whether every character of the text is White_Space (true for the empty text).
bool all_white_space(std::string_view text);

// UTF-16 code units, decoded: unpaired surrogates become U+FFFD; a high surrogate followed by
// anything but a low one becomes U+FFFD and the next unit is decoded on its own.
template <class Units>
std::string utf16_to_utf8(const Units& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
                ++i;
            } else {
                append_utf8(out, kReplacementCharacter);
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            append_utf8(out, kReplacementCharacter);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

}  // namespace velkora::pdf::detail
