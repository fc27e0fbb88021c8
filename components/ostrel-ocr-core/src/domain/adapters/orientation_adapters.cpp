/*
 * Turns orientation class ids from the LCNet classifier into named, scored classes for document
 * pages and for single text lines. Both adapters share one base and differ only in their adapter
 * info, their label list and the OrientationKind that carries error wording and degrees per class.
 * A call goes from classify or a free run function into OrientationAdapter::run, which hands the
 * pictures to classify_orientation_batch and zips the ids, names and scores it gets back for each
 * picture. Failures are wrapped with the adapter's name and the topk in effect.
 */
#include "ostrel-ocr-core/domain/adapters/orientation_adapters.hpp"

#include <fmt/format.h>

#include "ostrel-ocr-core/utils/numeric.hpp"

namespace ostrel::ocr {

// The position in the list is the class id, so id 1 reads "90" and id 3 reads "270"; reordering
// the entries would rename the model's classes.
const std::vector<std::string>& document_orientation_labels() {
    static const std::vector<std::string> labels{"0", "90", "180", "270"};
    return labels;
}

const std::vector<std::string>& text_line_orientation_labels() {
    static const std::vector<std::string> labels{"0", "180"};
    return labels;
}

OrientationAdapter::OrientationAdapter(LcnetClassifier classifier, OrientationConfig config, AdapterInfo info,
                                       std::vector<std::string> labels, OrientationKind kind)
    : classifier_(std::move(classifier)),
      config_(config),
      info_(std::move(info)),
      labels_(std::move(labels)),
      kind_(kind) {}

// Passes no override, so topk comes from the config given at construction.
std::expected<ClassificationOutput, OcrError> OrientationAdapter::classify(StageInput input) const {
    return run(input.images, std::nullopt);
}

std::expected<ClassificationOutput, OcrError> OrientationAdapter::run(
    std::span<const SharedImage> images, const std::optional<OrientationConfig>& config) const {
    const std::size_t topk = config ? config->topk : config_.topk;
    auto batch = classify_orientation_batch(classifier_, images, labels_, topk);
    // fmt::runtime is needed because the format text is read from kind_ at run time; that text
    // must have a placeholder that topk can fill.
    if (!batch)
        return std::unexpected(wrap_adapter_error(kind_.adapter_name, fmt::format(fmt::runtime(kind_.operation), topk),
                                                  std::move(batch.error())));
    ClassificationOutput output;
    for (std::size_t i = 0; i < batch->class_ids.size(); ++i) {
        const auto& ids = batch->class_ids[i];
        std::vector<std::string> names;
        if (batch->label_names) {
            names = (*batch->label_names)[i];
        } else {
            // Without label names the id itself becomes an angle: at 90 degrees per class, id 2 is
            // named "180".
            for (std::size_t id : ids) names.push_back(std::to_string(id * kind_.degrees_per_class));
        }
        std::vector<Classification> classes;
        // Stopping at the shortest of the three lists keeps each index in range. A picture the
        // classifier skipped has empty lists and still adds an empty entry, so output[i] belongs
        // to images[i].
        const std::size_t n = std::min({ids.size(), batch->scores[i].size(), names.size()});
        for (std::size_t k = 0; k < n; ++k) classes.push_back({names[k], ids[k], batch->scores[i][k]});
        output.push_back(std::move(classes));
    }
    return output;
}

DocumentOrientationAdapter::DocumentOrientationAdapter(LcnetClassifier classifier, OrientationConfig config)
    : OrientationAdapter(std::move(classifier), config,
                         AdapterInfo("document_orientation", TaskType::DocumentOrientation,
                                     "Classifies document image orientation (0°, 90°, 180°, 270°)"),
                         document_orientation_labels(),
                         {"DocumentOrientationAdapter", "failed to classify document orientation (topk={})", 90}) {}

TextLineOrientationAdapter::TextLineOrientationAdapter(LcnetClassifier classifier, OrientationConfig config)
    : OrientationAdapter(std::move(classifier), config,
                         AdapterInfo("text_line_orientation", TaskType::TextLineOrientation,
                                     "Classifies text line orientation (0° or 180°)"),
                         text_line_orientation_labels(),
                         {"TextLineOrientationAdapter", "failed to classify text line orientation (topk={})", 180}) {}

std::expected<ClassificationOutput, OcrError> run_document_orientation(const DocumentOrientationAdapter& adapter,
                                                                       std::span<const SharedImage> images,
                                                                       const std::optional<OrientationConfig>& config) {
    return adapter.run(images, config);
}

std::expected<ClassificationOutput, OcrError> run_text_line_orientation(
    const TextLineOrientationAdapter& adapter, std::span<const SharedImage> images,
    const std::optional<OrientationConfig>& config) {
    return adapter.run(images, config);
}

std::expected<void, ConfigValidationError> validate_orientation_config(const OrientationConfig& config) {
    // The negated range test also rejects NaN, for which both comparisons are false; 0.0 and 1.0
    // themselves pass.
    if (!(config.score_threshold >= 0.0f && config.score_threshold <= 1.0f))
        return std::unexpected(ConfigValidationError{ConfigValidationError::InvalidConfig{
            fmt::format("score_threshold must be between {} and {}", format_f32(0.0f), format_f32(1.0f))}});
    // This is the same bound that top_k_classes enforces with an error when a batch is classified.
    if (config.topk < 1)
        return std::unexpected(ConfigValidationError{ConfigValidationError::InvalidConfig{"topk must be at least 1"}});
    return {};
}

}  // namespace ostrel::ocr
