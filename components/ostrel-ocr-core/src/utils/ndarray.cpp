/*
 * Gives float data an n-dimensional shape, as an owning row-major array or as a non-owning view
 * with free strides. Strides count elements, not bytes. Unfit shapes come back as errors from the
 * checked functions, while a breach of a caller's duty aborts.
 */
#include "ostrel-ocr-core/utils/ndarray.hpp"

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "velkora-expected/try.hpp"

namespace ostrel::ocr {

std::expected<std::size_t, ShapeError> element_count(std::span<const std::size_t> dims) {
    // The signed limit keeps strides and offsets, which are signed, in range.
    constexpr auto limit = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
    std::size_t nonzero = 1;
    bool has_zero = false;
    for (std::size_t d : dims) {
        if (d == 0) {
            has_zero = true;
            continue;
        }
        // Dividing tests for overflow before it can happen. Zeros are skipped rather than ending
        // the loop, so {0, 2^40, 2^40} is still an overflow although it holds no elements.
        if (nonzero > limit / d) return std::unexpected(ShapeError(ShapeErrorKind::Overflow));
        nonzero *= d;
    }
    return has_zero ? 0 : nonzero;
}

namespace {

std::vector<std::ptrdiff_t> standard_strides(const Dims& shape) {
    std::vector<std::ptrdiff_t> strides(shape.size());
    std::ptrdiff_t stride = 1;
    // Runs from the last axis to the first: shape {2, 3, 4} gives strides {12, 4, 1}.
    for (std::size_t i = shape.size(); i-- > 0;) {
        strides[i] = stride;
        stride *= static_cast<std::ptrdiff_t>(shape[i]);
    }
    return strides;
}

}  // namespace

// Keeps only the pointer, so the data must outlive the view.
ArrayView::ArrayView(const float* data, Dims shape, std::vector<std::ptrdiff_t> strides)
    : data_(data), shape_(std::move(shape)), strides_(std::move(strides)) {
    if (shape_.size() != strides_.size()) std::abort();
}

std::size_t ArrayView::size() const {
    std::size_t n = 1;
    for (std::size_t d : shape_) n *= d;
    return n;
}

bool ArrayView::is_standard_layout() const {
    for (std::size_t d : shape_)
        if (d == 0) return true;
    std::ptrdiff_t expected = 1;
    for (std::size_t i = shape_.size(); i-- > 0;) {
        // An axis of length 1 is never stepped along, so its stride does not matter.
        if (shape_[i] > 1 && strides_[i] != expected) return false;
        expected *= static_cast<std::ptrdiff_t>(shape_[i]);
    }
    return true;
}

// Narrows one axis to [begin, end) without copying. In a row-major {4, 5} view, rows 1 to 3 start
// 5 elements later and have shape {2, 5}.
ArrayView ArrayView::slice(std::size_t axis, std::size_t begin, std::size_t end) const {
    if (axis >= shape_.size() || begin > end || end > shape_[axis]) std::abort();
    Dims shape = shape_;
    shape[axis] = end - begin;
    const float* start = data_ + static_cast<std::ptrdiff_t>(begin) * strides_[axis];
    return ArrayView(start, std::move(shape), strides_);
}

float ArrayView::at(std::initializer_list<std::size_t> index) const {
    if (index.size() != shape_.size()) std::abort();
    std::ptrdiff_t offset = 0;
    std::size_t axis = 0;
    for (std::size_t i : index) {
        // Checked per axis, since an index too large for its own axis could still land on an
        // element of another row.
        if (i >= shape_[axis]) std::abort();
        offset += static_cast<std::ptrdiff_t>(i) * strides_[axis++];
    }
    return data_[offset];
}

std::expected<Array, ShapeError> Array::from_shape_vec(Dims shape, std::vector<float> values) {
    VELKORA_TRY(auto count, element_count(shape));
    if (values.size() < count) return std::unexpected(ShapeError(ShapeErrorKind::OutOfBounds));
    if (values.size() > count) return std::unexpected(ShapeError(ShapeErrorKind::IncompatibleShape));
    return Array(std::move(shape), std::move(values));
}

Array Array::zeros(Dims shape) {
    auto count = element_count(shape);
    if (!count) std::abort();
    std::vector<float> values(*count, 0.0f);
    return Array(std::move(shape), std::move(values));
}

ArrayView Array::view() const { return ArrayView(values_.data(), shape_, standard_strides(shape_)); }

}  // namespace ostrel::ocr
