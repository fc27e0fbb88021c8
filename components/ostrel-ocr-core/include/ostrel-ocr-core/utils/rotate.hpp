#pragma once
// Quarter turns of RGB pictures.

#include "ostrel-ocr-core/utils/image.hpp"

namespace ostrel::ocr {

// (x, y) of a W × H picture goes to (y, W − 1 − x) of the new H × W picture.
RgbImage rotate_counter_clockwise(const RgbImage& image);
// (x, y) goes to (W − 1 − x, H − 1 − y).
RgbImage rotate_half_turn(const RgbImage& image);
// (x, y) goes to (H − 1 − y, x) of the new H × W picture.
RgbImage rotate_clockwise(const RgbImage& image);

}  // namespace ostrel::ocr
