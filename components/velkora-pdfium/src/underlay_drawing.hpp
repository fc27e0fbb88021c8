#pragma once
// A region of a page drawn over the rows of its underlay, which PDFium then need not decode.
// Expects the caller to hold the PDFium lock.

#include <cstdint>
#include <expected>
#include <optional>

#include "velkora-pdfium/page_region.hpp"

namespace velkora::pdfium::detail {

// The region drawn over the underlay's rows, as render_page_region describes; none when PDFium
// does not agree with the underlay or its rows cannot be read. Errors: those of loading the page
// and of drawing.
std::expected<std::optional<PageRegion>, RenderError> render_over_underlay(
    PdfiumEngine& engine, const RenderSource& document, std::uint64_t page_index, std::uint32_t width, bool draw_forms,
    const RegionOfPicture& region_of, const Underlay& underlay);

}  // namespace velkora::pdfium::detail
