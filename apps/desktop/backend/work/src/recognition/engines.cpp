/*
 * Finds and loads the recognition models and turns the engine library's errors into application
 * errors. The loaded engines are handed out as shared pointers to const, so several holders can
 * keep one engine alive without changing it.
 */
#include "velkora-work/recognition/engines.hpp"

#include "velkora-work/component_errors.hpp"

namespace velkora {

std::expected<OcrModelPaths, AppError> find_ocr_models(const std::optional<std::filesystem::path>& resources) {
    auto paths = ocr::find_ocr_model_dir(resources);
    if (!paths) return std::unexpected(from_ocr_engine_error(paths.error()));
    return std::move(*paths);
}

std::expected<std::shared_ptr<const OcrEngine>, AppError> load_ocr_engine(const OcrModelPaths& paths) {
    auto engine = ocr::build_ocr_engine(paths);
    if (!engine) return std::unexpected(from_ocr_engine_error(engine.error()));
    return std::make_shared<const OcrEngine>(std::move(*engine));
}

std::expected<std::shared_ptr<const LayoutEngine>, AppError> load_layout_engine(const std::filesystem::path& model) {
    auto engine = ocr::build_layout_engine(model);
    if (!engine) return std::unexpected(from_ocr_engine_error(engine.error()));
    return std::make_shared<const LayoutEngine>(std::move(*engine));
}

// Pairs the application error with the engine's own formatted text, which serves as the detail.
PageFailure page_failure(const ocr::OcrEngineError& error) {
    return {from_ocr_page_error(error), ocr::format_ocr_engine_error(error)};
}

PageFailure page_failure(AppError error) {
    // The text is copied out first, because the error is moved into the result on the next line.
    std::string detail = error.text();
    return {std::move(error), std::move(detail)};
}

}  // namespace velkora
