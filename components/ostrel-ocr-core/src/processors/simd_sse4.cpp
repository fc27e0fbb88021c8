// The sse4 build of the vector kernels.

#include <cstring>

#include "simd_kernels.hpp"

namespace ostrel::ocr::simd::sse4 {
#include "simd_kernels.inc"
}  // namespace ostrel::ocr::simd::sse4
