#include "velkora-pdfium/page_region.hpp"

#include <algorithm>

#include "cache_access.hpp"
#include "page_drawing.hpp"

namespace velkora::pdfium {
namespace {

using detail::CacheAccess;
using detail::guarded;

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
    return clipped({left, top, region.left - left + region.width + kEdgeMargin,
                    region.top - top + region.height + kEdgeMargin},
                   size);
}

PictureSize size_of(const detail::Geometry& geometry) {
    return {static_cast<std::uint32_t>(geometry.width), static_cast<std::uint32_t>(geometry.height)};
}

}  // namespace

std::expected<PageRegion, RenderError> render_page_region(PdfiumEngine& engine,
                                                          const RenderSource& document,
                                                          std::uint64_t page_index,
                                                          std::uint32_t width, bool draw_forms,
                                                          const RegionOfPicture& region_of) {
    return guarded([&]() -> std::expected<PageRegion, RenderError> {
        const detail::PdfiumBinding& pdfium = CacheAccess::binding(engine.document_cache());
        const auto page = detail::load_page(engine, document, page_index);
        if (!page) return std::unexpected(page.error());
        const auto size = detail::picture_geometry(*page, width);
        if (!size) return std::unexpected(size.error());

        const PictureSize picture = size_of(*size);
        const PixelRegion asked = clipped(region_of(picture), picture);
        if (asked.width == 0 || asked.height == 0) {
            return PageRegion{picture, asked, image::Picture{0, 0, image::PictureLayout::Rgb, {}}};
        }
        const PixelRegion drawn = with_margin(asked, picture);
        const int w = static_cast<int>(drawn.width), h = static_cast<int>(drawn.height);
        const auto bitmap = detail::white_bitmap(pdfium, w, h);
        if (!bitmap) return std::unexpected(bitmap.error());
        if (auto done = detail::draw_page(pdfium, bitmap->get(), *page, *size,
                                          static_cast<int>(drawn.left), static_cast<int>(drawn.top),
                                          draw_forms);
            !done) {
            return std::unexpected(done.error());
        }
        const detail::BitmapArea inside{static_cast<int>(asked.left - drawn.left),
                                        static_cast<int>(asked.top - drawn.top),
                                        static_cast<int>(asked.width), static_cast<int>(asked.height)};
        auto pixels = detail::read_bitmap(pdfium, bitmap->get(), w, h, image::PictureLayout::Rgb, inside);
        if (!pixels) return std::unexpected(pixels.error());
        return PageRegion{picture, asked, std::move(*pixels)};
    });
}

std::expected<PageRegion, RenderError> render_page_region(PdfiumEngine& engine,
                                                          const RenderSource& document,
                                                          std::uint64_t page_index,
                                                          std::uint32_t width, bool draw_forms,
                                                          const PixelRegion& region) {
    return render_page_region(engine, document, page_index, width, draw_forms,
                              [&region](const PictureSize&) { return region; });
}

}  // namespace velkora::pdfium
