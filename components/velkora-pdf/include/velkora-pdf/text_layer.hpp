#pragma once
// The invisible text layer of a recognised scan: the words that recognition found, written over
// the page picture in render mode 3 (neither filled nor stroked), so that viewers can search,
// select and copy them while the page still shows only its picture.
//
// The words are shown in the font VelkoraGlyphLess, a Type0 font (Identity-H) over a TrueType
// program with no visible glyph, whose ToUnicode map sends every two-byte code to the same
// UTF-16 unit and whose characters are all 500 units wide. Each recognised line is one run of
// text in one size: its words follow one another along it, each stretched horizontally (Tz) so
// that it spans its box in the picture, with a real space between them. The font objects are
// made on the first call for a document, remembered in its `text_layer_font` slot and shared by
// every page; each page names the font "VelkoraOCR".
//
// A line tilted by up to 10 degrees from a right angle is written level along that right angle,
// turned about its middle: other programs read text that runs at a slant character by character
// and split its words wherever the baseline has sunk by half a point, and they take the words of
// one line set at different heights for pieces of different lines, whose halves then change
// places. Level, each line reads as one line in every reader, its words within half the line's
// rise of their picture. Lines turned further keep their own angle.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-pdf/error.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf {

class PdfDocument;

// The layer font's name, its /BaseFont: the font name of the layer's words.
inline constexpr std::string_view kTextLayerFontName = "VelkoraGlyphLess";
// Where a line's baseline lies below the centre line of its words, in their height.
inline constexpr double kTextLayerBaselineBelowCentre = 0.3;

// One recognised word in the page's user space (points, y upwards).
struct TextLayerWord {
    std::string text;  // UTF-8; a word with empty text is skipped
    // The axis-aligned box around the (possibly turned) word, x0 <= x1 and y0 <= y1.
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    double angle = 0.0;  // the word's rotation in degrees, counter-clockwise
};

// One recognised line: its words in order along it.
struct TextLayerLine {
    std::vector<TextLayerWord> words;
};

// Writes `lines` as the invisible text of page `page_index`: appended content streams
// (page_content.hpp) and the font resource VelkoraOCR. An empty list changes nothing; words
// with empty text are left out of their line. A character above U+FFFF is written as U+FFFD.
// Lines that lie on one row are written as one; a word that the page already shows as visible
// text at its place is left out, and where that text is drawn by an appended stream the layer
// is cut there, its part before drawn before that stream (text_layer_order.hpp), so that readers
// taking text in content order read each word once and in its place.
// A word's own width and height come from its box and angle as for rotated_placement
// (page_overlay.hpp). A line runs along its first word's angle (or the right angle within 10
// degrees of it); its text size is max(upper median of its words' heights, 1). Each word stands
// level in the run, its baseline 0.3 × that height below its box's centre, turned level with the
// line about the middle of the run and brought within 0.05 × size of the line through the words'
// centres, and spans its box along the run, less what keeps 0.2 × size between neighbours; the
// space after it reaches to the next word.
// Errors: NoSuchPage (nothing is made then); EditFailed when compression fails or object numbers
// run out; those of append_page_content and add_page_resource (the content is then appended
// already).
std::expected<void, PdfError> add_text_layer_lines(PdfDocument& doc, std::uint64_t page_index,
                                                   const std::vector<TextLayerLine>& lines);

// Where add_text_layer_lines sets a line: the rectangle its run covers, from its first word's start
// to its last word's end along the run and the run's height across it about the line through the
// words' centres at the run's middle (axis-aligned around it in user space), that height (the
// upper median of the words' upright heights), and the run's direction (degrees). Words with empty
// text are left out; none for a line without other words.
struct TextLayerLineBox {
    PdfRect box;
    double height = 0.0;
    double direction = 0.0;
};
std::optional<TextLayerLineBox> text_layer_line_box(const TextLayerLine& line);

// add_text_layer_lines with each word a line of its own: for an upright word the text size is
// max(height, 1) and the baseline lies 0.3 × height below the box's centre.
std::expected<void, PdfError> add_text_layer(PdfDocument& doc, std::uint64_t page_index,
                                             const std::vector<TextLayerWord>& words);

// Whether page `page_index` carries a text layer that add_text_layer_lines wrote: one of its font
// resources is the layer's font VelkoraGlyphLess. A page with such a layer is recognised already;
// recognising it again would lay a second copy of its text over the first.
// Errors: those of page_resources and resolve_object.
std::expected<bool, PdfError> page_has_own_text_layer(const PdfDocument& doc, std::uint64_t page_index);

}  // namespace velkora::pdf
