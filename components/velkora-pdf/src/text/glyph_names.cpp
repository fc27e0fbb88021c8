// The built-in encoding tables and glyph-name resolution.

#include <algorithm>

#include "velkora-pdf/encodings.hpp"

#include "text/generated/glyph_tables.hpp"
#include "text/unicode.hpp"

namespace velkora::pdf {

namespace {

// A hexadecimal number with an optional leading plus sign, digits of either case; none for
// anything else (an empty text, a lone sign, any other byte).
std::optional<std::uint32_t> parse_hex(std::string_view text) {
    // Only one sign is dropped, so "++41" fails at its second plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        std::uint32_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else return std::nullopt;
        value = value * 16 + digit;  // at most six digits reach here
    }
    return value;
}

// Surrogates and values above 0x10FFFF are not Unicode scalar values, so a name such as "uniD800"
// yields no character.
std::optional<char32_t> as_scalar(std::uint32_t value) {
    if (!detail::is_scalar_value(value)) return std::nullopt;
    return static_cast<char32_t>(value);
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

const GlyphNameTable& standard_encoding_table() { return detail::kStandardEncodingNames; }
const GlyphNameTable& win_ansi_encoding_table() { return detail::kWinAnsiEncodingNames; }
const GlyphNameTable& mac_roman_encoding_table() { return detail::kMacRomanEncodingNames; }
const GlyphNameTable& symbol_encoding_table() { return detail::kSymbolEncodingNames; }

// Copies the names into an encoding of its own, so changing the result leaves the shared table
// untouched. Codes with an empty name are left unset.
SimpleEncoding encoding_from_table(const GlyphNameTable& table) {
    SimpleEncoding encoding;
    for (std::size_t code = 0; code < table.size(); ++code)
        if (!table[code].empty()) encoding.names[code] = std::string(table[code]);
    return encoding;
}

SimpleEncoding empty_encoding() { return SimpleEncoding{}; }

std::optional<SimpleEncoding> base_encoding_table(std::string_view name) {
    if (name == "StandardEncoding" || name == "MacExpertEncoding")
        return encoding_from_table(standard_encoding_table());
    if (name == "WinAnsiEncoding") return encoding_from_table(win_ansi_encoding_table());
    if (name == "MacRomanEncoding") return encoding_from_table(mac_roman_encoding_table());
    // Other names give none, so the caller can tell an unknown base encoding from an empty one.
    // The symbol table cannot be reached by name here.
    return std::nullopt;
}

std::optional<char32_t> glyph_name_to_unicode(std::string_view name) {
    const auto& list = detail::kGlyphList;
    // The search needs the list sorted by name in byte order, and the match is exact, case
    // included.
    const auto it = std::lower_bound(
        list.begin(), list.end(), name,
        [](const detail::GlyphListEntry& entry, std::string_view key) { return entry.name < key; });
    if (it == list.end() || it->name != name) return std::nullopt;
    return it->code_point;
}

// Tries the listed name first, then the part before a period, then the "uni" form and last the "u"
// form. Listed names thus win over a numeric reading.
std::optional<char32_t> resolve_glyph_name(std::string_view name) {
    if (auto c = glyph_name_to_unicode(name)) return c;
    // "a.sc" resolves as "a". A leading period is left alone, since the part before it would be
    // empty, as in ".notdef".
    if (const auto period = name.find('.'); period != std::string_view::npos && period > 0)
        if (auto c = glyph_name_to_unicode(name.substr(0, period))) return c;
    if (name.starts_with("uni") && name.size() >= 7) {
        // A continuation byte here means that the four digits would end inside a UTF-8 character,
        // so the name is given up.
        if (name.size() >= 8 && is_continuation_byte(name[7])) return std::nullopt;
        // Only the first four digits count: "uni00410042" gives U+0041. If they are not
        // hexadecimal, the "u" form below is still tried.
        if (auto value = parse_hex(name.substr(3, 4))) return as_scalar(*value);
    }
    // The length limits leave four to six characters after the "u", which keeps parse_hex from
    // overflowing: "u1F600" gives U+1F600.
    if (name.size() >= 5 && name.size() <= 7 && name.front() == 'u')
        if (auto value = parse_hex(name.substr(1))) return as_scalar(*value);
    return std::nullopt;
}

std::size_t glyph_list_size() { return detail::kGlyphList.size(); }

}  // namespace velkora::pdf
