// The avx2 build of the vector kernels.

#include <cstring>

#include "simd_kernels.hpp"

namespace ostrel::ocr::simd::avx2 {
#include "simd_kernels.inc"
}  // namespace ostrel::ocr::simd::avx2
