#pragma once
// Where printed pages go: a print device takes one document of page pictures, each scaled into a
// rectangle of its printable area. Two devices exist: a PDF file (pdf_file_device.hpp) and a
// print queue of the system (cups_device.hpp). A device is used by one thread at a time.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "velkora-image/picture.hpp"
#include "velkora-pdfium/render.hpp"
#include "velkora-app-base/errors/app_error.hpp"
#include "velkora-app-base/print_dialog.hpp"

namespace velkora {

// What a device offers: its printable area in device pixels, its dots per inch, and where the
// printable area begins on the sheet, in points.
struct DeviceCaps {
    double horz_res = 0.0;
    double vert_res = 0.0;
    double dpi_x = 0.0;
    double dpi_y = 0.0;
    double origin_x = 0.0;
    double origin_y = 0.0;
};

// The capabilities of a device printing on `sheet`: the printable size in points at the sheet's
// resolution, rounded to whole pixels.
DeviceCaps sheet_caps(const PrintSheet& sheet);

// A rectangle of device pixels, from the top-left corner of the printable area.
struct PixelRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Draws a page's picture into the pixels it is given (velkora-pdfium's BgrxPixels, their size the
// picture's).
using PictureFill = std::function<std::expected<void, AppError>(const pdfium::BgrxPixels& pixels)>;

class PrintDevice {
public:
    virtual ~PrintDevice() = default;

    virtual DeviceCaps caps() const = 0;
    // Starts the print document with the job's title `name`. Error: PrinterRefusedJob.
    virtual std::expected<void, AppError> start_doc(const std::string& name) = 0;
    // One page: the picture scaled into `rect`.
    virtual std::expected<void, AppError> draw_page(const image::PictureView& picture, PixelRect rect) = 0;
    // One page whose picture of `width` × `height` pixels `fill` draws, scaled into `rect`. A device
    // that keeps such pixels itself lets `fill` draw straight into them; this one fills pixels of
    // its own and hands them on to draw_page. Errors: that of `fill`; those of draw_page.
    virtual std::expected<void, AppError> draw_filled_page(std::uint32_t width, std::uint32_t height, PixelRect rect,
                                                           const PictureFill& fill);
    // Ends the document: the printer has the whole job, or the file is in place.
    virtual std::expected<void, AppError> end_doc() = 0;
    // Drops a started document: the printer's job is cancelled, no file is written. Nothing when
    // no document is under way.
    virtual void abort_doc() = 0;
};

}  // namespace velkora
