#pragma once
// Page pictures drawn by PDFium.
//
// Every function here calls PDFium. The engine-taking ones expect the caller to hold the PDFium
// lock (a PdfiumLock::Guard); the PdfiumLock-taking ones take it themselves. None takes any other
// lock, so a caller that holds the documents lock may call them (documents lock first, then the
// PDFium lock, never the reverse).
//
// Pictures are drawn on opaque white, with annotations. The pixel width is the target width and
// the height follows the page's aspect ratio, rounded; a picture with no pixels, or with more than
// kMaxPicturePixels, fails with RenderErrorKind::Pdfium. A page that PDFium cannot load, an index
// at or beyond the page count and a document PDFium cannot open fail the same way; a document that
// opened stays cached even when its page fails.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "velkora-image/picture.hpp"
#include "velkora-pdfium/engine.hpp"
#include "velkora-pdfium/page_region.hpp"
#include "velkora-pdfium/render_error.hpp"
#include "velkora-pdfium/render_source.hpp"

namespace velkora::pdfium {

// Pixels a caller keeps for a page picture: `width` × `height` of four bytes each, blue, green,
// red and one unused (cairo's 24-bit RGB on this processor), rows `stride` bytes apart.
struct BgrxPixels {
    std::uint8_t* first = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;
};

// The size of the picture render_page_image draws of the page at `width` pixels. Errors: those
// of render_page_image.
std::expected<PictureSize, RenderError> page_picture_size(PdfiumEngine& engine, const RenderSource& document,
                                                          std::uint64_t page_index, std::uint32_t width);

// Draws what render_page_image draws at the pixels' width straight into the caller's pixels,
// without a picture of its own. Pixels of another size than page_picture_size gives, and pixels
// PDFium cannot take, fail with RenderErrorKind::Pdfium; else the errors of render_page_image.
std::expected<void, RenderError> render_page_into(PdfiumEngine& engine, const RenderSource& document,
                                                  std::uint64_t page_index, bool draw_forms, const BgrxPixels& pixels);

// Draws one page of `document` at `width` pixels, as a picture with layout Rgb. With `draw_forms`
// the widgets of interactive form fields are drawn too.
std::expected<image::Picture, RenderError> render_page_image(PdfiumEngine& engine, const RenderSource& document,
                                                             std::uint64_t page_index, std::uint32_t width,
                                                             bool draw_forms);

// The same render with forms drawn, encoded in the same call (so under the caller's PDFium lock)
// as an RGBA PNG with adaptive row filters. Encoder failures: RenderErrorKind::Png.
std::expected<std::vector<std::uint8_t>, RenderError> render_page_png_cached(PdfiumEngine& engine,
                                                                             const RenderSource& document,
                                                                             std::uint64_t page_index,
                                                                             std::uint16_t width);

// A page picture for the user interface: takes the PDFium lock, draws with forms, releases the
// lock, then encodes an RGB PNG (Sub filter on every row). Errors:
//  - no engine: RenderErrorKind::Unavailable with `load_failure` (the text kept from start-up),
//    "Растр недоступен: …";
//  - a render failure: RenderErrorKind::NotRendered, "Страница не отрисована: PDFium: …";
//  - an encoder failure: RenderErrorKind::Png.
std::expected<std::vector<std::uint8_t>, RenderError> render_page_png(PdfiumLock& pdfium, std::string_view load_failure,
                                                                      const RenderSource& document,
                                                                      std::uint64_t page_index, std::uint32_t width);

// Rows `first_row` .. `first_row` + `rows` − 1 of the picture that render_page_png draws at
// `width`, across its whole width: drawn without the rest of the page (render_page_region, with
// forms) and encoded alike. Rows past the picture's end are left out; a band that keeps no row
// fails with RenderErrorKind::NotRendered, "Страница не отрисована: полоса вне картинки". Other
// errors as render_page_png.
std::expected<std::vector<std::uint8_t>, RenderError> render_page_rows_png(
    PdfiumLock& pdfium, std::string_view load_failure, const RenderSource& document, std::uint64_t page_index,
    std::uint32_t width, std::uint32_t first_row, std::uint32_t rows);

// render_page_png at THUMBNAIL_WIDTH.
std::expected<std::vector<std::uint8_t>, RenderError> render_page_thumbnail(PdfiumLock& pdfium,
                                                                            std::string_view load_failure,
                                                                            const RenderSource& document,
                                                                            std::uint64_t page_index);

}  // namespace velkora::pdfium
