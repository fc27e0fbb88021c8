#pragma once
// The post-processing of the "pp-doclayout" family: raw rows (class, score, box, optional
// ordering values) into each picture's layout elements, with per-class thresholds, the layout
// NMS, the filter of page-sized pictures, the containment filter, ordering, enlargement and the
// element cap.

#include <span>
#include <vector>

#include "ostrel-ocr-core/domain/adapters/layout_catalogue.hpp"
#include "ostrel-ocr-core/domain/adapters/layout_records.hpp"
#include "ostrel-ocr-core/processors/resize_detection.hpp"
#include "ostrel-ocr-core/utils/ndarray.hpp"

namespace ostrel::ocr {

// `raw` is [pictures, rows, depth, columns]; only depth 0 is read. One list per picture of
// min(raw's first dimension, records). Pictures whose rows have fewer than 6 values, or a depth
// of 0, give no elements; rows with a score that is not finite are skipped.
std::vector<std::vector<LayoutElement>> apply_layout_detection_config(const LayoutModelConfig& model, const Array& raw,
                                                                      std::span<const ResizeRecord> records,
                                                                      const LayoutDetectionConfig& config);

}  // namespace ostrel::ocr
