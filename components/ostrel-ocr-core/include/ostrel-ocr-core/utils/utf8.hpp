#pragma once
// UTF-8 text as Unicode code points and back.

#include <string>
#include <string_view>
#include <vector>

namespace ostrel::ocr {

// Every code point in order; an invalid sequence reads as U+FFFD.
std::vector<char32_t> utf8_code_points(std::string_view text);

// The first code point (U+FFFD when invalid); text must not be empty.
char32_t first_code_point(std::string_view text);

bool is_valid_utf8(std::string_view text);

// Appends the code point's UTF-8 bytes; a value that is no code point appends nothing.
void append_utf8(std::string& text, char32_t c);

}  // namespace ostrel::ocr
