#pragma once
// Erasing one word from a scanned page: the patch of clean paper over its ink and where it goes.
// Nothing is changed here; the caller paints the patch into the page (deletion of words).

#include <expected>
#include <functional>
#include <string_view>

#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-scanedit/erase_patch.hpp"
#include "velkora-scanedit/error.hpp"
#include "velkora-scanedit/line_neighbours.hpp"
#include "velkora-scanedit/word_ink.hpp"

namespace velkora::scanedit {

// Where the measuring and planning steps report what they found: one finished line each.
using NoteSink = std::function<void(std::string_view line)>;

// The clean-paper patch that hides one word's ink, in PDF user space.
struct ErasePatch {
    pdf::JpegImage patch;
    pdf::PdfRect patch_box;  // where the patch goes
    pdf::PdfRect text_box;   // the ink found; the patch box when none was found
    RgbColor paper;
};

// The patch for the word's box (user space) on `picture`, a rendering of `page` as displayed:
// the word's look and ink measured, and the ink (or, without ink, the padded box) covered with
// paper, never past the middle of the gap to a neighbour. Notes the rectangle under
// "стирание: ". Error: that of make_clean_patch.
std::expected<ErasePatch, ScanEditError> erase_word_patch(const ScanPicture& picture, const pdf::PageEntry& page,
                                                          const pdf::PdfRect& word_box, std::string_view word_text,
                                                          const LineNeighbours& neighbours, const NoteSink& notes);

// The pixel columns of the neighbours' facing edges (view frame): the left one's right edge
// ceiled, the right one's left edge floored.
NeighbourLimits neighbour_limits(const ScanCanvas& canvas, const LineNeighbours& neighbours);

// A word box without ink found: its pixel box and that box padded by 12 % of its height (of 4
// pixels when lower), clamped to the picture.
struct PaddedBox {
    PixelRect box;
    PixelRect rect;
};
PaddedBox padded_word_box(const ScanCanvas& canvas, const pdf::PdfRect& word_box);

// The luma 25 levels below a paper colour: darker is ink.
double dark_level_of(const RgbColor& paper);

}  // namespace velkora::scanedit
