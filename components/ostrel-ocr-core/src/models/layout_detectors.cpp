/*
 * Runs two kinds of layout detector, scale-aware and RT-DETR, and returns their raw boxes as a 4-D
 * array together with the resize records. Both forward functions use prepare to build the picture
 * tensor and the sizes, add scale factors and, where needed, resized shapes as extra model inputs,
 * and then normalize the output's rank. 2-D outputs are split evenly among the pictures and 4-D
 * outputs are converted as they are. The constructors read what the resizer and normalizer need
 * before moving the config into the model.
 */
#include "ostrel-ocr-core/models/layout_detectors.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "ostrel-ocr-core/processors/output_extraction.hpp"
#include "ostrel-ocr-core/utils/numeric.hpp"
#include "velkora-expected/try.hpp"

namespace ostrel::ocr {
namespace {

using Size = std::array<float, 2>;  // height, width

// The resized pictures as one tensor, with the sizes before and after resizing.
struct Prepared {
    Array tensor;
    std::vector<ResizeRecord> records;
    // Holds one height and width pair per input picture, at the same index as the pair in
    // resized_sizes; scale factors depend on that pairing.
    std::vector<Size> source_sizes;
    std::vector<Size> resized_sizes;
};

std::expected<Prepared, OcrError> prepare(std::span<const SharedRgbImage> images, const DetResizeForTest& resizer,
                                          const NormalizeImage& normalizer) {
    Prepared prepared;
    for (const SharedRgbImage& image : images)
        prepared.source_sizes.push_back({static_cast<float>(image->height), static_cast<float>(image->width)});
    VELKORA_TRY(auto resized, resize_kept_images_for_detection(images, resizer));
    // The resized sizes have to be read here, because the pictures are moved into the tensor step
    // below.
    for (const DynamicImage& image : resized.images)
        prepared.resized_sizes.push_back({static_cast<float>(image.height()), static_cast<float>(image.width())});
    prepared.records = std::move(resized.records);
    VELKORA_TRY(auto tensor, preprocess_batch_to_tensor(normalizer, std::move(resized.images)));
    prepared.tensor = std::move(tensor);
    return prepared;
}

// Lays the pairs out one after another, so {{2, 3}, {4, 5}} becomes 2, 3, 4, 5, the order an array
// of n rows and 2 columns needs.
std::vector<float> flatten(std::span<const Size> sizes) {
    std::vector<float> values;
    for (const auto& [h, w] : sizes) values.insert(values.end(), {h, w});
    return values;
}

DetResizeForTest fixed_shape_resizer(std::array<std::uint32_t, 2> shape, bool keep_ratio, std::uint32_t limit,
                                     FilterType filter) {
    return {DetResizeForTest::Type1{shape, keep_ratio}, limit, LimitType::Max, 4000, filter};
}

// The tensor value is a variant, and visiting it reads the shape whatever the element type. The
// result refers into the output, so it must not be used once that output has been moved.
const std::vector<std::int64_t>& output_shape(const OutputTensor& output) {
    return std::visit([](const auto& t) -> const std::vector<std::int64_t>& { return t.shape; }, output.value);
}

// A 2-D output's rows as [pictures, rows / pictures, 1, columns].
std::expected<Array, OcrError> reshape_rows(OutputTensor output, std::size_t pictures) {
    const auto& shape = output_shape(output);
    // Both dimensions are copied out before the output is moved. Clamping at 0 keeps a negative
    // dimension from turning into a huge unsigned number.
    const auto rows = static_cast<std::size_t>(std::max<std::int64_t>(shape[0], 0));
    const auto columns = static_cast<std::size_t>(std::max<std::int64_t>(shape[1], 0));
    auto array = extract_detector_output(std::move(output));
    if (!array) return std::unexpected(output_extraction_error(array.error()));
    // For 2 pictures, 600 rows of 6 columns become [2, 300, 1, 6]. The callers have already made
    // sure that the picture count is not zero and divides the rows evenly; otherwise the new shape
    // would not cover all values.
    auto reshaped = check_array4_shape({pictures, rows / pictures, 1, columns}, std::move(*array).into_values());
    if (!reshaped)
        return std::unexpected(
            OcrError::invalid_input(fmt::format("Failed to reshape 2D output to 4D: {}", reshaped.error().display())));
    return std::move(*reshaped);
}

std::expected<Array, OcrError> four_d(OutputTensor output) {
    auto array = extract_f32_output_4d(std::move(output));
    if (!array)
        return std::unexpected(
            OcrError::invalid_input(fmt::format("Failed to convert to 4D array: {}", format_ocr_error(array.error()))));
    return std::move(*array);
}

// Returns a bare unexpected, so that callers with different value types could return it directly.
std::unexpected<OcrError> not_divisible(std::size_t rows, std::size_t pictures) {
    return std::unexpected(OcrError::invalid_input(
        fmt::format("2D detector output has {} boxes, not divisible by batch size {}", rows, pictures)));
}

// Accepts a 2-D output of 6 to 8 columns or a 4-D output. The picture count must not be zero,
// because it is used as a divisor; scale_aware_forward rejects an empty batch beforehand.
std::expected<Array, OcrError> scale_aware_raw(OutputTensor output, std::size_t pictures) {
    const auto& shape = output_shape(output);
    if (shape.size() == 2) {
        const std::int64_t columns = shape[1];
        if (columns < 6 || columns > 8)
            return std::unexpected(OcrError::invalid_input(
                fmt::format("Expected box dimension 6, 7, or 8, got {} with shape {}", columns, format_shape(shape))));
        // The sign is tested first, so the cast only sees non-negative values; a negative row
        // count is reported as 0 boxes.
        if (shape[0] < 0 || static_cast<std::size_t>(shape[0]) % pictures != 0)
            return not_divisible(static_cast<std::size_t>(std::max<std::int64_t>(shape[0], 0)), pictures);
        return reshape_rows(std::move(output), pictures);
    }
    if (shape.size() == 4) return four_d(std::move(output));
    return std::unexpected(
        OcrError::invalid_input(fmt::format("Layout inference: expected 2D or 4D output tensor, got {}D with shape {}",
                                            shape.size(), format_shape(shape))));
}

// Differs from scale_aware_raw in accepting a 2-D output with any number of columns. For instance,
// 7 rows for one picture become [1, 7, 1, columns], while 7 rows for two pictures are an error.
std::expected<Array, OcrError> rtdetr_raw(OutputTensor output, std::size_t pictures) {
    const auto& shape = output_shape(output);
    if (shape.size() == 2) {
        // All rows belong to a single picture; a batch shares them out evenly.
        const std::size_t share = std::max<std::size_t>(pictures, 1);
        const auto rows = static_cast<std::size_t>(std::max<std::int64_t>(shape[0], 0));
        if (rows % share != 0) return not_divisible(rows, share);
        return reshape_rows(std::move(output), share);
    }
    if (shape.size() == 4) return four_d(std::move(output));
    return std::unexpected(OcrError::invalid_input(fmt::format(
        "RT-DETR inference: expected 2D or 4D output, got {}D with shape {}", shape.size(), format_shape(shape))));
}

std::unexpected<OcrError> run_failed(std::string_view model, OcrError cause) {
    return std::unexpected(
        OcrError(OcrError::Inference{std::string(model), "failed to run inference", box_error(std::move(cause))}));
}

// Turns height and width pairs into an array for a model input; n is the number of rows expected,
// and the name given in what appears only in the error text.
std::expected<Array, OcrError> pairs(std::span<const Size> sizes, std::size_t n, std::string_view what) {
    auto array = shape_pairs_to_array2(flatten(sizes), n);
    if (!array)
        return std::unexpected(
            OcrError::invalid_input(fmt::format("Failed to create {} array: {}", what, array.error().display())));
    return std::move(*array);
}

}  // namespace

// Checks both operands before a division, so that infinity and NaN cannot enter the scale factors.
// The context text names the calculation in the error.
std::expected<void, OcrError> check_division_operands(float numerator, float denominator, std::string_view context) {
    if (!std::isfinite(numerator))
        return std::unexpected(OcrError::invalid_input(
            fmt::format("Parameter '{} numerator' must be finite, got: {}", context, format_f32(numerator))));
    if (!std::isfinite(denominator))
        return std::unexpected(OcrError::invalid_input(
            fmt::format("Parameter '{} denominator' must be finite, got: {}", context, format_f32(denominator))));
    // Refuses not just zero but any magnitude below float epsilon, about 1.19e-7, so 1e-8 fails
    // while -0.5 passes.
    if (std::abs(denominator) < std::numeric_limits<float>::epsilon())
        return std::unexpected(OcrError::invalid_input(
            fmt::format("{}: division by zero (denominator: {})", context, format_f32(denominator))));
    return {};
}

std::expected<ScaleAwareDetectorModel, OcrError> new_scale_aware_detector(OrtInfer session,
                                                                          ScaleAwareDetectorPreprocessConfig config,
                                                                          LayoutInferenceMode mode) {
    // The config is checked before anything is built from it.
    VELKORA_TRY_VOID(validate_scale_aware_preprocess(config));
    VELKORA_TRY(auto normalizer,
                new_normalize_image(config.scale, config.mean, config.std, TensorLayout::CHW, config.color_order));
    // The resizer takes its values before the config is moved into the model at the return.
    DetResizeForTest resizer = fixed_shape_resizer(config.image_shape, config.keep_ratio, config.limit_side_len,
                                                   config.resize_filter);
    return ScaleAwareDetectorModel{std::move(session), std::move(resizer), std::move(normalizer), mode,
                                   std::move(config)};
}

std::expected<RTDetrModel, OcrError> new_rtdetr_detector(OrtInfer session, RTDetrPreprocessConfig config) {
    // Colour order and resize filter are fixed here to BGR and Triangle, whereas the scale-aware
    // detector reads both from its config.
    VELKORA_TRY(auto normalizer,
                new_normalize_image(config.scale, config.mean, config.std, TensorLayout::CHW, ColorOrder::BGR));
    DetResizeForTest resizer = fixed_shape_resizer(config.image_shape, config.keep_ratio, config.limit_side_len,
                                                   FilterType::Triangle);
    return RTDetrModel{std::move(session), std::move(resizer), std::move(normalizer), std::move(config)};
}

// Wraps owned pictures as shared ones and hands them to the overload that does the work.
std::expected<DetectorForwardOutput, OcrError> scale_aware_forward(const ScaleAwareDetectorModel& detector,
                                                                   std::vector<RgbImage> images) {
    return scale_aware_forward(detector, share_rgb_images(std::move(images)));
}

std::expected<DetectorForwardOutput, OcrError> scale_aware_forward(const ScaleAwareDetectorModel& detector,
                                                                   std::span<const SharedRgbImage> images) {
    if (images.empty()) return std::unexpected(OcrError::invalid_input("Parameter 'images' cannot be empty"));
    VELKORA_TRY(auto prepared, prepare(images, detector.resizer, detector.normalizer));
    // The batch size is read from the finished tensor, and the size lists are checked against it
    // because the loop below indexes both up to n.
    const std::size_t n = prepared.tensor.shape()[0];
    if (n == 0) return std::unexpected(OcrError::invalid_input("Batch size cannot be zero"));
    const auto& sources = prepared.source_sizes;
    const auto& resized = prepared.resized_sizes;
    if (sources.size() != resized.size())
        return std::unexpected(
            OcrError::invalid_input(fmt::format("Length mismatch: {} has {} elements, but {} has {} elements",
                                                "orig_shapes", sources.size(), "resized_shapes", resized.size())));
    if (sources.size() != n)
        return std::unexpected(OcrError::invalid_input(
            fmt::format("Shape arrays length ({}) does not match batch size ({})", sources.size(), n)));
    std::vector<Size> factors;
    for (std::size_t i = 0; i < n; ++i) {
        VELKORA_TRY_VOID(
            check_division_operands(resized[i][0], sources[i][0], fmt::format("scale_y calculation for image {}", i)));
        VELKORA_TRY_VOID(
            check_division_operands(resized[i][1], sources[i][1], fmt::format("scale_x calculation for image {}", i)));
        // Factors are resized size over source size, height first. A source 1000 high and 500
        // wide, resized to 800x800, gives {0.8, 1.6}. A source side of zero has already been
        // refused by the checks above.
        factors.push_back({resized[i][0] / sources[i][0], resized[i][1] / sources[i][1]});
    }
    auto scale_factor = pairs(factors, n, "scale_factor");
    if (!scale_factor) return std::unexpected(std::move(scale_factor.error()));
    std::vector<NamedInput> inputs = {{"image", prepared.tensor.view()}, {"scale_factor", scale_factor->view()}};
    // Declared outside the branch because inputs keeps a view of it; an array local to the branch
    // would be gone before the model runs.
    std::optional<Array> im_shape;
    if (detector.inference_mode == LayoutInferenceMode::ScaleFactorAndImageShape) {
        VELKORA_TRY(auto shape, pairs(resized, n, "image_shape"));
        im_shape = std::move(shape);
        inputs.push_back({"im_shape", im_shape->view()});
    }
    auto outputs = run_ort_inference(detector.inference, inputs);
    if (!outputs) return run_failed("Scale-Aware Detector", std::move(outputs.error()));
    if (outputs->empty()) return std::unexpected(OcrError::invalid_input("No output tensors available from model"));
    // The first output is taken as the boxes, whatever its name.
    VELKORA_TRY(auto raw, scale_aware_raw(std::move(outputs->front().tensor), n));
    return DetectorForwardOutput{std::move(raw), std::move(prepared.records)};
}

std::expected<DetectorForwardOutput, OcrError> rtdetr_forward(const RTDetrModel& detector,
                                                              std::vector<RgbImage> images) {
    return rtdetr_forward(detector, share_rgb_images(std::move(images)));
}

std::expected<DetectorForwardOutput, OcrError> rtdetr_forward(const RTDetrModel& detector,
                                                              std::span<const SharedRgbImage> images) {
    VELKORA_TRY(auto prepared, prepare(images, detector.resizer, detector.normalizer));
    const std::size_t n = prepared.tensor.shape()[0];
    std::vector<Size> ratios;
    // The factors come from entries 2 and 3 of each resize record, not from a division of sizes as
    // in scale_aware_forward.
    for (const ResizeRecord& record : prepared.records) ratios.push_back({record[2], record[3]});
    auto scale_factor = pairs(ratios, n, "scale_factor");
    if (!scale_factor) return std::unexpected(std::move(scale_factor.error()));
    auto im_shape = pairs(prepared.resized_sizes, n, "im_shape");
    if (!im_shape) return std::unexpected(std::move(im_shape.error()));
    // The inputs are views into prepared, scale_factor and im_shape, so all three must outlive the
    // inference call. Unlike the scale-aware model, this one gets the resized shape on every run.
    const NamedInput inputs[] = {
        {"image", prepared.tensor.view()}, {"scale_factor", scale_factor->view()}, {"im_shape", im_shape->view()}};
    auto outputs = run_ort_inference(detector.inference, inputs);
    if (!outputs) return run_failed("RT-DETR", std::move(outputs.error()));
    if (outputs->empty()) return std::unexpected(OcrError::invalid_input("RT-DETR: no outputs found from model"));
    // Looks the output up by name so that its position does not matter, and falls back to the
    // first output when no name matches. The emptiness check above keeps that fallback valid.
    auto chosen = std::ranges::find(*outputs, std::string_view("fetch_name_0"), &NamedOutput::name);
    if (chosen == outputs->end()) chosen = outputs->begin();
    VELKORA_TRY(auto raw, rtdetr_raw(std::move(chosen->tensor), n));
    return DetectorForwardOutput{std::move(raw), std::move(prepared.records)};
}

}  // namespace ostrel::ocr
