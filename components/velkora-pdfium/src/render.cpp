/*
 * Renders pages as RGB pictures, into pixels the caller owns, or as PNG files. The functions that
 * take an engine run under a PDFium lock the caller already holds, while those that take a
 * PdfiumLock acquire it themselves through window_png and encode after releasing it. Whole-page
 * pictures go through render_pixels; a band of rows goes through the region renderer instead. Page
 * and bitmap errors travel back as values, and window_png then narrows their kinds for its
 * callers.
 */
#include "velkora-pdfium/render.hpp"

#include "velkora-expected/try.hpp"
#include "velkora-image/png_encoder.hpp"
#include "velkora-pdfium/limits.hpp"
#include "velkora-pdfium/page_region.hpp"

#include "cache_access.hpp"
#include "page_drawing.hpp"

namespace velkora::pdfium {
namespace {

using detail::CacheAccess;
using detail::guarded;

// Looks the document up, draws one page on white and reads it back as a picture of `layout`.
std::expected<image::Picture, RenderError> render_pixels(PdfiumEngine& engine, const RenderSource& document,
                                                         std::uint64_t page_index, std::uint32_t width, bool draw_forms,
                                                         image::PictureLayout layout) {
    const detail::PdfiumBinding& pdfium = CacheAccess::binding(engine.document_cache());
    // A page the cache keeps is valid only until the next call into the cache, so nothing between
    // this line and the end of the drawing may look up another page.
    VELKORA_TRY(const auto page, detail::load_page(engine, document, page_index));
    VELKORA_TRY(const auto size, detail::picture_geometry(page, width));
    VELKORA_TRY(const auto bitmap, detail::white_bitmap(pdfium, size.width, size.height));
    // The bitmap is exactly as large as the picture, so the origin is (0, 0) and nothing is cut
    // off.
    VELKORA_TRY_VOID(detail::draw_page(pdfium, bitmap.get(), page, size, 0, 0, draw_forms));
    // The samples are copied out here, before the bitmap's guard destroys it on return.
    return detail::read_bitmap(pdfium, bitmap.get(), size.width, size.height, layout, {0, 0, size.width, size.height});
}

// Encodes samples as a PNG and turns the encoder's failure into RenderErrorKind::Png, keeping its
// text. Needs no engine, so it can run with or without the PDFium lock.
std::expected<std::vector<std::uint8_t>, RenderError> encode(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                             std::uint32_t height, image::PngChannels channels,
                                                             image::PngRowFilter filter) {
    auto png = image::encode_png(pixels, width, height, channels, filter);
    if (!png) return std::unexpected(RenderError{RenderErrorKind::Png, std::move(png.error().text)});
    return std::move(*png);
}

}  // namespace

std::expected<image::Picture, RenderError> render_page_image(PdfiumEngine& engine, const RenderSource& document,
                                                             std::uint64_t page_index, std::uint32_t width,
                                                             bool draw_forms) {
    return guarded(
        [&] { return render_pixels(engine, document, page_index, width, draw_forms, image::PictureLayout::Rgb); });
}

// Tells the size a render at this width would have, without creating a bitmap. It uses the same
// geometry as the renders, so a buffer of this size passes the check in render_page_into. The page
// is still loaded, with the errors that can bring.
std::expected<PictureSize, RenderError> page_picture_size(PdfiumEngine& engine, const RenderSource& document,
                                                          std::uint64_t page_index, std::uint32_t width) {
    return guarded([&]() -> std::expected<PictureSize, RenderError> {
        VELKORA_TRY(const auto page, detail::load_page(engine, document, page_index));
        VELKORA_TRY(const auto size, detail::picture_geometry(page, width));
        return PictureSize{static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height)};
    });
}

// Draws the page straight into the caller's pixels, whose width sets the scale. The height must be
// the one that follows from the page: for a page of 600×800 points and a width of 300, the scale
// is 0.5 and only a height of 400 is accepted.
std::expected<void, RenderError> render_page_into(PdfiumEngine& engine, const RenderSource& document,
                                                  std::uint64_t page_index, bool draw_forms, const BgrxPixels& pixels) {
    return guarded([&]() -> std::expected<void, RenderError> {
        const detail::PdfiumBinding& pdfium = CacheAccess::binding(engine.document_cache());
        VELKORA_TRY(const auto page, detail::load_page(engine, document, page_index));
        VELKORA_TRY(const auto size, detail::picture_geometry(page, pixels.width));
        // Checked before the bitmap is made, because making it fills the pixels with white: on a
        // mismatch the caller's buffer keeps its contents.
        if (static_cast<std::uint32_t>(size.width) != pixels.width ||
            static_cast<std::uint32_t>(size.height) != pixels.height)
            return std::unexpected(detail::pdfium_error("картинка страницы другого размера"));
        // The bitmap lies over the caller's memory, so the drawing lands there directly and needs
        // no read-back.
        VELKORA_TRY(const auto bitmap, detail::white_bitmap_over(pdfium, pixels));
        // Bgrx keeps PDFium's own byte order, the one the caller's pixels use; the default order
        // would swap red and blue.
        return detail::draw_page(pdfium, bitmap.get(), page, size, 0, 0, draw_forms, detail::PixelOrder::Bgrx);
    });
}

