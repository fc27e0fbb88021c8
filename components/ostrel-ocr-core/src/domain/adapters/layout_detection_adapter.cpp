/*
 * Builds a layout detector from a model config and a model source, then runs it on batches of
 * images to give one list of labelled, scored boxes per image. run_layout_detection checks the
 * images, execute_layout_detection runs the forward pass and post-processes its raw output, and
 * the result is checked again before it is returned. Models of type "pp-doclayout" are refined by
 * apply_layout_detection_config and the others by general_elements. The forward pass is chosen by
 * the detector variant but the post-processing by the model_type string, so build_detector must
 * keep the two in step.
 */
#include "ostrel-ocr-core/domain/adapters/layout_detection_adapter.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ostrel-ocr-core/domain/adapters/layout_refinement.hpp"
#include "ostrel-ocr-core/utils/diagnostics.hpp"
#include "ostrel-ocr-core/utils/numeric.hpp"
#include "velkora-expected/try.hpp"

#include "utils/overloaded.hpp"

namespace ostrel::ocr {
namespace {

constexpr std::string_view adapter_name = "LayoutDetectionAdapter";

// Goes through ConfigValidationError so that the range checks made here reach the caller by the
// same conversion as the builder's own validation_error.
std::unexpected<OcrError> invalid_config(std::string message) {
    return std::unexpected(
        to_ocr_error(ConfigValidationError{ConfigValidationError::InvalidConfig{std::move(message)}}));
}

std::expected<OrtInfer, OcrError> create_session(const std::optional<SessionSettings>& settings,
                                                 const ModelSource& source, std::optional<std::string> input_name) {
    if (settings)
        return create_ort_infer_with_config(OrtInferConfig{settings, std::nullopt}, source, std::move(input_name));
    return create_ort_infer(source, std::move(input_name));
}

bool declares_input(const OrtInfer& session, std::string_view name) {
    const auto names = model_input_names(session);
    return std::ranges::find(names, name) != names.end();
}

// Takes ownership of the session and hands it to the detector of the matching family. The
// model_type string decides the family, and the variant alternative chosen here later selects the
// forward function.
std::expected<LayoutDetectorModel, OcrError> build_detector(OrtInfer session, const LayoutModelConfig& model) {
    // Replaces the preset's input size with the model's, height first, and leaves the preset as it
    // is when the model gives none.
    auto sized = [&](ScaleAwareDetectorPreprocessConfig preset) {
        if (!model.input_size) return preset;
        return with_input_size(std::move(preset), (*model.input_size)[0], (*model.input_size)[1]);
    };
    if (model.model_type == "pp-doclayout") {
        // The session must be asked for its inputs before it is moved into the detector below. A
        // model that declares "im_shape" is run with the image shape as well as the scale factor.
        const auto mode = declares_input(session, "im_shape") ? LayoutInferenceMode::ScaleFactorAndImageShape
                                                              : LayoutInferenceMode::ScaleFactorOnly;
        VELKORA_TRY(auto detector,
                    new_scale_aware_detector(std::move(session), sized(pp_doclayout_preprocess_preset()), mode));
        return LayoutDetectorModel{LayoutDetectorModel::PPDocLayout{std::move(detector)}};
    }
    if (model.model_type == "picodet") {
        VELKORA_TRY(auto detector, new_scale_aware_detector(std::move(session), sized(picodet_preprocess_preset()),
                                                            LayoutInferenceMode::ScaleFactorOnly));
        return LayoutDetectorModel{LayoutDetectorModel::PicoDet{std::move(detector)}};
    }
    // This family takes its preset unchanged: the sized helper is not applied, so model.input_size
    // does not affect it.
    if (model.model_type == "rtdetr") {
        VELKORA_TRY(auto detector, new_rtdetr_detector(std::move(session), rtdetr_preprocess_preset()));
        return LayoutDetectorModel{LayoutDetectorModel::RTDetr{std::move(detector)}};
    }
    // The catalogue's rows use just the three types handled above, so this is reached by a config
    // put together elsewhere. The session has already been created by then.
    return std::unexpected(OcrError::invalid_input(
        fmt::format("Unknown model type: '{}'. Supported types: picodet, rtdetr, pp-doclayout", model.model_type)));
}

// The forward pass of the adapter's family, its failure wrapped under the family's operation.
std::expected<DetectorForwardOutput, OcrError> forward(const LayoutDetectorModel& model,
                                                       std::span<const SharedRgbImage> images) {
    // Taken up front so that a failure in whichever family runs can report the batch size in its
    // operation text, for example "RTDetr forward (batch_size=4)".
    const std::size_t n = images.size();
    auto wrapped = [n](std::string_view family, OcrError error) {
        return std::unexpected(
            wrap_adapter_error(adapter_name, fmt::format("{} forward (batch_size={})", family, n), std::move(error)));
    };
    // Each handler spells out its return type because std::visit needs one common type, and the
    // bodies return both an expected and an unexpected. There is no catch-all handler, so a new
    // family needs its own one here.
    return std::visit(
        detail::Overloaded{
            [&](const LayoutDetectorModel::PicoDet& m) -> std::expected<DetectorForwardOutput, OcrError> {
                auto out = scale_aware_forward(m.detector, images);
                if (!out) return wrapped("PicoDet", std::move(out.error()));
                return out;
            },
            [&](const LayoutDetectorModel::RTDetr& m) -> std::expected<DetectorForwardOutput, OcrError> {
                auto out = rtdetr_forward(m.detector, images);
                if (!out) return wrapped("RTDetr", std::move(out.error()));
                return out;
            },
            [&](const LayoutDetectorModel::PPDocLayout& m) -> std::expected<DetectorForwardOutput, OcrError> {
                auto out = scale_aware_forward(m.detector, images);
                if (!out) {
                    // The diagnostic has to be written before the next statement, which moves the
                    // error away.
                    emit_diagnostic(DiagnosticLevel::Error,
                                    fmt::format("PPDocLayout forward error: {}", out.error().debug()));
                    return wrapped("PPDocLayout", std::move(out.error()));
                }
                return out;
            },
        },
        model.value);
}

// The general path: decoding and NMS, optional enlargement and merging, labels and thresholds.
std::vector<std::vector<LayoutElement>> general_elements(const LayoutDetectionAdapter& adapter,
                                                         DetectorForwardOutput forward_output,
                                                         const LayoutDetectionConfig& config) {
    // Labels come from the adapter's model and thresholds from the config of this run. The
    // postprocessor used next is different: it carries the limits that were copied into it when
    // the adapter was built.
    const auto& labels = adapter.model_config.class_labels;
    LayoutBatchDetections batch = postprocess_layout_batch(adapter.postprocessor, forward_output.raw,
                                                           std::move(forward_output.shape_records));
    std::vector<std::vector<LayoutElement>> elements;
    for (std::size_t p = 0; p < batch.boxes.size(); ++p) {
        LayoutDetections found{std::move(batch.boxes[p]), std::move(batch.class_ids[p]), std::move(batch.scores[p])};
        // Enlargement comes before merging on this path, so merge_layout_boxes receives the
        // enlarged boxes. refine_picture does it the other way round and enlarges last.
        if (config.layout_unclip_ratio) {
            const auto args = layout_unclip_arguments(*config.layout_unclip_ratio);
            found.boxes = unclip_layout_boxes(found.boxes, found.class_ids, args.width_ratio, args.height_ratio,
                                              args.per_class);
        }
        if (config.class_merge_modes)
            found = merge_layout_boxes(found.boxes, found.class_ids, found.scores, labels, &*config.class_merge_modes,
                                       config.nms_threshold, config.max_elements);
        std::vector<LayoutElement> picture;
        // The three lists are read in parallel, so the shortest one bounds the loop should their
        // lengths differ.
        const std::size_t n = std::min({found.boxes.size(), found.class_ids.size(), found.scores.size()});
        // The cap counts accepted elements, not examined ones. With max_elements 2, a threshold of
        // 0.5 and scores 0.9, 0.3 and 0.8, the second box is skipped and the third still gets in.
        for (std::size_t k = 0; k < n && picture.size() < config.max_elements; ++k) {
            std::string label = layout_class_label(labels, found.class_ids[k]);
            float threshold = config.score_threshold;
            // A class's own threshold replaces the general one in either direction: with 0.5 in
            // general and 0.3 for "table", a table scoring 0.4 is kept.
            if (config.class_thresholds)
                if (auto own = config.class_thresholds->find(label); own != config.class_thresholds->end())
                    threshold = own->second;
            if (found.scores[k] >= threshold) picture.push_back({found.boxes[k], std::move(label), found.scores[k]});
        }
        // Pushed even when empty, so that position p in the result still belongs to image p.
        elements.push_back(std::move(picture));
    }
    return elements;
}

}  // namespace

std::string LayoutDetectionAdapter::debug() const {
    // Indexed by the active alternative of the variant, so the names must stand in the order in
    // which the alternatives are declared.
    static constexpr const char* families[] = {"PicoDet", "RTDetr", "PPDocLayout"};
    return fmt::format(
        "LayoutDetectionAdapter {{ model: {}, postprocessor: LayoutPostProcess {{ num_classes: {}, score_threshold: "
        "{}, "
        "nms_threshold: {}, max_detections: {}, model_type: \"{}\" }}, model_config: \"{}\", info: \"{}\", config: "
        "LayoutDetectionConfig {{ score_threshold: {}, max_elements: {} }} }}",
        families[model.value.index()], postprocessor.num_classes, format_f32(postprocessor.score_threshold),
        format_f32(postprocessor.nms_threshold), postprocessor.max_detections, postprocessor.model_type,
        model_config.model_name, adapter_info.model_name, format_f32(config.score_threshold), config.max_elements);
}

// The location is a by-value parameter, so the handlers can take its alternatives by non-const
// reference and move the path text or the model bytes out instead of copying them.
ModelSource to_model_source(LayoutModelLocation location) {
    return std::visit(detail::Overloaded{
                          [](std::string& path) -> ModelSource { return std::filesystem::path(std::move(path)); },
                          [](ModelBytes& bytes) -> ModelSource { return std::move(bytes); },
                      },
                      location);
}

// Settings are checked before the session is created, so a bad value fails without loading the
// model. Range errors in the config are reported ahead of an error recorded by the builder.
std::expected<LayoutDetectionAdapter, OcrError> build_layout_detection_adapter(LayoutDetectionAdapterBuilder builder,
                                                                               ModelSource source,
                                                                               LayoutModelConfig model) {
    const LayoutDetectionConfig& config = builder.config;
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // rejected too. The bounds 0 and 1 themselves are allowed.
    if (!(config.score_threshold >= 0.0f && config.score_threshold <= 1.0f))
        return invalid_config(
            fmt::format("score_threshold must be between {} and {}", format_f32(0.0f), format_f32(1.0f)));
    if (config.max_elements == 0) return invalid_config("max_elements must be at least 1");
    if (builder.validation_error) return std::unexpected(to_ocr_error(*builder.validation_error));

    std::optional<std::string> input_name;
    // Only this family names its input. It may declare further inputs, such as the "im_shape" that
    // build_detector looks for; the others leave the name unset.
    if (model.model_type == "pp-doclayout") input_name = "image";
    VELKORA_TRY(auto session, create_session(builder.session_settings, source, std::move(input_name)));

    // Must be built while model is still whole, as it is moved into the adapter at the end. For
    // "pp-doclayout-l" the name is "LayoutDetection_pp-doclayout-l" and the description speaks of
    // 23 classes.
    AdapterInfo info(
        fmt::format("LayoutDetection_{}", model.model_name), TaskType::LayoutDetection,
        fmt::format("Layout detection adapter for {} with {} classes", model.model_name, model.num_classes));
    VELKORA_TRY(auto detector, build_detector(std::move(session), model));
    // config is a reference into builder, so these limits have to be read before builder.config is
    // moved into the adapter below.
    LayoutPostProcess postprocessor{model.num_classes, config.score_threshold, config.nms_threshold,
                                    config.max_elements, model.model_type};
    return LayoutDetectionAdapter{std::move(detector), std::move(postprocessor), std::move(model), std::move(info),
                                  std::move(builder.config)};
}

std::expected<LayoutDetectionOutput, OcrError> execute_layout_detection(
    const LayoutDetectionAdapter& adapter, LayoutStageInput input, const std::optional<LayoutDetectionConfig>& given) {
    // A given config replaces the adapter's as a whole. Fields are not merged, so whatever the
    // caller leaves at its default does not fall back to the adapter's setting.
    const LayoutDetectionConfig& config = given ? *given : adapter.config;
    VELKORA_TRY(auto forward_output, forward(adapter.model, input.images));
    LayoutDetectionOutput output;
    // Read here because general_elements takes forward_output by move. An output without four
    // dimensions counts as zero columns and so is not marked as extended.
    const std::size_t columns = forward_output.raw.ndim() == 4 ? forward_output.raw.shape()[3] : 0;
    output.extended_rows = columns == 7 || columns == 8;
    if (adapter.model_config.model_type == "pp-doclayout")
        output.elements = apply_layout_detection_config(adapter.model_config, forward_output.raw,
                                                        forward_output.shape_records, config);
    else output.elements = general_elements(adapter, std::move(forward_output), config);
    return output;
}

// Scans the images in order and stops at the first violation, so one bad image fails the whole
// batch. Exactly max_elements elements still pass.
std::expected<void, OcrError> check_element_count_limit(std::size_t max_elements,
                                                        const std::vector<std::vector<LayoutElement>>& elements) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].size() > max_elements)
            return std::unexpected(
                OcrError::invalid_input(fmt::format("{}: {} {} exceeds maximum {}", fmt::format("Image {}", i),
                                                    "element count", elements[i].size(), max_elements)));
        for (std::size_t j = 0; j < elements[i].size(); ++j) {
            const float score = elements[i][j].score;
            // The negated form also catches a NaN score, which a plain test for below 0 or above 1
            // would let through.
            if (!(score >= 0.0f && score <= 1.0f))
                return std::unexpected(OcrError::invalid_input(
                    fmt::format("{}: {} {} is out of valid range [{}, {}]", fmt::format("Image {}, element {}", i, j),
                                "score", format_f32(score), format_f32(0.0f), format_f32(1.0f))));
        }
    }
    return {};
}

