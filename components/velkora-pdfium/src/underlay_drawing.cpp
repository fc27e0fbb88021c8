#include "underlay_drawing.hpp"

#include <cmath>
#include <cstdint>
#include <optional>

#include "velkora-expected/try.hpp"

#include "cache_access.hpp"
#include "region_drawing.hpp"

namespace velkora::pdfium::detail {
namespace {

// How far, in points, PDFium's bounds of the first object may lie from the underlay's box: its
// numbers are floats.
constexpr double kBoundsTolerance = 0.01;

bool near(float pdfium_value, double value) {
    return std::abs(static_cast<double>(pdfium_value) - value) <= kBoundsTolerance;
}

// Whether the page's first object is the underlay: an image over its box. (Its size in pixels is
// the caller's to know: PDFium would decode the picture's header to tell it.)
bool first_object_is(const PdfiumBinding& pdfium, abi::Page page, const Underlay& underlay) {
    if (pdfium.FPDFPage_CountObjects(page) < 1) return false;
    const abi::PageContent first = pdfium.FPDFPage_GetObject(page, 0);
    if (first == nullptr || pdfium.FPDFPageObj_GetType(first) != abi::FPDF_PAGEOBJ_IMAGE) return false;
    float left = 0, bottom = 0, right = 0, top = 0;
    return pdfium.FPDFPageObj_GetBounds(first, &left, &bottom, &right, &top) && near(left, underlay.left) &&
           near(bottom, underlay.bottom) && near(right, underlay.right) && near(top, underlay.top);
}

// Takes the page's first object off the loaded page.
bool remove_first_object(const PdfiumBinding& pdfium, abi::Page page) {
    const abi::PageContent first = pdfium.FPDFPage_GetObject(page, 0);
    if (first == nullptr || !pdfium.FPDFPage_RemoveObject(page, first)) return false;
    pdfium.FPDFPageObj_Destroy(first);
    return true;
}

// A bitmap of the drawn region holding the underlay's pixels there, opaque, in the byte order the
// renders draw in (red first); none when the rows do not come or are not what was asked.
std::optional<BitmapGuard> underlay_bitmap(const PdfiumBinding& pdfium, const Underlay& underlay,
                                           const PixelRegion& drawn) {
    const std::optional<image::PictureView> rows = underlay.rows(drawn.top, drawn.height);
    if (!rows || rows->width != underlay.width || rows->height != drawn.height ||
        (rows->layout != image::PictureLayout::Grey && rows->layout != image::PictureLayout::Rgb))
        return std::nullopt;
    const int w = static_cast<int>(drawn.width), h = static_cast<int>(drawn.height);
    BitmapGuard bitmap(pdfium, pdfium.FPDFBitmap_CreateEx(w, h, abi::FPDFBitmap_BGRA, nullptr, 0));
    auto* buffer = static_cast<std::uint8_t*>(bitmap.get() ? pdfium.FPDFBitmap_GetBuffer(bitmap.get()) : nullptr);
    const int stride = bitmap.get() ? pdfium.FPDFBitmap_GetStride(bitmap.get()) : 0;
    if (buffer == nullptr || stride < w * 4) return std::nullopt;
    const std::size_t channels = image::channel_count(rows->layout);
    for (std::size_t y = 0; y < drawn.height; ++y) {
        const std::uint8_t* in = rows->samples.data() + (y * rows->width + drawn.left) * channels;
        std::uint8_t* out = buffer + y * static_cast<std::size_t>(stride);
        for (std::size_t x = 0; x < drawn.width; ++x, in += channels, out += 4) {
            out[0] = in[0];
            out[1] = in[channels == 1 ? 0 : 1];
            out[2] = in[channels == 1 ? 0 : 2];
            out[3] = 0xFF;
        }
    }
    return bitmap;
}

}  // namespace

std::expected<std::optional<PageRegion>, RenderError> render_over_underlay(
    PdfiumEngine& engine, const RenderSource& document, std::uint64_t page_index, std::uint32_t width, bool draw_forms,
    const RegionOfPicture& region_of, const Underlay& underlay) {
    const PdfiumBinding& pdfium = CacheAccess::binding(engine.document_cache());
    const auto page = load_page_alone(engine, document, page_index);
    if (!page) return std::unexpected(page.error());
    // Form widgets are drawn through views of the pages the form environment knows: a page of
    // its own is not one of them.
    if (page->form != nullptr || !underlay.rows) return std::nullopt;
    VELKORA_TRY(const auto size, picture_geometry(*page, width));
    if (static_cast<std::uint32_t>(size.width) != underlay.width ||
        static_cast<std::uint32_t>(size.height) != underlay.height || !first_object_is(pdfium, page->page, underlay))
        return std::nullopt;

    const RegionPlan plan = plan_region(size, region_of);
    if (plan.empty()) return empty_region(plan);
    std::optional<BitmapGuard> bitmap = underlay_bitmap(pdfium, underlay, plan.drawn);
    if (!bitmap || !remove_first_object(pdfium, page->page)) return std::nullopt;
    VELKORA_TRY(auto drawn, draw_region(pdfium, bitmap->get(), *page, size, plan, draw_forms));
    return drawn;
}

}  // namespace velkora::pdfium::detail
