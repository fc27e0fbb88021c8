#pragma once
// PNG encoding of packed 8-bit pictures with libpng, fast deflate setting.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "velkora-image/codecs.hpp"

namespace velkora::image {

enum class PngChannels { Rgb = 3, Rgba = 4 };

enum class PngRowFilter {
    Sub,       // PNG filter type 1 on every row
    Adaptive,  // libpng picks the filter of each row
};

// Encodes `pixels` (width × height × channels bytes, rows from the top, no padding) as a
// non-interlaced PNG. Fails with libpng's message, or when memory runs out.
std::expected<std::vector<std::uint8_t>, ImageError> encode_png(std::span<const std::uint8_t> pixels,
                                                                std::uint32_t width, std::uint32_t height,
                                                                PngChannels channels, PngRowFilter filter);

}  // namespace velkora::image
