#pragma once
// The two orientation stages: pages into 0, 90, 180 and 270 degrees, text lines into 0 and 180,
// both by the PP-LCNet classifier; every class the top-k keeps is returned, best first.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ostrel-ocr-core/core/config.hpp"
#include "ostrel-ocr-core/domain/adapters/stages.hpp"
#include "ostrel-ocr-core/models/classification/lcnet.hpp"

namespace ostrel::ocr {

struct OrientationConfig {
    std::size_t topk = 4;
    float score_threshold = 0.5f;  // carried, never applied
};

const std::vector<std::string>& document_orientation_labels();   // "0", "90", "180", "270"
const std::vector<std::string>& text_line_orientation_labels();  // "0", "180"

// What tells the two stages apart.
struct OrientationKind {
    const char* adapter_name;
    const char* operation;  // with the topk in effect
    std::size_t degrees_per_class;
};

class OrientationAdapter : public ClassificationStage {
public:
    const AdapterInfo& info() const { return info_; }
    const OrientationConfig& config() const { return config_; }

    std::expected<ClassificationOutput, OcrError> classify(StageInput input) const override;
    std::expected<ClassificationOutput, OcrError> run(std::span<const SharedImage> images,
                                                      const std::optional<OrientationConfig>& config) const;

protected:
    OrientationAdapter(LcnetClassifier classifier, OrientationConfig config, AdapterInfo info,
                       std::vector<std::string> labels, OrientationKind kind);

private:
    LcnetClassifier classifier_;
    OrientationConfig config_;
    AdapterInfo info_;
    std::vector<std::string> labels_;
    OrientationKind kind_;
};

class DocumentOrientationAdapter final : public OrientationAdapter {
public:
    DocumentOrientationAdapter(LcnetClassifier classifier, OrientationConfig config);
};

class TextLineOrientationAdapter final : public OrientationAdapter {
public:
    TextLineOrientationAdapter(LcnetClassifier classifier, OrientationConfig config);
};

std::expected<ClassificationOutput, OcrError> run_document_orientation(
    const DocumentOrientationAdapter& adapter, std::span<const SharedImage> images,
    const std::optional<OrientationConfig>& config = {});
std::expected<ClassificationOutput, OcrError> run_text_line_orientation(
    const TextLineOrientationAdapter& adapter, std::span<const SharedImage> images,
    const std::optional<OrientationConfig>& config = {});

// The builder's checks: the score threshold in 0..=1, then at least one class.
std::expected<void, ConfigValidationError> validate_orientation_config(const OrientationConfig& config);

}  // namespace ostrel::ocr
