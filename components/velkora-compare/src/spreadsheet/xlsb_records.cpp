/*
 * Cuts an XLSB part into records and their bodies into numbers and UTF-8 text. RecordStream::next
 * hands out each body as a view, and a FieldReader walks it from the start through take, which
 * checks the length and moves the position. Nothing steps back, so fields must be read in the
 * order they are stored. The views point into the part's bytes, which must outlive them.
 */
#include "xlsb_records.hpp"

#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "velkora-compare/text.hpp"

#include "source_failure.hpp"

namespace velkora::compare::spreadsheet::xlsb {
namespace {

// A number written in 7-bit groups, low group first, of at most `groups` groups.
std::optional<std::uint32_t> seven_bit_number(std::string_view bytes, std::size_t& at, int groups) {
    std::uint32_t value = 0;
    for (int group = 0; group < groups; ++group) {
        if (at >= bytes.size()) return std::nullopt;
        const auto byte = static_cast<std::uint8_t>(bytes[at++]);
        // The bytes 9C 01 give 0x1C + (1 << 7) = 156, the type of a sheet record.
        value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * group);
        if ((byte & 0x80) == 0) return value;
    }
    // The last allowed group still announced another one.
    return std::nullopt;
}

}  // namespace

std::uint64_t little_endian(std::string_view bytes) {
    std::uint64_t value = 0;
    // Starts from the last byte, the highest: 34 12 gives 0x1234.
    for (std::size_t i = bytes.size(); i > 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i - 1]);
    return value;
}

std::expected<std::optional<Record>, SourceReadError> RecordStream::next() {
    if (at_ >= bytes_.size()) return std::optional<Record>();
    const auto type = seven_bit_number(bytes_, at_, 2);
    const auto size = type ? seven_bit_number(bytes_, at_, 4) : std::nullopt;
    // Compared with what is left, since at_ never passes the end and the difference cannot wrap.
    if (!type || !size || *size > bytes_.size() - at_)
        return source_failure(SourceErrorKind::Damaged, fmt::format("часть {} обрывается", part_));
    Record record{*type, bytes_.substr(at_, *size)};
    at_ += *size;
    return std::optional<Record>(record);
}

std::optional<std::string_view> FieldReader::take(std::size_t count) {
    if (count > body_.size() - at_) return std::nullopt;
    const std::string_view out = body_.substr(at_, count);
    at_ += count;
    return out;
}

std::optional<std::uint8_t> FieldReader::u8() {
    const auto bytes = take(1);
    if (!bytes) return std::nullopt;
    return static_cast<std::uint8_t>(little_endian(*bytes));
}

std::optional<std::uint16_t> FieldReader::u16() {
    const auto bytes = take(2);
    if (!bytes) return std::nullopt;
    return static_cast<std::uint16_t>(little_endian(*bytes));
}

std::optional<std::uint32_t> FieldReader::u32() {
    const auto bytes = take(4);
    if (!bytes) return std::nullopt;
    return static_cast<std::uint32_t>(little_endian(*bytes));
}

std::optional<double> FieldReader::f64() {
    const auto bytes = take(8);
    if (!bytes) return std::nullopt;
    return std::bit_cast<double>(little_endian(*bytes));
}

std::optional<std::string> FieldReader::wide_string() {
    const auto count = u32();
    if (!count) return std::nullopt;
    // Must come before the length check, which would reject this count.
    if (*count == 0xFFFFFFFFu) return std::string();
    // Also guarantees that the take below succeeds, so its result can be dereferenced.
    if (*count > (body_.size() - at_) / 2) return std::nullopt;
    return utf8_of_utf16le(*take(std::size_t{*count} * 2));
}

std::optional<std::string> FieldReader::rich_string() {
    if (!u8()) return std::nullopt;
    return wide_string();
}

std::string utf8_of_utf16le(std::string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
        const auto unit = static_cast<char32_t>(little_endian(units.substr(i, 2)));
        char32_t c = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < units.size()) {
            const auto low = static_cast<char32_t>(little_endian(units.substr(i + 2, 2)));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the low unit is
                // then skipped.
                c = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        append_utf8(out, c);
    }
    return out;
}

double rk_number(std::uint32_t rk) {
    double value = 0.0;
    if ((rk & 0x2u) != 0) {
        // The signed shift drops the two flag bits and keeps the sign. With both flags set, 49383
        // gives 12345, then 123.45.
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        // The flag bits are cleared so that they do not end up in the double.
        value = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
    }
    return (rk & 0x1u) != 0 ? value / 100.0 : value;
}

}  // namespace velkora::compare::spreadsheet::xlsb
