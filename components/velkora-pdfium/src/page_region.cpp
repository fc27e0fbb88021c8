/*
 * Renders a rectangle of a page's picture without drawing the whole picture. The main call first
 * tries to draw over the underlay, if the caller gives one, and falls back to a white background
 * when that yields no result. The rectangle comes from a function of the picture's size, since
 * that size is known only once the page is loaded. The caller must already hold the PDFium lock.
 */
#include "velkora-pdfium/page_region.hpp"

#include "velkora-expected/try.hpp"

#include "cache_access.hpp"
#include "page_drawing.hpp"
#include "region_drawing.hpp"
#include "underlay_drawing.hpp"

namespace velkora::pdfium {
namespace {

using detail::CacheAccess;
using detail::guarded;

// The region drawn on white, from the page the cache keeps.
std::expected<PageRegion, RenderError> render_on_white(PdfiumEngine& engine, const RenderSource& document,
                                                       std::uint64_t page_index, std::uint32_t width, bool draw_forms,
                                                       const RegionOfPicture& region_of) {
    const detail::PdfiumBinding& pdfium = CacheAccess::binding(engine.document_cache());
    VELKORA_TRY(const auto page, detail::load_page(engine, document, page_index));
    VELKORA_TRY(const auto size, detail::picture_geometry(page, width));
    const detail::RegionPlan plan = detail::plan_region(size, region_of);
    // A region wholly outside the picture is a success with a 0×0 picture, returned before a
    // bitmap without pixels is requested.
    if (plan.empty()) return detail::empty_region(plan);
    // Sized to the drawn region, margin included: 300×50 pixels asked at (100, 200) of a 1000×1400
    // picture become 364×114 drawn from (68, 168).
    VELKORA_TRY(const auto bitmap,
                detail::white_bitmap(pdfium, static_cast<int>(plan.drawn.width), static_cast<int>(plan.drawn.height)));
    return detail::draw_region(pdfium, bitmap.get(), page, size, plan, draw_forms);
}

}  // namespace

std::expected<PageRegion, RenderError> render_page_region(PdfiumEngine& engine, const RenderSource& document,
                                                          std::uint64_t page_index, std::uint32_t width,
                                                          bool draw_forms, const RegionOfPicture& region_of,
                                                          const Underlay* underlay) {
    return guarded([&]() -> std::expected<PageRegion, RenderError> {
        // Laid from the underlay's rows even when the cache keeps the page with its pictures
        // decoded: PDFium's scaling of a kept picture into the region costs more than decoding the
        // region's rows.
        if (underlay != nullptr) {
            // An error here ends the call; only a successful but empty result goes on to the white
            // background.
            VELKORA_TRY(auto over, detail::render_over_underlay(engine, document, page_index, width, draw_forms,
                                                                region_of, *underlay));
            if (over) return std::move(*over);
        }
        return render_on_white(engine, document, page_index, width, draw_forms, region_of);
    });
}

std::expected<PageRegion, RenderError> render_page_region(PdfiumEngine& engine, const RenderSource& document,
                                                          std::uint64_t page_index, std::uint32_t width,
                                                          bool draw_forms, const PixelRegion& region) {
    // The picture's size can be ignored because plan_region clips whatever region comes back.
    return render_page_region(engine, document, page_index, width, draw_forms,
                              [&region](const PictureSize&) { return region; });
}

}  // namespace velkora::pdfium
