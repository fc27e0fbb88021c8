#pragma once
// The DB text detector: the detector resize, normalisation, one model run per group of
// equally-sized pictures, and the DB post-processing of the probability maps.

#include <expected>
#include <vector>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/core/inference/ort_infer.hpp"
#include "ostrel-ocr-core/processors/db_postprocess.hpp"
#include "ostrel-ocr-core/processors/normalization.hpp"
#include "ostrel-ocr-core/processors/resize_detection.hpp"
#include "ostrel-ocr-core/utils/image.hpp"
#include "ostrel-ocr-core/utils/ndarray.hpp"

namespace ostrel::ocr {

struct DbDetector {
    OrtInfer session;  // one input, "x"
    NormalizeImage normalize;
    DetResizeForTest resize;
    DBPostProcess postprocess;
};

// Per picture, in input order: its polygons and their scores (equal lengths).
std::expected<DbBoxes, OcrError> db_detect_batch(const DbDetector& detector, std::vector<RgbImage> images,
                                                 const DbThresholds& thresholds);

// The (batch, channels, height, width) probability map of an input tensor.
std::expected<Array, OcrError> db_forward(const DbDetector& detector, const Array& input);

}  // namespace ostrel::ocr
