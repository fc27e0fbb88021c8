/*
 * Decodes and encodes UTF-8 one code point at a time with ICU's macros. The readers share one
 * stepping helper and differ in how they treat an invalid sequence: two put U+FFFD in its place,
 * while the validity check stops at the first one.
 */
#include "ostrel-ocr-core/utils/utf8.hpp"

#include <unicode/utf8.h>

#include <cstdint>

namespace ostrel::ocr {
namespace {

// The code point at `offset`, which moves past it; negative when invalid.
UChar32 next_code_point(std::string_view text, std::int32_t& offset) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    UChar32 c = 0;
    // Moves the offset past at least one byte even when the sequence is invalid, which is what
    // lets the loops below end.
    U8_NEXT(bytes, offset, static_cast<std::int32_t>(text.size()), c);
    return c;
}

}  // namespace

std::vector<char32_t> utf8_code_points(std::string_view text) {
    std::vector<char32_t> points;
    std::int32_t offset = 0;
    while (offset < static_cast<std::int32_t>(text.size())) {
        const UChar32 c = next_code_point(text, offset);
        points.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return points;
}

char32_t first_code_point(std::string_view text) {
    std::int32_t offset = 0;
    const UChar32 c = next_code_point(text, offset);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

bool is_valid_utf8(std::string_view text) {
    std::int32_t offset = 0;
    while (offset < static_cast<std::int32_t>(text.size()))
        if (next_code_point(text, offset) < 0) return false;
    return true;
}

void append_utf8(std::string& text, char32_t c) {
    std::uint8_t buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    UBool error = false;
    // A surrogate or a value above 0x10FFFF sets the error flag, and the text is then left
    // unchanged.
    U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
    if (!error) text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

}  // namespace ostrel::ocr
