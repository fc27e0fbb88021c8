#pragma once
// Stand-in for the recognition and page-layout engines (components/velkora-ocr) until they are
// linked: the engine handles and their loaders. Every loader fails with its "not connected"
// text (RecognitionNotConnected, LayoutNotConnected), so no engine is ever present.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velkora::pending {

struct OcrModelPaths {
    std::filesystem::path runtime;
    std::filesystem::path detector;
    std::filesystem::path recognizer;
    std::filesystem::path dictionary;
    std::filesystem::path layout_model;
};

struct OcrEngine {};
struct LayoutEngine {};

std::expected<OcrModelPaths, std::string> find_ocr_model_dir(
    const std::optional<std::filesystem::path>& resource_folder);
std::expected<std::shared_ptr<const OcrEngine>, std::string> build_ocr_engine(
    const OcrModelPaths& paths);
std::expected<std::shared_ptr<const LayoutEngine>, std::string> build_layout_engine(
    const std::filesystem::path& model);

}  // namespace velkora::pending

namespace velkora {
using OcrModelPaths = pending::OcrModelPaths;
using OcrEngine = pending::OcrEngine;
using LayoutEngine = pending::LayoutEngine;
}  // namespace velkora
