#pragma once
// A layout engine built as the program builds it (model "pp_doclayout_l", a new configuration)
// around a given model file, with the runtime of the test model folder.

#include <filesystem>

#include <gtest/gtest.h>

#include "ostrel-ocr-core/core/inference/runtime.hpp"
#include "velkora-ocr/layout.hpp"

namespace velkora::ocr::testing {

inline std::filesystem::path layout_fixture(const std::string& name) {
    return std::filesystem::path(VELKORA_OCR_LAYOUT_FIXTURES) / name;
}

inline void load_runtime() {
    auto loaded = ostrel::ocr::load_onnx_runtime(std::filesystem::path(VELKORA_TEST_MODELS_DIR) / "libonnxruntime.so");
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
}

inline std::optional<LayoutEngine> layout_engine(const std::filesystem::path& model) {
    const ostrel::ocr::LayoutDetectionConfig config;
    auto description = ostrel::ocr::layout_model_config_for_name("pp_doclayout_l");
    auto adapter = ostrel::ocr::build_layout_detection_adapter(
        {std::nullopt, config, std::nullopt}, ostrel::ocr::to_model_source(model.string()), std::move(*description));
    if (!adapter) {
        ADD_FAILURE() << ostrel::ocr::format_ocr_error(adapter.error());
        return std::nullopt;
    }
    return LayoutEngine{
        config, {config, config, std::make_shared<const ostrel::ocr::LayoutDetectionAdapter>(std::move(*adapter))}};
}

}  // namespace velkora::ocr::testing
