#pragma once
// Where the tests find the runtime, the real models and the generated fixtures, and the one
// runtime load every test process makes.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ostrel-ocr-core/core/inference/runtime.hpp"

namespace ostrel::ocr::testing {

inline std::filesystem::path models_dir() { return VELKORA_TEST_MODELS_DIR; }
inline std::filesystem::path runtime_library() { return models_dir() / "libonnxruntime.so"; }
inline std::filesystem::path detector_model() { return models_dir() / "ppocr" / "pp-ocrv5_mobile_det.onnx"; }
inline std::filesystem::path recogniser_model() { return models_dir() / "ppocr" / "cyrillic_pp-ocrv5_mobile_rec.onnx"; }
inline std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(OSTREL_TEST_FIXTURES) / name;
}

// Loads the runtime for this test process; a failure fails the calling test.
inline void load_runtime() {
    auto loaded = load_onnx_runtime(runtime_library());
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
}

}  // namespace ostrel::ocr::testing
