#pragma once
// Small synthetic page pictures for the scan measurements: a page of W × H points drawn at one
// pixel per point, so that pixel column x is user-space x and pixel row r is y = H − r.

#include <cstdint>

#include "velkora-image/picture.hpp"
#include "velkora-pdf/page_tree.hpp"
#include "velkora-scanedit/word_ink.hpp"

namespace velkora::test_support {

struct SyntheticPage {
    image::Picture picture;  // layout Rgb
    pdf::PageEntry page;

    SyntheticPage(std::uint32_t width, std::uint32_t height, std::uint8_t paper = 240) {
        picture.width = width;
        picture.height = height;
        picture.samples.assign(static_cast<std::size_t>(width) * height * 3, paper);
        page.media_box = {0, 0, static_cast<double>(width), static_cast<double>(height)};
    }

    scanedit::ScanCanvas canvas() const { return scanedit::make_scan_canvas(picture, page); }

    void set(std::int64_t x, std::int64_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p =
            &picture.samples[(static_cast<std::size_t>(y) * picture.width + static_cast<std::size_t>(x)) * 3];
        p[0] = r, p[1] = g, p[2] = b;
    }
    // Fills pixel columns x0..x1 and rows y0..y1 (both included) with grey `v`.
    void fill(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::uint8_t v) {
        for (std::int64_t y = y0; y <= y1; ++y)
            for (std::int64_t x = x0; x <= x1; ++x) set(x, y, v, v, v);
    }
    // The user-space box of pixel columns x0..x1 and rows y0..y1, its edges on pixel edges.
    pdf::PdfRect box(double x0, double y0, double x1, double y1) const {
        const double h = picture.height;
        return {x0, h - (y1 + 1), x1 + 1, h - y0};
    }
};

}  // namespace velkora::test_support
