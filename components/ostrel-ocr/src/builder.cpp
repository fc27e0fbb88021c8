/*
 * Turns the builder's options into a pipeline ready to run. Batch sizes are checked and the
 * dictionary is read before any model is loaded; then each configured model gets a session wrapped
 * in its stage adapter. The detector and the recogniser are built at the same time from one
 * builder, so the functions that build them may only read it. Failures come back as `OcrError`
 * values, and the first one in a fixed order ends the build.
 */
#include "ostrel-ocr/builder.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <tbb/parallel_invoke.h>

#include "ostrel-ocr-core/domain/adapters/text_detection_adapter.hpp"
#include "ostrel-ocr-core/domain/adapters/text_recognition_adapter.hpp"
#include "ostrel-ocr-core/utils/numeric.hpp"
#include "ostrel-ocr/records.hpp"
#include "velkora-expected/try.hpp"

#include "optional_stages.hpp"

namespace ostrel::ocr {
namespace {

constexpr std::size_t max_batch_size = 4096;

// Missing settings, a missing provider list and an empty list all count as CPU. Otherwise only the
// first provider decides: a list with another provider first and CPU second gives false.
bool cpu_first(const std::optional<SessionSettings>& settings) {
    if (!settings || !settings->execution_providers || settings->execution_providers->empty()) return true;
    return std::holds_alternative<ExecutionProviderRequest::Cpu>(settings->execution_providers->front().value);
}

// Explicit parameters replace the preset as a whole and are not merged with it. A builder with
// text type "seal" and default `TextDetectionParams` gets a score threshold of 0.3, not the
// preset's 0.2, and its limits stay unset until `build_detection` fills them.
TextDetectionConfig detection_config(const OSTRELOCRBuilder& builder) {
    TextDetectionConfig config;
    if (builder.text_detection_params) {
        const TextDetectionParams& p = *builder.text_detection_params;
        config.score_threshold = p.score_threshold;
        config.box_threshold = p.box_threshold;
        config.unclip_ratio = p.unclip_ratio;
        config.max_candidates = p.max_candidates;
        config.limit_side_len = p.limit_side_len;
        config.limit_type = p.limit_type;
        config.max_side_limit = p.max_side_limit;
    } else if (builder.text_type == "seal") {
        config = {0.2f, 0.6f, 0.5f, 1000, 736, LimitType::Min, 4000, std::nullopt};
    } else {
        // Tables differ from general text only in the box threshold, 0.4 instead of 0.6. An unset
        // text type compares unequal to "table" and so gets 0.6.
        config = {0.3f,        builder.text_type == "table" ? 0.4f : 0.6f, 2.0f, 1000, 960, LimitType::Max, 4000,
                  std::nullopt};
    }
    config.text_type = builder.text_type;
    return config;
}

std::expected<std::shared_ptr<const TextDetectionStage>, OcrError> build_detection(const OSTRELOCRBuilder& builder) {
    // Checked before the session is created, so a bad threshold is reported without loading the
    // model.
    const TextDetectionConfig config = detection_config(builder);
    if (auto valid = validate_text_detection_config(config); !valid)
        return std::unexpected(to_ocr_error(valid.error()));
    const bool seal = builder.text_type == "seal";
    // The fallbacks matter only for explicit parameters with unset limits, as the presets fill in
    // all three. They repeat the preset values, so keep the two places in step.
    DetResizeForTest resize{DetResizeForTest::Type0{}, config.limit_side_len.value_or(seal ? 736u : 960u),
                            config.limit_type.value_or(seal ? LimitType::Min : LimitType::Max),
                            config.max_side_limit.value_or(4000u), FilterType::Triangle};
    DBPostProcess postprocess;
    postprocess.max_candidates = config.max_candidates;
    postprocess.score_threshold = config.score_threshold;
    postprocess.box_threshold = config.box_threshold;
    postprocess.unclip_ratio = config.unclip_ratio;
    postprocess.min_size = 3.0f;
    postprocess.score_mode = ScoreMode::Fast;
    postprocess.use_dilation = false;
    // The box type affects cropping later: `crop_region_image` straightens a region of four points
    // by perspective and cuts others by their bounding box.
    postprocess.box_type = builder.text_type && unicode_lower(*builder.text_type) == "seal" ? BoxType::Poly
                                                                                            : BoxType::Quad;
    VELKORA_TRY(auto session, create_stage_session(builder.text_detection_model, builder.session_settings, "x"));
    // Samples are scaled to the range 0 to 1 first, then shifted and divided by the usual ImageNet
    // means and deviations. For the first pair, 255 becomes 1 and then (1 - 0.485) / 0.229, about
    // 2.25.
    VELKORA_TRY(auto normalize, validate_normalize_params(1.0f / 255.0f, std::vector<float>{0.485f, 0.456f, 0.406f},
                                                          std::vector<float>{0.229f, 0.224f, 0.225f}, TensorLayout::CHW,
                                                          ColorOrder::BGR));
    return std::make_shared<const TextDetectionAdapter>(
        DbDetector{std::move(session), std::move(normalize), resize, postprocess}, config);
}

// A recogniser that declares a fixed class count must match the dictionary's table.
std::expected<void, OcrError> check_class_count(const OrtInfer& session, std::size_t classes) {
    VELKORA_TRY(auto shape, declared_output_shape(session, 0));
    // The last dimension holds the class count. An empty shape or a size of 0 or less declares no
    // fixed count and passes; testing the sign first also keeps a negative size from turning into
    // a huge unsigned number.
    if (shape.empty() || shape.back() <= 0 || static_cast<std::size_t>(shape.back()) == classes) return {};
    return std::unexpected(OcrError::invalid_input(
        fmt::format("recognition model has {} classes, dictionary gives {}", shape.back(), classes)));
}

std::expected<std::shared_ptr<const TextRecognitionStage>, OcrError> build_recognition(
    const OSTRELOCRBuilder& builder, const std::vector<std::string>& dictionary) {
    const float threshold = builder.text_rec_score_threshold.value_or(0.0f);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(threshold >= 0.0f && threshold <= 1.0f))
        return std::unexpected(to_ocr_error({ConfigValidationError::InvalidConfig{
            fmt::format("score_threshold must be between {} and {}", format_f32(0.0f), format_f32(1.0f))}}));
    VELKORA_TRY(auto session,
                create_stage_session(builder.text_recognition_model, builder.session_settings, std::nullopt));
    CtcLabelDecoder decoder = new_ctc_label_decoder(dictionary, true, false);
    // Compares with the decoder's own character table, not the number of dictionary lines. It has
    // to come before the decoder is moved into the recogniser.
    VELKORA_TRY_VOID(check_class_count(session, decoder.characters.size()));
    CrnnRecognizer recognizer{std::move(session), 48, 320, 3200, std::move(decoder)};
    return std::make_shared<const TextRecognitionAdapter>(std::move(recognizer),
                                                          TextRecognitionConfig{threshold, builder.return_word_box});
}

}  // namespace

