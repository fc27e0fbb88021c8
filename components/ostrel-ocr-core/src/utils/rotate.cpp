/*
 * Turns pictures by quarter and half turns. A shared helper walks the source pixels and asks a
 * mapping where each one goes, so the mapping must reach every output pixel exactly once.
 */
#include "ostrel-ocr-core/utils/rotate.hpp"

#include <algorithm>

namespace ostrel::ocr {
namespace {

// Each source pixel copied to the place `target(x, y)` of a picture of the given size.
template <typename Target>
RgbImage turned(const RgbImage& image, std::uint32_t width, std::uint32_t height, Target target) {
    RgbImage out(width, height);
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const auto [tx, ty] = target(x, y);
            std::copy_n(image.pixel(x, y), 3, out.pixel(tx, ty));
        }
    return out;
}

}  // namespace

RgbImage rotate_counter_clockwise(const RgbImage& image) {
    // Quarter turns swap the sides. In a 3 x 2 picture the top-right pixel (2, 0) lands at (0, 0).
    return turned(image, image.height, image.width, [&](std::uint32_t x, std::uint32_t y) {
        return std::pair{y, image.width - 1 - x};
    });
}

RgbImage rotate_half_turn(const RgbImage& image) {
    return turned(image, image.width, image.height, [&](std::uint32_t x, std::uint32_t y) {
        return std::pair{image.width - 1 - x, image.height - 1 - y};
    });
}

RgbImage rotate_clockwise(const RgbImage& image) {
    return turned(image, image.height, image.width, [&](std::uint32_t x, std::uint32_t y) {
        // In a 3 x 2 picture the top-left pixel (0, 0) lands at (1, 0), the top-right of the 2 x 3
        // result.
        return std::pair{image.height - 1 - y, x};
    });
}

}  // namespace ostrel::ocr
