// Printing a job's pages on a device: the page list, the fitting of each page into the printable
// area, and the loop that renders and sends one page at a time.

#include "velkora-work/printing/print_pages.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>

#include "velkora-expected/try.hpp"
#include "velkora-image/rotations.hpp"
#include "velkora-pdfium/render.hpp"
#include "velkora-pdfium/render_source.hpp"
#include "velkora-documents/component_errors.hpp"

namespace velkora {
namespace {

constexpr double kPointsPerInch = 72.0;
// A finer device still gets pictures at this density at most. The target rectangle stays in the
// device's own pixels, so picture and rectangle may differ in size.
constexpr double kMaxRenderDpi = 300.0;
constexpr unsigned kClockwise = 1;
constexpr unsigned kCounterClockwise = 3;
constexpr std::uint16_t kQuarterClockwise = 90;

// Cut towards zero into 32 bits; a value that is no number becomes 0.
std::int32_t device_pixels(double value) {
    // NaN would pass through the clamp, and casting it to an integer is undefined.
    if (std::isnan(value)) return 0;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // The clamp must come before the cast, because casting a value outside the 32-bit range is
    // undefined. For example, -3.7 becomes -3.
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), lowest, highest));
}

// The smaller of the ratios that are numbers, at most 1; 1 when neither is a number.
double fit_scale(double across, double down) {
    std::optional<double> smaller;
    for (const double ratio : {across, down}) {
        if (!std::isnan(ratio)) smaller = smaller ? std::min(*smaller, ratio) : ratio;
    }
    // The cap at 1 means pages are shrunk but not enlarged: ratios 0.8 and 1.2 give 0.8, while 1.5
    // and 2 give 1.
    return std::min(smaller.value_or(1.0), 1.0);
}

// What `draw` answers with PDFium's engine, under the PDFium lock for this call only; a render
// error becomes its application error.
template <typename T, typename Draw>
std::expected<T, AppError> with_renderer(const pdfium::PdfiumHandle& renderer, const Draw& draw) {
    if (!renderer) return std::unexpected(AppError::of(ErrorKind::RendererNotLoaded));
    // The guard lives until the function returns, so the result is also moved out under the lock.
    const auto guard = renderer->lock();
    if (guard.engine() == nullptr) return std::unexpected(AppError::of(ErrorKind::RendererNotLoaded));
    auto drawn = draw(*guard.engine());
    if (!drawn) return std::unexpected(from_render_error(drawn.error()));
    if constexpr (std::is_void_v<T>) return {};
    else return std::move(*drawn);
}

// One page drawn by PDFium.
std::expected<image::Picture, AppError> render_page(const pdfium::PdfiumHandle& renderer,
                                                    const pdfium::RenderSource& source, std::uint64_t index,
                                                    std::uint32_t width) {
    return with_renderer<image::Picture>(renderer, [&](pdfium::PdfiumEngine& engine) {
        return pdfium::render_page_image(engine, source, index, width, true);
    });
}

// An upright page drawn by PDFium straight into the device's pixels.
std::expected<void, AppError> send_upright_page(PrintDevice& device, const pdfium::PdfiumHandle& renderer,
                                                const pdfium::RenderSource& source, std::uint64_t index,
                                                std::uint32_t width, PixelRect rect) {
    // The size is asked for in a lock of its own, and the fill callback below takes the lock
    // again. PDFium is therefore not held while the device prepares its buffer or writes the
    // finished page.
    auto size = with_renderer<pdfium::PictureSize>(renderer, [&](pdfium::PdfiumEngine& engine) {
        return pdfium::page_picture_size(engine, source, index, width);
    });
    if (!size) return std::unexpected(std::move(size.error()));
    return device.draw_filled_page(size->width, size->height, rect, [&](const pdfium::BgrxPixels& pixels) {
        return with_renderer<void>(renderer, [&](pdfium::PdfiumEngine& engine) {
            return pdfium::render_page_into(engine, source, index, true, pixels);
        });
    });
}

std::expected<void, AppError> send_pages(PrintDevice& device, PrintPages job, std::span<const std::uint64_t> pages,
                                         const std::stop_token& stop) {
    const DeviceCaps caps = device.caps();
    const double dpi = render_dpi(caps);
    // Only job.bytes is moved out; the sizes, rotations and renderer in job are still used in the
    // loop.
    const pdfium::RenderSource source = pdfium::anonymous_render_source(
        std::make_shared<const std::string>(std::move(job.bytes)));
    for (const std::uint64_t index : pages) {
        // A page number past the end is skipped without an error.
        if (index >= job.page_sizes.size()) continue;
        // Cancelling takes effect between pages; a page already being drawn is finished first.
        if (stop.stop_requested()) return std::unexpected(AppError::of(ErrorKind::Cancelled));
        const pdf::PageSize size = job.page_sizes[index];
        // A page with no entry in the rotation list counts as unrotated.
        const std::uint16_t rotate = index < job.page_rotations.size() ? job.page_rotations[index] : 0;
        const std::uint32_t width = picture_width(dpi, size.width);
        const PagePlacement placement = place_page(caps, size, rotate);
        // An upright page can be drawn straight into the device's pixels. A turned one needs a
        // full picture first, which is then rotated.
        if (placement.quarter_turns == 0) {
            if (auto sent = send_upright_page(device, job.renderer, source, index, width, placement.rect); !sent)
                return sent;
            continue;
        }
        VELKORA_TRY(auto picture, render_page(job.renderer, source, index, width));
        const image::Picture turned = image::rotated_clockwise(picture, placement.quarter_turns);
        if (auto drawn = device.draw_page(turned, placement.rect); !drawn) return drawn;
    }
    return {};
}

}  // namespace

