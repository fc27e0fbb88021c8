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

// A rectangle of user space in the view frame, corners ordered.
PdfRect page_box_to_view(const PageEntry& page, const PdfRect& rect);

// A rectangle of the view frame in user space, corners ordered; the inverse of page_box_to_view.
PdfRect view_box_to_page(const PageEntry& page, const PdfRect& rect);

}  // namespace velkora::pdf
