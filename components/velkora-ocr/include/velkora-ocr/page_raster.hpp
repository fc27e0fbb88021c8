#pragma once
// A page picture in 8-bit RGB: three bytes per pixel, R, G, B, rows from the top, no padding.

#include <cstdint>
#include <vector>

namespace velkora::ocr {

struct PageRaster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width · height · 3
};

}  // namespace velkora::ocr
