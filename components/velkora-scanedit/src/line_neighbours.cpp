#include "velkora-scanedit/line_neighbours.hpp"

#include <algorithm>

#include "velkora-pdf/page_geometry.hpp"

namespace velkora::scanedit {
namespace {

// How far a neighbour may reach across the word's edge.
constexpr double kEdgeSlack = 0.1;

}  // namespace

LineNeighbours nearest_line_rects(const pdf::PageEntry& page, const pdf::PdfRect& word,
                                  const std::vector<pdf::PdfRect>& others) {
    const pdf::PdfRect box = pdf::page_box_to_view(page, word);
    const double half = std::max(box.y1 - box.y0, 0.1) * 0.5;
    LineNeighbours out;
    for (const pdf::PdfRect& other_box : others) {
        const pdf::PdfRect other = pdf::page_box_to_view(page, other_box);
        if (std::min(other.y1, box.y1) - std::max(other.y0, box.y0) < half) continue;
        if (other.x1 <= box.x0 + kEdgeSlack && (!out.left || other.x1 > out.left->x1)) out.left = other;
        if (other.x0 >= box.x1 - kEdgeSlack && (!out.right || other.x0 < out.right->x0)) out.right = other;
    }
    return out;
}

}  // namespace velkora::scanedit
