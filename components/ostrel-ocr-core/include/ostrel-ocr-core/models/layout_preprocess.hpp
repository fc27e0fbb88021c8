#pragma once
// The fixed pre-processing recipes of the layout detectors (resize to an input shape, then
// normalisation), their presets per model family, and the classifier preset of the orientation
// stages.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/processors/normalization.hpp"
#include "ostrel-ocr-core/utils/resample.hpp"

namespace ostrel::ocr {

// The "picodet" and "pp-doclayout" detectors. Mean and std are given in R, G, B order.
struct ScaleAwareDetectorPreprocessConfig {
    std::array<std::uint32_t, 2> image_shape{};  // height, width
    bool keep_ratio = false;
    std::uint32_t limit_side_len = 0;
    float scale = 0.0f;
    std::vector<float> mean;
    std::vector<float> std;
    FilterType resize_filter = FilterType::Triangle;
    ColorOrder color_order = ColorOrder::RGB;
};

// The "rtdetr" detector: always the triangle filter and blue first.
struct RTDetrPreprocessConfig {
    std::array<std::uint32_t, 2> image_shape{};
    bool keep_ratio = false;
    std::uint32_t limit_side_len = 0;
    float scale = 0.0f;
    std::vector<float> mean;
    std::vector<float> std;
};

// 800 × 800, scale 1/255, mean 0, std 1, Catmull-Rom, RGB.
ScaleAwareDetectorPreprocessConfig pp_doclayout_preprocess_preset();
// 800 × 608 (height, width), ImageNet mean and std, Lanczos3, BGR.
ScaleAwareDetectorPreprocessConfig picodet_preprocess_preset();
// 640 × 640, scale 1/255, mean 0, std 1.
RTDetrPreprocessConfig rtdetr_preprocess_preset();

// The settings (the PicoDet preset when none) with `image_shape` (height, width) and
// `limit_side_len` the larger side.
ScaleAwareDetectorPreprocessConfig with_input_size(std::optional<ScaleAwareDetectorPreprocessConfig> config,
                                                   std::uint32_t height, std::uint32_t width);

// Sides from 1 to 32768, a positive side limit and scale, mean and std of one non-zero length,
// each std positive; the first violation is `InvalidInput`. NaN values pass.
std::expected<void, OcrError> validate_scale_aware_preprocess(const ScaleAwareDetectorPreprocessConfig& config);

// The settings of the orientation classifiers.
struct ClassifierPreprocessConfig {
    std::optional<std::uint32_t> resize_short;
    std::array<std::uint32_t, 2> input_size{};  // height, width
    float scale = 0.0f;
    std::vector<float> mean;
    std::vector<float> std;
    TensorLayout layout = TensorLayout::CHW;
    FilterType filter = FilterType::Triangle;
};

// Short side 256, 224 × 224, ImageNet normalisation, planar, triangle filter.
ClassifierPreprocessConfig imagenet_normalize_config();

}  // namespace ostrel::ocr
