#include "velkora-scanedit/line_neighbours.hpp"

#include <algorithm>

#include "velkora-pdf/page_geometry.hpp"

namespace velkora::scanedit {
namespace {

// How far a neighbour may reach across the word's edge.
constexpr double kEdgeSlack = 0.1;
// How much taller than the word a word of its line may be.
constexpr double kTallestLineWord = 1.5;

// Whether `other` overlaps `word` (both in the view frame) vertically by half the word's height.
bool on_line(const pdf::PdfRect& word, const pdf::PdfRect& other) {
    const double half = std::max(word.y1 - word.y0, 0.1) * 0.5;
    return std::min(other.y1, word.y1) - std::max(other.y0, word.y0) >= half;
}

}  // namespace

LineNeighbours nearest_line_rects(const pdf::PageEntry& page, const pdf::PdfRect& word,
                                  const std::vector<pdf::PdfRect>& others) {
    const pdf::PdfRect box = pdf::page_box_to_view(page, word);
    LineNeighbours out;
    for (const pdf::PdfRect& other_box : others) {
        const pdf::PdfRect other = pdf::page_box_to_view(page, other_box);
        if (!on_line(box, other)) continue;
        if (other.x1 <= box.x0 + kEdgeSlack && (!out.left || other.x1 > out.left->x1)) out.left = other;
        if (other.x0 >= box.x1 - kEdgeSlack && (!out.right || other.x0 < out.right->x0)) out.right = other;
    }
    return out;
}

std::vector<BoxedWord> words_on_line(const pdf::PageEntry& page, const pdf::PdfRect& word,
                                     const std::vector<BoxedWord>& others) {
    const pdf::PdfRect box = pdf::page_box_to_view(page, word);
    std::vector<BoxedWord> line;
    for (const BoxedWord& other : others) {
        const pdf::PdfRect view = pdf::page_box_to_view(page, other.box);
        if (on_line(box, view) && view.y1 - view.y0 <= kTallestLineWord * (box.y1 - box.y0)) line.push_back(other);
    }
    return line;
}

}  // namespace velkora::scanedit
