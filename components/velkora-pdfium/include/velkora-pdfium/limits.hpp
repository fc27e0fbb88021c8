#pragma once
// Limits and fixed sizes of page rendering.

#include <cstddef>
#include <cstdint>

namespace velkora::pdfium {

// PDFium documents kept open at once, the most recently used first.
inline constexpr std::size_t PDFIUM_DOCUMENT_CACHE_SIZE = 2;

// Pages kept loaded for each open document, the most recently drawn first: the page on screen
// and one beside it. A kept page holds the images PDFium decoded for it (an A4 colour scan at
// 300 dpi is 26 MB).
inline constexpr std::size_t PDFIUM_PAGES_KEPT_PER_DOCUMENT = 2;

// Width in pixels of a page thumbnail.
inline constexpr std::uint32_t THUMBNAIL_WIDTH = 160;

// The largest picture drawn, in pixels: 100 megapixels, 400 MB of bitmap. A crafted page
// (10 × 2000 points at 4000 pixels wide would be 3.2 gigapixels) fails instead.
inline constexpr std::uint64_t kMaxPicturePixels = 100'000'000;

// What one page picture drawn with its forms may take: PDFium draws it progressively and is
// stopped between two of the page's objects once it has drawn for this long, or once the process
// holds this much more memory than when the drawing began (its size read at most every
// kDrawMemoryLookMilliseconds); the picture then fails with the reason.
inline constexpr std::int64_t kMaxPageDrawMilliseconds = 30'000;
inline constexpr std::uint64_t kMaxPageDrawMemoryGrowth = std::uint64_t{1} << 30;
inline constexpr std::int64_t kDrawMemoryLookMilliseconds = 20;

// PDFium measures sizes and page indexes in 32-bit signed integers.
inline constexpr std::uint32_t kMaxPdfiumInt = 2'147'483'647;
// Pixel sizes computed above this become kMaxPdfiumInt.
inline constexpr double kPixelSizeCeiling = 2'147'483'500.0;

}  // namespace velkora::pdfium
