/*
 * Performs the inference call shared by the classification and detection models and builds the
 * errors they report, with the underlying error boxed as the cause.
 */
#include "models/forward.hpp"

#include <fmt/format.h>

#include "ostrel-ocr-core/utils/numeric.hpp"

namespace ostrel::ocr {

std::expected<OutputTensor, OcrError> forward_first_output(const OrtInfer& session, const Array& input,
                                                           std::string_view model_name) {
    // The named input holds a view, not a copy, so the caller's array must stay alive until the
    // run ends. The span of one element matches a model with a single input.
    const NamedInput named{session.input_name(), input.view()};
    auto outputs = run_ort_inference(session, std::span(&named, 1));
    if (!outputs)
        return std::unexpected(OcrError::Inference{
            std::string(model_name),
            fmt::format("failed to run inference on batch with shape {}", format_shape(input.shape())),
            box_error(std::move(outputs.error()))});
    if (outputs->empty())
        return std::unexpected(
            OcrError::invalid_input(fmt::format("{}: no output returned from inference", model_name)));
    // Only the first tensor is moved out; further outputs are dropped.
    return std::move(outputs->front().tensor);
}

OcrError output_rank_error(std::string_view model_name, int rank, OcrError cause) {
    return OcrError::Inference{std::string(model_name), fmt::format("failed to convert output to {}D array", rank),
                               box_error(std::move(cause))};
}

}  // namespace ostrel::ocr