std::expected<void, OcrError> validate_builder_range(std::string_view field, std::size_t value) {
    if (value >= 1 && value <= max_batch_size) return {};
    return std::unexpected(
        OcrError::invalid_input(fmt::format("Validation failed in {}: field '{}' expected {}, but got '{}'",
                                            "OSTRELOCRBuilder", field, fmt::format("1..={}", max_batch_size), value)));
}

// "PP_Tiny_rec.onnx" becomes "pp_tiny_rec" and gives 16, while "rec.tiny" loses its extension and
// gives 4. Only the file name counts, so a folder called "tiny" changes nothing.
std::size_t default_region_batch_size(const ModelSource& recognition_model) {
    const auto* path = std::get_if<std::filesystem::path>(&recognition_model);
    if (path == nullptr) return 4;
    std::string name = path->filename().string();
    const std::size_t dot = name.rfind('.');
    // A name that starts with a dot is kept whole, as is one without a dot. Otherwise only the
    // part after the last dot goes.
    if (!(name.starts_with('.') || name == ".." || dot == std::string::npos)) name.resize(dot);
    // Bytes from 0x80 up are left alone, so the parts of multi-byte characters do not change with
    // the C locale. Taking `unsigned char` matters because `tolower` is undefined for negative
    // values other than EOF.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
        return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
    return name.find("tiny") != std::string::npos ? 16 : 4;
}

