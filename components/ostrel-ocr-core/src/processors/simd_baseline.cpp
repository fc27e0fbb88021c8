// The baseline build of the vector kernels.

#include <cstring>

#include "simd_kernels.hpp"

namespace ostrel::ocr::simd::baseline {
#include "simd_kernels.inc"
}  // namespace ostrel::ocr::simd::baseline
