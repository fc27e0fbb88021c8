#pragma once
// Model outputs into owned f32 arrays of the rank a model expects, and the array constructors of
// the pre- and post-processing, with their checks in a fixed order.

#include <array>
#include <cstddef>
#include <expected>
#include <vector>

#include "ostrel-ocr-core/core/error.hpp"
#include "ostrel-ocr-core/core/inference/ort_infer.hpp"
#include "ostrel-ocr-core/utils/ndarray.hpp"

namespace ostrel::ocr {

// I64 → "Expected f32 tensor, got i64"; rank ≠ 2 → "Expected 2D tensor, got {}D with shape {}";
// count ≠ product → "Data length mismatch: expected {}, got {}" (all `InvalidInput`); overflow → `Tensor`.
std::expected<Array, OcrError> extract_f32_output_2d(OutputTensor output);
// The same with "Expected 4D tensor, …", shaped by `check_array4_shape`.
std::expected<Array, OcrError> extract_f32_output_4d(OutputTensor output);
// Any rank, none included (one value).
std::expected<Array, OcrError> extract_detector_output(OutputTensor output);

// `InvalidInput` "Failed to extract output tensor: {}" with the inner error's display text.
OcrError output_extraction_error(const OcrError& inner);

// The values as a 4-dimension array: overflow, then too few values, then too many.
std::expected<Array, ShapeError> check_array4_shape(std::array<std::size_t, 4> dims, std::vector<float> values);
// Zero-filled; an overflowing shape ends the process.
Array new_zeroed_array4(std::array<std::size_t, 4> dims);
// 2n values as n rows of two.
std::expected<Array, ShapeError> shape_pairs_to_array2(std::vector<float> values, std::size_t n);

}  // namespace ostrel::ocr
