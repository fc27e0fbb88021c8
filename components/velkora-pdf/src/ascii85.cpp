// ASCII85Decode: five characters '!'..'u' in base 85 for every four bytes, "z" for four zero
// bytes, white space anywhere, "~>" at the end.

#include <fmt/format.h>

#include <array>
#include <cstdint>

#include "velkora-pdf/filters.hpp"

namespace velkora::pdf {
namespace {

// The white space of PDF syntax: NUL, HT, LF, FF, CR and SP.
bool is_pdf_white_space(unsigned char c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

PdfError ascii85_error(std::string_view reason) {
    return PdfError::stream_decode(fmt::format("ASCII85Decode: {}", reason));
}

// Appends the first `count` bytes (big-endian) of a group of five digits.
bool append_group(const std::array<std::uint32_t, 5>& digits, std::size_t count, std::string& out) {
    std::uint64_t value = 0;
    for (const std::uint32_t digit : digits) value = value * 85 + digit;
    if (value > 0xFFFFFFFFULL) return false;
    char bytes[4];
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    out.append(bytes, count);
    return true;
}

// Whether `five` are five digits in a row, as most groups are written; their values go into
// `digits`.
bool read_whole_group(std::string_view five, std::array<std::uint32_t, 5>& digits) {
    for (std::size_t k = 0; k < 5; ++k) {
        const auto c = static_cast<unsigned char>(five[k]);
        if (c < '!' || c > 'u') return false;
        digits[k] = c - '!';
    }
    return true;
}

}  // namespace

std::expected<DecodedBytes, PdfError> decode_ascii85(std::string_view data) {
    DecodedBytes out;
    out.data.reserve(data.size() / 5 * 4 + 4);
    std::array<std::uint32_t, 5> digits{};
    std::size_t filled = 0;
    bool ended = false;
    for (std::size_t i = 0; i < data.size() && !ended; ++i) {
        if (filled == 0 && i + 5 <= data.size() && read_whole_group(data.substr(i, 5), digits)) {
            if (!append_group(digits, 4, out.data)) return std::unexpected(ascii85_error("группа больше 2^32 − 1"));
            i += 4;
            continue;
        }
        const auto c = static_cast<unsigned char>(data[i]);
        if (is_pdf_white_space(c)) continue;
        if (c == '~') {
            if (i + 1 < data.size() && data[i + 1] == '>') {
                ended = true;
                continue;
            }
            return std::unexpected(ascii85_error("после «~» нет «>»"));
        }
        if (c == 'z') {
            if (filled != 0) return std::unexpected(ascii85_error("«z» внутри группы"));
            out.data.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u') return std::unexpected(ascii85_error(fmt::format("недопустимый байт 0x{:02X}", c)));
        digits[filled++] = c - '!';
        if (filled == 5) {
            if (!append_group(digits, 4, out.data)) return std::unexpected(ascii85_error("группа больше 2^32 − 1"));
            filled = 0;
        }
    }
    // A last group of n characters stands for n − 1 bytes: it is padded with the highest digit.
    if (filled == 1) return std::unexpected(ascii85_error("последняя группа из одного знака"));
    if (filled > 1) {
        for (std::size_t i = filled; i < 5; ++i) digits[i] = 84;
        if (!append_group(digits, filled - 1, out.data)) return std::unexpected(ascii85_error("группа больше 2^32 − 1"));
    }
    return out;
}

}  // namespace velkora::pdf
