#pragma once
// Width tables of PDF fonts: /Widths, /W and the built-in widths of the standard fonts.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velkora-pdf/object.hpp"

namespace velkora::pdf {
class PdfDocument;
}

namespace velkora::pdf::detail {

struct StandardFontTable;

// One entry per /Widths element: its number, or none for anything else (also for an element
// that does not resolve). Only elements that a one-byte code can reach from `first_char` are
// read.
std::vector<std::optional<double>> read_simple_widths(const PdfDocument& document, const PdfArray& widths,
                                                      std::uint32_t first_char);

// The widths of a /W array: "c [w1 w2 ...]" and "c_first c_last w" entries; a later entry for
// a code replaces an earlier one. Never fails. Only two-byte codes are kept, and at most
// kMaxCidWidthAssignments assignments are made.
std::unordered_map<std::uint32_t, double> read_cid_widths(const PdfDocument& document, const PdfArray& w);

// The standard font of exactly this name, or nullptr.
const StandardFontTable* find_standard_font(std::string_view name);

// A standard font's width for a glyph name, else for the font's own code; none when it has
// neither.
std::optional<double> standard_font_width(const StandardFontTable& font, const std::string* glyph_name,
                                          std::uint32_t code);

}  // namespace velkora::pdf::detail
