#include "enhance/rotate.hpp"

#include "velkora-pixelops/pixel_ops.hpp"

namespace velkora::ocr {

// The pixel operations are loaded with the engine and before an enhancement starts, which report
// a failure; should they still be missing here, the picture stays as it was.

std::vector<std::uint8_t> rotate_pixels(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                        int channels, float angle, std::span<const std::uint8_t> fill) {
    auto turned = pixelops::turn(pixels, width, height, channels, angle, fill);
    return turned ? std::move(*turned) : std::vector<std::uint8_t>(pixels.begin(), pixels.end());
}

std::vector<std::uint8_t> unsharp_channel(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                          std::uint32_t height) {
    auto sharp = pixelops::unsharp(pixels, width, height);
    return sharp ? std::move(*sharp) : std::vector<std::uint8_t>(pixels.begin(), pixels.end());
}

}  // namespace velkora::ocr
