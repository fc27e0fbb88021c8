#pragma once
// Simple-font encodings and glyph names.
//
// A simple font (one-byte codes) names a glyph for each code 0..255 through its encoding; the
// glyph list turns a glyph name into a Unicode character. The built-in tables are static data
// (generated from Ghostscript's encoding resources and the published glyph list); a
// SimpleEncoding is the caller's own copy of one, changed by /Differences.
//
// Everything here is pure and may be called from any thread; read_simple_font_encoding and
// apply_differences only read the document.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/object.hpp"

namespace velkora::pdf {

class PdfDocument;

// The glyph name of each code; none where the code names no glyph.
struct SimpleEncoding {
    std::array<std::optional<std::string>, 256> names;

    // The name at (code mod 256), borrowed; nullptr when absent.
    const std::string* name_at(std::uint32_t code) const {
        const auto& name = names[code & 0xFF];
        return name ? &*name : nullptr;
    }
    friend bool operator==(const SimpleEncoding&, const SimpleEncoding&) = default;
};

// A built-in table: 256 glyph names, empty where a code names no glyph.
using GlyphNameTable = std::array<std::string_view, 256>;

// StandardEncoding (149 names), WinAnsiEncoding (224), MacRomanEncoding (223: the PDF table
// plus the 15 Mac OS Roman characters it leaves out), and the Symbol font's own encoding (189).
const GlyphNameTable& standard_encoding_table();
const GlyphNameTable& win_ansi_encoding_table();
const GlyphNameTable& mac_roman_encoding_table();
const GlyphNameTable& symbol_encoding_table();

// The table that an /Encoding or /BaseEncoding name selects: StandardEncoding,
// WinAnsiEncoding, MacRomanEncoding, and MacExpertEncoding (which gives StandardEncoding, not
// the expert set); none for any other name. Names compare by exact bytes.
std::optional<SimpleEncoding> base_encoding_table(std::string_view name);

SimpleEncoding encoding_from_table(const GlyphNameTable& table);
SimpleEncoding empty_encoding();

// The encoding of a simple font from its /Encoding entry, starting from `fallback` (the
// default the font loader chose): a base encoding name, or a dictionary with /BaseEncoding and
// /Differences; anything unusable keeps the default. Errors: only those of resolving
// /Encoding, /BaseEncoding or /Differences, passed on unchanged.
std::expected<std::optional<SimpleEncoding>, PdfError> read_simple_font_encoding(
    const PdfDocument& document, const PdfDictionary& font, const std::optional<SimpleEncoding>& fallback);

// Applies the elements of a /Differences array: a number sets the running code, each name
// after it names that code and the next ones; codes past 255 and negative codes drop their
// names; elements that do not resolve, and elements of other kinds, are skipped.
void apply_differences(SimpleEncoding& encoding, const PdfDocument& document, const PdfArray& differences);

// The code point the glyph list gives for exactly this name, or none.
std::optional<char32_t> glyph_name_to_unicode(std::string_view name);

// The glyph list with the usual fallbacks: the part before a period (a.sc), "uniXXXX" (four
// hexadecimal digits, more bytes ignored) and "uXXXX" to "uXXXXXX"; none when nothing fits.
std::optional<char32_t> resolve_glyph_name(std::string_view name);

// Entries of the glyph list: names that map to one code point (4,200).
std::size_t glyph_list_size();

}  // namespace velkora::pdf
