#include "region_drawing.hpp"

#include <algorithm>

#include "velkora-expected/try.hpp"

namespace velkora::pdfium::detail {
namespace {

// PDFium draws text and paths differently within a few pixels of the edge of the bitmap it draws
// into. Drawn with this many pixels more on every side (where the picture has them), a region's
// text and paths are those of the whole picture.
constexpr std::uint32_t kEdgeMargin = 32;

// `region` within a picture of `size`; empty (width or height 0) when they do not meet.
PixelRegion clipped(const PixelRegion& region, const PictureSize& size) {
    const auto clip = [](std::uint32_t start, std::uint32_t length, std::uint32_t extent) {
        const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{start} + length, extent);
        return start < end ? static_cast<std::uint32_t>(end - start) : 0u;
    };
    return {region.left, region.top, clip(region.left, region.width, size.width),
            clip(region.top, region.height, size.height)};
}

// `region` (inside the picture) grown by kEdgeMargin on every side, within the picture.
PixelRegion with_margin(const PixelRegion& region, const PictureSize& size) {
    const std::uint32_t left = region.left - std::min(region.left, kEdgeMargin);
    const std::uint32_t top = region.top - std::min(region.top, kEdgeMargin);
    return clipped(
        {left, top, region.left - left + region.width + kEdgeMargin, region.top - top + region.height + kEdgeMargin},
        size);
}

}  // namespace

RegionPlan plan_region(const Geometry& size, const RegionOfPicture& region_of) {
    const PictureSize picture{static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height)};
    const PixelRegion asked = clipped(region_of(picture), picture);
    if (asked.width == 0 || asked.height == 0) return {picture, asked, {}};
    return {picture, asked, with_margin(asked, picture)};
}

PageRegion empty_region(const RegionPlan& plan) {
    return PageRegion{plan.picture, plan.asked, image::Picture{0, 0, image::PictureLayout::Rgb, {}}};
}

std::expected<PageRegion, RenderError> draw_region(const PdfiumBinding& pdfium, abi::Bitmap bitmap,
                                                   const LoadedPage& page, const Geometry& size, const RegionPlan& plan,
                                                   bool draw_forms) {
    const PixelRegion& drawn = plan.drawn;
    const PixelRegion& asked = plan.asked;
    if (auto done = draw_page(pdfium, bitmap, page, size, static_cast<int>(drawn.left), static_cast<int>(drawn.top),
                              draw_forms);
        !done) {
        return std::unexpected(done.error());
    }
    const BitmapArea inside{static_cast<int>(asked.left - drawn.left), static_cast<int>(asked.top - drawn.top),
                            static_cast<int>(asked.width), static_cast<int>(asked.height)};
    VELKORA_TRY(auto pixels, read_bitmap(pdfium, bitmap, static_cast<int>(drawn.width), static_cast<int>(drawn.height),
                                         image::PictureLayout::Rgb, inside));
    return PageRegion{plan.picture, asked, std::move(pixels)};
}

}  // namespace velkora::pdfium::detail
