#pragma once
// The steps of storing one recognised page, as pure functions: the words in PDF user space, the
// layout boxes brought back from the rotation the text read at, the ruled lines in page points,
// the line roles, and the words dropped over the page's own text.

#include <cstdint>
#include <vector>

#include "velkora-ocr/layout.hpp"
#include "velkora-ocr/rules.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-documents/recognition_state.hpp"
#include "velkora-work/recognition/ocr_lines.hpp"

namespace velkora {

// The words of the recognised lines, lines in order and words in order within each line, in
// PDF user space of `page`: a word box in raster pixels is scaled by (sx, sy) points per pixel
// onto the displayed page of height `displayed_height`, rotated upright (y upwards) and mapped
// back through the page's rotation and visible box. Angle: the page's rotation minus the word's.
std::vector<RecognizedWord> ocr_words_to_text_layer(const std::vector<OcrLine>& lines, double sx, double sy,
                                                    double displayed_height, const pdf::PageEntry& page);

// A box found on the raster rotated by `turn` degrees (90: clockwise), on the width × height
// raster as rendered.
ocr::LayoutRegion region_from_turn(ocr::LayoutRegion region, std::uint16_t turn, std::uint32_t width,
                                   std::uint32_t height);

// The ruled lines inside a table region (enlarged by 2 % of the raster width), or all of them
// without tables, as rectangles of the displayed page: points from its left, y upwards.
std::vector<pdf::PdfRect> rules_on_page(const std::vector<ocr::RuleLine>& lines,
                                        const std::vector<ocr::LayoutRegion>& regions, std::uint32_t raster_width,
                                        double sx, double sy, double page_height);

// One line per OcrLine, its words numbered over all lines, its role from the smallest layout
// region holding its centre.
std::vector<RecognizedLine> recognized_lines(const std::vector<OcrLine>& lines,
                                             const std::vector<ocr::LayoutRegion>& regions);

// Drops the words whose centre lies within 1 point of one of the page's own word boxes and
// renumbers the lines' words; answers how many were dropped.
std::size_t drop_words_over_own_text(std::vector<RecognizedWord>& words, std::vector<RecognizedLine>& lines,
                                     const std::vector<pdf::PdfRect>& own);

}  // namespace velkora
