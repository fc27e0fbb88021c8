#pragma once
// A PDF of page pictures drawn by cairo, one sheet a page, its bytes handed on as cairo writes
// them: to memory for a file, to the print server for a queue.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "velkora-dynlib/cairo.hpp"
#include "velkora-work/printing/print_device.hpp"

namespace velkora::printing {

class CairoPdfPages {
public:
    // Takes the bytes cairo writes; false stops the document with a write error.
    using Sink = std::function<bool(std::string_view bytes)>;

    // A document of sheets of `sheet`'s size titled `title` (no title when empty), drawn by the
    // loaded `cairo`. Check status().
    CairoPdfPages(const dynlib::CairoLibrary& cairo, const PrintSheet& sheet, const std::string& title, Sink sink);
    // Without finish() the document is dropped: the sink gets nothing more.
    ~CairoPdfPages();
    CairoPdfPages(const CairoPdfPages&) = delete;
    CairoPdfPages& operator=(const CairoPdfPages&) = delete;

    // cairo's text of the first failure, or nothing.
    std::expected<void, cairo_status_t> status() const;
    // One sheet with the picture scaled into `rect` of the printable area that `caps` describe.
    // The picture goes into cairo as 24-bit RGB with cairo's row stride, filtered GOOD.
    std::expected<void, cairo_status_t> add_page(const image::PictureView& picture, PixelRect rect,
                                                 const DeviceCaps& caps);
    // One sheet with a picture of `width` × `height` pixels that `fill` draws straight into the
    // pixels of cairo's picture surface, placed as add_page places its picture; false when `fill`
    // answered false (nothing is added then). Errors: cairo's.
    std::expected<bool, cairo_status_t> add_filled_page(std::uint32_t width, std::uint32_t height, PixelRect rect,
                                                        const DeviceCaps& caps,
                                                        const std::function<bool(const pdfium::BgrxPixels&)>& fill);
    // Writes the rest of the document to the sink.
    std::expected<void, cairo_status_t> finish();
    // cairo's text of a failure.
    const char* text_of(cairo_status_t status) const;

private:
    static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length);
    // Draws the picture surface scaled into `rect` on a sheet of its own, then lets it go.
    std::expected<void, cairo_status_t> place_picture(cairo_surface_t* image, std::uint32_t width, std::uint32_t height,
                                                      PixelRect rect, const DeviceCaps& caps);

    const dynlib::CairoLibrary& cairo_;
    Sink sink_;
    bool dropping_ = false;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    // The pixels of the pictures of add_filled_page, kept from sheet to sheet: a sheet's picture
    // surface is finished once the sheet is written, before the next one draws into them.
    std::vector<unsigned char> picture_pixels_;
};

// A device's draw_filled_page on `pages`: the error of `fill` as it is, a failure of cairo as
// `aborted` makes it of cairo's text.
std::expected<void, AppError> draw_filled_page_on(CairoPdfPages& pages, std::uint32_t width, std::uint32_t height,
                                                  PixelRect rect, const DeviceCaps& caps, const PictureFill& fill,
                                                  const std::function<std::unexpected<AppError>(const char*)>& aborted);

}  // namespace velkora::printing
