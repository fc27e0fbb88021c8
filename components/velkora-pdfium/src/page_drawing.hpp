#pragma once
// What every page render shares: the page of a cached document loaded, the size of its picture
// at a pixel width, a white bitmap, the page drawn into it with the picture's origin anywhere on
// it, and the drawn pixels read back. Every function expects the caller to hold the PDFium lock.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velkora-image/picture.hpp"
#include "velkora-pdfium/engine.hpp"
#include "velkora-pdfium/render.hpp"
#include "velkora-pdfium/render_error.hpp"
#include "velkora-pdfium/render_source.hpp"

#include "binding.hpp"
#include "released.hpp"

namespace velkora::pdfium::detail {

RenderError pdfium_error(std::string detail);

// "картинка {width}×{height} не создаётся", RenderErrorKind::Pdfium.
RenderError picture_not_created(int width, int height);

// One page of a cached document, with its document's form handle (null without an interactive
// form) and its displayed size in points. A page the cache keeps stays loaded until the next call
// into the cache; one of an anonymous source is owned by `alone` and closes with it.
struct LoadedPage {
    abi::Page page = nullptr;
    abi::FormHandle form = nullptr;
    double width = 0.0;
    double height = 0.0;
    std::optional<PageGuard> alone;
};

// Looks the document up (opening it on a miss) and its page (loading it on a miss; the cache keeps
// the last pages drawn of each document, with the images PDFium decoded for them). Errors,
// RenderErrorKind::Pdfium:
// the document's own, an index at or beyond the page count, a page PDFium cannot load.
std::expected<LoadedPage, RenderError> load_page(PdfiumEngine& engine, const RenderSource& document,
                                                 std::uint64_t page_index);

// The same page loaded afresh for this render alone, whatever the cache keeps: what the render
// changes on it (objects taken off) changes nothing of the kept page.
std::expected<LoadedPage, RenderError> load_page_alone(PdfiumEngine& engine, const RenderSource& document,
                                                       std::uint64_t page_index);

// Points to pixels, and the whole picture's size in pixels.
struct Geometry {
    double scale;
    int width;
    int height;
};

// The page's picture at `width` pixels: the height follows the aspect ratio, rounded. A picture
// with no pixels or with more than kMaxPicturePixels fails with RenderErrorKind::Pdfium.
std::expected<Geometry, RenderError> picture_geometry(const LoadedPage& page, std::uint32_t width);

// A BGRA bitmap of `width` × `height` pixels filled with opaque white.
std::expected<BitmapGuard, RenderError> white_bitmap(const PdfiumBinding& pdfium, int width, int height);

// A bitmap of PDFium over the caller's pixels, filled with opaque white. Pixels PDFium cannot take
// (none, a stride below four bytes a pixel, sizes past its range) fail with RenderErrorKind::Pdfium.
std::expected<BitmapGuard, RenderError> white_bitmap_over(const PdfiumBinding& pdfium, const BgrxPixels& pixels);

// The byte order of a bitmap's pixels as drawn: R, G, B, A (a BGRA bitmap read as RGBA), or
// B, G, R and the fourth byte (PDFium's own order, a BGRx bitmap's).
enum class PixelOrder { Rgba, Bgrx };

// Draws the page, with annotations, as the picture of `size` whose pixel (left, top) falls on
// the bitmap's first pixel; what falls beyond the bitmap is not drawn. With `draw_forms` the
// widgets of interactive form fields are drawn too.
std::expected<void, RenderError> draw_page(const PdfiumBinding& pdfium, abi::Bitmap bitmap, const LoadedPage& page,
                                           const Geometry& size, int left, int top, bool draw_forms,
                                           PixelOrder order = PixelOrder::Rgba);

// Pixels of a bitmap: columns left .. left + width − 1, rows top .. top + height − 1.
struct BitmapArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Copies `area` (inside the bitmap) of a drawn bitmap of `width` × `height` into a picture of
// `layout` (Rgb drops the alpha byte, Rgba keeps it). A bitmap of another size or layout fails
// with RenderErrorKind::Pdfium.
std::expected<image::Picture, RenderError> read_bitmap(const PdfiumBinding& pdfium, abi::Bitmap bitmap, int width,
                                                       int height, image::PictureLayout layout, const BitmapArea& area);

// Runs a render, turning a failed allocation of ours into an error value.
template <typename Render>
auto guarded(Render&& render) -> decltype(render()) {
    try {
        return render();
    } catch (const std::bad_alloc&) {
        return std::unexpected(pdfium_error("не хватает памяти для картинки"));
    }
}

}  // namespace velkora::pdfium::detail
