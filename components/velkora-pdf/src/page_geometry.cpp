/*
 * Converts rectangles between page coordinates and the page as viewed, cut to its visible box and
 * turned clockwise. The page-level functions shift by that box's corner and leave the turn to the
 * frame functions, which map two opposite corners and sort the result.
 */
#include "velkora-pdf/page_geometry.hpp"

#include <algorithm>
#include <utility>

namespace velkora::pdf {

namespace {

struct Point {
    double x;
    double y;
};

// Turning can swap which corner is lower or further left, so the edges are sorted again.
PdfRect bounding(Point a, Point b) {
    return PdfRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// A point of a w × h frame in that frame turned clockwise by `rotate`.
Point to_view(Point p, std::uint16_t rotate, double w, double h) {
    // In a 600 × 800 frame, 90 takes (10, 20) to (20, 590).
    switch (rotate) {
        case 90: return {p.y, w - p.x};
        case 180: return {w - p.x, h - p.y};
        case 270: return {h - p.y, p.x};
        default: return p;
    }
}

// Inverse of to_view; w and h are still those of the unturned frame. At 90, (20, 590) gives (600 -
// 590, 20) = (10, 20).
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
        // A crop box that misses the media box or only touches its edge leaves no area and is
        // ignored.
        if (both.width() > 0 && both.height() > 0) return both;
    }
    return page.media_box;
}

PageSize page_box_size(const PageEntry& page) {
    const PdfRect box = page_visible_box(page);
    if (page.rotate == 90 || page.rotate == 270) return {box.height(), box.width()};
    return {box.width(), box.height()};
}

PdfRect turned_frame_box(const PdfRect& rect, std::uint16_t turn, double width, double height) {
    return bounding(to_view({rect.x0, rect.y0}, turn, width, height), to_view({rect.x1, rect.y1}, turn, width, height));
}

PdfRect unturned_frame_box(const PdfRect& rect, std::uint16_t turn, double width, double height) {
    return bounding(from_view({rect.x0, rect.y0}, turn, width, height),
                    from_view({rect.x1, rect.y1}, turn, width, height));
}

PdfRect page_box_to_view(const PageEntry& page, const PdfRect& rect) {
    const PdfRect box = page_visible_box(page);
    return turned_frame_box({rect.x0 - box.x0, rect.y0 - box.y0, rect.x1 - box.x0, rect.y1 - box.y0}, page.rotate,
                            box.width(), box.height());
}

PdfRect view_box_to_page(const PageEntry& page, const PdfRect& rect) {
    const PdfRect box = page_visible_box(page);
    // The turn is undone before the corner is added back, the reverse of the order in
    // page_box_to_view.
    const PdfRect back = unturned_frame_box(rect, page.rotate, box.width(), box.height());
    return {back.x0 + box.x0, back.y0 + box.y0, back.x1 + box.x0, back.y1 + box.y0};
}

}  // namespace velkora::pdf
