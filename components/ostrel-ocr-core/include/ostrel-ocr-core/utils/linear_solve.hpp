#pragma once
// A small dense solver: an 8 × 8 system in f32 by LU decomposition with partial pivoting.

#include <array>
#include <optional>

namespace ostrel::ocr {

using Matrix8 = std::array<std::array<float, 8>, 8>;
using Vector8 = std::array<float, 8>;

// x with a · x = b; nothing when a pivot is exactly zero.
std::optional<Vector8> solve_lu8(Matrix8 a, Vector8 b);

}  // namespace ostrel::ocr
