#pragma once
// A page picture in 8-bit RGB and its grey picture, with their basic operations: grey
// conversion, the Otsu threshold and right-angle turns.

#include <cstdint>
#include <vector>

namespace velkora::ocr {

// Three bytes per pixel, R, G, B, rows from the top, no padding.
struct PageRaster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width · height · 3
};

// One byte per pixel in the same order; 0 is black, 255 white.
struct GreyImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width · height
};

// round(0.299 R + 0.587 G + 0.114 B) in single precision, halves away from zero.
GreyImage rgb_to_gray(const PageRaster& raster);

// The Otsu level T: values below T count as dark. 128 for a picture without pixels, 129 for a
// picture of one value.
std::uint8_t otsu_threshold(const GreyImage& image);

// 90: a quarter turn clockwise; 180: a half turn; 270: a quarter turn counter-clockwise; any
// other value: an unchanged copy.
PageRaster rotate_page_raster(const PageRaster& raster, std::uint16_t turn);

}  // namespace velkora::ocr
