#pragma once
// The sessions of a pipeline's stages, and its optional stages: document rectification, page
// orientation and text-line orientation, each built from its model with the builder's fixed settings.

#include <expected>
#include <memory>
#include <optional>

#include "ostrel-ocr-core/core/inference/session_settings.hpp"
#include "ostrel-ocr-core/domain/adapters/stages.hpp"

namespace ostrel::ocr {

// A session on the model, with the pipeline's session settings when it has any.
std::expected<OrtInfer, OcrError> create_stage_session(const ModelSource& model,
                                                       const std::optional<SessionSettings>& settings,
                                                       std::optional<std::string> input_name);

std::expected<std::shared_ptr<const RectificationStage>, OcrError> build_rectifier_stage(
    const ModelSource& model, const std::optional<SessionSettings>& settings);
std::expected<std::shared_ptr<const ClassificationStage>, OcrError> build_document_orientation_stage(
    const ModelSource& model, const std::optional<SessionSettings>& settings);
std::expected<std::shared_ptr<const ClassificationStage>, OcrError> build_text_line_orientation_stage(
    const ModelSource& model, const std::optional<SessionSettings>& settings);

}  // namespace ostrel::ocr
