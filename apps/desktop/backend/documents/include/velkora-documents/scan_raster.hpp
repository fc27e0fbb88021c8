#pragma once
// Rasters of scanned pages: the width at which to render a scan, a rendered page rotated back
// into the orientation of its user space, and a word box rotated with a page picture that
// rotates by a small angle. Pure functions; none fails.

#include <cstdint>
#include <vector>

#include "velkora-image/picture.hpp"
#include "velkora-pdf/embedded_jpegs.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora {

// A rendered page: a picture with layout Rgb, rows from the top.
using PageRaster = image::Picture;

// The pixel width to render a scanned page at: the highest resolution of its pictures over the
// visible box's width (at least 200 dots per inch; 300 without pictures), lowered so that the
// box's longer side stays within 4000 pixels; the page's displayed width at that resolution,
// rounded and kept within 64 .. 4000.
std::uint32_t scan_render_width(const pdf::PageEntry& page, const std::vector<pdf::PageImage>& pictures);

// The raster rotated counter-clockwise by `angle` (a page's /Rotate): 90 and 270 exchange width
// and height, 180 keeps them; any other angle gives the raster back untouched. A page rendered
// as shown and rotated by its /Rotate lies as its user space does, top of the space on top.
PageRaster rotate_image(PageRaster raster, std::uint16_t angle);

// A recognised word's box (PDF points, y upwards) and angle after the page's picture rotated by
// `delta` degrees more about the page box's centre, as rotate_raster_by_angle rotates a picture:
// the centre moves with the picture, the word's own size (derived from its box and angle) is
// kept, and the angle grows by delta.
struct TurnedWordBox {
    pdf::PdfRect box;
    double angle = 0.0;
};
TurnedWordBox rotate_word_box(const pdf::PageEntry& page, const pdf::PdfRect& box, double angle, float delta);

}  // namespace velkora
