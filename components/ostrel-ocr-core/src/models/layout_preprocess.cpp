/*
 * Supplies ready-made preprocessing settings for several detectors and an ImageNet-style
 * classifier, and checks scale-aware settings. The presets are returned by value, so a caller can
 * alter its copy without affecting the next one. A custom input size is laid over given settings
 * or over a default preset. That step checks nothing itself: a size of zero is reported only when
 * the result goes through the validation function.
 */
#include "ostrel-ocr-core/models/layout_preprocess.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ostrel-ocr-core/utils/numeric.hpp"

namespace ostrel::ocr {
namespace {

constexpr float one_255 = 1.0f / 255.0f;
constexpr std::uint32_t max_side = 32768;
const std::vector<float> imagenet_mean = {0.485f, 0.456f, 0.406f};
const std::vector<float> imagenet_std = {0.229f, 0.224f, 0.225f};
constexpr std::string_view config_name = "ScaleAwareDetectorPreprocessConfig";

std::unexpected<OcrError> not_positive(std::string_view name, std::string_view value) {
    return std::unexpected(
        OcrError::invalid_input(fmt::format("Parameter '{}' must be positive, got: {}", name, value)));
}

}  // namespace

ScaleAwareDetectorPreprocessConfig pp_doclayout_preprocess_preset() {
    return {{800, 800},     false, 800, one_255, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, FilterType::CatmullRom,
            ColorOrder::RGB};
}

ScaleAwareDetectorPreprocessConfig picodet_preprocess_preset() {
    return {{800, 608}, false, 800, one_255, imagenet_mean, imagenet_std, FilterType::Lanczos3, ColorOrder::BGR};
}

RTDetrPreprocessConfig rtdetr_preprocess_preset() {
    return {{640, 640}, false, 640, one_255, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
}

ScaleAwareDetectorPreprocessConfig with_input_size(std::optional<ScaleAwareDetectorPreprocessConfig> config,
                                                   std::uint32_t height, std::uint32_t width) {
    // Without a config the PicoDet preset is the base, so its ImageNet mean and std, Lanczos3
    // filter and BGR order come along with the new size.
    ScaleAwareDetectorPreprocessConfig result = config ? std::move(*config) : picodet_preprocess_preset();
    result.image_shape = {height, width};
    // The limit follows the longer side: 800 by 608 gives 800, the same pairing the PicoDet preset
    // holds.
    result.limit_side_len = std::max(height, width);
    return result;
}

// Checks run in a fixed order and the first broken rule is the one reported.
std::expected<void, OcrError> validate_scale_aware_preprocess(const ScaleAwareDetectorPreprocessConfig& config) {
    const auto [height, width] = config.image_shape;
    if (height == 0 || width == 0)
        return std::unexpected(OcrError::invalid_input(
            fmt::format("{}: image dimensions must be positive, got {}x{}", config_name, height, width)));
    // The maximum itself is allowed: a side of 32768 passes and 32769 is refused.
    if (height > max_side || width > max_side)
        return std::unexpected(
            OcrError::invalid_input(fmt::format("{}: image dimensions exceed maximum of {}x{}, got {}x{}", config_name,
                                                max_side, max_side, height, width)));
    if (config.limit_side_len == 0) return not_positive("limit_side_len", "0");
    if (config.scale <= 0.0f) return not_positive("scale", format_f32(config.scale));
    // Comparing lengths first means the emptiness test below needs to look at mean only, since std
    // then has the same length.
    if (config.mean.size() != config.std.size())
        return std::unexpected(
            OcrError::invalid_input(fmt::format("Length mismatch: {} has {} elements, but {} has {} elements", "mean",
                                                config.mean.size(), "std", config.std.size())));
    if (config.mean.empty())
        return std::unexpected(OcrError::invalid_input(fmt::format("Parameter '{}' cannot be empty", "mean")));
    // The index goes into the parameter name, so a zero in the second entry is reported as std[1].
    for (std::size_t i = 0; i < config.std.size(); ++i)
        if (config.std[i] <= 0.0f) return not_positive(fmt::format("std[{}]", i), format_f32(config.std[i]));
    return {};
}

ClassifierPreprocessConfig imagenet_normalize_config() {
    return {256, {224, 224}, one_255, imagenet_mean, imagenet_std, TensorLayout::CHW, FilterType::Triangle};
}

}  // namespace ostrel::ocr
