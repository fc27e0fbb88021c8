#pragma once
// The text detection stage: the DB detector with the configuration it was built with.

#include <expected>
#include <optional>

#include "ostrel-ocr-core/core/config.hpp"
#include "ostrel-ocr-core/domain/adapters/stages.hpp"
#include "ostrel-ocr-core/models/detection/db.hpp"

namespace ostrel::ocr {

class TextDetectionAdapter final : public TextDetectionStage {
public:
    TextDetectionAdapter(DbDetector detector, TextDetectionConfig config);

    const AdapterInfo& info() const { return info_; }
    const TextDetectionConfig& config() const { return config_; }
    const DbDetector& detector() const { return detector_; }

    std::expected<DetectionOutput, OcrError> detect(StageInput input) const override;

private:
    DbDetector detector_;
    AdapterInfo info_;
    TextDetectionConfig config_;
};

// Only the three thresholds of a given configuration are read; without one the adapter's apply.
std::expected<DetectionOutput, OcrError> run_text_detection(const TextDetectionAdapter& adapter, StageInput input,
                                                            const std::optional<TextDetectionConfig>& config = {});

}  // namespace ostrel::ocr
