#pragma once
// N-dimensional f32 arrays in row-major order: an owned array and a borrowed view with strides.
// Shapes are checked when values are given a shape; the failures are `ShapeError`s.

#include <cstddef>
#include <expected>
#include <initializer_list>
#include <span>
#include <vector>

#include "ostrel-ocr-core/core/error.hpp"

namespace ostrel::ocr {

using Dims = std::vector<std::size_t>;

// The element count of `dims`: overflow when the product of the non-zero lengths does not fit a
// signed 64-bit number (a zero length makes the count 0 but is still checked).
std::expected<std::size_t, ShapeError> element_count(std::span<const std::size_t> dims);

// A borrowed view: a pointer to the first element, lengths and strides in elements.
class ArrayView {
public:
    ArrayView(const float* data, Dims shape, std::vector<std::ptrdiff_t> strides);

    const float* data() const { return data_; }
    const Dims& shape() const { return shape_; }
    const std::vector<std::ptrdiff_t>& strides() const { return strides_; }
    std::size_t ndim() const { return shape_.size(); }
    std::size_t size() const;

    // Every axis longer than 1 has the stride of the product of the lengths after it; a view with
    // a zero-length axis counts as standard.
    bool is_standard_layout() const;

    // The elements [begin, end) of one axis; the other axes unchanged.
    ArrayView slice(std::size_t axis, std::size_t begin, std::size_t end) const;

    float at(std::initializer_list<std::size_t> index) const;

private:
    const float* data_;
    Dims shape_;
    std::vector<std::ptrdiff_t> strides_;
};

// An owned array in standard layout.
class Array {
public:
    Array() = default;

    // The values shaped as `shape`: overflow, then too few values (out of bounds), then too many
    // (incompatible shape).
    static std::expected<Array, ShapeError> from_shape_vec(Dims shape, std::vector<float> values);
    // Zero-filled; an overflowing shape ends the process.
    static Array zeros(Dims shape);

    const Dims& shape() const { return shape_; }
    std::size_t ndim() const { return shape_.size(); }
    std::size_t size() const { return values_.size(); }
    float* data() { return values_.data(); }
    const float* data() const { return values_.data(); }
    std::span<float> values() { return values_; }
    std::span<const float> values() const { return values_; }
    std::vector<float> into_values() && { return std::move(values_); }

    ArrayView view() const;
    float at(std::initializer_list<std::size_t> index) const { return view().at(index); }

private:
    Array(Dims shape, std::vector<float> values) : shape_(std::move(shape)), values_(std::move(values)) {}

    Dims shape_;
    std::vector<float> values_;
};

}  // namespace ostrel::ocr
