#pragma once
// Pixel operations done by OpenCV in a module of their own, loaded on the first call (from any
// thread), so that a run that never turns, sharpens or shrinks a picture never loads OpenCV.
// Pictures are rows of 8-bit samples, `channels` to a pixel, without padding.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace velkora::pixelops {

struct PixelOpsError {
    enum class Kind : std::uint8_t {
        ModuleNotLoaded,  // the module or OpenCV could not be loaded
        Failed,           // OpenCV refused the operation
    };
    Kind kind;
    std::string text;  // the loader's Russian text naming the module, or OpenCV's message
};

// Loads the module now, as a feature that needs it starts, to report a failure before its work.
std::expected<void, PixelOpsError> load();

// The picture turned to its EXIF orientation (2 … 8); 5 … 8 swap width and height.
std::expected<std::vector<std::uint8_t>, PixelOpsError> orient(std::span<const std::uint8_t> pixels,
                                                               std::uint32_t width, std::uint32_t height, int channels,
                                                               std::uint8_t orientation);

// The picture turned by `angle` degrees about its centre (bilinear), the uncovered corners filled
// with `fill` (one value per channel).
std::expected<std::vector<std::uint8_t>, PixelOpsError> turn(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                             std::uint32_t height, int channels, float angle,
                                                             std::span<const std::uint8_t> fill);

// One channel sharpened: value + 0.7 (value − Gaussian blur of σ 1), saturated to 0 … 255.
std::expected<std::vector<std::uint8_t>, PixelOpsError> unsharp(std::span<const std::uint8_t> pixels,
                                                                std::uint32_t width, std::uint32_t height);

struct ColourPicture {
    std::vector<std::uint8_t> samples;
    int channels = 3;  // 3 (RGB) or 4 (RGBA)
};

// The picture fitted to width × height by area resampling; grey becomes RGB, grey with alpha RGBA.
std::expected<ColourPicture, PixelOpsError> preview(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                    std::uint32_t height, int channels, std::uint32_t out_width,
                                                    std::uint32_t out_height);

}  // namespace velkora::pixelops
