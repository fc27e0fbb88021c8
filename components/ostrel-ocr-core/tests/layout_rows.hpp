#pragma once
// Raw layout detector outputs written as rows, and boxes compared by their corners.

#include <vector>

#include <gtest/gtest.h>

#include "ostrel-ocr-core/domain/adapters/layout_records.hpp"
#include "ostrel-ocr-core/utils/ndarray.hpp"

namespace ostrel::ocr::testing {

using Row = std::vector<float>;

// One picture's rows as a [1, rows, 1, columns] output.
inline Array raw_rows(const std::vector<Row>& rows) {
    const std::size_t columns = rows.empty() ? 6 : rows[0].size();
    std::vector<float> values;
    for (const Row& row : rows) values.insert(values.end(), row.begin(), row.end());
    return *Array::from_shape_vec({1, rows.size(), 1, columns}, std::move(values));
}

// The box's corners as x1, y1, x2, y2 (from its first and third points).
inline std::array<float, 4> corners(const LayoutBox& box) {
    return {box.at(0)[0], box.at(0)[1], box.at(2)[0], box.at(2)[1]};
}

}  // namespace ostrel::ocr::testing
