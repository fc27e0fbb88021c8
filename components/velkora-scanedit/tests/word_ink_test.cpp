// The ink of one word on synthetic page pictures: levels, ruled lines, gaps, borders, the core
// band, and boxes that hold no ink.

#include "velkora-scanedit/word_ink.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "synthetic_page.hpp"

using namespace velkora;
using namespace velkora::scanedit;
using velkora::test_support::SyntheticPage;

namespace {

// Letter stems three pixels wide every six columns from x0 to x1, rows y0..y1.
void stems(SyntheticPage& page, std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1,
           std::uint8_t v = 40) {
    for (std::int64_t x = x0; x + 2 <= x1; x += 6) page.fill(x, y0, x + 2, y1, v);
}

TEST(WordInk, InkMustBeTwentyFiveLevelsBelowThePaper) {
    // Paper 240: ink of 215 is exactly 25 levels darker, 216 only 24.
    for (const auto& [ink, found] : {std::pair<std::uint8_t, bool>{215, true}, {216, false}}) {
        SyntheticPage page(100, 60);
        stems(page, 20, 79, 20, 39, ink);
        const auto measured = measure_word_ink(page.canvas(), page.box(15, 15, 84, 44));
        EXPECT_EQ(measured.has_value(), found) << int(ink);
        if (measured) {
            EXPECT_EQ(measured->paper, 240.0);
            EXPECT_EQ(measured->threshold, (215.0 + 240.0) / 2);
            EXPECT_EQ(measured->x0, 20);
            EXPECT_EQ(measured->x1, 76);  // the last stem is 74..76
            EXPECT_EQ(measured->y0, 20);
            EXPECT_EQ(measured->y1, 39);
        }
    }
}

TEST(WordInk, BoxesWithoutInk) {
    SyntheticPage page(100, 60);
    stems(page, 20, 79, 20, 39);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = 1e300;
    const pdf::PdfRect boxes[] = {
        {500, 10, 600, 40},          // wholly outside the picture
        {30, 20, 30, 40},            // no width
        {nan, 20, 60, 40},           // not a number
        {-huge, -huge, huge, huge},  // saturates, all paper around
        page.box(85, 5, 99, 50),     // empty paper beside the word
    };
    for (const pdf::PdfRect& box : boxes) EXPECT_FALSE(measure_word_ink(page.canvas(), box)) << box.x0 << " " << box.x1;

    SyntheticPage one_column(100, 60);
    one_column.fill(50, 20, 50, 39, 40);  // ink that trims down to one column
    EXPECT_FALSE(measure_word_ink(one_column.canvas(), one_column.box(40, 15, 60, 44)));
}

TEST(WordInk, UnderlinesStayOutThickBandsDoNot) {
    struct Case {
        std::int64_t band_rows;  // dark rows across the picture just under the word
        std::int64_t bottom;     // expected last ink row
    };
    // The box is 31 rows high (15..45 as pixels): bands longer than 7 rows are no lines.
    for (const Case& c : {Case{1, 39}, Case{2, 39}, Case{8, 47}}) {
        SyntheticPage page(200, 60);
        stems(page, 20, 79, 20, 39);
        page.fill(0, 40, 199, 39 + c.band_rows, 40);
        const auto ink = measure_word_ink(page.canvas(), page.box(15, 15, 84, 44));
        ASSERT_TRUE(ink) << c.band_rows;
        EXPECT_EQ(ink->y0, 20) << c.band_rows;
        EXPECT_EQ(ink->y1, c.bottom) << c.band_rows;
    }
}

TEST(WordInk, MarksOfLettersJoinTheWordOtherInkDoesNot) {
    // The box is rows 15..44; the word's body rows 28..39 unless a case says otherwise.
    struct Case {
        const char* what;
        std::function<void(SyntheticPage&)> draw;
        std::int64_t top, bottom;
    };
    const Case cases[] = {
        {"a dot one empty row above", [](SyntheticPage& p) { p.fill(40, 20, 42, 26, 40); }, 20, 39},
        {"a dot two empty rows above", [](SyntheticPage& p) { p.fill(40, 20, 42, 25, 40); }, 20, 39},
        {"dots over one letter, six rows above", [](SyntheticPage& p) { p.fill(40, 18, 42, 21, 40); }, 18, 39},
        {"a mark below the letters", [](SyntheticPage& p) { p.fill(40, 43, 44, 44, 40); }, 28, 44},
        {"ink as high as the letters above", [](SyntheticPage& p) { stems(p, 20, 79, 16, 25); }, 28, 39},
        {"a mark beyond an underline",
         [](SyntheticPage& p) {
             p.fill(0, 41, 199, 41, 40);
             p.fill(40, 43, 44, 44, 40);
         },
         28, 39},
    };
    for (const Case& c : cases) {
        SyntheticPage page(200, 60);  // wide enough for a line across to be a ruled line
        stems(page, 20, 79, 28, 39);
        c.draw(page);
        const auto ink = measure_word_ink(page.canvas(), page.box(15, 15, 84, 44));
        ASSERT_TRUE(ink) << c.what;
        EXPECT_EQ(ink->y0, c.top) << c.what;
        EXPECT_EQ(ink->y1, c.bottom) << c.what;
        EXPECT_EQ(ink->core_top, 28) << c.what;
    }
}

TEST(WordInk, TableBorderBesideTheWordIsNotAbsorbed) {
    SyntheticPage page(100, 120);
    stems(page, 20, 79, 50, 69);
    page.fill(82, 0, 84, 119, 40);  // a 3-pixel border just right of the box
    const auto ink = measure_word_ink(page.canvas(), page.box(15, 45, 80, 74));
    ASSERT_TRUE(ink);
    EXPECT_EQ(ink->x1, 76);

    // A border inside the rough box is trimmed off.
    const auto inside = measure_word_ink(page.canvas(), page.box(15, 45, 86, 74));
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->x1, 76);
}

