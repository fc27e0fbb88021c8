#pragma once
// The picture budgets: how large a picture the decoders accept, checked from its header before
// any sample is decoded.

#include <cstdint>

namespace velkora::image {

// One frame with more pixels than this (2^28: a 16384 × 16384 picture, 768 MiB as RGB) is
// refused ...
inline constexpr std::uint64_t kMaxFramePixels = std::uint64_t{1} << 28;
// ... and so is a file whose frames together have more than this (2^30).
inline constexpr std::uint64_t kMaxFilePixels = std::uint64_t{1} << 30;
// The most bytes the TIFF decoder may allocate at once (a strip or tile buffer).
inline constexpr std::uint64_t kMaxTiffAllocation = kMaxFramePixels * 4;

}  // namespace velkora::image
