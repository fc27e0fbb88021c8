#include "text/glued_run.hpp"

#include <array>
#include <cmath>
#include <span>
#include <string_view>

#include <unicode/uchar.h>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/word_rewrite.hpp"

#include "text/unicode.hpp"

namespace velkora::pdf::detail {
namespace {

// How far the run may start from the word's end, of the word's size: as for letters of one word.
constexpr double kGlueGap = 0.15;
// A lead smaller than this, in thousandths of text space, is no lead.
constexpr double kNoLead = 0.0005;
// How far the run's baseline may turn from the word's, as the sine of the angle.
constexpr double kSameDirection = 0.01;

bool all_punctuation(std::string_view text) {
    if (text.empty()) return false;
    for (std::size_t pos = 0; pos < text.size();)
        if (!u_ispunct(static_cast<UChar32>(next_code_point(text, pos)))) return false;
    return true;
}

bool is_one_of(const std::string& name, std::span<const std::string_view> names) {
    for (const std::string_view candidate : names)
        if (name == candidate) return true;
    return false;
}

// Operators that change the font, the spacing or the colour of what follows, or save and restore
// them, but not where it starts.
bool keeps_text_position(const std::string& name) {
    static constexpr std::array<std::string_view, 21> kKeeping = {"Tf", "TL", "Tc", "Tw",  "Tz",  "Ts", "Tr",
                                                                  "g",  "G",  "rg", "RG",  "k",   "K",  "cs",
                                                                  "CS", "sc", "SC", "scn", "SCN", "q",  "Q"};
    return is_one_of(name, kKeeping);
}

// Operators that start a text object or place the text anew, leaving the coordinates alone.
bool places_text(const std::string& name) {
    static constexpr std::array<std::string_view, 6> kPlacing = {"BT", "ET", "Td", "TD", "Tm", "T*"};
    return is_one_of(name, kPlacing);
}

bool shows_text(const std::string& name) { return name == "Tj" || name == "TJ"; }

// Whether nothing that shows or moves comes before `glyph` in its operation: only numbers and
// empty strings of a TJ.
bool opens_operation(const ContentOp& op, const GlyphLocation& glyph) {
    if (glyph.byte_offset != 0) return false;
    const std::size_t element = glyph.tj_element.value_or(0);
    if (op.operator_name == "Tj") return element == 0;
    const PdfArray* items = op.operands.empty() ? nullptr : op.operands[0].value.array();
    if (items == nullptr || element >= items->size()) return false;
    for (std::size_t i = 0; i < element; ++i) {
        const std::string* text = (*items)[i].string();
        if (text != nullptr ? !text->empty() : !object_as_number((*items)[i])) return false;
    }
    return true;
}

bool same_direction(const PdfWord& a, const PdfWord& b) {
    const double ax = a.baseline_end.x - a.baseline_start.x, ay = a.baseline_end.y - a.baseline_start.y;
    const double bx = b.baseline_end.x - b.baseline_start.x, by = b.baseline_end.y - b.baseline_start.y;
    const double lengths = std::hypot(ax, ay) * std::hypot(bx, by);
    return lengths > 0 && ax * bx + ay * by > 0 && std::abs(ax * by - ay * bx) <= kSameDirection * lengths;
}

}  // namespace

std::optional<GluedRun> glued_punctuation(const PageTextScan& scan, const std::vector<ContentOp>& ops,
                                          const PdfWord& word) {
    if (word.id + 1 >= scan.words.size() || word.glyphs.empty()) return std::nullopt;
    const PdfWord& next = scan.words[word.id + 1];
    if (!next.editable || next.glyphs.empty() || next.owner != word.owner || next.invisible != word.invisible ||
        !all_punctuation(next.text) || !same_direction(word, next))
        return std::nullopt;
    const double gap = std::hypot(next.baseline_start.x - word.baseline_end.x,
                                  next.baseline_start.y - word.baseline_end.y);
    if (!(gap <= kGlueGap * std::max(word.size, 1.0))) return std::nullopt;
    // The run opens its operation, which follows the word's with only operators between that
    // neither show anything nor change the coordinates.
    const std::uint32_t from = word.glyphs.front().op_index, to = next.glyphs.front().op_index;
    if (to <= from || to >= ops.size() || !shows_text(ops[to].operator_name)) return std::nullopt;
    if (!opens_operation(ops[to], next.glyphs.front())) return std::nullopt;
    bool placed = false;
    for (std::uint32_t i = from + 1; i < to; ++i) {
        if (places_text(ops[i].operator_name)) placed = true;
        else if (!keeps_text_position(ops[i].operator_name)) return std::nullopt;
    }
    return GluedRun{&next, to, placed};
}

std::expected<std::string, PdfError> shift_glued_run(const ContentOp& op, const PdfWord& run, double lead,
                                                     double trail) {
    VELKORA_TRY(const std::string codes, shown_codes(op, run.glyphs));
    if (std::abs(lead) < kNoLead) return rewrite_word_operators(op, run.glyphs, codes, trail, std::nullopt);
    // The lead goes before the run's first string, as a TJ number: added to the number there, or
    // one of its own (a Tj becomes a TJ of the number and its string).
    PdfArray items = op.operator_name == "Tj" ? PdfArray{op.operands[0].value} : *op.operands[0].value.array();
    std::vector<GlyphLocation> glyphs = run.glyphs;
    const std::size_t element = glyphs.front().tj_element.value_or(0);
    const std::optional<double> before = element > 0 ? object_as_number(items[element - 1]) : std::nullopt;
    if (before) {
        items[element - 1] = PdfObject::make_real(std::round((*before + lead) * 1000.0) / 1000.0);
    } else {
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(element),
                     PdfObject::make_real(std::round(lead * 1000.0) / 1000.0));
        for (GlyphLocation& glyph : glyphs) glyph.tj_element = glyph.tj_element.value_or(0) + 1;
    }
    ContentOp shifted = op;
    shifted.operator_name = "TJ";
    shifted.operands[0].value = PdfObject::make_array(std::move(items));
    return rewrite_word_operators(shifted, glyphs, codes, trail, std::nullopt);
}

}  // namespace velkora::pdf::detail
