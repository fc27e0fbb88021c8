#pragma once
// The picture budgets: how large a picture the decoders accept, checked from its header before
// any sample is decoded.

#include <cstdint>

namespace velkora::image {

// One frame with more pixels than this (2^28: a 16384 × 16384 picture, 768 MiB as RGB) is
// refused ...
#ifndef VELKORA_IMAGE_FUZZ_BUDGET
inline constexpr std::uint64_t kMaxFramePixels = std::uint64_t{1} << 28;
#else
// ... in fuzz builds 2^22, so that a few bytes claiming a picture of the full budget do not spend
// the fuzzer's seconds on filling its samples; the checks are the same ...
inline constexpr std::uint64_t kMaxFramePixels = std::uint64_t{1} << 22;
#endif
// ... and so is a file whose frames together have more than four times as many (2^30).
inline constexpr std::uint64_t kMaxFilePixels = kMaxFramePixels * 4;
// The most bytes the TIFF decoder may allocate at once (a strip or tile buffer).
inline constexpr std::uint64_t kMaxTiffAllocation = kMaxFramePixels * 4;

}  // namespace velkora::image
