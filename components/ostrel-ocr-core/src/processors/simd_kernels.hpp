#pragma once
// The kernels of one build, compiled from simd_kernels.inc with that build's instruction set;
// each build lives in its own namespace.

#include <cstddef>
#include <cstdint>

#define OSTREL_DECLARE_SIMD_BUILD(ns)                                                                           \
    namespace ostrel::ocr::simd::ns {                                                                           \
    void channel_to_pm1(const std::uint8_t* src, std::size_t channel, float* dst, std::size_t count);           \
    float max_f32(const float* values, std::size_t n);                                                          \
    void channel_scale_shift(const std::uint8_t* src, std::size_t channel, float alpha, float beta, float* dst, \
                             std::size_t count);                                                                \
    }

OSTREL_DECLARE_SIMD_BUILD(baseline)
OSTREL_DECLARE_SIMD_BUILD(sse4)
OSTREL_DECLARE_SIMD_BUILD(avx2)

#undef OSTREL_DECLARE_SIMD_BUILD
