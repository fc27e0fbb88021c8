#pragma once
// The two layout detector models and their forward passes: pictures resized to the detector's
// input shape and normalised, the named inputs ("image", "scale_factor", and "im_shape" where the
// model takes it), the run, and the box output brought into one shape
// [pictures, rows, depth, columns].

#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/core/inference/ort_infer.hpp"
#include "ostrel-ocr-core/models/layout_preprocess.hpp"
#include "ostrel-ocr-core/processors/normalization.hpp"
#include "ostrel-ocr-core/processors/resize_detection.hpp"
#include "ostrel-ocr-core/utils/image.hpp"
#include "ostrel-ocr-core/utils/ndarray.hpp"

namespace ostrel::ocr {

enum class LayoutInferenceMode : std::uint8_t { ScaleFactorOnly, ScaleFactorAndImageShape };

// The "picodet" and "pp-doclayout" detector.
struct ScaleAwareDetectorModel {
    OrtInfer inference;
    DetResizeForTest resizer;
    NormalizeImage normalizer;
    LayoutInferenceMode inference_mode;
    ScaleAwareDetectorPreprocessConfig preprocess_config;
};

// The "rtdetr" detector.
struct RTDetrModel {
    OrtInfer inference;
    DetResizeForTest resizer;
    NormalizeImage normalizer;
    RTDetrPreprocessConfig preprocess_config;
};

struct DetectorForwardOutput {
    Array raw;                                // [pictures, rows, depth, columns]
    std::vector<ResizeRecord> shape_records;  // one per input picture
};

// The settings are checked first; a failure (or one of the normalisation step) releases the session.
std::expected<ScaleAwareDetectorModel, OcrError> new_scale_aware_detector(OrtInfer session,
                                                                          ScaleAwareDetectorPreprocessConfig config,
                                                                          LayoutInferenceMode mode);
std::expected<RTDetrModel, OcrError> new_rtdetr_detector(OrtInfer session, RTDetrPreprocessConfig config);

// Feeds "image" and "scale_factor" (and "im_shape" in its mode); the first output, 2-D with 6, 7
// or 8 values per row (split evenly over the pictures) or 4-D, becomes `raw`.
// The pictures are read where they lie; the owned form hands them on without copying.
std::expected<DetectorForwardOutput, OcrError> scale_aware_forward(const ScaleAwareDetectorModel& detector,
                                                                   std::span<const SharedRgbImage> images);
std::expected<DetectorForwardOutput, OcrError> scale_aware_forward(const ScaleAwareDetectorModel& detector,
                                                                   std::vector<RgbImage> images);
// Feeds "image", "scale_factor" and "im_shape"; reads the output "fetch_name_0" (else the first).
// A 2-D output of M rows for one picture is [1, M, 1, C]; for N pictures it is split into M / N
// rows each, and rows that do not divide evenly are `InvalidInput`.
std::expected<DetectorForwardOutput, OcrError> rtdetr_forward(const RTDetrModel& detector,
                                                              std::span<const SharedRgbImage> images);
std::expected<DetectorForwardOutput, OcrError> rtdetr_forward(const RTDetrModel& detector,
                                                              std::vector<RgbImage> images);

// Both operands finite and the denominator not within f32 epsilon of 0.
std::expected<void, OcrError> check_division_operands(float numerator, float denominator, std::string_view context);

}  // namespace ostrel::ocr
