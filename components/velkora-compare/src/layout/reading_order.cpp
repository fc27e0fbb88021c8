/*
 * Puts the cells of a page into reading order by cutting it recursively at its widest empty gaps.
 * A horizontal cut is tried first and sends the upper part ahead of the lower; failing that, a
 * vertical cut sends the left column ahead of the right. A group that cannot be cut is sorted from
 * top to bottom and left to right. Each group is appended to the same output, so the order of the
 * recursive calls is the reading order. Here y grows upwards.
 */
#include <algorithm>

#include "velkora-compare/layout.hpp"

#include "ordering.hpp"

namespace velkora::compare {
namespace {

using layout_detail::median;
using layout_detail::total_less;

constexpr int kMaxDepth = 25;
constexpr double kRowGap = 1.2;       // of x: the least vertical gap of a horizontal cut
constexpr double kColumnGap = 2.0;    // of x: the least horizontal gap of a vertical cut
constexpr double kColumnWidth = 8.0;  // of x: the least median cell width of a column

struct Interval {
    double start = 0.0;
    double end = 0.0;
};

// The middle of the widest gap of at least `least` between the merged intervals (the first of
// equal widest ones); none when there is no such gap.
std::optional<double> widest_gap(std::vector<Interval> intervals, double least) {
    // Sorting by start lets one pass merge overlaps. With least 5, the intervals 0–10, 5–12 and
    // 20–30 merge to 0–12 and 20–30; the gap is 8 and the cut falls at 16.
    std::stable_sort(intervals.begin(), intervals.end(),
                     [](const Interval& a, const Interval& b) { return total_less(a.start, b.start); });
    std::vector<Interval> merged;
    for (const Interval& interval : intervals) {
        if (!merged.empty() && !(interval.start > merged.back().end)) {
            merged.back().end = std::max(merged.back().end, interval.end);
        } else {
            merged.push_back(interval);
        }
    }
    std::optional<double> cut;
    double widest = 0.0;
    for (std::size_t i = 1; i < merged.size(); ++i) {
        const double gap = merged[i].start - merged[i - 1].end;
        if (gap >= least && (!cut || gap > widest)) {
            widest = gap;
            cut = (merged[i - 1].end + merged[i].start) / 2;
        }
    }
    return cut;
}

// Both parts keep the cells' incoming order, which decides ties in the later stable sort.
template <class Test>
std::pair<std::vector<LayoutCell>, std::vector<LayoutCell>> split(const std::vector<LayoutCell>& cells, Test first) {
    std::pair<std::vector<LayoutCell>, std::vector<LayoutCell>> parts;
    for (const LayoutCell& cell : cells) (first(cell) ? parts.first : parts.second).push_back(cell);
    return parts;
}

}  // namespace

// The median lets a few narrow cells pass in a wide column: with x = 10 it must reach 80.
bool cells_wide_enough(const std::vector<LayoutCell>& cells, double x) {
    std::vector<double> widths;
    for (const LayoutCell& cell : cells) widths.push_back(cell.box.x1 - cell.box.x0);
    if (widths.empty()) return false;
    return median(widths, 0.0) >= kColumnWidth * x;
}

void order_cells(std::vector<LayoutCell> cells, double x, int depth, std::vector<LayoutCell>& out) {
    // At the depth limit the group is appended in the order it came, without sorting.
    if (cells.size() < 2 || depth >= kMaxDepth) {
        out.insert(out.end(), cells.begin(), cells.end());
        return;
    }
    std::vector<Interval> rows, columns;
    for (const LayoutCell& cell : cells) {
        rows.push_back({cell.box.y0, cell.box.y1});
        columns.push_back({cell.box.x0, cell.box.x1});
    }
    if (const auto t = widest_gap(rows, kRowGap * x)) {
        // The cut lies in a gap that no cell crosses, so testing the bottom edge alone places a
        // cell wholly above or below it.
        auto [upper, lower] = split(cells, [&](const LayoutCell& c) { return c.box.y0 >= *t; });
        if (!upper.empty() && !lower.empty()) {
            order_cells(std::move(upper), x, depth + 1, out);
            order_cells(std::move(lower), x, depth + 1, out);
            return;
        }
    }
    if (const auto v = widest_gap(columns, kColumnGap * x)) {
        auto [left, right] = split(cells, [&](const LayoutCell& c) { return c.box.x1 <= *v; });
        // Each side needs three cells and enough width to be read as a column of text. Narrower or
        // shorter groups, such as columns of figures, fall through to the sort and are read
        // across.
        if (left.size() > 2 && right.size() > 2 && cells_wide_enough(left, x) && cells_wide_enough(right, x)) {
            order_cells(std::move(left), x, depth + 1, out);
            order_cells(std::move(right), x, depth + 1, out);
            return;
        }
    }
    // Cells with the higher bottom edge come first; x decides only between exactly equal bottoms.
    std::stable_sort(cells.begin(), cells.end(), [](const LayoutCell& a, const LayoutCell& b) {
        if (total_less(b.box.y0, a.box.y0)) return true;
        if (total_less(a.box.y0, b.box.y0)) return false;
        return total_less(a.box.x0, b.box.x0);
    });
    out.insert(out.end(), cells.begin(), cells.end());
}

}  // namespace velkora::compare
