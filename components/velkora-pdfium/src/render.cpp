#include "velkora-pdfium/render.hpp"

#include "cache_access.hpp"
#include "page_drawing.hpp"
#include "velkora-image/png_encoder.hpp"
#include "velkora-pdfium/limits.hpp"

namespace velkora::pdfium {
namespace {

using detail::CacheAccess;
using detail::guarded;

// Looks the document up, draws one page on white and reads it back as a picture of `layout`.
std::expected<image::Picture, RenderError> render_pixels(PdfiumEngine& engine,
                                                         const RenderSource& document,
                                                         std::uint64_t page_index,
                                                         std::uint32_t width, bool draw_forms,
                                                         image::PictureLayout layout) {
    const detail::PdfiumBinding& pdfium = CacheAccess::binding(engine.document_cache());
    const auto page = detail::load_page(engine, document, page_index);
    if (!page) return std::unexpected(page.error());
    const auto size = detail::picture_geometry(*page, width);
    if (!size) return std::unexpected(size.error());
    const auto bitmap = detail::white_bitmap(pdfium, size->width, size->height);
    if (!bitmap) return std::unexpected(bitmap.error());
    if (auto drawn = detail::draw_page(pdfium, bitmap->get(), *page, *size, 0, 0, draw_forms);
        !drawn) {
        return std::unexpected(drawn.error());
    }
    return detail::read_bitmap(pdfium, bitmap->get(), size->width, size->height, layout,
                               {0, 0, size->width, size->height});
}

std::expected<std::vector<std::uint8_t>, RenderError> encode(std::span<const std::uint8_t> pixels,
                                                             std::uint32_t width,
                                                             std::uint32_t height,
                                                             image::PngChannels channels,
                                                             image::PngRowFilter filter) {
    auto png = image::encode_png(pixels, width, height, channels, filter);
    if (!png) return std::unexpected(RenderError{RenderErrorKind::Png, std::move(png.error())});
    return std::move(*png);
}

}  // namespace

std::expected<image::Picture, RenderError> render_page_image(PdfiumEngine& engine,
                                                             const RenderSource& document,
                                                             std::uint64_t page_index,
                                                             std::uint32_t width, bool draw_forms) {
    return guarded([&] {
        return render_pixels(engine, document, page_index, width, draw_forms, image::PictureLayout::Rgb);
    });
}

std::expected<std::vector<std::uint8_t>, RenderError> render_page_png_cached(
    PdfiumEngine& engine, const RenderSource& document, std::uint64_t page_index,
    std::uint16_t width) {
    return guarded([&]() -> std::expected<std::vector<std::uint8_t>, RenderError> {
        auto pixels = render_pixels(engine, document, page_index, width, true, image::PictureLayout::Rgba);
        if (!pixels) return std::unexpected(pixels.error());
        return encode(pixels->samples, pixels->width, pixels->height, image::PngChannels::Rgba,
                      image::PngRowFilter::Adaptive);
    });
}

std::expected<std::vector<std::uint8_t>, RenderError> render_page_png(
    PdfiumLock& pdfium, std::string_view load_failure, const RenderSource& document,
    std::uint64_t page_index, std::uint32_t width) {
    std::expected<image::Picture, RenderError> image;
    {
        const auto guard = pdfium.lock();
        if (!guard.engine()) {
            return std::unexpected(
                RenderError{RenderErrorKind::Unavailable, std::string(load_failure)});
        }
        image = render_page_image(*guard.engine(), document, page_index, width, true);
    }
    if (!image) {
        return std::unexpected(RenderError{RenderErrorKind::NotRendered, image.error().message()});
    }
    return encode(image->samples, image->width, image->height, image::PngChannels::Rgb,
                  image::PngRowFilter::Sub);
}

std::expected<std::vector<std::uint8_t>, RenderError> render_page_thumbnail(
    PdfiumLock& pdfium, std::string_view load_failure, const RenderSource& document,
    std::uint64_t page_index) {
    return render_page_png(pdfium, load_failure, document, page_index, THUMBNAIL_WIDTH);
}

}  // namespace velkora::pdfium