std::expected<OcrPipeline, OcrError> build_ocr_pipeline(OSTRELOCRBuilder builder) {
    if (builder.image_batch_size)
        VELKORA_TRY_VOID(validate_builder_range("image_batch_size", *builder.image_batch_size));
    if (builder.region_batch_size)
        VELKORA_TRY_VOID(validate_builder_range("region_batch_size", *builder.region_batch_size));

    OcrPipeline pipeline;
    pipeline.image_batch_size = builder.image_batch_size;
    pipeline.region_batch_size = builder.region_batch_size;
    // Defaults go only to a CPU-first pipeline, and only where the caller set nothing. With
    // another provider first, unset sizes stay unset in the pipeline.
    if (cpu_first(builder.session_settings)) {
        if (!pipeline.image_batch_size) pipeline.image_batch_size = 1;
        if (!pipeline.region_batch_size)
            pipeline.region_batch_size = default_region_batch_size(builder.text_recognition_model);
    }

    std::string text;
    // Text given in memory wins, and the path is then not opened at all.
    if (builder.character_dict) {
        text = *builder.character_dict;
    } else {
        VELKORA_TRY(auto read, read_character_dictionary(builder.character_dict_path));
        text = std::move(read);
    }
    const std::vector<std::string> dictionary = split_dictionary_lines(text);

    // A stage without a model keeps its null pointer in the pipeline.
    if (builder.rectifier_model) {
        VELKORA_TRY(auto stage, build_rectifier_stage(*builder.rectifier_model, builder.session_settings));
        pipeline.rectifier = std::move(stage);
    }
    if (builder.document_orientation_model) {
        VELKORA_TRY(auto stage,
                    build_document_orientation_stage(*builder.document_orientation_model, builder.session_settings));
        pipeline.document_orientation = std::move(stage);
    }
    // The two models every pipeline has load side by side; their failures still count in this order.
    std::optional<std::expected<std::shared_ptr<const TextDetectionStage>, OcrError>> detection;
    std::optional<std::expected<std::shared_ptr<const TextRecognitionStage>, OcrError>> recognition;
    // Each task writes only its own result and reads the shared builder and dictionary, so no lock
    // is needed. The call returns after both have finished, which is why both optionals can be
    // dereferenced below.
    tbb::parallel_invoke([&] { detection.emplace(build_detection(builder)); },
                         [&] { recognition.emplace(build_recognition(builder, dictionary)); });
    if (!*detection) return std::unexpected(std::move(detection->error()));
    pipeline.text_detection = std::move(**detection);
    if (builder.text_line_orientation_model) {
        VELKORA_TRY(auto stage,
                    build_text_line_orientation_stage(*builder.text_line_orientation_model, builder.session_settings));
        pipeline.text_line_orientation = std::move(stage);
    }
    // Looked at only after the text-line stage is built, so an error there is returned ahead of a
    // recogniser error that is already known.
    if (!*recognition) return std::unexpected(std::move(recognition->error()));
    pipeline.text_recognition = std::move(**recognition);
    // Moved out only now, since `build_detection` reads the text type from the builder.
    pipeline.text_type = std::move(builder.text_type);
    pipeline.return_word_box = builder.return_word_box;
    return pipeline;
}

}  // namespace ostrel::ocr
