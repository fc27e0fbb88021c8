// The rows the work on one word reads, and that work done on those rows alone: on synthetic
// pages the erase patch of a word is the same on the window as on the whole picture with
// everything outside the window painted black, for a word between ruled lines, on an underline,
// at the top edge of the page and on a page turned by 90 degrees.

#include "velkora-scanedit/scan_window.hpp"

#include <gtest/gtest.h>

#include "velkora-scanedit/word_erasing.hpp"

#include "synthetic_page.hpp"

using namespace velkora;
using namespace velkora::scanedit;
using velkora::test_support::SyntheticPage;

namespace {

TEST(ScanWindow, RowsOfTheBoxGrownByFourHeightsAndSixteen) {
    SyntheticPage page(300, 1000);
    struct Case {
        pdf::PdfRect box;  // pixel columns and rows, both included
        PixelRect window;
    };
    const Case cases[] = {
        {page.box(40, 500, 99, 519), {0, 500 - 96, 299, 520 + 96}},  // 20 rows high: 4 × 20 + 16
        {page.box(40, 30, 99, 49), {0, 0, 299, 50 + 96}},            // clipped at the top
        {page.box(40, 950, 99, 969), {0, 950 - 96, 299, 999}},       // and at the bottom
        {page.box(40, 500, 99, 499), {0, 500 - 20, 299, 500 + 20}},  // no height: as one row high
        {page.box(40, 1050, 99, 1069), {0, 1050 - 96, 299, 999}},    // below the picture, within reach
    };
    for (const Case& c : cases) EXPECT_EQ(scan_word_window(300, 1000, page.page, c.box), c.window);
    // Far beyond the picture nothing is left.
    const PixelRect beyond = scan_word_window(300, 1000, page.page, page.box(40, 3000, 99, 3019));
    EXPECT_LT(beyond.y1, beyond.y0);
}

// The whole picture with every row outside the window black, and the window's rows alone.
struct Windowed {
    image::Picture blackened;
    image::Picture rows;
    PixelRect window;
};
Windowed windowed(const SyntheticPage& page, const pdf::PdfRect& box) {
    Windowed out{page.picture, {page.picture.width, 0, image::PictureLayout::Rgb, {}}, {}};
    out.window = scan_word_window(page.picture.width, page.picture.height, page.page, box);
    const std::size_t row_bytes = std::size_t{page.picture.width} * 3;
    for (std::int64_t y = 0; y < page.picture.height; ++y) {
        auto row = page.picture.samples.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * row_bytes);
        if (y >= out.window.y0 && y <= out.window.y1) {
            out.rows.samples.insert(out.rows.samples.end(), row, row + static_cast<std::ptrdiff_t>(row_bytes));
            ++out.rows.height;
        } else {
            std::fill_n(out.blackened.samples.begin() + (row - page.picture.samples.begin()), row_bytes,
                        std::uint8_t{0});
        }
    }
    return out;
}

TEST(ScanWindow, ErasingReadsNothingOutsideIt) {
    // Lines of ink every 40 rows over a page of 600 × 1200 pixels, the word's line among them.
    auto lined_page = [] {
        SyntheticPage page(600, 1200);
        for (std::int64_t top = 20; top + 20 < 1200; top += 40)
            for (std::int64_t x = 30; x < 570; x += 14) page.fill(x, top, x + 3, top + 19, 50);
        return page;
    };
    struct Case {
        const char* name;
        std::int64_t top;  // the word's first ink row
        bool rules;        // cell borders left and right and an underline
        bool turned;       // the page turned by 90 degrees
    };
    for (const Case& c : {Case{"plain", 620, false, false}, Case{"ruled", 620, true, false},
                          Case{"top edge", 20, false, false}, Case{"turned", 620, true, true}}) {
        SCOPED_TRACE(c.name);
        SyntheticPage page = lined_page();
        if (c.rules) {
            page.fill(0, c.top + 22, 599, c.top + 23, 40);  // an underline
            page.fill(20, c.top - 30, 22, c.top + 50, 40);  // borders
            page.fill(580, c.top - 30, 582, c.top + 50, 40);
        }
        if (c.turned) {
            // The picture shows the page as displayed: a user space 1200 × 600 turned by 90.
            page.page.media_box = {0, 0, 1200, 600};
            page.page.rotate = 90;
        }
        const ScanCanvas canvas = page.canvas();
        const pdf::PdfRect box = pixel_rect_to_page(canvas, {100, c.top - 4, 300, c.top + 23});
        const Windowed w = windowed(page, box);
        ASSERT_GT(w.rows.height, 0u);
        ASSERT_LT(w.rows.height, page.picture.height / 2);
        const LineNeighbours none;
        std::string on_window, on_whole;
        const auto window_patch = erase_word_patch(
            ScanPicture(w.rows, page.picture.width, page.picture.height, 0, w.window.y0), page.page, box, "слово", none,
            [&](std::string_view line) { on_window += line; });
        const auto whole_patch = erase_word_patch(w.blackened, page.page, box, "слово", none,
                                                  [&](std::string_view line) { on_whole += line; });
        ASSERT_TRUE(window_patch && whole_patch);
        EXPECT_EQ(on_window, on_whole);
        EXPECT_TRUE(window_patch->patch.bytes == whole_patch->patch.bytes);
        EXPECT_EQ(window_patch->patch_box, whole_patch->patch_box);
        EXPECT_EQ(window_patch->text_box, whole_patch->text_box);
        EXPECT_EQ(window_patch->paper, whole_patch->paper);
    }
}

}  // namespace