// Ranges are zero-based, include both ends and may be given backwards. With five pages, {5, 3} is
// cut to 3, 4 and {-2, 1} to 0, 1. Overlapping ranges repeat their pages, in the order given. No
// ranges at all means every page, but an empty list of ranges means none.
std::vector<std::uint64_t> pages_to_print(const std::optional<std::vector<PageRange>>& ranges,
                                          std::uint64_t page_count) {
    std::vector<std::uint64_t> pages;
    if (!ranges) {
        for (std::uint64_t page = 0; page < page_count; ++page) pages.push_back(page);
        return pages;
    }
    // Without this return, page_count - 1 below would wrap round to a huge number.
    if (page_count == 0) return pages;
    const auto last_page = static_cast<std::int64_t>(
        std::min<std::uint64_t>(page_count - 1, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    for (const PageRange& range : *ranges) {
        const std::int64_t from = std::max<std::int64_t>(std::min(range.first, range.last), 0);
        const std::int64_t to = std::min(std::max(range.first, range.last), last_page);
        for (std::int64_t page = from; page <= to; ++page) pages.push_back(static_cast<std::uint64_t>(page));
    }
    return pages;
}

// The horizontal density alone decides: 600 dpi gives 300, 203 stays 203, and anything below 1
// becomes 1.
double render_dpi(const DeviceCaps& caps) {
    if (std::isnan(caps.dpi_x)) return 1.0;
    return std::clamp(caps.dpi_x, 1.0, kMaxRenderDpi);
}

std::uint32_t picture_width(double dpi, double page_width) {
    const double pixels = std::round(dpi * page_width / kPointsPerInch);
    constexpr double highest = std::numeric_limits<std::uint32_t>::max();
    // Written as a negation so that NaN, which fails every comparison, also ends up as a width of
    // 1.
    if (!(pixels >= 1.0)) return 1;
    return pixels >= highest ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(pixels);
}

// Fits the page into the printable area, centred, working in points and converting to device
// pixels at the end. At 144 dpi an area of 1080 by 1440 pixels is 540 by 720 points. A page of 720
// by 800 then gets k = min(0.75, 0.9) = 0.75 and becomes 540 by 600 points, so the rectangle
// starts at 0, 120 and measures 1080 by 1200 pixels.
PagePlacement place_page(const DeviceCaps& caps, pdf::PageSize page, std::uint16_t rotate) {
    const double area_width = caps.horz_res * kPointsPerInch / caps.dpi_x;
    const double area_height = caps.vert_res * kPointsPerInch / caps.dpi_y;
    const bool area_landscape = caps.vert_res < caps.horz_res;
    const bool page_landscape = page.width > page.height;
    PagePlacement placement;
    // A square counts as portrait on both sides, so a square page on a portrait sheet isn't
    // turned.
    if (area_landscape != page_landscape) {
        // A page with a rotation of 90 is turned the other way; the three clockwise quarters make
        // one counter-clockwise.
        placement.quarter_turns = rotate == kQuarterClockwise ? kCounterClockwise : kClockwise;
        // The picture will be turned before it is drawn, so the fit must use the turned shape. The
        // page was passed by value, so the caller's size is unchanged.
        std::swap(page.width, page.height);
    }
    const double k = fit_scale(area_width / page.width, area_height / page.height);
    // Each axis has its own scale, since a device may have different horizontal and vertical
    // densities.
    const double x_scale = caps.dpi_x / kPointsPerInch;
    const double y_scale = caps.dpi_y / kPointsPerInch;
    placement.rect = {device_pixels((area_width - page.width * k) / 2.0 * x_scale),
                      device_pixels((area_height - page.height * k) / 2.0 * y_scale),
                      device_pixels(page.width * k * x_scale), device_pixels(page.height * k * y_scale)};
    return placement;
}

std::expected<void, AppError> print_pages(PrintDevice& device, PrintPages job, std::span<const std::uint64_t> pages,
                                          std::stop_token stop) {
    const std::uint64_t count = job.page_sizes.size();
    // With no printable page the call succeeds before start_doc, so no document is opened and a
    // file target isn't touched.
    if (std::ranges::none_of(pages, [count](std::uint64_t page) { return page < count; })) return {};
    // A failed start returns without abort_doc, so a device must clean up after its own failed
    // start, as the PDF file device does.
    if (auto started = device.start_doc(job.name); !started) return started;
    auto printed = send_pages(device, std::move(job), pages, stop);
    if (printed) printed = device.end_doc();
    // This covers a failed page, a cancelled job and a failed end_doc alike, so a device must
    // accept abort_doc after end_doc has failed.
    if (!printed) device.abort_doc();
    return printed;
}

}  // namespace velkora
