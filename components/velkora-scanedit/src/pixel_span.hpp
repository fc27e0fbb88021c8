#pragma once
// Ranges of picture rows and columns for the scan measurements, and the dark pixels along them:
// what lies beyond the picture is white paper and is never read, so every scan is clipped to the
// picture first (the spans and counts of velkora-image).

#include <algorithm>
#include <cstdint>

#include "velkora-image/pixels.hpp"
#include "velkora-scanedit/word_ink.hpp"

namespace velkora::scanedit {

// Ruled lines and dark pixels lie this far below the paper's luma.
inline constexpr double kDarkBelowPaper = 25.0;
// The share of a row's or column's pixels that are dark on a ruled line.
inline constexpr double kRuleShare = 0.8;

using image::clip_span;
using image::Span;

inline Span clip_rows(const ScanPicture& picture, std::int64_t first, std::int64_t last) {
    return clip_span(first, last, picture.height);
}
inline Span clip_columns(const ScanPicture& picture, std::int64_t first, std::int64_t last) {
    return clip_span(first, last, picture.width);
}

// Pixels darker than `level` in row y over the columns first .. last, and in column x over the
// rows first .. last; rows, columns and pixels beyond the picture count none, and neither do the
// pixels the part does not hold: they are white, and every level asked for lies below white.
inline std::int64_t dark_in_row(const ScanPicture& picture, std::int64_t y, std::int64_t first, std::int64_t last,
                                double level) {
    return image::dark_in_row(picture.part, y - picture.top, first - picture.left, last - picture.left, level);
}
inline std::int64_t dark_in_column(const ScanPicture& picture, std::int64_t x, std::int64_t first, std::int64_t last,
                                   double level) {
    return image::dark_in_column(picture.part, x - picture.left, first - picture.top, last - picture.top, level);
}

// The number of pixels of a rectangle, inside the picture or not.
inline std::int64_t area(const PixelRect& rect) {
    return std::max<std::int64_t>(rect.x1 - rect.x0 + 1, 0) * std::max<std::int64_t>(rect.y1 - rect.y0 + 1, 0);
}

// The rectangle with its edges kept within ±2^30 pixels, so that margins added to them and the
// areas of what they span stay within 64 bits; a picture is far smaller.
inline PixelRect bounded(const PixelRect& rect) {
    auto clamp = [](std::int64_t v) {
        constexpr std::int64_t kFar = std::int64_t{1} << 30;
        return v < -kFar ? -kFar : (v > kFar ? kFar : v);
    };
    return {clamp(rect.x0), clamp(rect.y0), clamp(rect.x1), clamp(rect.y1)};
}

}  // namespace velkora::scanedit
