#pragma once
// Recognised words turned from raster pixels into PDF user space.

#include <cstdint>
#include <vector>

#include "velkora-pdf/page_tree.hpp"
#include "velkora/documents/recognition_state.hpp"
#include "velkora/words/layer/ocr_lines.hpp"

namespace velkora {

// The words of the recognised lines, lines in order and words in order within each line, in
// PDF user space of `page`: a word box in raster pixels is scaled by (sx, sy) points per pixel
// onto the displayed page of height `displayed_height`, turned upright (y upwards) and mapped
// back through the page's rotation and visible box. Angle: the page's rotation minus the word's.
std::vector<RecognizedWord> ocr_words_to_text_layer(const std::vector<OcrLine>& lines, double sx,
                                                    double sy, double displayed_height,
                                                    const pdf::PageEntry& page);

}  // namespace velkora
