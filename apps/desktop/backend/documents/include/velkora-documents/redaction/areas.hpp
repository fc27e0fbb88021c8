#pragma once
// The areas of a redaction: the rectangles the user interface sends (in the page's view frame)
// taken into user space, and what lies inside them among recognised words, text-layer words and
// the pixels of a page picture. Pure functions; none fails.

#include <array>
#include <cstddef>
#include <vector>

#include "velkora-pdf/page_tree.hpp"
#include "velkora-pdf/page_words.hpp"
#include "velkora-pdf/text_layer.hpp"
#include "velkora-documents/recognition_state.hpp"
#include "velkora-documents/scan_raster.hpp"

namespace velkora {

// An area as the command takes it: x, y, w, h in the view frame; w and h may be negative.
using ViewArea = std::array<double, 4>;

// An area must be wider and higher than this, in points, to count.
inline constexpr double kThinnestArea = 0.1;

// The areas in user space, in their order: each mapped from the view frame, clipped to the
// MediaBox, and kept only when it is more than kThinnestArea wide and high afterwards.
std::vector<pdf::PdfRect> kept_areas(const pdf::PageEntry& page, const std::vector<ViewArea>& areas);

// Whether the point lies in one of the areas, bounds included.
bool inside_any(const std::vector<pdf::PdfRect>& areas, double x, double y);

// Empties the text of every recognised word with text whose box centre lies inside an area
// (the word and its box stay). Answers how many were emptied.
std::size_t empty_words_in_areas(std::vector<RecognizedWord>& words, const std::vector<pdf::PdfRect>& areas);

// The invisible words (a text layer) whose box centre lies inside none of the areas, in order,
// as text-layer words of angle 0; visible words are left out, the page picture shows them.
std::vector<pdf::TextLayerWord> filter_words_outside_areas(const std::vector<pdf::PdfWord>& words,
                                                           const std::vector<pdf::PdfRect>& areas);

// Paints the areas black on a raster of the page's visible box `box` as it lies in user space
// (top of the box on the first row). Pixel bounds are computed in floating point and clamped to
// the raster before they are made whole; the ends are exclusive.
void blacken_areas(PageRaster& raster, const pdf::PdfRect& box, const std::vector<pdf::PdfRect>& areas);

}  // namespace velkora
