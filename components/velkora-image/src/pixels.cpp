// Dark counts along the rows and columns of a picture.

#include "velkora-image/pixels.hpp"

namespace velkora::image {
namespace {

// Pixels below `level` among `count` pixels from `p`, `step` samples apart.
std::int64_t dark_along(const std::uint8_t* p, std::int64_t count, std::size_t step, bool grey, double level) {
    std::int64_t dark = 0;
    for (std::int64_t i = 0; i < count; ++i, p += step) dark += samples_luma(p, grey) < level;
    return dark;
}

const std::uint8_t* pixel_at(const PictureView& picture, std::int64_t x, std::int64_t y) {
    const std::size_t index = static_cast<std::size_t>(y) * picture.width + static_cast<std::size_t>(x);
    return picture.samples.data() + index * channel_count(picture.layout);
}

}  // namespace

std::int64_t dark_in_row(const PictureView& picture, std::int64_t y, std::int64_t first, std::int64_t last,
                         double level) {
    if (y < 0 || y >= static_cast<std::int64_t>(picture.height)) return 0;
    const Span cols = clip_columns(picture, first, last);
    if (cols.empty()) return 0;
    return dark_along(pixel_at(picture, cols.first, y), cols.size(), channel_count(picture.layout),
                      is_grey(picture.layout), level);
}

std::int64_t dark_in_column(const PictureView& picture, std::int64_t x, std::int64_t first, std::int64_t last,
                            double level) {
    if (x < 0 || x >= static_cast<std::int64_t>(picture.width)) return 0;
    const Span rows = clip_rows(picture, first, last);
    if (rows.empty()) return 0;
    const std::size_t row_step = std::size_t{picture.width} * channel_count(picture.layout);
    return dark_along(pixel_at(picture, x, rows.first), rows.size(), row_step, is_grey(picture.layout), level);
}

}  // namespace velkora::image
