/*
 * Finds the folder that holds the OCR runtime and models, and builds the recognition and layout
 * engines from it. A search walks candidate folders in order of preference and yields the paths of
 * the first complete one; build_ocr_engine then loads the runtime, the pixel operations and the
 * pipeline, in that order. The runtime's outcome is shared by the whole process and settled once,
 * while failures of each step come back as an OcrEngineError whose kind tells the step.
 */
#include "velkora-ocr/engine.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "ostrel-ocr-core/core/inference/runtime.hpp"
#include "ostrel-ocr-core/utils/cores.hpp"
#include "velkora-pixelops/pixel_ops.hpp"
#include "velkora-text/text.hpp"

namespace velkora::ocr {
namespace fs = std::filesystem;
namespace {

// The error_code overload keeps a file system failure, such as a folder that may not be read, from
// throwing; it counts as no file.
bool names_regular_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The outcome of the one runtime initialisation of the process.
struct RuntimeOutcome {
    std::once_flag once;
    std::optional<std::string> failure;
};

RuntimeOutcome& runtime_outcome() {
    static RuntimeOutcome outcome;
    return outcome;
}

// The first call decides for the whole process: later calls ignore their path and get the stored
// outcome, so a failed load is not tried again. Empty means the runtime is loaded.
const std::optional<std::string>& initialise_runtime(const fs::path& runtime) {
    RuntimeOutcome& outcome = runtime_outcome();
    std::call_once(outcome.once, [&] {
        if (!names_regular_file(runtime)) {
            outcome.failure = fmt::format("нет файла {}", runtime.string());
            return;
        }
        // Absolute, so that a relative folder never becomes a search of the system's folders.
        std::error_code error;
        // When the absolute path cannot be formed, the path is used as given.
        const fs::path absolute = fs::absolute(runtime, error);
        auto loaded = ostrel::ocr::load_onnx_runtime(error ? runtime : absolute, recognition_threads().pool_threads);
        if (!loaded) outcome.failure = loaded.error().message();
    });
    // The reference stays valid because the outcome is static, and reading it without a lock is
    // sound: call_once has finished, and nothing writes `failure` afterwards.
    return outcome.failure;
}

// Reads the link that Linux keeps to the running program, so the result does not depend on the
// working folder. None when the link cannot be read.
std::optional<fs::path> executable_folder() {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error || !exe.has_parent_path()) return std::nullopt;
    return exe.parent_path();
}

}  // namespace

RecognitionThreads recognition_threads(std::uint32_t cores) {
    cores = std::max<std::uint32_t>(cores, 1);
    // A page has the most threads when it is alone; more pages at once only on many processors.
    const std::uint32_t pages = std::max<std::uint32_t>(1, cores / 4);
    // The two numbers add up to one more than the cores: 2 cores give {1, 2}, 8 give {2, 7} and 16
    // give {4, 13}. A count of 0 is treated as 1 and gives {1, 1}.
    return {pages, cores - pages + 1};
}

RecognitionThreads recognition_threads() { return recognition_threads(ostrel::ocr::usable_cores()); }

// Replaces a value already set. Call it before other threads start, since setenv may not run
// alongside getenv in another thread.
void keep_runtime_telemetry_off() { ::setenv("ORT_DISABLE_TELEMETRY", "1", 1); }

// Only puts the names together; whether the files exist is for the callers to check. The runtime
// lies in the folder itself, the models in its subfolder.
OcrModelPaths ocr_model_paths(const fs::path& folder) {
    const fs::path models = folder / "ppocr";
    return {folder / kRuntimeFileName, models / "pp-ocrv5_mobile_det.onnx",
            models / "cyrillic_pp-ocrv5_mobile_rec.onnx", models / "ppocrv5_cyrillic_dict.txt",
            models / "pp-doclayout-l.onnx"};
}

// The order is the preference, as first_model_folder stops at the first complete folder: the
// environment's folder, the given resources, the program's own folder, then the build tree.
// Sources that are not set are left out.
std::vector<fs::path> ocr_model_candidates(const std::optional<fs::path>& resources) {
    std::vector<fs::path> candidates;
    if (const char* value = std::getenv("VELKORA_OCR_DIR"); value && text::is_valid_utf8(value))
        candidates.emplace_back(value);
    if (resources) candidates.push_back(*resources);
    if (auto folder = executable_folder()) candidates.push_back(std::move(*folder));
    if (const char* tree = std::getenv("VELKORA_BUILD_TREE"); tree && *tree && text::is_valid_utf8(tree))
        candidates.emplace_back(tree);
    return candidates;
}

