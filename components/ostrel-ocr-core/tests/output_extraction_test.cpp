// Outputs into arrays, and the array constructors, with their checks in order.

#include "ostrel-ocr-core/processors/output_extraction.hpp"

#include <gtest/gtest.h>

namespace ostrel::ocr {
namespace {

// Checks how output tensors become arrays and how the array constructors refuse bad shapes.
// Hand-built tensors, many from `f32`, go through the extractors, and `error_text` turns each
// result into a string to compare. A tensor with several faults shows which check comes first:
// element type, then rank, then data length. The helpers at the end report a `ShapeError` instead
// of an `OcrError`.
OutputTensor f32(std::vector<std::int64_t> shape, std::size_t count) {
    return {OutputTensor::F32{std::move(shape), std::vector<float>(count, 1.0f)}};
}

// Success becomes "ok", so a check that wrongly passes shows up as a text mismatch.
std::string error_text(const std::expected<Array, OcrError>& result) {
    return result ? "ok" : format_ocr_error(result.error());
}

TEST(OutputExtractionTest, ChecksInOrder) {
    // This tensor is wrong in three ways: type, rank, and five values where 1 × 2 × 3 needs six.
    // Only the type is reported.
    const OutputTensor i64{OutputTensor::I64{{1, 2, 3}, {1, 2, 3, 4, 5}}};
    EXPECT_EQ(error_text(extract_f32_output_2d(i64)), "invalid input: Expected f32 tensor, got i64");
    EXPECT_EQ(error_text(extract_f32_output_4d(i64)), "invalid input: Expected f32 tensor, got i64");
    EXPECT_EQ(error_text(extract_detector_output(i64)), "invalid input: Expected f32 tensor, got i64");
    EXPECT_EQ(error_text(extract_f32_output_4d(f32({1, 3, 640}, 1920))),
              "invalid input: Expected 4D tensor, got 3D with shape [1, 3, 640]");
    EXPECT_EQ(error_text(extract_f32_output_2d(f32({1, 3, 640}, 1920))),
              "invalid input: Expected 2D tensor, got 3D with shape [1, 3, 640]");
    EXPECT_EQ(error_text(extract_f32_output_2d(f32({2, 3}, 5))),
              "invalid input: Data length mismatch: expected 6, got 5");
    // The product is signed: 2 × -1 = -2, which no data length can equal.
    EXPECT_EQ(error_text(extract_detector_output(f32({2, -1}, 0))),
              "invalid input: Data length mismatch: expected -2, got 0");
    // The product would be 2 to the power 80, too large for 64 bits, so the error is of another
    // kind than a length mismatch.
    auto overflow = extract_detector_output(f32({1ll << 40, 1ll << 40}, 0));
    ASSERT_FALSE(overflow.has_value());
    EXPECT_NE(overflow.error().as<OcrError::Tensor>(), nullptr);
}

TEST(OutputExtractionTest, ArraysOfTheOutputsShape) {
    auto two = extract_f32_output_2d({OutputTensor::F32{{2, 3}, {0, 1, 2, 3, 4, 5}}});
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->shape(), (Dims{2, 3}));
    // Rows lie one after another, so {1, 2} is value 1 × 3 + 2 = 5.
    EXPECT_EQ(two->at({1, 2}), 5.0f);
    auto four = extract_f32_output_4d(f32({1, 1, 4, 4}, 16));
    ASSERT_TRUE(four.has_value());
    EXPECT_EQ(four->shape(), (Dims{1, 1, 4, 4}));
    // An empty shape has the product 1, so a scalar holds exactly one value.
    auto scalar = extract_detector_output(f32({}, 1));
    ASSERT_TRUE(scalar.has_value());
    EXPECT_EQ(scalar->ndim(), 0u);
    EXPECT_EQ(scalar->size(), 1u);
}

TEST(OutputExtractionTest, WrappedExtractionFailure) {
    const OcrError inner = OcrError::invalid_input("Expected f32 tensor, got i64");
    const OcrError outer = output_extraction_error(inner);
    EXPECT_EQ(format_ocr_error(outer),
              "invalid input: Failed to extract output tensor: invalid input: Expected f32 tensor, got i64");
    // The inner error survives only as text; it is not linked as a cause.
    EXPECT_EQ(source(outer), nullptr);
}

TEST(ArrayHelpersTest, ShapeErrors) {
    auto kind = [](const std::expected<Array, ShapeError>& r) {
        return r ? std::optional<ShapeErrorKind>() : r.error().kind();
    };
    // Four pairs need 8 values: 7 are too few and 9 leave one over, and each case has its own
    // kind.
    EXPECT_EQ(kind(shape_pairs_to_array2(std::vector<float>(7), 4)), ShapeErrorKind::OutOfBounds);
    EXPECT_EQ(kind(shape_pairs_to_array2(std::vector<float>(9), 4)), ShapeErrorKind::IncompatibleShape);
    auto pairs = shape_pairs_to_array2({1, 2, 3, 4}, 2);
    ASSERT_TRUE(pairs.has_value());
    EXPECT_EQ(pairs->at({1, 0}), 3.0f);
    auto empty = check_array4_shape({0, 3, 32, 32}, {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->size(), 0u);
    // A zero-length axis does not hide an overflowing product of the others.
    EXPECT_EQ(kind(check_array4_shape({std::size_t{1} << 40, std::size_t{1} << 40, 0, 1}, {})),
              ShapeErrorKind::Overflow);
    EXPECT_EQ(new_zeroed_array4({1, 2, 3, 4}).size(), 24u);
}

}  // namespace
}  // namespace ostrel::ocr
