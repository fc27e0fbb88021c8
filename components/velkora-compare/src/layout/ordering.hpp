#pragma once
// Orders and medians of the page layout: floats compare by the IEEE 754 total order, and the
// median of n values is the element at index n / 2 of their ascending order.

#include <algorithm>
#include <compare>
#include <vector>

namespace velkora::compare::layout_detail {

inline bool total_less(double a, double b) { return std::strong_order(a, b) < 0; }

// The median of the values (which it sorts); `fallback` when there are none.
inline double median(std::vector<double> values, double fallback) {
    if (values.empty()) return fallback;
    std::stable_sort(values.begin(), values.end(), total_less);
    return values[values.size() / 2];
}

}  // namespace velkora::compare::layout_detail
