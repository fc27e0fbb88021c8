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

// Budgets tied to the size of the input, for the compressions that let a few bytes claim a large
// picture. A run-length compressed BMP may claim this many pixels per byte of its compressed
// data: a two-byte run paints at most 255 pixels, so only files that skip most of the picture
// with end-of-line and move codes come near it.
inline constexpr std::uint64_t kMaxRunLengthPixelsPerByte = 1024;
// Deflate cannot give more than about 1032 bytes per byte it holds, so a PNG whose samples need
// more than this many times the file's size cannot be complete.
inline constexpr std::uint64_t kMaxDeflateRatio = 1032;

// The largest PNG chunk read into memory whole (a text, a colour profile), also once inflated,
// and the most such chunks kept.
inline constexpr std::uint64_t kMaxPngChunkBytes = std::uint64_t{8} << 20;
inline constexpr std::uint32_t kMaxPngStoredChunks = 1000;

}  // namespace velkora::image
