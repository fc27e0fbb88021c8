#pragma once
// The UVDoc document rectifier: pages resized to the model's input, one run, and the unwarped
// pictures resized back to their pages' sizes.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/core/inference/ort_infer.hpp"
#include "ostrel-ocr-core/domain/stage_input.hpp"
#include "ostrel-ocr-core/processors/normalization.hpp"
#include "ostrel-ocr-core/utils/ndarray.hpp"

namespace ostrel::ocr {

struct UVDocModel {
    OrtInfer session;  // input "image"
    NormalizeImage normalize;
    std::array<std::uint32_t, 3> input_shape{3, 512, 512};  // a zero height or width: no resize
    float output_scale = 255.0f;
};

// (width, height) of each input picture.
using SourceSizes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

std::expected<std::pair<Array, SourceSizes>, OcrError> uvdoc_preprocess(const UVDocModel& model,
                                                                        std::span<const SharedImage> images);
std::expected<Array, OcrError> uvdoc_forward(const UVDocModel& model, const Array& input);
std::expected<std::vector<RgbImage>, OcrError> uvdoc_postprocess(const UVDocModel& model, const Array& output,
                                                                 const SourceSizes& sizes);

}  // namespace ostrel::ocr
