/*
 * The constructor builds running sums of dark pixels with a spare row and column of zeros in
 * front, and count() combines four of them per query.
 */
#include "dark_counts.hpp"

#include <algorithm>

namespace velkora::scanedit {

DarkCounts::DarkCounts(const image::PictureView& picture, Span rows, Span cols, double level)
    : rows_(clip_rows(picture, rows.first, rows.last)), cols_(clip_columns(picture, cols.first, cols.last)) {
    // An empty region leaves sums_ empty, which count() answers with 0.
    if (rows_.empty() || cols_.empty()) return;
    stride_ = cols_.size() + 1;
    sums_.assign(static_cast<std::size_t>(stride_ * (rows_.size() + 1)), 0);
    for (std::int64_t r = 0; r < rows_.size(); ++r) {
        std::uint32_t in_row = 0;
        for (std::int64_t c = 0; c < cols_.size(); ++c) {
            in_row += pixel_luma(picture, cols_.first + c, rows_.first + r) < level;
            const auto cell = static_cast<std::size_t>((r + 1) * stride_ + c + 1);
            sums_[cell] = sums_[cell - static_cast<std::size_t>(stride_)] + in_row;
        }
    }
}

std::uint32_t DarkCounts::at(std::int64_t x, std::int64_t y) const {
    return sums_[static_cast<std::size_t>((y - rows_.first) * stride_ + (x - cols_.first))];
}

std::int64_t DarkCounts::count(const PixelRect& rect) const {
    if (sums_.empty()) return 0;
    const std::int64_t x0 = std::max(rect.x0, cols_.first), x1 = std::min(rect.x1, cols_.last);
    const std::int64_t y0 = std::max(rect.y0, rows_.first), y1 = std::min(rect.y1, rows_.last);
    if (x1 < x0 || y1 < y0) return 0;
    // at() leaves out its own row and column, hence + 1 on the inclusive far edges; the corner
    // subtracted twice is added back. A single row dark, light, dark has sums 0, 1, 1, 2, so its
    // last two pixels give 2 − 1 = 1.
    return static_cast<std::int64_t>(at(x1 + 1, y1 + 1)) - at(x0, y1 + 1) - at(x1 + 1, y0) + at(x0, y0);
}

}  // namespace velkora::scanedit
