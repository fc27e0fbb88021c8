/*
 * Encodes code points as UTF-8, decodes them again, and answers questions about whole texts by
 * running the decoder over them. A rejected sequence comes out as U+FFFD and the position still
 * moves forward, so a loop over malformed text ends.
 */
#include "text/unicode.hpp"

namespace velkora::pdf::detail {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

void append_utf8(std::string& out, char32_t c) {
    if (!is_scalar_value(c)) c = kReplacementCharacter;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // The lead byte takes the high bits and each byte after it six more: U+00E9 becomes C3 A9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Requires pos to be below the text's size, because the lead byte is read before any check. E2 82
// AC starts as 2, becomes 82 and ends as 20AC (hexadecimal).
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 1;
    char32_t c = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else if (lead >= 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0x80) {
        // 80 to BF only continue a sequence, and C0 and C1 could only start overlong forms.
        ++pos;
        return kReplacementCharacter;
    }
    // F5 to FF went through the three-byte branch above and are turned away here, like a sequence
    // cut off by the end of the text.
    if (lead >= 0xF5 || pos + length > text.size()) {
        ++pos;
        return lead < 0x80 ? lead : kReplacementCharacter;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(pos + k);
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh
            // by the next call.
            ++pos;
            return kReplacementCharacter;
        }
        c = (c << 6) | (next & 0x3F);
    }
    pos += length;
    return is_scalar_value(c) ? c : kReplacementCharacter;
}

std::optional<char32_t> single_character(std::string_view text) {
    // The decoder reads a byte at once, so the empty text has to leave first.
    if (text.empty()) return std::nullopt;
    std::size_t pos = 0;
    const char32_t c = next_code_point(text, pos);
    if (pos != text.size()) return std::nullopt;
    return c;
}

bool all_white_space(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();)
        if (!is_white_space(next_code_point(text, pos))) return false;
    return true;
}

}  // namespace velkora::pdf::detail
