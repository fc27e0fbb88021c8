// ASCII85Decode: five characters '!'..'u' in base 85 for every four bytes, "z" for four zero
// bytes, white space anywhere, "~>" at the end.

#include <array>
#include <cstdint>
#include <string>

#include <fmt/format.h>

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

// The decoded bytes, written at the end of a buffer that grows when four more would not fit.
class ByteSink {
public:
    explicit ByteSink(std::string& out, std::size_t expected) : out_(out) { out_.resize(expected + 4); }
    // The first `count` bytes (big-endian) of the value of a group; false for a value past 2^32 − 1.
    bool put_group(std::uint64_t value, std::size_t count) {
        if (value > 0xFFFFFFFFULL) return false;
        if (size_ + 4 > out_.size()) out_.resize(out_.size() * 2);
        write_be(out_.data() + size_, static_cast<std::uint32_t>(value));
        size_ += count;
        return true;
    }
    // Decodes the groups of five digits in a row from `at` on, as most of a stream is written,
    // while they fit; stops at anything else (white space, "z", the end). False for a value past
    // 2^32 − 1.
    bool put_whole_groups(const char*& at, const char* end) {
        char* out = out_.data() + size_;
        const char* const out_end = out_.data() + out_.size();
        const auto digit = [](const char* c) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(*c)) - '!';
        };
        while (end - at >= 5 && out_end - out >= 4) {
            const std::uint32_t d0 = digit(at), d1 = digit(at + 1), d2 = digit(at + 2), d3 = digit(at + 3),
                                d4 = digit(at + 4);
            if ((d0 > 84) | (d1 > 84) | (d2 > 84) | (d3 > 84) | (d4 > 84)) break;
            const std::uint64_t value = (((std::uint64_t{d0} * 85 + d1) * 85 + d2) * 85 + d3) * 85 + d4;
            if (value > 0xFFFFFFFFULL) {
                size_ = static_cast<std::size_t>(out - out_.data());
                return false;
            }
            write_be(out, static_cast<std::uint32_t>(value));
            out += 4;
            at += 5;
        }
        size_ = static_cast<std::size_t>(out - out_.data());
        return true;
    }
    void finish() { out_.resize(size_); }

private:
    static void write_be(char* at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    }

    std::string& out_;
    std::size_t size_ = 0;
};

std::uint64_t group_value(const std::array<std::uint32_t, 5>& digits) {
    std::uint64_t value = 0;
    for (const std::uint32_t digit : digits) value = value * 85 + digit;
    return value;
}

}  // namespace

std::expected<DecodedBytes, PdfError> decode_ascii85(std::string_view data) {
    DecodedBytes out;
    ByteSink sink(out.data, data.size() / 5 * 4);
    const auto too_large = [] { return std::unexpected(ascii85_error("группа больше 2^32 − 1")); };
    std::array<std::uint32_t, 5> digits{};
    std::size_t filled = 0;
    const char* const end = data.data() + data.size();
    for (const char* at = data.data(); at < end;) {
        if (filled == 0) {
            if (!sink.put_whole_groups(at, end)) return too_large();
            if (at == end) break;
        }
        const auto c = static_cast<unsigned char>(*at++);
        if (is_pdf_white_space(c)) continue;
        if (c == '~') {
            if (at < end && *at == '>') break;
            return std::unexpected(ascii85_error("после «~» нет «>»"));
        }
        if (c == 'z') {
            if (filled != 0) return std::unexpected(ascii85_error("«z» внутри группы"));
            sink.put_group(0, 4);
            continue;
        }
        if (c < '!' || c > 'u') return std::unexpected(ascii85_error(fmt::format("недопустимый байт 0x{:02X}", c)));
        digits[filled++] = c - '!';
        if (filled == 5) {
            if (!sink.put_group(group_value(digits), 4)) return too_large();
            filled = 0;
        }
    }
    // A last group of n characters stands for n − 1 bytes: it is padded with the highest digit.
    if (filled == 1) return std::unexpected(ascii85_error("последняя группа из одного знака"));
    if (filled > 1) {
        for (std::size_t i = filled; i < 5; ++i) digits[i] = 84;
        if (!sink.put_group(group_value(digits), filled - 1)) return too_large();
    }
    sink.finish();
    return out;
}

}  // namespace velkora::pdf
