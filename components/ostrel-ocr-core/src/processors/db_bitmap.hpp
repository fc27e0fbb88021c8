#pragma once
// The binary picture a DB probability map is traced on.

#include <cstdint>
#include <vector>

#include "ostrel-ocr-core/utils/ndarray.hpp"

namespace ostrel::ocr {

// 255 where the map (rows × columns view) is strictly above the threshold, else 0 (NaN too).
// Maps of 64 rows or more are filled on the pool, row by row.
std::vector<std::uint8_t> binarize_map(const ArrayView& map, float threshold);

// 255 where any pixel at chessboard distance at most 1 is 255.
std::vector<std::uint8_t> dilate_bitmap(const std::vector<std::uint8_t>& bitmap, std::uint32_t width,
                                        std::uint32_t height);

}  // namespace ostrel::ocr
