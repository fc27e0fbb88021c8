#pragma once
// The quick reading of how a word looks on a scan: the paper colour around it, the colour of its
// ink, how heavy its strokes are for its letter size, and how far its ink reaches beyond its
// recognised box. Deleting a word uses the paper colour; printing a corrected word also uses the
// ink colour, the stroke weight (bold or regular) and the reach. Never fails: pixels outside the
// picture are skipped, and empty samples give white paper, 0.1 grey ink, no stroke and no reach.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "velkora-pdf/page_tree.hpp"
#include "velkora-scanedit/word_ink.hpp"

namespace velkora::scanedit {

// From this stroke weight on a word counts as bold.
inline constexpr double kBoldStroke = 0.12;

struct WordLook {
    // How far the ink reaches beyond the left, bottom, right and top edges of the box, in points.
    double left = 0.0, bottom = 0.0, right = 0.0, top = 0.0;
    RgbColor paper{1.0, 1.0, 1.0};
    RgbColor ink{0.1, 0.1, 0.1};
    double stroke = 0.0;  // the typical horizontal stroke over the estimated letter height
};

// The look of the word `text` in its box (user space) on `picture`, a rendering of `page` as
// displayed.
WordLook measure_word_look(const ScanPicture& picture, const pdf::PageEntry& page, const pdf::PdfRect& box,
                           std::string_view text);

// The letter height of a text over its box height: 1.0 with a capital, a digit or a tall letter,
// else 0.72; the second value 0.25 with a letter that descends, else 0.
struct LetterHeights {
    double tall = 0.72;
    double descent = 0.0;
};
LetterHeights letter_heights(std::string_view text);

using RgbPixel = std::array<std::uint8_t, 3>;

// Sorts pixels by ascending luma.
void sort_pixels_by_luma(std::vector<RgbPixel>& pixels);

}  // namespace velkora::scanedit
