/*
 * Classifies pictures with a PP-LCNet model and returns the best-scoring classes of each.
 * classify_orientation_batch drives the whole path: lcnet_preprocess sizes the usable pictures and
 * builds a tensor, lcnet_forward yields one row of scores per picture, and top_k_classes ranks
 * each row. Pictures with a zero side never reach the model, so the flags recorded in
 * preprocessing are used at the end to line the results up with the input again.
 */
#include "ostrel-ocr-core/models/classification/lcnet.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <fmt/format.h>

#include "ostrel-ocr-core/processors/output_extraction.hpp"
#include "ostrel-ocr-core/utils/numeric.hpp"
#include "ostrel-ocr-core/utils/transform.hpp"
#include "velkora-expected/try.hpp"

#include "models/forward.hpp"

namespace ostrel::ocr {
namespace {

constexpr const char* model_name = "PP-LCNet";

// Scales the shorter side to resize_short and cuts the target size from the middle. A 640x480
// picture with resize_short 256 gets s = 0.533 and becomes 341x256; a 224x224 target is then cut
// at left 58 and top 16. Callers must make sure that resize_short is set and that neither side is
// zero, since it is dereferenced and the shorter side is a divisor.
RgbImage resize_short_and_center_crop(const LcnetClassifier& c, const RgbImage& image) {
    const float s = static_cast<float>(*c.resize_short) / static_cast<float>(std::min(image.width, image.height));
    // Raising each side to at least the target size keeps the unsigned subtractions for left and
    // top from wrapping around.
    const std::uint32_t width = std::max(
        saturating_cast<std::uint32_t>(std::round(static_cast<float>(image.width) * s)), c.target_width);
    const std::uint32_t height = std::max(
        saturating_cast<std::uint32_t>(std::round(static_cast<float>(image.height) * s)), c.target_height);
    const RgbImage resized = resize(image, width, height, c.filter);
    const std::uint32_t left = (width - c.target_width) / 2, top = (height - c.target_height) / 2;
    return copy_sub_image(resized, left, top, std::min(c.target_width, width - left),
                          std::min(c.target_height, height - top));
}

}  // namespace

LcnetClassifierConfig page_classifier_config() { return LcnetClassifierConfig{.resize_short = 256}; }

// With no resize_short, lcnet_preprocess stretches a line straight to 160x80 without keeping its
// proportions or cropping.
LcnetClassifierConfig line_classifier_config() {
    return LcnetClassifierConfig{.resize_short = std::nullopt, .target_height = 80, .target_width = 160};
}

std::expected<LcnetClassifier, OcrError> create_classifier_model(LcnetClassifierConfig config,
                                                                 const ModelSource& source) {
    VELKORA_TRY(auto session, config.session
                                  ? create_ort_infer_with_config(OrtInferConfig{config.session, std::nullopt}, source)
                                  : create_ort_infer(source));
    VELKORA_TRY(auto normalize, validate_normalize_params(config.scale, std::move(config.mean),
                                                          std::move(config.std_dev), config.layout, ColorOrder::RGB));
    // The label map starts out empty, so names come from the labels passed to
    // classify_orientation_batch unless a map is set on the classifier later.
    return LcnetClassifier{std::move(session),  std::move(normalize), config.resize_short, config.target_height,
                           config.target_width, config.filter,        std::nullopt};
}

std::expected<LcnetPrepared, OcrError> lcnet_preprocess(const LcnetClassifier& classifier,
                                                        std::span<const SharedImage> images) {
    std::vector<RgbImage> prepared;
    LcnetPrepared out;
    for (const SharedImage& image : images) {
        const bool usable = image->width != 0 && image->height != 0;
        // One flag is recorded for every input picture, while the tensor holds only the usable
        // ones; the two lengths differ as soon as a picture is skipped.
        out.kept.push_back(usable);
        if (!usable) continue;
        prepared.push_back(classifier.resize_short
                               ? resize_short_and_center_crop(classifier, *image)
                               : resize(*image, classifier.target_width, classifier.target_height, classifier.filter));
    }
    VELKORA_TRY(auto tensor, preprocess_batch_to_tensor(classifier.normalize, wrap_rgb_images(std::move(prepared))));
    out.tensor = std::move(tensor);
    return out;
}

std::expected<Array, OcrError> lcnet_forward(const LcnetClassifier& classifier, const Array& input) {
    VELKORA_TRY(auto output, forward_first_output(classifier.session, input, model_name));
    auto probabilities = extract_f32_output_2d(std::move(output));
    if (!probabilities) return std::unexpected(output_rank_error(model_name, 2, std::move(probabilities.error())));
    return std::move(*probabilities);
}

// Ranks each row by descending score and keeps the first k classes. The row {0.1, 0.7, 0.2} with k
// = 2 gives ids {1, 2} and scores {0.7, 0.2}. A k beyond the row length returns the whole row,
// while one empty row fails the entire batch.
std::expected<ClassificationBatch, OcrError> top_k_classes(
    const std::optional<std::map<std::size_t, std::string>>& label_map, const std::vector<std::vector<float>>& rows,
    std::size_t k) {
    if (k == 0) return std::unexpected(OcrError::invalid_input("k must be greater than 0"));
    ClassificationBatch batch;
    if (label_map) batch.label_names.emplace();
    for (const std::vector<float>& row : rows) {
        if (row.empty()) return std::unexpected(OcrError::invalid_input("Empty prediction vector"));
        std::vector<std::size_t> order(row.size());
        std::iota(order.begin(), order.end(), 0);
        // Sorting ids rather than scores keeps the class numbers, and the stable sort puts the
        // lower id first when scores are equal.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return row[a] > row[b]; });
        order.resize(std::min(k, row.size()));
        std::vector<float> scores;
        for (std::size_t id : order) scores.push_back(row[id]);
        if (label_map) {
            std::vector<std::string> names;
            for (std::size_t id : order) {
                auto found = label_map->find(id);
                // An id the map lacks still gets a name, so the names stay as long as the ids.
                names.push_back(found != label_map->end() ? found->second : fmt::format("Unknown({})", id));
            }
            batch.label_names->push_back(std::move(names));
        }
        batch.class_ids.push_back(std::move(order));
        batch.scores.push_back(std::move(scores));
    }
    return batch;
}

std::expected<ClassificationBatch, OcrError> classify_orientation_batch(const LcnetClassifier& classifier,
                                                                        std::span<const SharedImage> images,
                                                                        const std::vector<std::string>& labels,
                                                                        std::size_t topk) {
    VELKORA_TRY(auto prepared, lcnet_preprocess(classifier, images));
    std::vector<std::vector<float>> rows;
    // When no picture was usable the model is not run and rows stays empty; top_k_classes then
    // returns an empty batch but still rejects a topk of 0.
    if (prepared.tensor.size() != 0) {
        VELKORA_TRY(auto probabilities, lcnet_forward(classifier, prepared.tensor));
        const std::size_t classes = probabilities.shape()[1];
        for (std::size_t r = 0; r < probabilities.shape()[0]; ++r) {
            // lcnet_forward returns a 2-D array stored row after row, so row r starts at r *
            // classes.
            auto values = probabilities.values().subspan(r * classes, classes);
            rows.emplace_back(values.begin(), values.end());
        }
    }
    VELKORA_TRY(auto best, top_k_classes(classifier.label_map, rows, topk));
    // Labels given by the caller replace names taken from the classifier's label map; ids past the
    // end of the list become "class_<id>".
    if (!labels.empty()) {
        best.label_names.emplace();
        for (const auto& ids : best.class_ids) {
            std::vector<std::string> names;
            for (std::size_t id : ids) names.push_back(id < labels.size() ? labels[id] : fmt::format("class_{}", id));
            best.label_names->push_back(std::move(names));
        }
    }
    // Pictures left out of the batch keep an empty entry, so that results stay paired.
    ClassificationBatch paired;
    if (best.label_names) paired.label_names.emplace();
    // Counts only pictures that went through the model. With kept = {true, false, true} and two
    // result rows, entry 0 takes row 0, entry 1 stays empty and entry 2 takes row 1.
    std::size_t next = 0;
    for (bool kept : prepared.kept) {
        const bool has = kept && next < best.class_ids.size();
        paired.class_ids.push_back(has ? std::move(best.class_ids[next]) : std::vector<std::size_t>{});
        paired.scores.push_back(has ? std::move(best.scores[next]) : std::vector<float>{});
        if (paired.label_names)
            paired.label_names->push_back(has ? std::move((*best.label_names)[next]) : std::vector<std::string>{});
        if (has) ++next;
    }
    return paired;
}

}  // namespace ostrel::ocr
