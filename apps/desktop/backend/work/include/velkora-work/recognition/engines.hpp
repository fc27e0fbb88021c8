#pragma once
// The recognition and page-layout engines of the OCR component as the application holds them,
// and their loaders for setup, each answering its failure as from_ocr_engine_error makes it (component_errors.hpp).

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "velkora-ocr/engine.hpp"
#include "velkora-ocr/ocr_engine_error.hpp"
#include "velkora-app-base/errors/app_error.hpp"

namespace velkora {

using OcrModelPaths = ocr::OcrModelPaths;
using OcrEngine = ocr::OcrEngine;
using LayoutEngine = ocr::LayoutEngine;

std::expected<OcrModelPaths, AppError> find_ocr_models(const std::optional<std::filesystem::path>& resources);
std::expected<std::shared_ptr<const OcrEngine>, AppError> load_ocr_engine(const OcrModelPaths& paths);
std::expected<std::shared_ptr<const LayoutEngine>, AppError> load_layout_engine(const std::filesystem::path& model);

// Why recognition or enhancement could not process one page: the kind's Russian text, which the
// page's progress shows, and the whole text with the engine's causes, which the log keeps.
struct PageFailure {
    AppError error;
    std::string detail;
};

// An engine's failure: kind OcrRuntimeNotLoaded, OcrModelsMissing, PageNotRecognised or
// PageImageNotProcessed, the detail as format_ocr_engine_error gives it.
PageFailure page_failure(const ocr::OcrEngineError& error);
// A failure of our own or of rendering, whose text is already the one to show and log.
PageFailure page_failure(AppError error);

}  // namespace velkora
