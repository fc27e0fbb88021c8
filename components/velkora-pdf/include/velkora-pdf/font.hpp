#pragma once
// PDF fonts: one font dictionary of a page's resources turned into a PdfFont, the record
// through which text in that font is split into codes, measured, read and written.
//
// Loading is lenient. A font that cannot take new text (Type 3, an embedded CMap, an
// unsupported predefined CMap, no ToUnicode for Identity-H, no widths, an embedded Type 1
// subset) still loads and carries a `refusal_reason`, which font_code_for_char reports and the
// words shown in it carry; its codes, widths and text stay usable as far as the font allows.
// Only failures to read the objects the loader needs end loading with an error.
//
// Embedded programs are consulted only for glyph ids, glyph presence and advances, through
// FontProgramView (font_program.hpp). Widths, ascent and descent are in thousandths of text
// space.
//
// A PdfFont is built once and then only read; its program bytes are shared, so copies may be
// read from several threads. Loading runs on the caller's thread and only reads the document.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velkora-pdf/cmap.hpp"
#include "velkora-pdf/encodings.hpp"
#include "velkora-pdf/error.hpp"
#include "velkora-pdf/font_program.hpp"
#include "velkora-pdf/object.hpp"

namespace velkora::pdf {

class PdfDocument;

namespace detail {
struct StandardFontTable;
}

// What kind of font this is; the order is used: the two kinds below Type1 are composite
// (two-byte codes), the other three simple (one-byte codes).
enum class FontKind : std::uint8_t {
    CidType0,  // Type0 over a CIDFontType0 descendant
    CidType2,  // every other Type0 font, also those whose encoding is refused
    Type1,     // every simple subtype but TrueType and Type3 (also none)
    TrueType,
    Type3,
};

inline bool is_composite(FontKind kind) { return kind < FontKind::Type1; }

// Refusal reasons, as the words shown in the font carry them.
inline constexpr std::string_view kRefusalType3 = "шрифт Type 3 (глифы-картинки)";
inline constexpr std::string_view kRefusalEmbeddedCMap = "встроенная CMap кодировки не поддерживается";
inline constexpr std::string_view kRefusalNoToUnicode = "нет таблицы ToUnicode, текст не восстановить";
inline constexpr std::string_view kRefusalNoWidths = "у шрифта нет таблицы ширин";
inline constexpr std::string_view kRefusalType1Program = "встроенный шрифт Type 1, состав подмножества неизвестен";
// Set by the interpreter's font cache on the font it loads for a resource name that the page
// does not have.
inline constexpr std::string_view kRefusalMissingResource = "шрифт не найден в ресурсах страницы";
// With the CMap's name in place of {}.
inline constexpr std::string_view kRefusalPredefinedCMap = "предопределённая CMap «{}» не поддерживается";

struct PdfFont {
    // /BaseFont, or "(без имени)" when it is absent or not a direct Name.
    std::string name;
    FontKind kind = FontKind::Type1;
    // Simple fonts: one entry per /Widths element (none for a non-number), from `first_char`.
    std::vector<std::optional<double>> widths;
    std::uint32_t first_char = 0;
    double missing_width = 0.0;
    bool has_widths = false;
    std::optional<ParsedCMap> to_unicode;
    // Simple fonts: code to glyph name.
    std::optional<SimpleEncoding> encoding;
    std::optional<std::string> refusal_reason;
    // Composite fonts: glyph id per code; none means glyph id = code.
    std::optional<std::vector<std::uint16_t>> cid_to_gid;
    std::optional<FontProgram> program;
    // Composite fonts: /W and /DW.
    std::unordered_map<std::uint32_t, double> cid_widths;
    double default_width = 1000.0;
    // Each character to the lowest code whose text is exactly that one character.
    std::unordered_map<char32_t, std::uint32_t> char_to_code;
    double ascent = 900.0;
    double descent = -200.0;
    std::int64_t flags = 0;
    double stem_v = 0.0;
    double font_weight = 0.0;
    double italic_angle = 0.0;
    // Simple fonts: Symbolic set and Nonsymbolic clear in the descriptor's /Flags.
    bool symbolic = false;
    // A simple font named after one of the fourteen standard fonts that has neither /Widths nor
    // a program: the standard font's widths, which measure its glyphs; nullptr otherwise.
    const detail::StandardFontTable* standard_widths = nullptr;

    // Entries of the code and width tables, for the page's memory budget.
    std::size_t table_entries() const {
        return (to_unicode ? to_unicode->size() : 0) + cid_widths.size() + widths.size();
    }
};

// One code of a shown string.
struct ShownCode {
    std::uint32_t byte_length = 1;  // 1 or 2
    std::uint32_t code = 0;
    // Set only for a one-byte code of value 32.
    bool is_space = false;
    friend bool operator==(const ShownCode&, const ShownCode&) = default;
};

// A font with every default and the given name and kind.
PdfFont new_pdf_font(std::string name, FontKind kind);

// Loads one font dictionary (the resolved /Font resource entry, or an empty dictionary).
// Errors: those of reading the objects the font needs, passed on unchanged, and
// UnsupportedFont "{name}: нет DescendantFonts" / "{name}: нет CIDFont" for a Type0 font
// without a usable descendant.
std::expected<PdfFont, PdfError> load_pdf_font(const PdfDocument& document, const PdfDictionary& font);

// The codes of a shown string: one byte each for simple fonts; pairs for composite fonts (an
// odd last byte gives byte × 256).
std::vector<ShownCode> font_decode_string(const PdfFont& font, std::string_view bytes);
// Calls `visit(ShownCode)` for each code without building a list.
template <class Visit>
void for_each_shown_code(const PdfFont& font, std::string_view bytes, Visit&& visit) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (!is_composite(font.kind)) {
        for (std::size_t i = 0; i < bytes.size(); ++i) visit(ShownCode{1, byte(i), byte(i) == 32});
        return;
    }
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const std::uint32_t low = i + 1 < bytes.size() ? byte(i + 1) : 0;
        visit(ShownCode{2, byte(i) * 256u + low, false});
    }
}

// The width of a code, or none.
std::optional<double> font_glyph_width(const PdfFont& font, std::uint32_t code);

// The Unicode text of a code (UTF-8; possibly empty), or none when the font cannot tell.
std::optional<std::string> font_text_for_code(const PdfFont& font, std::uint32_t code);

// The code bytes that show a character: one byte for a simple font, two (big-endian) for a
// composite font. Errors: UnsupportedFont "{name}: {reason}" for a refused font or an embedded
// Type 1 program; MissingGlyph (name, character) when the font cannot show the character.
std::expected<std::string, PdfError> font_code_for_char(const PdfFont& font, char32_t character);

// The glyph id of a code in the embedded program, or none.
std::optional<std::uint16_t> glyph_for_code(const PdfFont& font, std::uint32_t code);

// Whether the program has the glyph: a compact font below its glyph count; an sfnt glyph below
// the glyph count with an outline or a non-zero advance; never for a Type 1 program.
bool glyph_exists(const FontProgram& program, std::uint32_t glyph);

}  // namespace velkora::pdf
