/*
 * Traces the borders of foreground regions in a byte picture and returns them as point lists,
 * marked as outer or hole borders. A row-by-row scan looks for pixels where an untraced border
 * begins, and each find is followed all the way round on a shared label grid. The labels left
 * there tell the rest of the scan which borders are already done, so scan order and marking depend
 * on each other.
 */
#include "ostrel-ocr-core/processors/contours.hpp"

#include <array>
#include <cstdlib>

namespace ostrel::ocr {
namespace {

// The eight neighbours in clockwise order on the picture as shown (y downward), east first.
constexpr std::array<std::array<int, 2>, 8> neighbours{
    {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}}};  // {row, column}

// Labels of a picture framed by one background pixel on every side: 0 background, 1 foreground
// not yet on a followed border, ±n on border n.
class LabelGrid {
public:
    // Any non-zero byte counts as foreground. The frame lets neighbour lookups run at the
    // picture's edge without bounds tests. For width 3 a grid row has 5 cells, and pixel (0, 0)
    // lands at index 6.
    LabelGrid(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height)
        : columns_(static_cast<std::ptrdiff_t>(width) + 2),
          labels_((static_cast<std::size_t>(width) + 2) * (height + 2), 0) {
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                if (pixels[static_cast<std::size_t>(y) * width + x] != 0) at(y + 1, x + 1) = 1;
    }
    // Takes framed coordinates, which are one more than the picture's own.
    std::int32_t& at(std::ptrdiff_t row, std::ptrdiff_t column) {
        return labels_[static_cast<std::size_t>(row * columns_ + column)];
    }

private:
    std::ptrdiff_t columns_;
    std::vector<std::int32_t> labels_;
};

int direction_of(std::ptrdiff_t from_row, std::ptrdiff_t from_column, std::ptrdiff_t row, std::ptrdiff_t column) {
    for (int d = 0; d < 8; ++d)
        if (from_row + neighbours[d][0] == row && from_column + neighbours[d][1] == column) return d;
    return 0;
}

// Follows the border that starts at (row, column), entered from the neighbour in direction
// `from`, marking it with `label` and collecting its points.
std::vector<ContourPoint> follow_border(LabelGrid& grid, std::ptrdiff_t row, std::ptrdiff_t column, int from,
                                        std::int32_t label) {
    std::vector<ContourPoint> points;
    // 3.1: clockwise from the entry neighbour, the first foreground neighbour.
    int first = -1;
    // The search includes the entry direction itself and tries all eight neighbours once.
    for (int k = 0; k < 8; ++k) {
        const int d = (from + k) % 8;
        if (grid.at(row + neighbours[d][0], column + neighbours[d][1]) != 0) {
            first = d;
            break;
        }
    }
    // Subtracting 1 removes the frame, so points are in picture coordinates.
    points.push_back({static_cast<std::int32_t>(column - 1), static_cast<std::int32_t>(row - 1)});
    // An isolated pixel is a border of one point. Its negative label keeps the scan from starting
    // a second border there.
    if (first < 0) {
        grid.at(row, column) = -label;
        return points;
    }
    const std::ptrdiff_t first_row = row + neighbours[first][0], first_column = column + neighbours[first][1];
    std::ptrdiff_t previous_row = first_row, previous_column = first_column;
    std::ptrdiff_t current_row = row, current_column = column;
    while (true) {
        // 3.3: counter-clockwise from the neighbour after the previous point.
        const int back = direction_of(current_row, current_column, previous_row, previous_column);
        bool east_background_examined = false;
        int next = back;
        // The last step, k = 8, tests the previous point itself, so the end of a one-pixel-wide
        // line turns back. With back = 4 the order is 3, 2, 1, 0, 7, 6, 5, 4.
        for (int k = 1; k <= 8; ++k) {
            const int d = (back - k + 8) % 8;
            if (grid.at(current_row + neighbours[d][0], current_column + neighbours[d][1]) != 0) {
                next = d;
                break;
            }
            // Reached only when the neighbour just tested is background, since a foreground one
            // leaves the loop above.
            if (d == 0) east_background_examined = true;
        }
        // 3.4
        std::int32_t& mark = grid.at(current_row, current_column);
        // A negative label says that the east side is already traced, so the scan starts no hole
        // border there. A positive label is written only over 1, which preserves marks from
        // earlier borders.
        if (east_background_examined) mark = -label;
        else if (mark == 1) mark = label;
        const std::ptrdiff_t next_row = current_row + neighbours[next][0];
        const std::ptrdiff_t next_column = current_column + neighbours[next][1];
        // 3.5
        if (next_row == row && next_column == column && current_row == first_row && current_column == first_column)
            break;
        previous_row = current_row;
        previous_column = current_column;
        current_row = next_row;
        current_column = next_column;
        points.push_back({static_cast<std::int32_t>(current_column - 1), static_cast<std::int32_t>(current_row - 1)});
    }
    return points;
}

}  // namespace

std::vector<Contour> trace_contours(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) {
    std::vector<Contour> contours;
    if (width == 0 || height == 0 || pixels.size() < static_cast<std::size_t>(width) * height) return contours;
    LabelGrid grid(pixels, width, height);
    // Raised before each use, so the first label is 2 and cannot be confused with the plain
    // foreground value 1.
    std::int32_t border = 1;
    for (std::ptrdiff_t row = 1; row <= static_cast<std::ptrdiff_t>(height); ++row) {
        for (std::ptrdiff_t column = 1; column <= static_cast<std::ptrdiff_t>(width); ++column) {
            const std::int32_t value = grid.at(row, column);
            if (value == 0) continue;
            // An outer border needs an unlabelled pixel, while a hole border may also start on a
            // positively labelled one, because one pixel can lie on both.
            if (value == 1 && grid.at(row, column - 1) == 0) {
                ++border;
                contours.push_back({follow_border(grid, row, column, 4, border), BorderKind::Outer});
            } else if (value >= 1 && grid.at(row, column + 1) == 0) {
                ++border;
                contours.push_back({follow_border(grid, row, column, 0, border), BorderKind::Hole});
            }
        }
    }
    return contours;
}

}  // namespace ostrel::ocr
