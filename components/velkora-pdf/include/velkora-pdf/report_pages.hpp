#pragma once
// Pages drawn from scratch, for the comparison report: empty pages appended to a document,
// texts measured and written in a face of the font set, and translucent highlights over
// passages. Text and highlights are appended content (page_content.hpp); the face is embedded
// once per document (font_embedding.hpp).
//
// Threads: add_page changes the page table and needs the document to itself; the report is
// written by one thread into a document of its own.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/error.hpp"

namespace velkora::pdf {

class PdfDocument;
struct FontFace;

// A rectangle in user space (points, y upwards) filled with r, g, b (meant in 0..1).
struct HighlightRect {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    double r = 0.0, g = 0.0, b = 0.0;
};

// A text whose baseline starts at (x, y), at `size` points, filled with r, g, b.
struct TextRun {
    std::string text;  // UTF-8
    double x = 0.0, y = 0.0;
    double size = 0.0;
    double r = 0.0, g = 0.0, b = 0.0;
};

// Appends an empty page (blank_page_box of the size) as the last direct kid of the root /Pages
// node, whatever the tree's depth: the root's /Kids becomes a direct array (a referenced array
// is copied and left as it was) and /Count the page count plus one. Returns the page's index.
// Errors: Corrupt "корень /Pages не ссылка" (also without /Pages), "корень /Pages не словарь";
// those of catalog_dictionary and load_object. Nothing is stored before the root is read; when
// the root's /Kids cannot be read, the new page's objects stay, unreferenced.
std::expected<std::uint64_t, PdfError> add_page(PdfDocument& doc, double width, double height);

// The advance of `text` at `size` points: each character's glyph in the face's first Unicode
// cmap subtable that maps it, else the glyph of "?", else glyph 0; advances over units_per_em
// (0 counts as 1). 0 for an empty text or face data that does not parse.
double text_width(const FontFace& face, std::string_view text, double size);

// Writes the runs onto the page in the face: embeds and registers it, then appends one content
// stream with "BT r g b rg /Name size Tf 1 0 0 1 x y Tm <glyph ids> Tj ET" per run (glyphs as
// in text_width, sizes below 1 written as 1, colours as given). Runs with an empty text are left
// out. An empty list touches nothing. Errors: those of embed_font, add_page_resource and
// append_page_content (a font registered before the error stays).
std::expected<void, PdfError> draw_text_runs(PdfDocument& doc, std::uint64_t page_index, const FontFace& face,
                                             const std::vector<TextRun>& runs);

// Lays the rectangles over the page at `opacity` (clamped to 0..1): a graphics state
// "VelkoraGS" + the opacity in whole percent (rounded half away from zero), a direct
// dictionary with /ca and /CA, registered under /ExtGState (replacing one of the same name),
// then one content stream "/VelkoraGSn gs" and "r g b rg x y w h re f" per rectangle, colours
// as given. An empty list touches nothing. Errors: those of add_page_resource and
// append_page_content.
std::expected<void, PdfError> draw_highlight_rects(PdfDocument& doc, std::uint64_t page_index,
                                                   const std::vector<HighlightRect>& rects, double opacity);

// The name of the highlight graphics state for an opacity: "VelkoraGS35" for 0.35.
std::string highlight_state_name(double opacity);

}  // namespace velkora::pdf
