/*
 * Gives C++ callers the picture operations by passing them to the separately loaded OpenCV module.
 * Each operation gets the module's function table, allocates the result, hands raw pointers to the
 * C function with a buffer for the error message, and turns a non-zero answer into a Failed error.
 * A module that can't be loaded is reported as ModuleNotLoaded instead. The pixel spans must hold
 * width × height × channels bytes, because their length is not compared with the sides here.
 */
#include "velkora-pixelops/pixel_ops.hpp"

#include <algorithm>
#include <array>

#include "module_binding.hpp"

namespace velkora::pixelops {
namespace {

// OpenCV's message of a failed operation.
struct ErrorText {
    // Starts zeroed, so it reads as an empty string until the module writes a message into it.
    std::array<char, 512> text{};
    PixelOpsError error() const { return PixelOpsError{PixelOpsError::Kind::Failed, text.data()}; }
};

// The pointer stays valid for the rest of the run, since the table lives in a static of
// pixel_ops_module(). That static is filled once, so a failed load is not tried again: later calls
// report the same error.
std::expected<const ModuleFunctions*, PixelOpsError> functions() {
    const auto& module = pixel_ops_module();
    if (!module)
        return std::unexpected<PixelOpsError>(
            PixelOpsError{PixelOpsError::Kind::ModuleNotLoaded, dynlib::describe(module.error())});
    return &*module;
}

int side(std::uint32_t length) { return static_cast<int>(length); }

}  // namespace

// Optional: the operations fetch the module themselves, so calling this first only moves the
// loading and its failure earlier.
std::expected<void, PixelOpsError> load() {
    if (const auto module = functions(); !module) return std::unexpected<PixelOpsError>(module.error());
    return {};
}

std::expected<std::vector<std::uint8_t>, PixelOpsError> orient(std::span<const std::uint8_t> pixels,
                                                               std::uint32_t width, std::uint32_t height, int channels,
                                                               std::uint8_t orientation) {
    const auto module = functions();
    if (!module) return std::unexpected<PixelOpsError>(module.error());
    // One size fits every orientation, because swapping the sides keeps the byte count: 3 × 2 RGB
    // is 18 bytes either way.
    std::vector<std::uint8_t> out(pixels.size());
    ErrorText failure;
    if ((*module)->velkora_pixels_orient(pixels.data(), side(width), side(height), channels, orientation, out.data(),
                                         failure.text.data(), failure.text.size()) != 0)
        return std::unexpected<PixelOpsError>(failure.error());
    return out;
}

std::expected<std::vector<std::uint8_t>, PixelOpsError> turn(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                             std::uint32_t height, int channels, float angle,
                                                             std::span<const std::uint8_t> fill) {
    std::vector<std::uint8_t> out(pixels.size());
    // An empty picture is answered before the module is asked for, so it succeeds even where
    // OpenCV can't be loaded.
    if (width == 0 || height == 0) return out;
    const auto module = functions();
    if (!module) return std::unexpected<PixelOpsError>(module.error());
    // The module reads one fill value per channel, up to four, so the span is copied into a full
    // set of four. Missing values stay 0: an RGBA picture with a three-value fill gets corners
    // with alpha 0.
    std::array<std::uint8_t, 4> border{};
    std::copy_n(fill.begin(), std::min<std::size_t>(fill.size(), border.size()), border.begin());
    ErrorText failure;
    if ((*module)->velkora_pixels_turn(pixels.data(), side(width), side(height), channels, angle, border.data(),
                                       out.data(), failure.text.data(), failure.text.size()) != 0)
        return std::unexpected<PixelOpsError>(failure.error());
    return out;
}

std::expected<std::vector<std::uint8_t>, PixelOpsError> unsharp(std::span<const std::uint8_t> pixels,
                                                                std::uint32_t width, std::uint32_t height) {
    // Begins as a copy of the input, which is what an empty picture returns; otherwise the module
    // overwrites all of it.
    std::vector<std::uint8_t> out(pixels.begin(), pixels.end());
    if (width == 0 || height == 0) return out;
    const auto module = functions();
    if (!module) return std::unexpected<PixelOpsError>(module.error());
    ErrorText failure;
    if ((*module)->velkora_pixels_unsharp(pixels.data(), side(width), side(height), out.data(), failure.text.data(),
                                          failure.text.size()) != 0)
        return std::unexpected<PixelOpsError>(failure.error());
    return out;
}

std::expected<ColourPicture, PixelOpsError> preview(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                    std::uint32_t height, int channels, std::uint32_t out_width,
                                                    std::uint32_t out_height) {
    const auto module = functions();
    if (!module) return std::unexpected<PixelOpsError>(module.error());
    ColourPicture picture;
    // The channel count is known only after the call, so there is room for four samples per pixel,
    // the most the module writes. The product is computed in size_t, not in 32 bits.
    picture.samples.resize(std::size_t{out_width} * out_height * 4);
    ErrorText failure;
    if ((*module)->velkora_pixels_preview(pixels.data(), side(width), side(height), channels, side(out_width),
                                          side(out_height), picture.samples.data(), &picture.channels,
                                          failure.text.data(), failure.text.size()) != 0)
        return std::unexpected<PixelOpsError>(failure.error());
    // Cuts the unused tail. The module packs its rows, so the samples sit at the front: a 100 × 50
    // preview reserves 20000 bytes and keeps 15000 if it came back as RGB.
    picture.samples.resize(std::size_t{out_width} * out_height * static_cast<std::size_t>(picture.channels));
    return picture;
}

}  // namespace velkora::pixelops
