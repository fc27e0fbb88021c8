#pragma once
// Page geometry: the visible box of a page and the mapping between PDF user space and the view
// frame, the page as displayed (rotation applied, origin at its displayed lower-left corner, x to
// the right, y upwards, in points). Pure functions; none fails.

#include "velkora-pdf/page_tree.hpp"

namespace velkora::pdf {

struct PageSize {
    double width = 0.0;
    double height = 0.0;

    friend bool operator==(const PageSize&, const PageSize&) = default;
};

// The CropBox intersected with the MediaBox when the page has a CropBox and the intersection has
// a positive width and height; otherwise the MediaBox.
PdfRect page_visible_box(const PageEntry& page);

// The width and height of the page as shown: those of the visible box, exchanged when the page
// is turned by 90 or 270 degrees. A rotation other than 90, 180 and 270 counts as 0.
PageSize page_box_size(const PageEntry& page);

// A rectangle of a frame `width` × `height` (origin at its lower-left corner, y upwards) in the
// same frame turned clockwise by `turn` (0, 90, 180 or 270; any other value counts as 0), whose
// origin is again its lower-left corner; corners ordered. The turned frame is `height` × `width`
// for 90 and 270.
PdfRect turned_frame_box(const PdfRect& rect, std::uint16_t turn, double width, double height);

// The inverse of turned_frame_box: a rectangle of the turned frame back in the frame `width` ×
// `height` it was turned from.
PdfRect unturned_frame_box(const PdfRect& rect, std::uint16_t turn, double width, double height);

// A rectangle of user space in the view frame, corners ordered.
PdfRect page_box_to_view(const PageEntry& page, const PdfRect& rect);

// A rectangle of the view frame in user space, corners ordered; the inverse of page_box_to_view.
PdfRect view_box_to_page(const PageEntry& page, const PdfRect& rect);

}  // namespace velkora::pdf
