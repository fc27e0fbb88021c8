/*
 * Appends blank pages to a document and paints text runs and filled, translucent rectangles onto
 * its pages. Both drawing functions work in the same order: a resource is registered on the page,
 * a content string that uses it by name is built, and that string is appended to the page.
 * Measuring and drawing text go through the same glyph lookup, so a substituted character is
 * measured as the glyph that gets drawn. The first error ends a call and is handed to the caller.
 */
#include "velkora-pdf/report_pages.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "velkora-expected/try.hpp"
#include "velkora-pdf/document.hpp"
#include "velkora-pdf/font_embedding.hpp"
#include "velkora-pdf/font_program.hpp"
#include "velkora-pdf/font_set.hpp"
#include "velkora-pdf/page_content.hpp"
#include "velkora-pdf/page_resources.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/page_tree_edit.hpp"
#include "velkora-pdf/writer.hpp"

#include "text/unicode.hpp"
#include "write/content_numbers.hpp"

namespace velkora::pdf {
namespace {

using detail::write_numbers;

constexpr std::string_view kHighlightStatePrefix = "VelkoraGS";

// The glyphs of a face for report text: a character the face lacks is shown as "?", or as
// glyph 0 when the face has no "?" either or its data does not parse.
class ReportGlyphs {
public:
    explicit ReportGlyphs(const FontFace& face) : view_(FontProgramView::open_sfnt(face.data)) {
        if (view_) question_mark_ = view_->unicode_glyph(U'?').value_or(0);
    }

    std::uint32_t glyph(char32_t character) const {
        return view_ ? view_->unicode_glyph(character).value_or(question_mark_) : 0;
    }
    // In font units, not points: text_width does the scaling. A glyph without an advance adds no
    // width.
    double advance(std::uint32_t glyph) const { return view_ ? view_->horizontal_advance(glyph).value_or(0) : 0.0; }

private:
    std::optional<FontProgramView> view_;
    // Stays 0 when the font data did not open; glyph() then answers 0 for every character.
    std::uint32_t question_mark_ = 0;
};

// The root's kids: a direct array, or an array object it refers to; anything else is none.
std::expected<PdfArray, PdfError> root_kids(const PdfDocument& doc, const PdfDictionary& root) {
    const PdfObject* kids = root.find("Kids");
    if (kids == nullptr) return PdfArray{};
    if (const PdfArray* direct = kids->array()) return *direct;
    if (const ObjectId* id = kids->reference()) {
        VELKORA_TRY(PdfObject loaded, load_object(doc, id->number, id->generation));
        if (PdfArray* array = loaded.array()) return std::move(*array);
    }
    return PdfArray{};
}

// The glyph number itself is the character code, two bytes with the high one first: glyph 300
// (0x012C) becomes the bytes 0x01 0x2C. The font resource must therefore read its strings as
// two-byte glyph numbers.
void write_text_run(std::string& out, const TextRun& run, std::string_view font_name, const ReportGlyphs& glyphs) {
    std::string codes;
    for (std::size_t pos = 0; pos < run.text.size();) {
        const std::uint32_t glyph = glyphs.glyph(detail::next_code_point(run.text, pos));
        codes += static_cast<char>((glyph >> 8) & 0xFF);
        codes += static_cast<char>(glyph & 0xFF);
    }
    out += "BT ";
    write_numbers(out, {run.r, run.g, run.b});
    out += "rg ";
    write_name(font_name, out);
    out += ' ';
    write_numbers(out, {std::max(run.size, 1.0)});
    out += "Tf ";
    // Tm replaces the text matrix instead of adding to it, so each run starts at its own x and y
    // whatever was shown before.
    write_numbers(out, {1, 0, 0, 1, run.x, run.y});
    out += "Tm ";
    write_object(PdfObject::make_string(std::move(codes)), out);
    out += " Tj ET\n";
}

// NaN is tested first because std::clamp would pass it through, and converting it to int in
// highlight_state_name would be undefined.
double clamped_opacity(double opacity) { return std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0); }

}  // namespace

