#pragma once
// The PP-LCNet image classifier behind both orientation stages: picture preparation (a plain
// resize, or the short side scaled and a centred window cut), one model run per batch, and the
// best classes of every picture.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/core/inference/session_settings.hpp"
#include "ostrel-ocr-core/domain/stage_input.hpp"
#include "ostrel-ocr-core/processors/normalization.hpp"
#include "ostrel-ocr-core/utils/ndarray.hpp"
#include "ostrel-ocr-core/utils/resample.hpp"

namespace ostrel::ocr {

// How a classifier prepares its pictures and normalises them.
struct LcnetClassifierConfig {
    std::optional<std::uint32_t> resize_short{};  // short side before a centred window
    std::uint32_t target_height = 224;
    std::uint32_t target_width = 224;
    float scale = 1.0f / 255.0f;
    std::vector<float> mean{0.485f, 0.456f, 0.406f};
    std::vector<float> std_dev{0.229f, 0.224f, 0.225f};
    TensorLayout layout = TensorLayout::CHW;
    FilterType filter = FilterType::Triangle;
    std::optional<SessionSettings> session{};
};

// The page classifier's preparation: short side 256, a 224 × 224 window, ImageNet statistics.
LcnetClassifierConfig page_classifier_config();
// The text-line classifier's: resized to 160 × 80, aspect ratio not kept.
LcnetClassifierConfig line_classifier_config();

struct LcnetClassifier {
    OrtInfer session;
    NormalizeImage normalize;
    std::optional<std::uint32_t> resize_short;
    std::uint32_t target_height;
    std::uint32_t target_width;
    FilterType filter;
    std::optional<std::map<std::size_t, std::string>> label_map;
};

// One entry per classified picture.
struct ClassificationBatch {
    std::vector<std::vector<std::size_t>> class_ids;  // best first
    std::vector<std::vector<float>> scores;
    std::optional<std::vector<std::vector<std::string>>> label_names;
};

std::expected<LcnetClassifier, OcrError> create_classifier_model(LcnetClassifierConfig config,
                                                                 const ModelSource& source);

// The prepared pictures of the batch; pictures with a zero side are left out, and `kept` says
// which were classified.
struct LcnetPrepared {
    Array tensor;
    std::vector<bool> kept;
};
std::expected<LcnetPrepared, OcrError> lcnet_preprocess(const LcnetClassifier& classifier,
                                                        std::span<const SharedImage> images);
// The (batch, classes) probabilities.
std::expected<Array, OcrError> lcnet_forward(const LcnetClassifier& classifier, const Array& input);

// Per row, the k best classes (stable: equal values in ascending class order).
std::expected<ClassificationBatch, OcrError> top_k_classes(
    const std::optional<std::map<std::size_t, std::string>>& label_map, const std::vector<std::vector<float>>& rows,
    std::size_t k);

// Preparation, model run and top-k of a batch, with label names from `labels` where given.
// Every input picture gets an entry; one left out of the batch has no classes.
std::expected<ClassificationBatch, OcrError> classify_orientation_batch(const LcnetClassifier& classifier,
                                                                        std::span<const SharedImage> images,
                                                                        const std::vector<std::string>& labels,
                                                                        std::size_t topk);

}  // namespace ostrel::ocr
