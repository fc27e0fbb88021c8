#pragma once
// The small-angle rotation shared by colour and grey pictures: about the centre (w/2, h/2), each
// output pixel sampled bilinearly at its inverse-rotated position, outside neighbours taking a
// fill colour.

#include <cstdint>
#include <span>
#include <vector>

namespace velkora::ocr {

std::vector<std::uint8_t> rotate_pixels(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                        int channels, float angle, std::span<const std::uint8_t> fill);

// The Gaussian unsharp mask (sigma 1, amount 0.7, no threshold) of one 8-bit channel.
std::vector<std::uint8_t> unsharp_channel(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                          std::uint32_t height);

}  // namespace velkora::ocr