// The page goes to the end of the root's kids and becomes the last one. The answer is its
// zero-based index.
std::expected<std::uint64_t, PdfError> add_page(PdfDocument& doc, double width, double height) {
    VELKORA_TRY(const ObjectId root_id, root_pages_id(doc));
    VELKORA_TRY(PdfDictionary root, root_pages_dictionary(doc, root_id));
    VELKORA_TRY(const ObjectId page_id, store_blank_page(doc, root_id, width, height));
    VELKORA_TRY(PdfArray kids, root_kids(doc, root));
    kids.push_back(PdfObject::make_reference(page_id));
    // Taken before the push below: with 3 pages the new index is 3 and /Count becomes 4.
    const std::uint64_t index = doc.pages.size();
    root.insert("Kids", PdfObject::make_array(std::move(kids)));
    root.insert("Count", PdfObject::make_integer(static_cast<std::int64_t>(index + 1)));
    set_object(doc, root_id.number, root_id.generation, PdfObject::make_dictionary(std::move(root)));
    // doc.pages mirrors the page tree, so it has to grow together with /Kids and /Count.
    doc.pages.push_back(PageEntry{page_id, blank_page_box(width, height), false, std::nullopt, 0});
    return index;
}

double text_width(const FontFace& face, std::string_view text, double size) {
    const ReportGlyphs glyphs(face);
    // The lower bound of 1 keeps a face that reports 0 units from causing a division by zero. With
    // 1000 units per em, an advance of 500 at size 12 adds 6.
    const double units_per_em = std::max<double>(face.metrics.units_per_em, 1.0);
    double width = 0.0;
    for (std::size_t pos = 0; pos < text.size();)
        width += glyphs.advance(glyphs.glyph(detail::next_code_point(text, pos))) / units_per_em * size;
    return width;
}

std::expected<void, PdfError> draw_text_runs(PdfDocument& doc, std::uint64_t page_index, const FontFace& face,
                                             const std::vector<TextRun>& runs) {
    // Leaves before embed_font, so a call without runs adds no font to the document.
    if (runs.empty()) return {};
    VELKORA_TRY(const EmbeddedFont font, embed_font(doc, face));
    VELKORA_TRY_VOID(
        add_page_resource(doc, page_index, "Font", font.resource_name, PdfObject::make_reference(font.font)));
    const ReportGlyphs glyphs(face);
    std::string content;
    for (const TextRun& run : runs)
        if (!run.text.empty()) write_text_run(content, run, font.resource_name, glyphs);
    VELKORA_TRY_VOID(append_page_content(doc, page_index, content));
    return {};
}

// The opacity as a whole percentage: 0.35 gives "VelkoraGS35", 1.7 is clamped and gives
// "VelkoraGS100".
std::string highlight_state_name(double opacity) {
    const auto percent = static_cast<int>(std::round(clamped_opacity(opacity) * 100.0));
    return std::string(kHighlightStatePrefix) + std::to_string(percent);
}

std::expected<void, PdfError> draw_highlight_rects(PdfDocument& doc, std::uint64_t page_index,
                                                   const std::vector<HighlightRect>& rects, double opacity) {
    if (rects.empty()) return {};
    const double alpha = clamped_opacity(opacity);
    const std::string name = highlight_state_name(alpha);
    PdfDictionary state;
    state.insert("Type", PdfObject::make_name("ExtGState"));
    // "ca" is the alpha for fills, which the rectangles below use; "CA" is the one for strokes.
    state.insert("ca", PdfObject::make_real(alpha));
    state.insert("CA", PdfObject::make_real(alpha));
    VELKORA_TRY_VOID(
        add_page_resource(doc, page_index, "ExtGState", name, PdfObject::make_dictionary(std::move(state))));
    std::string content;
    write_name(name, content);
    content += " gs\n";
    for (const HighlightRect& rect : rects) {
        write_numbers(content, {rect.r, rect.g, rect.b});
        content += "rg ";
        // "re" takes a corner and a size, not two corners: (10, 20) to (110, 50) is written as 10
        // 20 100 30.
        write_numbers(content, {rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0});
        content += "re f\n";
    }
    VELKORA_TRY_VOID(append_page_content(doc, page_index, content));
    return {};
}

}  // namespace velkora::pdf
