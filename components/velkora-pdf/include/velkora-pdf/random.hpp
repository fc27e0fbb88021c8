#pragma once
// The component's source of random bytes: the kernel's generator (getrandom).

#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include "velkora-pdf/error.hpp"

namespace velkora::pdf {

// Fills `out` from the system generator. Error: EditFailed "нет случайных чисел: OS Error: <n>".
std::expected<void, PdfError> fill_random(std::span<std::uint8_t> out);

// Sixteen random bytes, as fill_random.
std::expected<std::array<std::uint8_t, 16>, PdfError> random_bytes();

}  // namespace velkora::pdf
