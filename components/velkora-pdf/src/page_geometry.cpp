#include "velkora-pdf/page_geometry.hpp"

#include <algorithm>
#include <utility>

namespace velkora::pdf {

namespace {

struct Point {
    double x;
    double y;
};

PdfRect bounding(Point a, Point b) {
    return PdfRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// A point relative to the visible box's lower-left corner, turned as the page is shown.
Point to_view(Point p, std::uint16_t rotate, double w, double h) {
    switch (rotate) {
        case 90: return {p.y, w - p.x};
        case 180: return {w - p.x, h - p.y};
        case 270: return {h - p.y, p.x};
        default: return p;
    }
}

Point from_view(Point v, std::uint16_t rotate, double w, double h) {
    switch (rotate) {
        case 90: return {w - v.y, v.x};
        case 180: return {w - v.x, h - v.y};
        case 270: return {v.y, h - v.x};
        default: return v;
    }
}

}  // namespace

PdfRect page_visible_box(const PageEntry& page) {
    if (page.crop_box) {
        const PdfRect& crop = *page.crop_box;
        const PdfRect& media = page.media_box;
        const PdfRect both{std::max(crop.x0, media.x0), std::max(crop.y0, media.y0), std::min(crop.x1, media.x1),
                           std::min(crop.y1, media.y1)};
        if (both.width() > 0 && both.height() > 0) return both;
    }
    return page.media_box;
}

PageSize page_box_size(const PageEntry& page) {
    const PdfRect box = page_visible_box(page);
    if (page.rotate == 90 || page.rotate == 270) return {box.height(), box.width()};
    return {box.width(), box.height()};
}

PdfRect page_box_to_view(const PageEntry& page, const PdfRect& rect) {
    const PdfRect box = page_visible_box(page);
    const double w = box.width(), h = box.height();
    const Point a = to_view({rect.x0 - box.x0, rect.y0 - box.y0}, page.rotate, w, h);
    const Point b = to_view({rect.x1 - box.x0, rect.y1 - box.y0}, page.rotate, w, h);
    return bounding(a, b);
}

PdfRect view_box_to_page(const PageEntry& page, const PdfRect& rect) {
    const PdfRect box = page_visible_box(page);
    const double w = box.width(), h = box.height();
    const Point a = from_view({rect.x0, rect.y0}, page.rotate, w, h);
    const Point b = from_view({rect.x1, rect.y1}, page.rotate, w, h);
    return bounding({a.x + box.x0, a.y + box.y0}, {b.x + box.x0, b.y + box.y0});
}

}  // namespace velkora::pdf
