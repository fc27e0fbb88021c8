/*
 * Turns a batch of float planes of shape [n, 3, height, width] into one interleaved 8-bit picture
 * per batch entry. Values are read through the view's strides, so the data need not be contiguous.
 * The order of the channels is reversed on the way.
 */
#include "ostrel-ocr-core/processors/uvdoc_postprocess.hpp"

#include <algorithm>

#include "ostrel-ocr-core/utils/numeric.hpp"

namespace ostrel::ocr {

std::expected<std::vector<RgbImage>, OcrError> uvdoc_output_to_image(const ArrayView& output, float scale) {
    if (output.ndim() != 4 || output.shape()[1] != 3)
        return std::unexpected(OcrError::invalid_input("Expected 3 channels (RGB)"));
    const auto& shape = output.shape();
    const auto& strides = output.strides();
    const auto height = static_cast<std::uint32_t>(shape[2]);
    const auto width = static_cast<std::uint32_t>(shape[3]);
    // Clamping comes before the conversion: with a scale of 255, an input of 1.2 gives 306 and is
    // held to 255, while -0.1 ends as 0.
    auto byte = [scale](float v) { return saturating_cast<std::uint8_t>(std::clamp(v * scale, 0.0f, 255.0f)); };
    std::vector<RgbImage> pictures;
    for (std::size_t n = 0; n < shape[0]; ++n) {
        RgbImage picture(width, height);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                auto plane = [&](std::size_t c) {
                    return output.data()[static_cast<std::ptrdiff_t>(n) * strides[0] +
                                         static_cast<std::ptrdiff_t>(c) * strides[1] +
                                         static_cast<std::ptrdiff_t>(y) * strides[2] +
                                         static_cast<std::ptrdiff_t>(x) * strides[3]];
                };
                std::uint8_t* p = picture.pixel(x, y);
                // Plane 2 fills the red byte and plane 0 the blue one, so planes are taken to be
                // in B, G, R order.
                p[0] = byte(plane(2));
                p[1] = byte(plane(1));
                p[2] = byte(plane(0));
            }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

}  // namespace ostrel::ocr
