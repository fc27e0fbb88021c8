#pragma once
// The vector kernels of the hot pixel loops, each family called through a dispatch slot that
// picks the build for the running processor on first use (AVX2, SSE4, or baseline x86-64).
// All builds give bit-identical results: no fused multiply-add, true divisions, NaN skipped by
// the maximum, and the same eight-lane order of work everywhere.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ostrel::ocr {

enum class SimdBuild : std::uint8_t { Baseline, Sse4, Avx2 };

const char* simd_build_name(SimdBuild build);

// dst[k] = ((src[channel + 3k] / 255) − 0.5) × 2 for k < count. The caller guarantees
// src_len > channel + 3·(count − 1); a shorter source aborts.
void simd_channel_to_pm1(const std::uint8_t* src, std::size_t src_len, std::size_t channel, float* dst,
                         std::size_t count);

// The largest of n values, NaN passed over; negative infinity for none (or only NaN).
float simd_max_f32(const float* values, std::size_t n);

// dst[k] = src[channel + 3k] × alpha + beta for k < count, same source guarantee as above.
void simd_channel_scale_shift(const std::uint8_t* src, std::size_t src_len, std::size_t channel, float alpha,
                              float beta, float* dst, std::size_t count);

// The best build the processor (and, for AVX, the operating system) supports.
SimdBuild simd_supported_build();

// Test hook: puts one build into every slot (false, and nothing changed, when the processor lacks
// it); nullopt puts the selectors back so that the next call chooses again.
bool simd_force_build(std::optional<SimdBuild> build);

}  // namespace ostrel::ocr
