/*
 * Chooses among three builds of the pixel kernels at run time, according to what the processor and
 * operating system support. Each public kernel call loads a function pointer from an atomic slot;
 * at first this is a selector that detects the build, stores the matching kernel and runs it, so
 * later calls go straight there. simd_force_build can fill the slots with a given build or put the
 * selectors back. The calls that read picture bytes check the source length before they jump.
 */
#include "ostrel-ocr-core/processors/simd.hpp"

#include <cpuid.h>

#include <atomic>
#include <cstdlib>

#include "simd_kernels.hpp"

namespace ostrel::ocr {
namespace {

using Pm1Fn = void(const std::uint8_t*, std::size_t, float*, std::size_t);
using MaxFn = float(const float*, std::size_t);
using ScaleShiftFn = void(const std::uint8_t*, std::size_t, float, float, float*, std::size_t);

// The kernels of one build, kept together so that forcing a build changes all of them.
struct Build {
    Pm1Fn* pm1;
    MaxFn* max;
    ScaleShiftFn* scale_shift;
};

Build build_of(SimdBuild build) {
    switch (build) {
        case SimdBuild::Avx2: return {simd::avx2::channel_to_pm1, simd::avx2::max_f32, simd::avx2::channel_scale_shift};
        case SimdBuild::Sse4: return {simd::sse4::channel_to_pm1, simd::sse4::max_f32, simd::sse4::channel_scale_shift};
        case SimdBuild::Baseline: break;
    }
    return {simd::baseline::channel_to_pm1, simd::baseline::max_f32, simd::baseline::channel_scale_shift};
}

// AVX counts only when the operating system saves the AVX registers (XCR0 bits 1 and 2).
bool os_saves_avx_state() {
    std::uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 0x6) == 0x6;
}

// Returns the best build whose processor features are all present, trying the highest first and
// falling back to the baseline.
SimdBuild detect() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return SimdBuild::Baseline;
    // These flags are copied out now because the query for leaf 7 below overwrites the registers.
    const bool ssse3 = ecx & (1u << 9);
    const bool fma = ecx & (1u << 12);
    const bool sse41 = ecx & (1u << 19);
    const bool sse42 = ecx & (1u << 20);
    const bool osxsave = ecx & (1u << 27);
    // The order matters: xgetbv is an invalid instruction unless the osxsave bit is set, so that
    // bit is tested before the call.
    const bool avx = (ecx & (1u << 28)) && osxsave && os_saves_avx_state();
    bool avx2 = false;
    // If leaf 7 does not exist, avx2 stays false and the choice can drop to Sse4.
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) avx2 = ebx & (1u << 5);
    if (avx && avx2 && fma && sse41 && ssse3) return SimdBuild::Avx2;
    if (sse41 && sse42 && ssse3) return SimdBuild::Sse4;
    return SimdBuild::Baseline;
}

// Each slot starts with its selector, which stores the chosen build and completes the call.
// Two threads racing on the first call store the same entry, so relaxed order is enough.
void select_pm1(const std::uint8_t*, std::size_t, float*, std::size_t);
float select_max(const float*, std::size_t);
void select_scale_shift(const std::uint8_t*, std::size_t, float, float, float*, std::size_t);

// The slots are set up at compile time with the selector's address, so a kernel call made while
// other globals are being built already works.
std::atomic<Pm1Fn*> pm1_slot{select_pm1};
std::atomic<MaxFn*> max_slot{select_max};
std::atomic<ScaleShiftFn*> scale_shift_slot{select_scale_shift};

void select_pm1(const std::uint8_t* src, std::size_t channel, float* dst, std::size_t count) {
    Pm1Fn* chosen = build_of(simd_supported_build()).pm1;
    pm1_slot.store(chosen, std::memory_order_relaxed);
    chosen(src, channel, dst, count);
}

float select_max(const float* values, std::size_t n) {
    MaxFn* chosen = build_of(simd_supported_build()).max;
    max_slot.store(chosen, std::memory_order_relaxed);
    return chosen(values, n);
}

void select_scale_shift(const std::uint8_t* src, std::size_t channel, float alpha, float beta, float* dst,
                        std::size_t count) {
    ScaleShiftFn* chosen = build_of(simd_supported_build()).scale_shift;
    scale_shift_slot.store(chosen, std::memory_order_relaxed);
    chosen(src, channel, alpha, beta, dst, count);
}

void check_source(std::size_t src_len, std::size_t channel, std::size_t count) {
    // The last byte read is at channel + 3 * (count - 1), so four pixels of channel 2 read up to
    // index 11 and need 12 bytes. A count of zero reads nothing and must be tested first, or count
    // - 1 would wrap.
    if (count > 0 && src_len <= channel + 3 * (count - 1)) std::abort();
}

}  // namespace

const char* simd_build_name(SimdBuild build) {
    switch (build) {
        case SimdBuild::Baseline: return "baseline";
        case SimdBuild::Sse4: return "sse4";
        case SimdBuild::Avx2: return "avx2";
    }
    return "baseline";
}

SimdBuild simd_supported_build() {
    // The processor is queried once, on first use; the language makes this initialisation safe
    // between threads.
    static const SimdBuild supported = detect();
    return supported;
}

// Only the source length is checked. The caller must make sure that dst has room for count floats.
void simd_channel_to_pm1(const std::uint8_t* src, std::size_t src_len, std::size_t channel, float* dst,
                         std::size_t count) {
    check_source(src_len, channel, count);
    pm1_slot.load(std::memory_order_relaxed)(src, channel, dst, count);
}

float simd_max_f32(const float* values, std::size_t n) { return max_slot.load(std::memory_order_relaxed)(values, n); }

void simd_channel_scale_shift(const std::uint8_t* src, std::size_t src_len, std::size_t channel, float alpha,
                              float beta, float* dst, std::size_t count) {
    check_source(src_len, channel, count);
    scale_shift_slot.load(std::memory_order_relaxed)(src, channel, alpha, beta, dst, count);
}

// With no build given, the selectors go back in and the next call of each kernel chooses again.
bool simd_force_build(std::optional<SimdBuild> build) {
    if (!build) {
        pm1_slot.store(select_pm1, std::memory_order_relaxed);
        max_slot.store(select_max, std::memory_order_relaxed);
        scale_shift_slot.store(select_scale_shift, std::memory_order_relaxed);
        return true;
    }
    // Relies on the enum values rising from Baseline through Sse4 to Avx2. A build above the
    // supported one is refused and the slots stay as they were.
    if (static_cast<int>(*build) > static_cast<int>(simd_supported_build())) return false;
    const Build chosen = build_of(*build);
    // These are three separate stores, so a kernel call on another thread may meet one slot
    // already changed and another not yet.
    pm1_slot.store(chosen.pm1, std::memory_order_relaxed);
    max_slot.store(chosen.max, std::memory_order_relaxed);
    scale_shift_slot.store(chosen.scale_shift, std::memory_order_relaxed);
    return true;
}

}  // namespace ostrel::ocr