std::expected<OcrModelPaths, OcrEngineError> find_ocr_model_dir(const std::optional<fs::path>& resources) {
    return first_model_folder(ocr_model_candidates(resources));
}

std::expected<OcrModelPaths, OcrEngineError> first_model_folder(const std::vector<fs::path>& candidates) {
    std::string tried;
    for (const fs::path& folder : candidates) {
        OcrModelPaths paths = ocr_model_paths(folder);
        // The layout model is not required here, so a folder without it still serves recognition;
        // build_layout_engine checks for that file itself.
        if (names_regular_file(paths.runtime) && names_regular_file(paths.detector) &&
            names_regular_file(paths.recognizer) && names_regular_file(paths.dictionary))
            return paths;
        if (!tried.empty()) tried += ", ";
        tried += folder.string();
    }
    // The error text lists the folders tried, in order and parted by commas; without candidates it
    // is empty.
    return std::unexpected(OcrEngineError{OcrEngineError::Kind::ModelsMissing, std::move(tried)});
}

std::expected<OcrEngine, OcrEngineError> build_ocr_engine(const OcrModelPaths& paths) {
    // The runtime has to be in place before the pipeline opens its models.
    if (const auto& failure = initialise_runtime(paths.runtime))
        return std::unexpected(OcrEngineError{OcrEngineError::Kind::RuntimeLoad, *failure});
    // The pixel operations of the recognition pass and of enhancement load here, on the engine's
    // thread, and not in the middle of a page.
    if (auto ready = pixelops::load(); !ready)
        return std::unexpected(OcrEngineError{OcrEngineError::Kind::ImageHandling, std::move(ready.error().text)});
    // Checked again because the paths may come from elsewhere than the search; the error then
    // names the one file that is absent.
    for (const fs::path* file : {&paths.detector, &paths.recognizer, &paths.dictionary})
        if (!names_regular_file(*file))
            return std::unexpected(OcrEngineError{OcrEngineError::Kind::ModelsMissing, file->string()});

    ostrel::ocr::OSTRELOCRBuilder builder(paths.detector, paths.recognizer, paths.dictionary);
    // Word boxes have to be asked for before the pipeline is built, as the builder is moved into
    // it.
    builder.return_word_box = true;
    auto pipeline = ostrel::ocr::build_ocr_pipeline(std::move(builder));
    if (!pipeline)
        return std::unexpected(
            OcrEngineError{OcrEngineError::Kind::Recognition, ostrel::ocr::format_ocr_error(pipeline.error())});
    return OcrEngine{std::move(*pipeline), paths};
}

// Does not call initialise_runtime; of the functions here, only build_ocr_engine does.
std::expected<LayoutEngine, OcrEngineError> build_layout_engine(const fs::path& model) {
    if (!names_regular_file(model))
        return std::unexpected(OcrEngineError{OcrEngineError::Kind::ModelsMissing, model.string()});
    ostrel::ocr::LayoutDetectionConfig config;
    config.score_threshold = 0.5f;
    config.max_elements = 100;
    config.layout_nms = true;
    config.nms_threshold = 0.5f;
    auto description = ostrel::ocr::layout_model_config_for_name("pp_doclayout_l");
    if (!description)
        return std::unexpected(
            OcrEngineError{OcrEngineError::Kind::Recognition, ostrel::ocr::format_ocr_error(description.error())});
    auto adapter = ostrel::ocr::build_layout_detection_adapter(
        {std::nullopt, config, std::nullopt}, ostrel::ocr::to_model_source(model.string()), std::move(*description));
    if (!adapter)
        return std::unexpected(
            OcrEngineError{OcrEngineError::Kind::Recognition, ostrel::ocr::format_ocr_error(adapter.error())});
    // The engine keeps the same settings the adapter was built with, and holds the adapter by
    // shared pointer to const, so copies of that pointer use one loaded model.
    return LayoutEngine{
        config, {config, config, std::make_shared<const ostrel::ocr::LayoutDetectionAdapter>(std::move(*adapter))}};
}

}  // namespace velkora::ocr