std::expected<LayoutDetectionOutput, OcrError> run_layout_detection(const LayoutPredictor& predictor,
                                                                    std::vector<SharedRgbImage> images) {
    LayoutStageInput input;
    input.images = std::move(images);
    // Gives every image a default-constructed name, keeping names and images the same length.
    input.names.resize(input.images.size());
    if (input.images.empty())
        return std::unexpected(OcrError::invalid_input("No images provided for layout detection"));
    // All sizes are checked before the forward pass, so one empty image stops the batch before any
    // inference is done. The message carries the image's position in the batch.
    for (std::size_t i = 0; i < input.images.size(); ++i) {
        const RgbImage& image = *input.images[i];
        if (image.width == 0 || image.height == 0)
            return std::unexpected(OcrError::invalid_input(fmt::format(
                "Invalid image dimensions for item {}: width={}, height={} must be positive. Please check your input "
                "image.",
                i, image.width, image.height)));
    }
    auto output = execute_layout_detection(*predictor.adapter, std::move(input), predictor.run_config);
    if (!output) return std::unexpected(std::move(output.error()));
    // This limit comes from check_config, while the run's own cap comes from run_config or the
    // adapter. If the run allows 300 elements and the check 100, an image with 150 makes the call
    // fail; it is not cut down to 100.
    VELKORA_TRY_VOID(check_element_count_limit(predictor.check_config.max_elements, output->elements));
    return output;
}

// Wraps the images for sharing and passes them to the overload above, which makes all the checks.
std::expected<LayoutDetectionOutput, OcrError> run_layout_detection(const LayoutPredictor& predictor,
                                                                    std::vector<RgbImage> images) {
    return run_layout_detection(predictor, share_rgb_images(std::move(images)));
}

}  // namespace ostrel::ocr
