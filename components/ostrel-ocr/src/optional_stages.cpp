#include "optional_stages.hpp"

namespace ostrel::ocr {
namespace {

OcrError not_connected() {
    return OcrError::config("этап ориентации и выпрямления ещё не подключён");
}

}  // namespace

std::expected<std::shared_ptr<const RectificationStage>, OcrError> build_rectifier_stage(
    const ModelSource&, const std::optional<SessionSettings>&) {
    return std::unexpected(not_connected());
}

std::expected<std::shared_ptr<const ClassificationStage>, OcrError> build_document_orientation_stage(
    const ModelSource&, const std::optional<SessionSettings>&) {
    return std::unexpected(not_connected());
}

std::expected<std::shared_ptr<const ClassificationStage>, OcrError> build_text_line_orientation_stage(
    const ModelSource&, const std::optional<SessionSettings>&) {
    return std::unexpected(not_connected());
}

}  // namespace ostrel::ocr
