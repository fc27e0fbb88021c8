#pragma once
// Where the pipeline's tests find the runtime, the real models and the drawn pages.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ostrel-ocr-core/core/inference/runtime.hpp"
#include "ostrel-ocr/builder.hpp"

namespace ostrel::ocr::testing {

inline std::filesystem::path models_dir() { return VELKORA_TEST_MODELS_DIR; }
inline std::filesystem::path detector_model() { return models_dir() / "ppocr" / "pp-ocrv5_mobile_det.onnx"; }
// The test folder's recogniser is the Chinese/Latin one, with its dictionary.
inline std::filesystem::path recogniser_model() { return models_dir() / "ppocr" / "cyrillic_pp-ocrv5_mobile_rec.onnx"; }
inline std::filesystem::path dictionary() { return models_dir() / "ppocr" / "ppocrv5_cyrillic_dict.txt"; }
// The text-line classifier of the same model package, beside the folder.
inline std::filesystem::path line_classifier_model() {
    return models_dir().parent_path() / "ch_ppocr_mobile_v2.0_cls_infer.onnx";
}
// Our own Cyrillic recogniser and its dictionary.
inline std::filesystem::path cyrillic_dictionary() {
    return std::filesystem::path(VELKORA_SOURCE_ROOT_DIR) / "models" / "ocr" / "ppocrv5_cyrillic_dict.txt";
}
inline std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(OSTREL_TEST_FIXTURES) / name;
}

// The builder as the OCR engine fills it: three paths, word boxes on.
inline OSTRELOCRBuilder engine_builder() {
    OSTRELOCRBuilder builder(detector_model(), recogniser_model(), dictionary());
    builder.return_word_box = true;
    return builder;
}

inline void load_runtime() {
    auto loaded = load_onnx_runtime(models_dir() / "libonnxruntime.so");
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
}

}  // namespace ostrel::ocr::testing
