#pragma once
// What the renders of a page region share: which pixels are asked for and which are drawn, and
// the page drawn into a bitmap of the drawn pixels with the asked ones read back. Every function
// expects the caller to hold the PDFium lock.

#include <expected>

#include "velkora-pdfium/page_region.hpp"

#include "page_drawing.hpp"

namespace velkora::pdfium::detail {

// The whole picture, the region asked for (clipped to it) and the region drawn: the asked one
// with a margin on every side where the picture has one.
struct RegionPlan {
    PictureSize picture;
    PixelRegion asked;
    PixelRegion drawn;

    bool empty() const { return asked.width == 0 || asked.height == 0; }
};

RegionPlan plan_region(const Geometry& size, const RegionOfPicture& region_of);

// The region that keeps no pixel: an empty picture.
PageRegion empty_region(const RegionPlan& plan);

// Draws the page over what `bitmap` (of the drawn region's size) already holds and reads the
// asked region back.
std::expected<PageRegion, RenderError> draw_region(const PdfiumBinding& pdfium, abi::Bitmap bitmap,
                                                   const LoadedPage& page, const Geometry& size, const RegionPlan& plan,
                                                   bool draw_forms);

}  // namespace velkora::pdfium::detail
