#pragma once
// The recognition engine: finding the model folder and ONNX Runtime on disk, loading the
// runtime once per process, and building the text engine (detection and recognition) and the
// optional page-layout engine.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "ostrel-ocr/pipeline.hpp"
#include "velkora-ocr/layout.hpp"
#include "velkora-ocr/ocr_engine_error.hpp"

namespace velkora::ocr {

inline constexpr const char* kRuntimeFileName = "libonnxruntime.so";

// Keeps the runtime's usage data off for the whole process: once loaded it neither gathers nor
// sends any, nor keeps a device id among the user's files (the runtime also turns its events off
// through its interface when its environment is made). Sets the runtime's environment variable,
// so it is called at the start of the process, before any other thread exists.
void keep_runtime_telemetry_off();

// The files of one model folder; nothing is tested when the record is made.
struct OcrModelPaths {
    std::filesystem::path runtime;       // <folder>/libonnxruntime.so
    std::filesystem::path detector;      // <folder>/ppocr/pp-ocrv5_mobile_det.onnx
    std::filesystem::path recognizer;    // <folder>/ppocr/cyrillic_pp-ocrv5_mobile_rec.onnx
    std::filesystem::path dictionary;    // <folder>/ppocr/ppocrv5_cyrillic_dict.txt
    std::filesystem::path layout_model;  // <folder>/ppocr/pp-doclayout-l.onnx
};

// The runnable text pipeline and the paths it was built from. Read-only, shared by reference.
struct OcrEngine {
    ostrel::ocr::OcrPipeline pipeline;
    OcrModelPaths paths;
};

OcrModelPaths ocr_model_paths(const std::filesystem::path& folder);

// How recognition shares the processors: the pages recognised at once across all documents, and
// the threads of the runtime's one shared pool, the thread of each page counted as one of them,
// so that pages and pool together keep `cores` processors busy and no more.
struct RecognitionThreads {
    std::uint32_t pages_at_once = 1;
    std::uint32_t pool_threads = 1;
};
RecognitionThreads recognition_threads(std::uint32_t cores);
// For the processors this process may use.
RecognitionThreads recognition_threads();

// The candidate folders in order: VELKORA_OCR_DIR (when set and valid UTF-8; empty is the
// current folder), the resource folder, the executable's folder, the build-time vendor/ocr.
std::vector<std::filesystem::path> ocr_model_candidates(const std::optional<std::filesystem::path>& resources);

// The paths of the first of `candidates` holding the runtime, detector, recogniser and
// dictionary as regular files. Error: ModelsMissing listing every candidate, joined by ", ".
std::expected<OcrModelPaths, OcrEngineError> first_model_folder(const std::vector<std::filesystem::path>& candidates);

// The paths of the first candidate holding the runtime, detector, recogniser and dictionary as
// regular files. Error: ModelsMissing listing every candidate, joined by ", ".
std::expected<OcrModelPaths, OcrEngineError> find_ocr_model_dir(const std::optional<std::filesystem::path>& resources);

// Loads the runtime once per process with the shared pool of recognition_threads() (later calls
// reuse the first outcome, whatever their path), then builds the pipeline with per-character boxes and no orientation
// or rectifier stages. Errors: RuntimeLoad, ModelsMissing (the first missing model file), Recognition.
std::expected<OcrEngine, OcrEngineError> build_ocr_engine(const OcrModelPaths& paths);

// The PP-DocLayout-L engine: score 0.5, at most 100 elements, NMS at 0.5. Errors:
// ModelsMissing (no such file), Recognition (the adapter's text).
std::expected<LayoutEngine, OcrEngineError> build_layout_engine(const std::filesystem::path& model);

}  // namespace velkora::ocr