TEST(WordInk, ExtensionReachesAtMostSixTenthsOfTheBoxHeight) {
    // Ink in every column of rows 24..31, 3 of 4 pixels of each row dark (no ruled line).
    SyntheticPage page(160, 60);
    for (std::int64_t y = 24; y <= 31; ++y)
        for (std::int64_t x = 0; x < 140; ++x)
            if ((x + y) % 4 != 0) page.fill(x, y, x, y, 40);
    // Pixel box 40..81 × 15..45: height 30, so at most 18 columns each way.
    const auto ink = measure_word_ink(page.canvas(), page.box(40, 15, 80, 44));
    ASSERT_TRUE(ink);
    EXPECT_EQ(ink->x0, 22);
    EXPECT_EQ(ink->x1, 99);
}

TEST(WordInk, CoreBandIsTheXHeightOfLowerCaseAndTheCapHeightOfCapitals) {
    SyntheticPage lower(100, 60);
    stems(lower, 20, 79, 22, 39);    // x-height letters
    lower.fill(20, 10, 22, 21, 40);  // one ascender
    const auto x_height = measure_word_ink(lower.canvas(), lower.box(15, 5, 84, 44));
    ASSERT_TRUE(x_height);
    EXPECT_EQ(x_height->y0, 10);
    EXPECT_EQ(x_height->core_top, 22);
    EXPECT_EQ(x_height->core_bottom, 39);

    SyntheticPage capitals(100, 60);
    stems(capitals, 20, 79, 10, 39);
    const auto cap_height = measure_word_ink(capitals.canvas(), capitals.box(15, 5, 84, 44));
    ASSERT_TRUE(cap_height);
    EXPECT_EQ(cap_height->core_top, 10);
    EXPECT_EQ(cap_height->core_bottom, 39);
}

TEST(WordInk, ReadAlongItsTiltALongWordIsAsTallAsItsLetters) {
    // Stems of a core 20 rows tall on a line turned counter-clockwise by 3 degrees: across 300
    // columns the line rises by 16 rows, which the picture's rows add to the core band.
    SyntheticPage page(400, 200);
    const double slope = std::tan(3.0 * std::numbers::pi / 180.0);
    for (std::int64_t x = 50; x + 2 <= 349; x += 6) {
        const auto top = static_cast<std::int64_t>(std::lround(100 - slope * (x - 200)));
        page.fill(x, top, x + 2, top + 19, 40);
    }
    const auto ink = measure_word_ink(page.canvas(), page.box(40, 70, 360, 140));
    ASSERT_TRUE(ink);
    EXPECT_GE(ink->y1 - ink->y0 + 1, 35);
    const InkBox level = level_ink(page.canvas(), *ink, 3.0);
    EXPECT_NEAR(static_cast<double>(level.core_bottom - level.core_top + 1), 20.0, 1.0);
    EXPECT_NEAR(static_cast<double>(level.y1 - level.y0 + 1), 20.0, 1.0);
    EXPECT_EQ(level.x0, ink->x0);
    EXPECT_EQ(level.x1, ink->x1);
    EXPECT_EQ(level_ink(page.canvas(), *ink, 0.0), *ink);
}

TEST(WordInk, PixelBoxesFollowATurnedPage) {
    // A page of 100 × 60 points turned by 90 is shown 60 wide and 100 high.
    SyntheticPage page(60, 100);
    page.page.media_box = {0, 0, 100, 60};
    page.page.rotate = 90;
    const ScanCanvas canvas = page.canvas();
    EXPECT_EQ(canvas.view_height, 100.0);
    const PixelRect box = pixel_box(canvas, {10, 20, 30, 25});
    // User (x, y) shows at (y, 100 − x): x 10..30 → view y 70..90 → rows 10..30.
    EXPECT_EQ(box, (PixelRect{20, 10, 25, 30}));
    const pdf::PdfRect back = pixel_rect_to_page(canvas, {20, 10, 24, 29});
    EXPECT_DOUBLE_EQ(back.x0, 10);
    EXPECT_DOUBLE_EQ(back.x1, 30);
    EXPECT_DOUBLE_EQ(back.y0, 20);
    EXPECT_DOUBLE_EQ(back.y1, 25);
}

TEST(WordInk, LumaIsWhiteOutsideThePictureAndSaturatesCasts) {
    SyntheticPage page(4, 4, 10);
    EXPECT_EQ(scanedit::pixel_luma(page.picture, -1, 0), 255.0);
    EXPECT_EQ(scanedit::pixel_luma(page.picture, 0, 4), 255.0);
    EXPECT_NEAR(scanedit::pixel_luma(page.picture, 3, 3), 10.0, 1e-9);
    EXPECT_EQ(saturate_to_i64(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(saturate_to_i64(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturate_to_i64(-1e300), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(saturate_to_i64(-2.7), -2);
}

}  // namespace
