#pragma once
// Number helpers shared by the OCR code: saturating float-to-integer conversion, rounding to a
// sample, the IEEE 754 total order, and the texts of numbers and shapes in messages.

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

namespace ostrel::ocr {

// Truncates `value` towards zero into the integer type T: NaN gives 0, values below the range
// give T's minimum, values above it T's maximum. A plain cast of an out-of-range float is
// undefined, so every float-to-integer conversion of the component goes through here.
template <std::integral T>
constexpr T saturating_cast(float value) {
    if (value != value) return 0;
    constexpr float lowest = static_cast<float>(std::numeric_limits<T>::min());
    // The maximum of T rounds up to a power of two in f32; everything at or above it saturates.
    constexpr float above = static_cast<float>(std::numeric_limits<T>::max());
    if (value <= lowest) return std::numeric_limits<T>::min();
    if (value >= above) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// The sample nearest to `value`, halves away from zero, within 0 … 255: for every float (NaN
// included, which gives 0) the byte that std::clamp(std::round(value), 0.0f, 255.0f) gives, without
// the library call, which the per-pixel loops spent much of their time in. `value − whole` is exact,
// so the half is compared as std::round compares it.
constexpr std::uint8_t round_to_sample(float value) {
    if (!(value >= 0.5f)) return 0;
    if (value >= 254.5f) return 255;
    const auto whole = static_cast<std::uint8_t>(value);
    return static_cast<std::uint8_t>(whole + (value - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

// IEEE 754 totalOrder: -NaN < -inf < … < -0 < +0 < … < +inf < +NaN.
inline std::strong_ordering total_order(float a, float b) {
    auto key = [](float v) {
        auto bits = std::bit_cast<std::int32_t>(v);
        // Negative values have their magnitude bits flipped so that they sort descending.
        return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
    };
    return key(a) <=> key(b);
}

// The shortest decimal that reads back as `value`, without exponent: "0.3", "2", "-0", "NaN",
// "inf", "-inf".
std::string format_f32(float value);

// A shape as "[1, 3, 48, 320]"; an empty one as "[]".
std::string format_shape(std::span<const std::size_t> dims);
std::string format_shape(std::span<const std::int64_t> dims);

}  // namespace ostrel::ocr
