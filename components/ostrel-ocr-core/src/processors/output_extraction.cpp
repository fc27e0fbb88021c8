/*
 * Checks tensors coming out of inference and rewraps their values as arrays, and builds arrays
 * from plain shapes and values. The extract methods share one checker that takes the tensor by
 * value, so its data can be moved into the array; they differ only in the rank they ask for.
 */
#include "ostrel-ocr-core/processors/output_extraction.hpp"

#include <limits>

#include <fmt/format.h>

#include "ostrel-ocr-core/utils/numeric.hpp"

namespace ostrel::ocr {
namespace {

// Stands for "do not check the rank"; no real shape can have this many dimensions.
constexpr std::size_t any_rank = std::numeric_limits<std::size_t>::max();

// The f32 output checked for its type, rank and value count, as an array of its own shape.
std::expected<Array, OcrError> extract(OutputTensor output, std::size_t rank) {
    // Points into output, which this call owns, so the data can be moved out below.
    auto* f32 = std::get_if<OutputTensor::F32>(&output.value);
    if (!f32) return std::unexpected(OcrError::invalid_input("Expected f32 tensor, got i64"));
    if (rank != any_rank && f32->shape.size() != rank)
        return std::unexpected(OcrError::invalid_input(fmt::format("Expected {}D tensor, got {}D with shape {}", rank,
                                                                   f32->shape.size(), format_shape(f32->shape))));
    // Starts at 1, so an empty shape stands for a single value. A shape of {1, 2, 3} needs exactly
    // 6 values.
    std::int64_t product = 1;
    for (std::int64_t d : f32->shape)
        if (__builtin_mul_overflow(product, d, &product))
            return std::unexpected(OcrError(ShapeError(ShapeErrorKind::Overflow)));
    if (product != static_cast<std::int64_t>(f32->data.size()))
        return std::unexpected(OcrError::invalid_input(
            fmt::format("Data length mismatch: expected {}, got {}", product, f32->data.size())));
    // The shape is copied with its signed sizes converted to the array's own type, while the
    // values are moved.
    Dims dims(f32->shape.begin(), f32->shape.end());
    auto array = Array::from_shape_vec(std::move(dims), std::move(f32->data));
    if (!array) return std::unexpected(OcrError(array.error()));
    return std::move(*array);
}

}  // namespace

std::expected<Array, OcrError> extract_f32_output_2d(OutputTensor output) { return extract(std::move(output), 2); }

std::expected<Array, OcrError> extract_f32_output_4d(OutputTensor output) { return extract(std::move(output), 4); }

std::expected<Array, OcrError> extract_detector_output(OutputTensor output) {
    return extract(std::move(output), any_rank);
}

OcrError output_extraction_error(const OcrError& inner) {
    return OcrError::invalid_input(fmt::format("Failed to extract output tensor: {}", format_ocr_error(inner)));
}

std::expected<Array, ShapeError> check_array4_shape(std::array<std::size_t, 4> dims, std::vector<float> values) {
    return Array::from_shape_vec(Dims(dims.begin(), dims.end()), std::move(values));
}

Array new_zeroed_array4(std::array<std::size_t, 4> dims) { return Array::zeros(Dims(dims.begin(), dims.end())); }

// n counts pairs, not values: six values go with n = 3.
std::expected<Array, ShapeError> shape_pairs_to_array2(std::vector<float> values, std::size_t n) {
    return Array::from_shape_vec({n, 2}, std::move(values));
}

}  // namespace ostrel::ocr
