#pragma once
// Counts of dark pixels over rectangles of a picture in constant time: a summed-area table of
// "luma below the level" over one clipped region, built once per search.

#include <cstdint>
#include <vector>

#include "pixel_span.hpp"

namespace velkora::scanedit {

class DarkCounts {
public:
    // The table over rows × columns of the picture (both clipped to it) for pixels with luma
    // below `level`.
    DarkCounts(const image::PictureView& picture, Span rows, Span cols, double level);

    // The dark pixels of the rectangle that lie inside the table's region; what lies beyond it
    // counts none.
    std::int64_t count(const PixelRect& rect) const;

private:
    std::uint32_t at(std::int64_t x, std::int64_t y) const;  // dark pixels above and left of (x, y)

    Span rows_, cols_;
    std::int64_t stride_ = 0;
    std::vector<std::uint32_t> sums_;
};

}  // namespace velkora::scanedit