// Encodes inside the call, so the caller's PDFium lock is held during compression too, unlike in
// window_png. Form widgets are drawn, and the alpha byte is kept in the PNG.
std::expected<std::vector<std::uint8_t>, RenderError> render_page_png_cached(PdfiumEngine& engine,
                                                                             const RenderSource& document,
                                                                             std::uint64_t page_index,
                                                                             std::uint16_t width) {
    return guarded([&]() -> std::expected<std::vector<std::uint8_t>, RenderError> {
        auto pixels = render_pixels(engine, document, page_index, width, true, image::PictureLayout::Rgba);
        if (!pixels) return std::unexpected(pixels.error());
        return encode(pixels->samples, pixels->width, pixels->height, image::PngChannels::Rgba,
                      image::PngRowFilter::Adaptive);
    });
}

namespace {

// Draws with `draw` under the PDFium lock, then encodes the RGB picture as the window's pictures
// are: a PNG with the Sub filter on every row. A failure of `draw` becomes NotRendered with its
// text, unless it is one already.
template <typename Draw>
std::expected<std::vector<std::uint8_t>, RenderError> window_png(PdfiumLock& pdfium, std::string_view load_failure,
                                                                 const Draw& draw) {
    // Declared outside the block so that the picture outlives the lock. It owns copied samples, so
    // encoding needs nothing from PDFium and other renders can proceed meanwhile.
    std::expected<image::Picture, RenderError> image;
    {
        const auto guard = pdfium.lock();
        if (!guard.engine()) {
            // Returned directly, so a missing engine stays Unavailable and is not turned into
            // NotRendered below.
            return std::unexpected(RenderError{RenderErrorKind::Unavailable, std::string(load_failure)});
        }
        image = draw(*guard.engine());
    }
    if (!image && image.error().kind == RenderErrorKind::NotRendered) {
        return std::unexpected(std::move(image.error()));
    }
    if (!image) {
        // For example, a width that gives a picture with no pixels arrives as Pdfium and leaves as
        // NotRendered. Encoding comes later, so its failures keep the kind Png.
        return std::unexpected(RenderError{RenderErrorKind::NotRendered, image.error().message()});
    }
    return encode(image->samples, image->width, image->height, image::PngChannels::Rgb, image::PngRowFilter::Sub);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, RenderError> render_page_png(PdfiumLock& pdfium, std::string_view load_failure,
                                                                      const RenderSource& document,
                                                                      std::uint64_t page_index, std::uint32_t width) {
    return window_png(pdfium, load_failure, [&](PdfiumEngine& engine) {
        return render_page_image(engine, document, page_index, width, true);
    });
}

// Renders the rows from first_row on, across the full width of the picture. A band that runs past
// the bottom is shortened: with 1000 rows in the picture, 50 rows from row 990 give a PNG of 10
// rows, while a start at row 1000 is an error.
std::expected<std::vector<std::uint8_t>, RenderError> render_page_rows_png(
    PdfiumLock& pdfium, std::string_view load_failure, const RenderSource& document, std::uint64_t page_index,
    std::uint32_t width, std::uint32_t first_row, std::uint32_t rows) {
    return window_png(pdfium, load_failure, [&](PdfiumEngine& engine) -> std::expected<image::Picture, RenderError> {
        // The picture's width is passed in after the page is measured, so the band spans it
        // exactly without a second lookup.
        const RegionOfPicture band = [&](const PictureSize& picture) {
            return PixelRegion{0, first_row, picture.width, rows};
        };
        auto region = render_page_region(engine, document, page_index, width, true, band);
        if (!region) return std::unexpected(std::move(region.error()));
        // The region renderer reports an empty band as success with an empty picture. It is made
        // an error here, already of the kind NotRendered, so window_png passes its text on
        // unchanged.
        if (region->pixels.width == 0 || region->pixels.height == 0) {
            return std::unexpected(RenderError{RenderErrorKind::NotRendered, "полоса вне картинки"});
        }
        return std::move(region->pixels);
    });
}

// Takes the same path as a full page PNG, at a fixed width; the height still follows the page's
// aspect ratio, so thumbnails of differently shaped pages differ in height.
std::expected<std::vector<std::uint8_t>, RenderError> render_page_thumbnail(PdfiumLock& pdfium,
                                                                            std::string_view load_failure,
                                                                            const RenderSource& document,
                                                                            std::uint64_t page_index) {
    return render_page_png(pdfium, load_failure, document, page_index, THUMBNAIL_WIDTH);
}

}  // namespace velkora::pdfium
