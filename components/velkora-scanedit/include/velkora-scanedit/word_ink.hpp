#pragma once
// The page picture as the editing of scanned pages sees it, and the ink of one word on it.
//
// A word's recognised box is only rough, the paper is rarely white and words sit on ruled lines
// and in table cells: measure_word_ink finds the paper level, the ink level, the rows and columns
// of the word's own ink (the marks of its letters, as the dots of ё, included) without the lines
// around it, and the core band of its letters (the
// x-height band of lower-case text, the cap band otherwise). Pure functions over a picture that is
// only read, laid out as Rgb; reads outside the picture answer white.

#include <cstdint>
#include <optional>

#include "velkora-image/picture.hpp"
#include "velkora-image/pixels.hpp"
#include "velkora-pdf/page_overlay.hpp"
#include "velkora-pdf/page_tree.hpp"

namespace velkora::scanedit {

// A colour with components from 0 to 1, as pages are painted with it.
using RgbColor = pdf::RgbColor;

// What the measurements read of a page picture (laid out as Rgb): the whole picture, or only the
// part of it that they read around one word (scan_word_window). Pixel coordinates are always
// those of the whole picture; `part` holds the pixels of a rectangle inside it whose first pixel
// is (left, top), and a pixel of the picture beyond that rectangle reads as white.
struct ScanPicture {
    image::PictureView part;
    std::uint32_t width = 0;  // the whole picture's
    std::uint32_t height = 0;
    std::int64_t left = 0;
    std::int64_t top = 0;

    // The whole of `picture`.
    ScanPicture(const image::PictureView& picture) : part(picture), width(picture.width), height(picture.height) {}
    ScanPicture(const image::Picture& picture) : ScanPicture(image::PictureView(picture)) {}
    // `pixels`, the part at (x, y) of a picture of whole_width × whole_height.
    ScanPicture(const image::PictureView& pixels, std::uint32_t whole_width, std::uint32_t whole_height, std::int64_t x,
                std::int64_t y)
        : part(pixels), width(whole_width), height(whole_height), left(x), top(y) {}

    // The red, green and blue samples of pixel (x, y) of the picture when `part` holds it, else
    // null.
    const std::uint8_t* held(std::int64_t x, std::int64_t y) const {
        const std::int64_t column = x - left, row = y - top;
        if (column < 0 || row < 0 || column >= static_cast<std::int64_t>(part.width) ||
            row >= static_cast<std::int64_t>(part.height))
            return nullptr;
        return &part.samples[(static_cast<std::size_t>(row) * part.width + static_cast<std::size_t>(column)) * 3];
    }
    // The same, white beyond `part`.
    const std::uint8_t* rgb(std::int64_t x, std::int64_t y) const {
        static constexpr std::uint8_t kWhite[3] = {255, 255, 255};
        const std::uint8_t* pixel = held(x, y);
        return pixel != nullptr ? pixel : kWhite;
    }
};

// A page picture rendered as displayed (turned by the page's /Rotate), with its geometry: a point
// (vx, vy) of the view frame lies at pixel column vx × sx and row (view_height − vy) × sy.
struct ScanCanvas {
    ScanPicture picture;
    pdf::PageEntry page;
    double sx = 1.0;  // pixels per point
    double sy = 1.0;
    double view_height = 0.0;  // points
};

// The canvas of `picture`, a rendering of `page` as displayed: the view size is the visible box,
// its sides exchanged for a page turned by 90 or 270.
ScanCanvas make_scan_canvas(const ScanPicture& picture, const pdf::PageEntry& page);

// A rectangle of picture pixels, both edges included.
struct PixelRect {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The measured ink of one word.
struct InkBox {
    std::int64_t x0 = 0, x1 = 0;                 // first and last ink column
    std::int64_t y0 = 0, y1 = 0;                 // first and last ink row
    std::int64_t core_top = 0, core_bottom = 0;  // the core band; core_bottom is the baseline row
    double threshold = 0.0;                      // the luma midway between ink and paper; darker is ink
    double paper = 0.0;                          // the paper luma around the word

    friend bool operator==(const InkBox&, const InkBox&) = default;
};

// f64 to a pixel coordinate: saturating at the 64-bit limits, NaN as 0.
std::int64_t saturate_to_i64(double value);

// 0.299 R + 0.587 G + 0.114 B of the pixel; 255 outside the part held (so outside the picture).
inline double pixel_luma(const ScanPicture& picture, std::int64_t x, std::int64_t y) {
    return image::pixel_luma(picture.part, x - picture.left, y - picture.top);
}

// The pixels a user-space rectangle covers: its view-frame corners floored and ceiled.
PixelRect pixel_box(const ScanCanvas& canvas, const pdf::PdfRect& user_box);

// The user-space rectangle whose view rectangle has the pixel rectangle's outer edges.
pdf::PdfRect pixel_rect_to_page(const ScanCanvas& canvas, const PixelRect& rect);

// The word's ink inside its box (user space), or none: no ink darker than the paper by 25
// levels, a box of no size or not a number, or ink that trims down to one column.
std::optional<InkBox> measure_word_ink(const ScanCanvas& canvas, const pdf::PdfRect& user_box);

// `ink` as read along a line turned by `tilt` degrees (counter-clockwise, as the picture is seen)
// about its middle column: its top and bottom ink rows and its core band in the rows of that
// column. Along the picture's rows a tilted word's core band also spans the line's rise across
// the word, and a long word reads far taller than it is. `ink` itself without a tilt.
InkBox level_ink(const ScanCanvas& canvas, const InkBox& ink, double tilt);

}  // namespace velkora::scanedit
