// Queries of a loaded PdfFont: codes, widths, text, glyphs.

#include <fmt/format.h>

#include "velkora-pdf/font.hpp"

#include "text/font_tables.hpp"
#include "text/unicode.hpp"

namespace velkora::pdf {

namespace {

// The first subtable with platform P and encoding E, in table order, that has a glyph other than
// 0 for the code point.
std::optional<std::uint32_t> lookup_in(const FontProgramView& view, std::uint16_t platform, std::uint16_t encoding,
                                       std::uint32_t code_point) {
    const auto& subtables = view.cmap_subtables();
    for (std::size_t i = 0; i < subtables.size(); ++i) {
        if (subtables[i].platform_id != platform || subtables[i].encoding_id != encoding) continue;
        if (const std::uint32_t glyph = view.cmap_lookup(i, code_point); glyph != 0) return glyph;
    }
    return std::nullopt;
}

bool has_subtable(const FontProgramView& view, std::uint16_t platform, std::uint16_t encoding) {
    for (const auto& subtable : view.cmap_subtables())
        if (subtable.platform_id == platform && subtable.encoding_id == encoding) return true;
    return false;
}

// Glyph 0 is the font's missing-glyph slot and ids are 16 bits wide, so both 0 and anything above
// 0xFFFF count as not found. That lets callers go on to their next route.
std::optional<std::uint16_t> as_glyph_id(std::optional<std::uint32_t> glyph) {
    if (!glyph || *glyph == 0 || *glyph > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(*glyph);
}

// The character the encoding's glyph name for the code stands for.
std::optional<char32_t> encoded_character(const PdfFont& font, std::uint32_t code) {
    if (!font.encoding) return std::nullopt;
    const std::string* name = font.encoding->name_at(code);
    // A code without a name has no character here. A name that resolve_glyph_name cannot turn into
    // a character ends the same way.
    if (name == nullptr) return std::nullopt;
    return resolve_glyph_name(*name);
}

// Tries three routes and takes the first usable glyph: the name from the PDF encoding, the
// program's own encoding, then the StandardEncoding name for the code. font.program must be set,
// which glyph_for_code checks before calling.
std::optional<std::uint16_t> cff_glyph_for_code(const PdfFont& font, std::uint32_t code) {
    const auto& bytes = font.program->bytes;
    const std::string* name = font.encoding ? font.encoding->name_at(code) : nullptr;
    auto view = FontProgramView::open_cff(bytes);
    if (!view) return std::nullopt;
    if (name != nullptr)
        if (auto glyph = as_glyph_id(view->glyph_for_name(*name))) return glyph;
    // Only the low byte of the code is looked up, in the same way as the mask on the next line
    // keeps the table index within 0 to 255.
    if (auto glyph = as_glyph_id(view->glyph_for_code_in_own_encoding(static_cast<std::uint8_t>(code)))) return glyph;
    const std::string_view standard_name = standard_encoding_table()[code & 0xFF];
    if (standard_name.empty()) return std::nullopt;
    return as_glyph_id(view->glyph_for_name(standard_name));
}

// The (3, 0) lookups of a symbolic code: the code itself and the three private-use pages.
std::optional<std::uint32_t> symbol_lookup(const FontProgramView& view, std::uint32_t code) {
    // For code 0x41 this tries 0x41, 0xF041, 0xF141 and 0xF241, and the first one with a glyph
    // wins.
    for (const std::uint32_t offset : {0x0000u, 0xF000u, 0xF100u, 0xF200u})
        if (auto glyph = lookup_in(view, 3, 0, code + offset)) return glyph;
    return std::nullopt;
}

// Chooses a lookup order from the subtables present, whether the font has an encoding and whether
// it is symbolic. Symbolic fonts trust the raw code first, the others trust the glyph name first.
std::optional<std::uint16_t> sfnt_glyph_for_code(const PdfFont& font, std::uint32_t code) {
    auto view = FontProgramView::open_sfnt(font.program->bytes);
    // a is the presence of (3, 0), b of either (3, 0) or (3, 1), and c of (1, 0). All three stay
    // false when the program does not open.
    const bool a = view && has_subtable(*view, 3, 0);
    const bool b = a || (view && has_subtable(*view, 3, 1));
    const bool c = view && has_subtable(*view, 1, 0);
    // With none of these subtables the code itself serves as the glyph id, even when it is 0. This
    // return also catches a program that did not open, so the code below may dereference view.
    if (!b && !c) return code <= 0xFFFF ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(code)) : std::nullopt;
    // The glyph-name route: the encoding's name, as a character, in (3, 1).
    const auto by_name = [&]() -> std::optional<std::uint32_t> {
        const auto character = encoded_character(font, code);
        if (!character) return std::nullopt;
        return lookup_in(*view, 3, 1, *character);
    };
    // Without an encoding there is no name to go by, so such fonts share the raw-code route with
    // the symbolic ones.
    if (!font.encoding || font.symbolic) {
        if (a)
            if (auto glyph = symbol_lookup(*view, code)) return as_glyph_id(glyph);
        if (c) {
            auto glyph = lookup_in(*view, 1, 0, code);
            // Without an encoding the (1, 0) answer is final, hit or miss. With one, a miss goes
            // on to the name route.
            if (glyph || !font.encoding) return as_glyph_id(glyph);
        } else if (!font.encoding) {
            return std::nullopt;
        }
        return as_glyph_id(by_name());
    }
    // For a nonsymbolic font with an encoding the name comes first. The raw code in (3, 0) and
    // then in (1, 0) are fallbacks only.
    if (auto glyph = by_name()) return as_glyph_id(glyph);
    if (a)
        if (auto glyph = symbol_lookup(*view, code)) return as_glyph_id(glyph);
    if (c) return as_glyph_id(lookup_in(*view, 1, 0, code));
    return std::nullopt;
}

std::string display_name(const PdfFont& font) { return to_utf8_lossy(font.name); }

std::string character_text(char32_t character) {
    std::string text;
    detail::append_utf8(text, character);
    return text;
}

// Whether the font itself states a width for the code.
bool states_width(const PdfFont& font, std::uint32_t code) {
    // The default width of a composite font does not count as stated; only an explicit entry for
    // the code does.
    if (is_composite(font.kind)) return font.cid_widths.contains(code);
    // The subtraction below is unsigned: code 10 with first_char 32 would wrap to a huge index
    // without this check.
    if (code < font.first_char) return false;
    const std::size_t index = code - font.first_char;
    return index < font.widths.size() && font.widths[index].has_value();
}

}  // namespace

PdfFont new_pdf_font(std::string name, FontKind kind) {
    PdfFont font;
    font.name = std::move(name);
    font.kind = kind;
    return font;
}

std::vector<ShownCode> font_decode_string(const PdfFont& font, std::string_view bytes) {
    std::vector<ShownCode> codes;
    // Capacity is reckoned at two bytes a code for composite fonts, rounded up, so 5 bytes reserve
    // 3 entries.
    codes.reserve(is_composite(font.kind) ? (bytes.size() + 1) / 2 : bytes.size());
    for_each_shown_code(font, bytes, [&](const ShownCode& code) { codes.push_back(code); });
    return codes;
}

// Width in thousandths of the font size. The sources are ranked: composite widths, then the simple
// width table, then standard font widths, then the advance in the program. The first source the
// font has settles the answer, even if it has nothing for this code.
std::optional<double> font_glyph_width(const PdfFont& font, std::uint32_t code) {
    if (is_composite(font.kind)) {
        const auto it = font.cid_widths.find(code);
        return it != font.cid_widths.end() ? it->second : font.default_width;
    }
    if (font.has_widths) {
        // Codes below the table have no width at all, while codes past its end or with an empty
        // entry get missing_width.
        if (code < font.first_char) return std::nullopt;
        const std::size_t index = code - font.first_char;
        if (index >= font.widths.size() || !font.widths[index]) return font.missing_width;
        return *font.widths[index];
    }
    if (font.standard_widths != nullptr)
        return detail::standard_font_width(*font.standard_widths,
                                           font.encoding ? font.encoding->name_at(code) : nullptr, code);
    const auto glyph = glyph_for_code(font, code);
    // A glyph is returned only for a font with a program, which the dereference below relies on.
    if (!glyph) return std::nullopt;
    auto view = FontProgramView::open_sfnt(font.program->bytes);
    if (!view) return std::nullopt;
    const auto advance = view->horizontal_advance(*glyph);
    if (!advance) return std::nullopt;
    // Zero units per em would divide by zero, so 1 stands in. An advance of 1024 in a 2048-unit
    // font gives 500.
    const double units = view->units_per_em() == 0 ? 1.0 : view->units_per_em();
    return *advance * 1000.0 / units;
}

std::optional<std::string> font_text_for_code(const PdfFont& font, std::uint32_t code) {
    if (font.to_unicode)
        if (auto text = font.to_unicode->text_for(code)) return std::string(*text);
    // Composite fonts get text from to_unicode only, since the name route below works on simple
    // encodings. A simple font reaches it also when its to_unicode map lacks the code.
    if (is_composite(font.kind)) return std::nullopt;
    const auto character = encoded_character(font, code);
    if (!character) return std::nullopt;
    return character_text(*character);
}

// Returns the bytes to put in a shown string, not the number. Each check must pass before the code
// is handed out, so that a character is not written which the font cannot show or measure.
std::expected<std::string, PdfError> font_code_for_char(const PdfFont& font, char32_t character) {
    if (font.refusal_reason)
        return std::unexpected(
            PdfError::unsupported_font(fmt::format("{}: {}", display_name(font), *font.refusal_reason)));
    const auto entry = font.char_to_code.find(character);
    const auto missing = [&] {
        return std::unexpected(PdfError::missing_glyph(display_name(font), character_text(character)));
    };
    if (entry == font.char_to_code.end()) return missing();
    const std::uint32_t code = entry->second;
    // glyph_for_code has no answer for Type1 programs, so without this test each character would
    // be reported as a missing glyph instead of an unsupported font.
    if (font.program && font.program->format == FontProgramFormat::Type1)
        return std::unexpected(
            PdfError::unsupported_font(fmt::format("{}: {}", display_name(font), kRefusalType1Program)));
    if (!font.program) {
        // With no program to inspect, an explicit width is the evidence that the character is
        // there. A space is let through without one but must still pass the width check below.
        if (character != U' ' && !states_width(font, code)) return missing();
    } else {
        const auto glyph = glyph_for_code(font, code);
        // An id can come straight from the code or from a map, so it may lie beyond the program's
        // glyphs and is checked against them.
        if (!glyph || !glyph_exists(*font.program, *glyph)) return missing();
    }
    if (!font_glyph_width(font, code)) return missing();
    if (!is_composite(font.kind)) return std::string(1, static_cast<char>(code & 0xFF));
    // Composite codes are written high byte first: 0x0141 becomes the bytes 01 41.
    return std::string{static_cast<char>((code >> 8) & 0xFF), static_cast<char>(code & 0xFF)};
}

std::optional<std::uint16_t> glyph_for_code(const PdfFont& font, std::uint32_t code) {
    if (!font.program) return std::nullopt;
    if (is_composite(font.kind)) {
        // Without a map the code is the glyph id itself. With one, a code past its end has no
        // glyph, and an entry is returned as it stands, 0 included.
        if (!font.cid_to_gid)
            return code <= 0xFFFF ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(code)) : std::nullopt;
        if (code >= font.cid_to_gid->size()) return std::nullopt;
        return (*font.cid_to_gid)[code];
    }
    if (font.kind == FontKind::Type3) return std::nullopt;
    switch (font.program->format) {
        case FontProgramFormat::Type1: return std::nullopt;
        case FontProgramFormat::Cff: return cff_glyph_for_code(font, code);
        case FontProgramFormat::Sfnt: return sfnt_glyph_for_code(font, code);
    }
    return std::nullopt;
}

bool glyph_exists(const FontProgram& program, std::uint32_t glyph) {
    switch (program.format) {
        case FontProgramFormat::Cff: {
            auto view = FontProgramView::open_cff(program.bytes);
            return view && glyph < view->glyph_count();
        }
        case FontProgramFormat::Sfnt: {
            auto view = FontProgramView::open_sfnt(program.bytes);
            if (!view || glyph >= view->glyph_count()) return false;
            // A glyph without an outline, such as a space, still counts if it has a nonzero
            // advance. One with neither is treated as absent.
            if (view->glyph_has_outline(glyph)) return true;
            const auto advance = view->horizontal_advance(glyph);
            return advance && *advance != 0;
        }
        case FontProgramFormat::Type1: return false;
    }
    return false;
}

}  // namespace velkora::pdf
