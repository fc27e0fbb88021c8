#pragma once
// Arithmetic on the samples of pictures that every user of them shares: the luma of a colour, the
// rows and columns of a picture a range covers, and the dark pixels along a row or a column.

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "velkora-image/picture.hpp"

namespace velkora::image {

// The luma of a colour, 0.299 R + 0.587 G + 0.114 B, summed from the left in the type of its
// components (0 to 255 for byte samples given as doubles, 0 to 1 for components from 0 to 1).
// Floating point only: in an integer type the weights would be zero.
template <class Value>
requires std::is_floating_point_v<Value>
constexpr Value luma(Value r, Value g, Value b) { return Value(0.299) * r + Value(0.587) * g + Value(0.114) * b; }
// In single precision the weights are the nearest floats, as the literals 0.299f, … give them.
static_assert(float(0.299) == 0.299f && float(0.587) == 0.587f && float(0.114) == 0.114f);

// Rows or columns first .. last, both included; empty when last < first.
struct Span {
    std::int64_t first = 0;
    std::int64_t last = -1;

    constexpr bool empty() const { return last < first; }
    constexpr std::int64_t size() const { return empty() ? 0 : last - first + 1; }
    friend bool operator==(const Span&, const Span&) = default;
};

// The part of first .. last within 0 .. extent − 1; empty when none of it is.
constexpr Span clip_span(std::int64_t first, std::int64_t last, std::uint32_t extent) {
    return {std::max<std::int64_t>(first, 0), std::min<std::int64_t>(last, static_cast<std::int64_t>(extent) - 1)};
}
constexpr Span clip_rows(const PictureView& picture, std::int64_t first, std::int64_t last) {
    return clip_span(first, last, picture.height);
}
constexpr Span clip_columns(const PictureView& picture, std::int64_t first, std::int64_t last) {
    return clip_span(first, last, picture.width);
}

// The luma from 0 to 255 of the pixel whose samples start at `p`: its grey sample, or the luma of
// its colour in double precision; alpha does not count.
inline double samples_luma(const std::uint8_t* p, bool grey) {
    return grey ? static_cast<double>(p[0]) : luma<double>(p[0], p[1], p[2]);
}

// The luma of pixel (x, y) as samples_luma gives it; 255 outside the picture. Inline: the scan
// measurements call it for every pixel of the regions they read.
inline double pixel_luma(const PictureView& picture, std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(picture.width) ||
        y >= static_cast<std::int64_t>(picture.height))
        return 255.0;
    const std::size_t index = static_cast<std::size_t>(y) * picture.width + static_cast<std::size_t>(x);
    return samples_luma(picture.samples.data() + index * channel_count(picture.layout), is_grey(picture.layout));
}

// The pixels whose luma (as pixel_luma gives it) is below `level`: in row y over the columns
// first .. last, and in column x over the rows first .. last. Rows, columns and pixels beyond the
// picture count none.
std::int64_t dark_in_row(const PictureView& picture, std::int64_t y, std::int64_t first, std::int64_t last,
                         double level);
std::int64_t dark_in_column(const PictureView& picture, std::int64_t x, std::int64_t first, std::int64_t last,
                            double level);

}  // namespace velkora::image
