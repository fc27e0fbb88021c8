#pragma once
// Ranges of picture rows and columns for the scan measurements, and the dark pixels along them:
// what lies beyond the picture is white paper and is never read, so every scan is clipped to the
// picture first.

#include <algorithm>
#include <cstdint>

#include "velkora-scanedit/word_ink.hpp"

namespace velkora::scanedit {

// Ruled lines and dark pixels lie this far below the paper's luma.
inline constexpr double kDarkBelowPaper = 25.0;
// The share of a row's or column's pixels that are dark on a ruled line.
inline constexpr double kRuleShare = 0.8;

// Rows or columns first .. last, both included; empty when last < first.
struct Span {
    std::int64_t first = 0;
    std::int64_t last = -1;

    bool empty() const { return last < first; }
    std::int64_t size() const { return empty() ? 0 : last - first + 1; }
};

inline Span clip_span(std::int64_t first, std::int64_t last, std::uint32_t extent) {
    return {std::max<std::int64_t>(first, 0), std::min<std::int64_t>(last, static_cast<std::int64_t>(extent) - 1)};
}
inline Span clip_rows(const ScanPicture& picture, std::int64_t first, std::int64_t last) {
    return clip_span(first, last, picture.height);
}
inline Span clip_columns(const ScanPicture& picture, std::int64_t first, std::int64_t last) {
    return clip_span(first, last, picture.width);
}

// Pixels darker than `level` in row y over the columns first .. last, and in column x over the
// rows first .. last; rows, columns and pixels beyond the picture count none.
inline std::int64_t dark_in_row(const ScanPicture& picture, std::int64_t y, std::int64_t first, std::int64_t last,
                                double level) {
    if (y < 0 || y >= static_cast<std::int64_t>(picture.height)) return 0;
    const Span cols = clip_columns(picture, first, last);
    std::int64_t count = 0;
    for (std::int64_t x = cols.first; x <= cols.last; ++x) count += pixel_luma(picture, x, y) < level;
    return count;
}
inline std::int64_t dark_in_column(const ScanPicture& picture, std::int64_t x, std::int64_t first, std::int64_t last,
                                   double level) {
    if (x < 0 || x >= static_cast<std::int64_t>(picture.width)) return 0;
    const Span rows = clip_rows(picture, first, last);
    std::int64_t count = 0;
    for (std::int64_t y = rows.first; y <= rows.last; ++y) count += pixel_luma(picture, x, y) < level;
    return count;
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
