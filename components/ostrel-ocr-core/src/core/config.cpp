/*
 * Checks text detection settings and turns configuration errors into text. A failed check yields a
 * ConfigValidationError holding one of several alternatives; format_config_error picks the
 * sentence for the one held, and to_ocr_error wraps that sentence in the component's general
 * error. Validation does no such wrapping, so a caller that reports OcrError converts the failure
 * itself. No state is kept between calls.
 */
#include "ostrel-ocr-core/core/config.hpp"

#include <fmt/format.h>

#include "ostrel-ocr-core/utils/numeric.hpp"

#include "utils/overloaded.hpp"

namespace ostrel::ocr {
namespace {

using detail::Overloaded;

std::unexpected<ConfigValidationError> invalid_config(std::string message) {
    return std::unexpected(ConfigValidationError{ConfigValidationError::InvalidConfig{std::move(message)}});
}

// NaN fails: the comparisons below are all false for it.
bool in_unit_range(float value) { return value >= 0.0f && value <= 1.0f; }

}  // namespace

std::string format_config_error(const ConfigValidationError& error) {
    using E = ConfigValidationError;
    // There is one lambda per alternative and no catch-all, so a new alternative needs its own
    // lambda here. std::visit also needs a single return type from them all, hence the explicit
    // std::string where a lambda returns a bare literal.
    return std::visit(
        Overloaded{
            [](const E::ZeroBatchSize&) -> std::string { return "batch size must be greater than 0"; },
            [](const E::BatchSizeTooLarge& e) {
                return fmt::format(
                    "batch size {} exceeds maximum allowed {}; consider reducing batch size or "
                    "increasing memory limits",
                    e.requested, e.maximum);
            },
            [](const E::ModelPathNotFound& e) {
                return fmt::format("model path does not exist: {}; ensure the model file has been downloaded", e.path);
            },
            [](const E::ModelPathNotFile& e) {
                return fmt::format("model path '{}' is not a file; expected a .onnx model file", e.path);
            },
            [](const E::InvalidField& e) {
                // The suffix follows the value with no separator, so it must bring its own
                // punctuation or be empty.
                return fmt::format("invalid value for field '{}': expected {}, got {}{}", e.field, e.expected, e.actual,
                                   e.suffix);
            },
            [](const E::MissingField& e) {
                return fmt::format("missing required configuration field '{}'{}", e.field, e.suffix);
            },
            [](const E::InvalidConfig& e) { return fmt::format("invalid configuration: {}", e.message); },
            [](const E::ValidationFailed& e) { return fmt::format("validation failed: {}", e.message); },
            [](const E::ResourceLimitExceeded& e) { return fmt::format("resource limit exceeded: {}", e.message); },
        },
        error.value);
}

OcrError to_ocr_error(const ConfigValidationError& error) { return OcrError::config(format_config_error(error)); }

std::expected<void, ConfigValidationError> validate_text_detection_config(const TextDetectionConfig& config) {
    // format_f32 writes no needless decimals, so the messages read "between 0 and 1".
    const std::string zero = format_f32(0.0f);
    const std::string one = format_f32(1.0f);
    // The first failing check returns, so a config with several bad values reports just one of
    // them.
    if (!in_unit_range(config.score_threshold))
        return invalid_config(fmt::format("score_threshold must be between {} and {}", zero, one));
    if (!in_unit_range(config.box_threshold))
        return invalid_config(fmt::format("box_threshold must be between {} and {}", zero, one));
    if (config.unclip_ratio < 0.0f) return invalid_config(fmt::format("unclip_ratio must be at least {}", zero));
    if (config.max_candidates == 0) return invalid_config("max_candidates must be at least 1");
    return {};
}

}  // namespace ostrel::ocr
