// Choosing a face of the set: by style, and as a substitute for a PDF font.

#include <cmath>
#include <initializer_list>
#include <limits>

#include "velkora-pdf/font.hpp"
#include "velkora-pdf/font_program.hpp"
#include "velkora-pdf/font_set.hpp"

#include "fonts/ascii.hpp"

namespace velkora::pdf {
namespace {

constexpr std::int64_t kFlagFixedPitch = 1, kFlagSerif = 2, kFlagItalic = 64, kFlagForceBold = 262144;
constexpr std::size_t kMinWidthSamples = 10;

bool contains_any(const std::string& text, std::initializer_list<std::string_view> words) {
    for (std::string_view word : words)
        if (text.find(word) != std::string::npos) return true;
    return false;
}

// The /BaseFont without a six-letter subset tag, in lower case.
std::string base_name(const PdfFont& font) {
    std::string_view name = font.name;
    if (name.find('+') == 6) name.remove_prefix(7);
    return detail::ascii_lower(name);
}

FontClass class_from_name(const std::string& name, std::int64_t flags) {
    if (contains_any(name, {"courier", "consolas", "mono"})) return FontClass::Mono;
    if (contains_any(name, {"times", "georgia", "cambria", "garamond", "bookman", "palatino"})) return FontClass::Serif;
    if (contains_any(name, {"serif"}) && !contains_any(name, {"sans"})) return FontClass::Serif;
    if (contains_any(name, {"arial", "helvetica", "verdana", "tahoma", "segoe", "calibri", "sans", "roboto", "open"}))
        return FontClass::Sans;
    if ((flags & kFlagFixedPitch) != 0) return FontClass::Mono;
    if ((flags & kFlagSerif) != 0) return FontClass::Serif;
    return FontClass::Sans;
}

bool is_bold(const PdfFont& font, const std::string& name) {
    return contains_any(name, {"bold", "black", "heavy", "semibold", "demibold"}) ||
           (font.flags & kFlagForceBold) != 0 || font.stem_v >= 120.0 || font.font_weight >= 600.0;
}

bool is_italic(const PdfFont& font, const std::string& name) {
    return contains_any(name, {"italic", "oblique"}) || (font.flags & kFlagItalic) != 0 ||
           std::abs(font.italic_angle) > 0.5;
}

// The width the font states for a code itself: its /Widths or /W entry, or the program's advance
// for a simple font without /Widths. The /MissingWidth and /DW that stand in for every other
// code say nothing about the font's design and would outweigh the real widths of a subset.
std::optional<double> stated_width(const PdfFont& font, std::uint32_t code) {
    if (is_composite(font.kind)) {
        const auto it = font.cid_widths.find(code);
        return it == font.cid_widths.end() ? std::nullopt : std::optional<double>(it->second);
    }
    if (!font.has_widths) return font_glyph_width(font, code);
    if (code < font.first_char || code - font.first_char >= font.widths.size()) return std::nullopt;
    return font.widths[code - font.first_char];
}

// The mean relative difference between the face's advances and the font's widths over the
// characters both have; none with fewer than kMinWidthSamples of them.
std::optional<double> width_score(const PdfFont& font, const FontFace& face) {
    const auto view = FontProgramView::open_sfnt(face.data);
    if (!view) return std::nullopt;
    const double units = std::max<double>(view->units_per_em(), 1.0);
    double sum = 0.0;
    std::size_t samples = 0;
    for (const auto& [character, code] : font.char_to_code) {
        const std::optional<double> width = stated_width(font, code);
        if (!width || !(*width > 0.0)) continue;
        const std::optional<std::uint32_t> glyph = view->unicode_glyph(character);
        if (!glyph) continue;
        const std::optional<std::int32_t> advance = view->horizontal_advance(*glyph);
        if (!advance) continue;
        sum += std::abs(*advance * 1000.0 / units - *width) / *width;
        ++samples;
    }
    if (samples < kMinWidthSamples) return std::nullopt;
    return sum / static_cast<double>(samples);
}

}  // namespace

std::vector<const FontFace*> pick_font_face(const FontSet& set, FontClass font_class, bool bold, bool italic) {
    std::vector<const FontFace*> faces;
    for (const FontFace& face : set.faces)
        if (face.font_class == font_class && face.bold == bold && face.italic == italic) faces.push_back(&face);
    if (!faces.empty()) return faces;
    for (const FontFace& face : set.faces)
        if (face.font_class == font_class && !face.bold && !face.italic) faces.push_back(&face);
    return faces;
}

const FontFace* resolve_font_family(const PdfFont& font, const FontSet& set) {
    const std::string name = base_name(font);
    const std::vector<const FontFace*> candidates = pick_font_face(set, class_from_name(name, font.flags),
                                                                   is_bold(font, name), is_italic(font, name));
    if (candidates.empty()) return nullptr;
    if (name.find("calibri") != std::string::npos) {
        for (const FontFace* face : candidates)
            if (face->family.find("Carlito") != std::string::npos) return face;
    }
    const FontFace* best = nullptr;
    double best_score = std::numeric_limits<double>::infinity();
    for (const FontFace* face : candidates) {
        const std::optional<double> score = width_score(font, *face);
        if (score && *score < best_score) {
            best = face;
            best_score = *score;
        }
    }
    return best != nullptr ? best : candidates.front();
}

}  // namespace velkora::pdf
