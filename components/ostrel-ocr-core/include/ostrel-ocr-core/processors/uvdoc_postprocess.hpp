#pragma once
// A document rectifier's output planes (blue, green, red) into RGB pictures.

#include <expected>
#include <vector>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/utils/image.hpp"
#include "ostrel-ocr-core/utils/ndarray.hpp"

namespace ostrel::ocr {

// One picture of W × H per batch entry of the [N, 3, H, W] output; each value times `scale`,
// clamped to 0 … 255 and truncated. Any other channel count is `InvalidInput`.
std::expected<std::vector<RgbImage>, OcrError> uvdoc_output_to_image(const ArrayView& output, float scale);

}  // namespace ostrel::ocr
