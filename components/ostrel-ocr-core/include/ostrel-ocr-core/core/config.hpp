#pragma once
// What the stage adapters share: the adapter description, the task kinds, the error of a
// configuration check, and the check of the text detection configuration.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "ostrel-ocr-core/core/error.hpp"

namespace ostrel::ocr {

enum class TaskType : std::uint8_t {
    TextDetection,
    TextRecognition,
    DocumentOrientation,
    TextLineOrientation,
    DocumentRectification,
    LayoutDetection,
    TableCellDetection,
    FormulaRecognition,
    SealTextDetection,
    TableClassification,
    TableStructureRecognition,
};

// What one stage adapter is.
struct AdapterInfo {
    AdapterInfo(std::string name, TaskType task, std::string text)
        : model_name(std::move(name)), task_type(task), description(std::move(text)) {}

    std::string model_name;
    TaskType task_type;
    std::string description;
};

// The error of a configuration check.
struct ConfigValidationError {
    struct ZeroBatchSize {};
    struct BatchSizeTooLarge {
        std::size_t requested;
        std::size_t maximum;
    };
    struct ModelPathNotFound {
        std::string path;
    };
    struct ModelPathNotFile {
        std::string path;
    };
    struct InvalidField {
        std::string field;
        std::string expected;
        std::string actual;
        std::string suffix;
    };
    struct MissingField {
        std::string field;
        std::string suffix;
    };
    struct InvalidConfig {
        std::string message;
    };
    struct ValidationFailed {
        std::string message;
    };
    struct ResourceLimitExceeded {
        std::string message;
    };

    std::variant<ZeroBatchSize, BatchSizeTooLarge, ModelPathNotFound, ModelPathNotFile, InvalidField, MissingField,
                 InvalidConfig, ValidationFailed, ResourceLimitExceeded>
        value;
};

std::string format_config_error(const ConfigValidationError& error);

// A failed check leaving an operation that returns `OcrError`: `ConfigError` with its display text.
OcrError to_ocr_error(const ConfigValidationError& error);

// How the detector resize limits the picture's sides.
enum class LimitType : std::uint8_t { Min, Max, ResizeLong };

// The configuration of the text detection stage.
struct TextDetectionConfig {
    float score_threshold = 0.3f;
    float box_threshold = 0.6f;
    float unclip_ratio = 1.5f;
    std::size_t max_candidates = 1000;
    std::optional<std::uint32_t> limit_side_len;
    std::optional<LimitType> limit_type;
    std::optional<std::uint32_t> max_side_limit;
    std::optional<std::string> text_type;
};

// The thresholds in their ranges and at least one candidate; the first violation is reported as
// `InvalidConfig`.
std::expected<void, ConfigValidationError> validate_text_detection_config(const TextDetectionConfig& config);

}  // namespace ostrel::ocr
