/*
 * Builds a PDF through cairo, one picture a sheet, and passes the bytes to a sink while cairo
 * produces them. A picture comes either as packed RGB samples, which are copied into a cairo
 * surface, or is drawn by a callback straight into a pixel buffer; both ways end in one method
 * that scales it onto the sheet and emits the page. Cairo keeps the first error in its objects, so
 * methods draw first and read the status afterwards, and a refusal by the sink shows up there too.
 * The document is complete only after a successful `finish()`; destroying it earlier drops the
 * rest.
 */
#include "printing/cairo_pdf_pages.hpp"

#include <cstdint>
#include <limits>

#include "velkora-expected/try.hpp"

namespace velkora::printing {
namespace {

constexpr double kPointsPerInch = 72.0;

std::expected<void, cairo_status_t> cairo_result(cairo_status_t status) {
    if (status == CAIRO_STATUS_SUCCESS) return {};
    return std::unexpected(status);
}

// The picture as a cairo surface of 24-bit RGB pixels (each in 32 bits, rows at cairo's stride).
cairo_surface_t* rgb24_surface(const dynlib::CairoLibrary& cairo, const image::PictureView& picture) {
    // Cairo takes sizes as `int`, so a larger one would turn negative in the cast. The surface
    // asked for with -1 carries cairo's own error, which place_picture finds in its status check
    // and then releases.
    constexpr auto widest = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    if (picture.width > widest || picture.height > widest) {
        return cairo.cairo_image_surface_create(CAIRO_FORMAT_RGB24, -1, -1);  // an invalid-size surface
    }
    cairo_surface_t* surface = cairo.cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(picture.width),
                                                                static_cast<int>(picture.height));
    if (cairo.cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
    // Cairo requires a flush before its pixels are touched directly and `mark_dirty` after it;
    // otherwise it may work with outdated contents.
    cairo.cairo_surface_flush(surface);
    unsigned char* data = cairo.cairo_image_surface_get_data(surface);
    const auto stride = static_cast<std::size_t>(cairo.cairo_image_surface_get_stride(surface));
    // The samples are three bytes a pixel without padding between rows, so `from` simply runs on
    // while each target row starts at the stride. A picture 3 pixels wide reads 9 bytes a row and
    // fills a row of 12.
    const std::uint8_t* from = picture.samples.data();
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (std::uint32_t x = 0; x < picture.width; ++x, from += 3) {
            // Cairo reads each pixel as one native 32-bit number with red above green above blue:
            // 255, 128, 0 becomes 0x00FF8000.
            row[x] = (std::uint32_t{from[0]} << 16) | (std::uint32_t{from[1]} << 8) | from[2];
        }
    }
    cairo.cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace

// `this` is handed to cairo as the closure of `write`, so the object must stay at its address
// while the surface lives. Errors of the calls here are kept by cairo and not reported by the
// constructor.
CairoPdfPages::CairoPdfPages(const dynlib::CairoLibrary& cairo, const PrintSheet& sheet, const std::string& title,
                             Sink sink)
    : cairo_(cairo), sink_(std::move(sink)) {
    surface_ = cairo_.cairo_pdf_surface_create_for_stream(&CairoPdfPages::write, this, sheet.width, sheet.height);
    if (!title.empty()) cairo_.cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cr_ = cairo_.cairo_create(surface_);
}

CairoPdfPages::~CairoPdfPages() {
    // Destroying an unfinished surface finishes it: its trailer must not reach the sink.
    dropping_ = true;
    if (cr_ != nullptr) cairo_.cairo_destroy(cr_);
    if (surface_ != nullptr) cairo_.cairo_surface_destroy(surface_);
}

// Called by cairo for each piece of output. A refusal by the sink becomes a write error that stays
// on the surface, where `status()` finds it.
cairo_status_t CairoPdfPages::write(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<CairoPdfPages*>(closure);
    if (self->dropping_) return CAIRO_STATUS_SUCCESS;
    const bool taken = self->sink_(std::string_view(reinterpret_cast<const char*>(data), length));
    return taken ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// Both objects are asked, since a drawing error sits on the context and a stream error on the
// surface.
std::expected<void, cairo_status_t> CairoPdfPages::status() const {
    if (auto drawn = cairo_result(cairo_.cairo_status(cr_)); !drawn) return drawn;
    return cairo_result(cairo_.cairo_surface_status(surface_));
}

std::expected<void, cairo_status_t> CairoPdfPages::add_page(const image::PictureView& picture, PixelRect rect,
                                                            const DeviceCaps& caps) {
    // An empty rectangle or picture still gives a blank sheet, which keeps the page count right
    // and keeps a zero size out of the divisions in place_picture.
    if (rect.width <= 0 || rect.height <= 0 || picture.width == 0 || picture.height == 0) {
        cairo_.cairo_show_page(cr_);
        return status();
    }
    return place_picture(rgb24_surface(cairo_, picture), picture.width, picture.height, rect, caps);
}

std::expected<bool, cairo_status_t> CairoPdfPages::add_filled_page(
    std::uint32_t width, std::uint32_t height, PixelRect rect, const DeviceCaps& caps,
    const std::function<bool(const pdfium::BgrxPixels&)>& fill) {
    if (rect.width <= 0 || rect.height <= 0 || width == 0 || height == 0) {
        cairo_.cairo_show_page(cr_);
        VELKORA_TRY_VOID(status());
        return true;
    }
    constexpr auto widest = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    if (width > widest || height > widest) return std::unexpected(CAIRO_STATUS_INVALID_SIZE);
    const int stride = cairo_.cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, static_cast<int>(width));
    if (stride <= 0) return std::unexpected(CAIRO_STATUS_INVALID_STRIDE);
    // The buffer isn't cleared between sheets: at an unchanged size it still holds the last
    // picture, and whatever `fill` leaves unpainted would show it.
    picture_pixels_.resize(static_cast<std::size_t>(stride) * height);
    const pdfium::BgrxPixels pixels{picture_pixels_.data(), width, height, static_cast<std::size_t>(stride)};
    if (!fill(pixels)) return false;
    // Cairo uses the buffer in place without copying it, so it must not be resized before
    // place_picture has finished this surface.
    cairo_surface_t* image = cairo_.cairo_image_surface_create_for_data(
        picture_pixels_.data(), CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height), stride);
    VELKORA_TRY_VOID(place_picture(image, width, height, rect, caps));
    return true;
}

// Takes over `image` and releases it on both ways out, including when the surface came in with an
// error.
std::expected<void, cairo_status_t> CairoPdfPages::place_picture(cairo_surface_t* image, std::uint32_t width,
                                                                 std::uint32_t height, PixelRect rect,
                                                                 const DeviceCaps& caps) {
    if (auto made = cairo_result(cairo_.cairo_surface_status(image)); !made) {
        cairo_.cairo_surface_destroy(image);
        return made;
    }
    // A PDF surface measures in points, 72 to the inch. At 300 dpi a device pixel is 72 / 300 =
    // 0.24 points, so a rectangle 1000 pixels wide covers 240 points.
    const double x_points = kPointsPerInch / caps.dpi_x;
    const double y_points = kPointsPerInch / caps.dpi_y;
    cairo_.cairo_save(cr_);
    // The shift comes before the scaling, or the offset would be scaled as well. The origin is
    // added as it is, without conversion from pixels.
    cairo_.cairo_translate(cr_, caps.origin_x + rect.x * x_points, caps.origin_y + rect.y * y_points);
    // From here one unit is one picture pixel: 500 pixels over 240 points give a factor of 0.48.
    // Save and restore around this keep it from carrying over to the next sheet.
    cairo_.cairo_scale(cr_, rect.width * x_points / width, rect.height * y_points / height);
    cairo_.cairo_set_source_surface(cr_, image, 0, 0);
    cairo_.cairo_pattern_set_filter(cairo_.cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_.cairo_rectangle(cr_, 0, 0, width, height);
    cairo_.cairo_fill(cr_);
    cairo_.cairo_restore(cr_);
    // The picture lives until its page is written: released earlier, cairo would copy it. Once
    // written it is finished, so that nothing of cairo reads its pixels any more.
    cairo_.cairo_show_page(cr_);
    cairo_.cairo_surface_finish(image);
    cairo_.cairo_surface_destroy(image);
    return status();
}

// Two kinds of failure are kept apart. An error of `fill` is held in `filled`, while the
// callback's false stops the sheet, and it is returned unchanged; an error of cairo goes through
// `aborted`. For an empty sheet `fill` isn't called and `filled` stays a success.
std::expected<void, AppError> draw_filled_page_on(
    CairoPdfPages& pages, std::uint32_t width, std::uint32_t height, PixelRect rect, const DeviceCaps& caps,
    const PictureFill& fill, const std::function<std::unexpected<AppError>(const char*)>& aborted) {
    std::expected<void, AppError> filled;
    auto added = pages.add_filled_page(width, height, rect, caps, [&](const pdfium::BgrxPixels& pixels) {
        filled = fill(pixels);
        return filled.has_value();
    });
    if (!added) return aborted(pages.text_of(added.error()));
    return filled;
}

const char* CairoPdfPages::text_of(cairo_status_t status) const { return cairo_.cairo_status_to_string(status); }

// Finishing sends the last bytes through the sink, so the status has to be read afterwards to
// notice a refusal of them.
std::expected<void, cairo_status_t> CairoPdfPages::finish() {
    cairo_.cairo_surface_finish(surface_);
    return status();
}

}  // namespace velkora::printing
