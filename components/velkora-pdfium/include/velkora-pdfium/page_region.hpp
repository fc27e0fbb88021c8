#pragma once
// Part of a page picture, drawn without drawing the rest: for work that reads only the
// neighbourhood of something on a large page (a word on a scan at print resolution).
//
// The pixels of a region are those that render_page_image gives at the same place for the same
// width and the same `draw_forms`: the whole picture's geometry (its size, scale and rounding)
// is kept, and only the bitmap drawn into is smaller. Text, pictures and paths come out the
// same; shapes painted with transparency over others can differ by a few levels in a few
// pixels. A render calls PDFium with the caller holding the PDFium lock, as render_page_image
// does, and fails as it does (a document PDFium cannot open, a missing page, a whole picture
// with no pixels or with more than kMaxPicturePixels: RenderErrorKind::Pdfium).

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include "velkora-image/picture.hpp"
#include "velkora-pdfium/engine.hpp"
#include "velkora-pdfium/render_error.hpp"
#include "velkora-pdfium/render_source.hpp"

namespace velkora::pdfium {

// The size in pixels of a whole page picture.
struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// Pixels of a page picture: columns left .. left + width − 1, rows top .. top + height − 1.
struct PixelRegion {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const PixelRegion&, const PixelRegion&) = default;
};

// A drawn region and where it lies in the whole picture.
struct PageRegion {
    PictureSize page;       // the whole picture
    PixelRegion region;     // the region asked for, clipped to the whole picture
    image::Picture pixels;  // RGB, region.width × region.height, rows from the top
};

// Which region of a page picture to draw, told the size of the whole picture.
using RegionOfPicture = std::function<PixelRegion(const PictureSize& picture)>;

// A picture that the page paints first, before anything else, over its whole box, and whose
// rows the caller reads itself (a scan's JPEG, of which only the rows of a band need decoding).
struct Underlay {
    std::uint32_t width = 0;  // its pixels
    std::uint32_t height = 0;
    // Where the page paints it, in points of the page's space.
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
    double top = 0.0;
    // Rows `first` .. `first` + `count` − 1 (within the picture), grey or RGB, `width` wide,
    // read where the caller keeps them until its next call; none when they cannot be read.
    std::function<std::optional<image::PictureView>(std::uint32_t first, std::uint32_t count)> rows;
};

// Draws the region `region_of` chooses of the page's picture at `width` pixels. The region is
// clipped to the picture; one that keeps no pixel gives an empty picture, drawing nothing.
//
// With an underlay that PDFium agrees with (the page's first object is an image over its box, the
// underlay's pixels are those of the picture at this width, and the document has no interactive
// form), the region's rows of the underlay are laid into the bitmap and PDFium draws the rest of
// the page over them, on a page loaded for this render alone without its first object: PDFium
// decodes none of the picture. The pixels are those of drawing the page whole. Otherwise, and
// when the rows cannot be read, the page is drawn as without an underlay.
std::expected<PageRegion, RenderError> render_page_region(PdfiumEngine& engine, const RenderSource& document,
                                                          std::uint64_t page_index, std::uint32_t width,
                                                          bool draw_forms, const RegionOfPicture& region_of,
                                                          const Underlay* underlay = nullptr);

// The same with a region fixed beforehand.
std::expected<PageRegion, RenderError> render_page_region(PdfiumEngine& engine, const RenderSource& document,
                                                          std::uint64_t page_index, std::uint32_t width,
                                                          bool draw_forms, const PixelRegion& region);

}  // namespace velkora::pdfium
