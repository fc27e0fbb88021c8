/*
 * Runs the DB detector on a batch of pictures and pairs each polygon it finds with its score. The
 * detect method forwards to run_text_detection, which picks the thresholds, takes ownership of the
 * pictures, calls db_detect_batch and builds one region list per picture in input order.
 */
#include "ostrel-ocr-core/domain/adapters/text_detection_adapter.hpp"

#include <fmt/format.h>

#include "ostrel-ocr-core/utils/numeric.hpp"

namespace ostrel::ocr {

TextDetectionAdapter::TextDetectionAdapter(DbDetector detector, TextDetectionConfig config)
    : detector_(std::move(detector)),
      info_("text_detection", TaskType::TextDetection, "Detects text regions in images with bounding boxes"),
      config_(std::move(config)) {}

std::expected<DetectionOutput, OcrError> TextDetectionAdapter::detect(StageInput input) const {
    return run_text_detection(*this, std::move(input));
}

std::expected<DetectionOutput, OcrError> run_text_detection(const TextDetectionAdapter& adapter, StageInput input,
                                                            const std::optional<TextDetectionConfig>& config) {
    // An override replaces the adapter's config as a whole; its fields are not merged with the
    // configured ones.
    const TextDetectionConfig& in_effect = config ? *config : adapter.config();
    const DbThresholds thresholds{in_effect.score_threshold, in_effect.box_threshold, in_effect.unclip_ratio};
    // The detector needs pictures it owns, so take_shared_images moves out those held only by this
    // input and copies those still shared elsewhere.
    auto found = db_detect_batch(adapter.detector(), take_shared_images(std::move(input.images)), thresholds);
    if (!found)
        return std::unexpected(wrap_adapter_error(
            "TextDetectionAdapter",
            fmt::format("failed to detect text (score_threshold={}, box_threshold={}, unclip_ratio={})",
                        format_f32(thresholds.score_threshold), format_f32(thresholds.box_threshold),
                        format_f32(thresholds.unclip_ratio)),
            std::move(found.error())));
    DetectionOutput output;
    output.reserve(found->polygons.size());
    for (std::size_t i = 0; i < found->polygons.size(); ++i) {
        std::vector<DetectedRegion> regions;
        // Polygons without a matching score, or scores without a polygon, are dropped; a picture
        // with no text keeps an empty list.
        const std::size_t n = std::min(found->polygons[i].size(), found->scores[i].size());
        for (std::size_t k = 0; k < n; ++k) regions.push_back({std::move(found->polygons[i][k]), found->scores[i][k]});
        output.push_back(std::move(regions));
    }
    return output;
}

}  // namespace ostrel::ocr
