#pragma once
// The recognition and page-layout engines of the OCR component as the application holds them,
// and their loaders for setup, each answering the display form of its failure.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "velkora-ocr/engine.hpp"

namespace velkora {

using OcrModelPaths = ocr::OcrModelPaths;
using OcrEngine = ocr::OcrEngine;
using LayoutEngine = ocr::LayoutEngine;

std::expected<OcrModelPaths, std::string> find_ocr_models(const std::optional<std::filesystem::path>& resources);
std::expected<std::shared_ptr<const OcrEngine>, std::string> load_ocr_engine(const OcrModelPaths& paths);
std::expected<std::shared_ptr<const LayoutEngine>, std::string> load_layout_engine(
    const std::filesystem::path& model);

}  // namespace velkora
