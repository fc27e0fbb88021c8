#pragma once
// Corrected words drawn over a page: the old word stays where it is, hidden under a cover (a
// filled box, a rectangle, a picture patch, or nothing), and the new word is drawn over it as
// real text in a face of the font set, embedded in the document. Serves scanned pages, whose
// words are not text of a content stream that could be rewritten.
//
// The new word is fitted to the old one: its size comes from the old word's height and the
// kinds of letters it had (capitals, descenders), it is squeezed or stretched (60 % to 120 %)
// to the old word's width and turned with the line. All replacements of one call go into one
// appended content stream (page_content.hpp), built whole before it is stored.
//
// Not atomic: callers serialise the edits of one document.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/page_overlay.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf {

class PdfDocument;
struct FaceMetrics;
struct FontSet;

// Extra room around the word for an OverlayFillBox cover, in page units.
struct CoverMargins {
    double left = 0.0, bottom = 0.0, right = 0.0, top = 0.0;
};

// One word to draw.
struct TextReplacement {
    // The caller's size; used only together with `baseline`, and only above 0.1.
    std::optional<double> size;
    // The baseline's height above the bottom edge of the word, in page units.
    std::optional<double> baseline;
    std::string old_text;  // only its letters count, for fitting the size
    std::string new_text;  // drawn as given, spaces included
    std::string face;      // the key of the face to draw with
    // How to hide the old word, and the word's geometry: `box` (its axis-aligned bounds on the
    // page), `angle` (degrees, counter-clockwise) and `color` (of the covering fill).
    OverlayOp cover;
    RgbColor color;  // of the text and its lines, clamped to 0..1
    CoverMargins cover_margins;
    bool underline = false;
    bool strike = false;
};

// Draws the replacements over page `page_index` and answers, per replacement in order, the
// axis-aligned bounds of the drawn word (the turned rectangle as wide as the drawn text and as
// high as the old word). An empty list touches nothing. The first error ends the call and
// nothing is appended; fonts, resources and pictures registered by then stay, unreferenced.
// Errors: EditFailed "начертания «{}» нет в наборе"; MissingGlyph (the face's label and the
// character); EditFailed kNewWordEmpty; those of embed_font, add_page_resource,
// add_image_xobject and append_page_content (NoSuchPage among them).
std::expected<std::vector<PdfRect>, PdfError> replace_text_on_page(PdfDocument& doc, std::uint64_t page_index,
                                                                   const std::vector<TextReplacement>& replacements,
                                                                   const FontSet& set);

// The size and baseline that fit a word in a face into a box `height` high: the old word's
// tallest kind of letter (capitals and the tall lower-case letters reach the cap height, others
// the x-height) and its descenders (down to the descender) fill the height. When the face's
// heights give no usable span, the size is the height and the baseline a fifth of it.
struct FittedText {
    double size = 0.0;
    double baseline = 0.0;
};
FittedText fit_text_to_height(const FaceMetrics& metrics, std::string_view old_text, double height);

}  // namespace velkora::pdf
