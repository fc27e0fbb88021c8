#pragma once
// The nearest words to the left and to the right of a word on its own line, for erasing and
// printing on scans: a patch must not reach into the ink of its neighbours.

#include <optional>
#include <string>
#include <vector>

#include "velkora-pdf/page_tree.hpp"

namespace velkora::scanedit {

// Boxes in the page's view frame (points, y upwards, rotation applied).
struct LineNeighbours {
    std::optional<pdf::PdfRect> left;
    std::optional<pdf::PdfRect> right;

    friend bool operator==(const LineNeighbours&, const LineNeighbours&) = default;
};

// Among `others` (PDF user space), the boxes on the word's line nearest to its left and right
// edges, compared in the view frame of `page`. A box is on the line when it overlaps the word
// vertically by at least half the word's height (at least 0.05); it is a left neighbour when it
// ends no more than 0.1 right of the word's left edge, a right neighbour when it starts no more
// than 0.1 left of its right edge; of equally near boxes the first listed wins.
LineNeighbours nearest_line_rects(const pdf::PageEntry& page, const pdf::PdfRect& word,
                                  const std::vector<pdf::PdfRect>& others);

// A word of a page: its box (user space) and its text.
struct BoxedWord {
    pdf::PdfRect box;
    std::string text;

    friend bool operator==(const BoxedWord&, const BoxedWord&) = default;
};

// Those of `others` that lie on the word's line as nearest_line_rects decides it and are at most
// 1.5 times as tall as the word (taller ones are other print, and lie partly beyond the rows that
// scan_word_window gives the word), in their order.
std::vector<BoxedWord> words_on_line(const pdf::PageEntry& page, const pdf::PdfRect& word,
                                     const std::vector<BoxedWord>& others);

}  // namespace velkora::scanedit
