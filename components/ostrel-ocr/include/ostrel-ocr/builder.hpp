#pragma once
// Building an OCR pipeline: the builder's options, their checks, the dictionary, one session per
// model and one stage adapter per stage.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel-ocr-core/core/config.hpp"
#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/core/inference/ort_infer.hpp"
#include "ostrel-ocr-core/core/inference/session_settings.hpp"
#include "ostrel-ocr-core/domain/adapters/stages.hpp"

namespace ostrel::ocr {

// Explicit detection limits and thresholds in place of the text type's preset.
struct TextDetectionParams {
    std::optional<std::uint32_t> limit_side_len{};
    std::optional<std::uint32_t> max_side_limit{};
    std::size_t max_candidates = 1000;
    float score_threshold = 0.3f;
    float box_threshold = 0.6f;
    float unclip_ratio = 2.0f;
    std::optional<LimitType> limit_type{};
};

struct OSTRELOCRBuilder {
    OSTRELOCRBuilder(ModelSource detection_model, ModelSource recognition_model, std::filesystem::path dict_path)
        : text_detection_model(std::move(detection_model)),
          text_recognition_model(std::move(recognition_model)),
          character_dict_path(std::move(dict_path)) {}

    ModelSource text_detection_model;
    ModelSource text_recognition_model;  // its file name also chooses the region batch default
    std::filesystem::path character_dict_path;
    std::optional<std::string> character_dict;  // the dictionary's text in place of the file
    std::optional<std::size_t> image_batch_size;
    std::optional<std::size_t> region_batch_size;
    std::optional<SessionSettings> session_settings;
    std::optional<std::string> text_type;  // detection preset and reading order; "general" when unset
    std::optional<TextDetectionParams> text_detection_params;
    std::optional<float> text_rec_score_threshold;
    bool return_word_box = false;
    std::optional<ModelSource> document_orientation_model;
    std::optional<ModelSource> rectifier_model;
    std::optional<ModelSource> text_line_orientation_model;
};

// What a run executes. Stages are shared read-only; tests may put scripted stages here.
struct OcrPipeline {
    std::shared_ptr<const TextRecognitionStage> text_recognition;
    std::shared_ptr<const TextDetectionStage> text_detection;
    std::shared_ptr<const RectificationStage> rectifier;
    std::shared_ptr<const ClassificationStage> document_orientation;
    std::shared_ptr<const ClassificationStage> text_line_orientation;
    std::optional<std::size_t> image_batch_size;
    std::optional<std::size_t> region_batch_size;
    std::optional<std::string> text_type;
    bool return_word_box = false;
};

std::expected<OcrPipeline, OcrError> build_ocr_pipeline(OSTRELOCRBuilder builder);

// 1 ≤ value ≤ 4096, else `InvalidInput` "Validation failed in OSTRELOCRBuilder: field '…' …".
std::expected<void, OcrError> validate_builder_range(std::string_view field, std::size_t value);

// 16 for a recogniser file whose name (without its extension) holds "tiny" in any ASCII case,
// else 4, and 4 for model bytes.
std::size_t default_region_batch_size(const ModelSource& recognition_model);

// The dictionary's lines split at LF (a CR before it dropped), empty lines kept, no empty line
// after a final line end.
std::vector<std::string> split_dictionary_lines(std::string_view text);

// The file's text, refused unless it is UTF-8.
std::expected<std::string, OcrError> read_character_dictionary(const std::filesystem::path& path);

}  // namespace ostrel::ocr
