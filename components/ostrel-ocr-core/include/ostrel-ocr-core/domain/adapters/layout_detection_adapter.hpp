#pragma once
// The layout detection stage: the adapter built from a model description (its detector, the
// decoding options and its default configuration), its execute step (forward pass, then the
// family's post-processing), and the run with its checks of the pictures and of the results.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ostrel-ocr-core/core/config.hpp"
#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/core/inference/ort_infer.hpp"
#include "ostrel-ocr-core/core/inference/session_settings.hpp"
#include "ostrel-ocr-core/domain/adapters/layout_catalogue.hpp"
#include "ostrel-ocr-core/domain/adapters/layout_records.hpp"
#include "ostrel-ocr-core/models/layout_detectors.hpp"
#include "ostrel-ocr-core/processors/layout_postprocess.hpp"
#include "ostrel-ocr-core/utils/image.hpp"

namespace ostrel::ocr {

// A batch as the stage receives it: shared pictures, never changed, and as many optional names,
// which the stage does not read.
struct LayoutStageInput {
    std::vector<SharedRgbImage> images;
    std::vector<std::optional<std::string>> names;
};

struct LayoutDetectorModel {
    struct PicoDet {
        ScaleAwareDetectorModel detector;
    };
    struct RTDetr {
        RTDetrModel detector;
    };
    struct PPDocLayout {
        ScaleAwareDetectorModel detector;
    };
    std::variant<PicoDet, RTDetr, PPDocLayout> value;
};

struct LayoutDetectionAdapter {
    LayoutDetectorModel model;
    LayoutPostProcess postprocessor;
    LayoutModelConfig model_config;
    AdapterInfo adapter_info;
    LayoutDetectionConfig config;  // used when execute is given none

    AdapterInfo info() const { return adapter_info; }
    bool supports_batching() const { return true; }
    std::size_t preferred_batch_size() const { return 4; }
    // For developers: the type name with its five fields.
    std::string debug() const;
};

// What the build consumes: session settings (absent in the program) and the configuration, or a
// validation error found earlier, which the build returns.
struct LayoutDetectionAdapterBuilder {
    std::optional<SessionSettings> session_settings;
    LayoutDetectionConfig config;
    std::optional<ConfigValidationError> validation_error;
};

// A model file's path text (taken as it is) or its bytes shared with the caller.
using LayoutModelLocation = std::variant<std::string, ModelBytes>;
ModelSource to_model_source(LayoutModelLocation location);

// Checks the score threshold (0 … 1) and max_elements (≥ 1), then creates the session (input
// "image" for the "pp-doclayout" family) and the family's detector.
std::expected<LayoutDetectionAdapter, OcrError> build_layout_detection_adapter(LayoutDetectionAdapterBuilder builder,
                                                                               ModelSource source,
                                                                               LayoutModelConfig model);

std::expected<LayoutDetectionOutput, OcrError> execute_layout_detection(
    const LayoutDetectionAdapter& adapter, LayoutStageInput input,
    const std::optional<LayoutDetectionConfig>& config = std::nullopt);

// What a run works on: the bound of every picture's result, the configuration of every execute,
// and the adapter.
struct LayoutPredictor {
    LayoutDetectionConfig check_config;
    LayoutDetectionConfig run_config;
    std::shared_ptr<const LayoutDetectionAdapter> adapter;
};

// At least one picture, none with a zero side; then execute and `check_element_count_limit`.
// The shared pictures are read where they lie; owned ones are handed on without copying.
std::expected<LayoutDetectionOutput, OcrError> run_layout_detection(const LayoutPredictor& predictor,
                                                                    std::vector<SharedRgbImage> images);
std::expected<LayoutDetectionOutput, OcrError> run_layout_detection(const LayoutPredictor& predictor,
                                                                    std::vector<RgbImage> images);

// Picture by picture: its element count at most `max_elements`, then each score in 0 … 1.
std::expected<void, OcrError> check_element_count_limit(std::size_t max_elements,
                                                        const std::vector<std::vector<LayoutElement>>& elements);

}  // namespace ostrel::ocr
