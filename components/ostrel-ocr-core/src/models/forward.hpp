#pragma once
// The one model run every single-input model of the component makes, with its errors.

#include <expected>
#include <string_view>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/core/inference/ort_infer.hpp"
#include "ostrel-ocr-core/utils/ndarray.hpp"

namespace ostrel::ocr {

// Runs the model on `input` under the session's input name and answers its first output. A
// failed run is `Inference` of `model_name` "failed to run inference on batch with shape […]";
// no output is `InvalidInput` "<model_name>: no output returned from inference".
std::expected<OutputTensor, OcrError> forward_first_output(const OrtInfer& session, const Array& input,
                                                           std::string_view model_name);

// `Inference` of `model_name` "failed to convert output to <rank>D array" caused by `cause`.
OcrError output_rank_error(std::string_view model_name, int rank, OcrError cause);

}  // namespace ostrel::ocr
