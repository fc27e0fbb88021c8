/*
 * Builds the stages a pipeline can do without (page rectification, page orientation and text-line
 * orientation) and holds the session helper that the required stages use too. Settings are checked
 * before a model is loaded, and errors are returned as `OcrError`. Both orientation stages go
 * through one template and differ in adapter, classifier configuration and number of classes kept.
 */
#include "optional_stages.hpp"

#include "ostrel-ocr-core/domain/adapters/orientation_adapters.hpp"
#include "ostrel-ocr-core/domain/adapters/uvdoc_rectifier_adapter.hpp"
#include "velkora-expected/try.hpp"

namespace ostrel::ocr {
namespace {

// The rectifier's recognition shape (channels, height, width): both sides set or both zero.
std::expected<void, OcrError> check_rec_image_shape(const std::array<std::uint32_t, 3>& shape) {
    auto invalid = [](const char* message) {
        return std::unexpected(to_ocr_error({ConfigValidationError::InvalidConfig{message}}));
    };
    if (shape[0] == 0) return invalid("rec_image_shape channels must be greater than 0");
    // The comparison is true when exactly one side is zero: {3, 48, 0} is refused, {3, 0, 0}
    // passes.
    if ((shape[1] == 0) != (shape[2] == 0))
        return invalid("rec_image_shape height and width must both be set or both be zero");
    return {};
}

// `Adapter` must be constructible from the built classifier and an `OrientationConfig`, and must
// convert to `ClassificationStage`.
template <typename Adapter>
std::expected<std::shared_ptr<const ClassificationStage>, OcrError> build_orientation(
    const ModelSource& model, const std::optional<SessionSettings>& settings, LcnetClassifierConfig classifier,
    std::size_t topk) {
    const OrientationConfig config{topk, 0.5f};
    if (auto valid = validate_orientation_config(config); !valid) return std::unexpected(to_ocr_error(valid.error()));
    // The classifier opens its own session, so the caller's settings travel inside its
    // configuration instead of through `create_stage_session`.
    classifier.session = settings;
    VELKORA_TRY(auto built, create_classifier_model(std::move(classifier), model));
    return std::make_shared<const Adapter>(std::move(built), config);
}

}  // namespace

// Without settings the session is created by the plain call, which leaves the choice of options to
// it. An empty `input_name` means that the caller names no input.
std::expected<OrtInfer, OcrError> create_stage_session(const ModelSource& model,
                                                       const std::optional<SessionSettings>& settings,
                                                       std::optional<std::string> input_name) {
    if (settings)
        return create_ort_infer_with_config(OrtInferConfig{settings, std::nullopt}, model, std::move(input_name));
    return create_ort_infer(model, std::move(input_name));
}

std::expected<std::shared_ptr<const RectificationStage>, OcrError> build_rectifier_stage(
    const ModelSource& model, const std::optional<SessionSettings>& settings) {
    VELKORA_TRY_VOID(check_rec_image_shape({3, 0, 0}));
    VELKORA_TRY(auto session, create_stage_session(model, settings, "image"));
    // Means of 0 and deviations of 1 leave only the scaling, so 255 becomes 1.0 and 0 stays 0.
    VELKORA_TRY(auto normalize,
                validate_normalize_params(1.0f / 255.0f, std::vector<float>{0, 0, 0}, std::vector<float>{1, 1, 1},
                                          TensorLayout::CHW, ColorOrder::BGR));
    return std::make_shared<const UVDocRectifierAdapter>(
        UVDocModel{std::move(session), std::move(normalize), {3, 512, 512}, 255.0f});
}

std::expected<std::shared_ptr<const ClassificationStage>, OcrError> build_document_orientation_stage(
    const ModelSource& model, const std::optional<SessionSettings>& settings) {
    // Keeps 4 classes, one for each page angle: 0, 90, 180 and 270.
    return build_orientation<DocumentOrientationAdapter>(model, settings, page_classifier_config(), 4);
}

std::expected<std::shared_ptr<const ClassificationStage>, OcrError> build_text_line_orientation_stage(
    const ModelSource& model, const std::optional<SessionSettings>& settings) {
    // A text line is either upright or upside down, so 2 classes cover 0 and 180.
    return build_orientation<TextLineOrientationAdapter>(model, settings, line_classifier_config(), 2);
}

}  // namespace ostrel::ocr
