/*
 * Makes the binary picture used for tracing, by thresholding a probability map and optionally
 * growing the result by one pixel. Both steps return a new row-major buffer with no padding
 * between rows.
 */
#include "processors/db_bitmap.hpp"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace ostrel::ocr {

std::vector<std::uint8_t> binarize_map(const ArrayView& map, float threshold) {
    const std::size_t rows = map.shape()[0];
    const std::size_t columns = map.shape()[1];
    std::vector<std::uint8_t> bitmap(rows * columns, 0);
    auto fill_row = [&](std::size_t y) {
        // Strides count elements and are applied on both axes, so the view need not be contiguous.
        const float* values = map.data() + static_cast<std::ptrdiff_t>(y) * map.strides()[0];
        std::uint8_t* out = bitmap.data() + y * columns;
        for (std::size_t x = 0; x < columns; ++x)
            out[x] = values[static_cast<std::ptrdiff_t>(x) * map.strides()[1]] > threshold ? 255 : 0;
    };
    if (rows < 64) {
        for (std::size_t y = 0; y < rows; ++y) fill_row(y);
        return bitmap;
    }
    // Each row writes only its own part of the bitmap, so rows can run at the same time without
    // locking.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t y = range.begin(); y != range.end(); ++y) fill_row(y);
    });
    return bitmap;
}

std::vector<std::uint8_t> dilate_bitmap(const std::vector<std::uint8_t>& bitmap, std::uint32_t width,
                                        std::uint32_t height) {
    // Results go to a separate buffer; growing in place would let new pixels spread again within
    // the same pass.
    std::vector<std::uint8_t> dilated(bitmap.size(), 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The window is cut at the edges: a lone pixel grows to 3x3 inside the picture but to
            // 2x2 in a corner.
            const std::uint32_t y0 = y == 0 ? 0 : y - 1, y1 = std::min(y + 1, height - 1);
            const std::uint32_t x0 = x == 0 ? 0 : x - 1, x1 = std::min(x + 1, width - 1);
            bool any = false;
            for (std::uint32_t yy = y0; yy <= y1 && !any; ++yy)
                for (std::uint32_t xx = x0; xx <= x1 && !any; ++xx)
                    any = bitmap[static_cast<std::size_t>(yy) * width + xx] == 255;
            dilated[static_cast<std::size_t>(y) * width + x] = any ? 255 : 0;
        }
    }
    return dilated;
}

}  // namespace ostrel::ocr
