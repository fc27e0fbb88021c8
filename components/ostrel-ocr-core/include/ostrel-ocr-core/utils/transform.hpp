#pragma once
// Cutting a text region out of a picture as an upright picture of its own: four-point boxes by a
// perspective warp (turned a quarter when much taller than wide), other polygons as the
// axis-aligned rectangle around them.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/utils/image.hpp"
#include "ostrel-ocr-core/utils/point.hpp"

namespace ostrel::ocr {

// H[row][column]; maps (x, y) to ((H00 x + H01 y + H02) / d, (H10 x + H11 y + H12) / d) with
// d = H20 x + H21 y + H22.
using Matrix3 = std::array<std::array<float, 3>, 3>;

// `Processing` of kind `ImageProcessing` with `message`, caused by "Image processing failed".
OcrError image_processing_error(std::string message);

// A copy of the rectangle (left, top, width, height), which lies inside the picture.
RgbImage copy_sub_image(const RgbImage& image, std::uint32_t left, std::uint32_t top, std::uint32_t width,
                        std::uint32_t height);

// Fills destination row `row` by bicubic sampling (a = −0.5) of `source` through `inverse`;
// a pixel whose projection is undefined takes the source's top-left colour.
void warp_perspective_sample(const Matrix3& inverse, const RgbImage& source, std::uint32_t row,
                             std::span<std::uint8_t> out_row);

// Turned a quarter counter-clockwise when at least 1.5 times as tall as wide.
RgbImage rotate_tall_crop(RgbImage crop);

// The axis-aligned rectangle around the polygon, right and bottom edges truncated.
std::expected<RgbImage, OcrError> crop_to_bounding_box(const RgbImage& image, const Polygon& polygon);

// The four-point box straightened into a rectangle.
std::expected<RgbImage, OcrError> crop_rotated_region(const RgbImage& image, const Polygon& points);

}  // namespace ostrel::ocr
