#pragma once
// Picture resampling by separable convolution with five filters. When a side shrinks, the filter
// is widened by the shrink factor, so every source pixel contributes.

#include <cstdint>
#include <span>
#include <vector>

#include "ostrel-ocr-core/utils/image.hpp"

namespace ostrel::ocr {

enum class FilterType : std::uint8_t { Nearest, Triangle, CatmullRom, Gaussian, Lanczos3 };

// Resamples interleaved 8-bit pixels of `channels` bytes each from width × height to
// new_width × new_height; each channel on its own. A source without pixels gives a black result.
std::vector<std::uint8_t> resample(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t channels, std::uint32_t new_width, std::uint32_t new_height,
                                   FilterType filter);

RgbImage resize(const RgbImage& image, std::uint32_t new_width, std::uint32_t new_height, FilterType filter);
DynamicImage resize(const DynamicImage& image, std::uint32_t new_width, std::uint32_t new_height, FilterType filter);

}  // namespace ostrel::ocr
