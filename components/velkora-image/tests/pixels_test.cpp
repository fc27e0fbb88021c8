// Luma and the dark counts along rows and columns, on small pictures of both layouts: what lies
// beyond the picture counts as white paper and is never read.

#include "velkora-image/pixels.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace velkora::image;

// A 4 × 3 grey picture and the same picture in colour (each grey value repeated), with a dark
// cross through column 1 and row 2 and one mid-grey pixel at (3, 0).
//   255  20 255 128
//   255  20 255 255
//    20  20  20  20
const std::vector<std::uint8_t> kGrey{255, 20, 255, 128, 255, 20, 255, 255, 20, 20, 20, 20};

std::vector<std::uint8_t> as_rgb(const std::vector<std::uint8_t>& grey) {
    std::vector<std::uint8_t> rgb;
    for (const std::uint8_t v : grey) rgb.insert(rgb.end(), {v, v, v});
    return rgb;
}

TEST(Pixels, ClippedSpansKeepWhatLiesInsideThePicture) {
    EXPECT_EQ(clip_span(-3, 2, 10), (Span{0, 2}));
    EXPECT_EQ(clip_span(8, 40, 10), (Span{8, 9}));
    EXPECT_TRUE(clip_span(10, 12, 10).empty());
    EXPECT_TRUE(clip_span(0, 5, 0).empty());
    EXPECT_EQ(clip_span(3, 2, 10).size(), 0);
    EXPECT_EQ(clip_span(-5, 50, 7).size(), 7);
}

TEST(Pixels, LumaOfGreyAndColourPixelsAndWhiteOutside) {
    const std::vector<std::uint8_t> colour{255, 0, 0, 0, 0, 255};
    const PictureView rgb{2, 1, PictureLayout::Rgb, colour};
    EXPECT_DOUBLE_EQ(pixel_luma(rgb, 0, 0), 0.299 * 255);
    EXPECT_DOUBLE_EQ(pixel_luma(rgb, 1, 0), 0.114 * 255);
    const std::vector<std::uint8_t> grey_alpha{77, 0};
    EXPECT_DOUBLE_EQ(pixel_luma(PictureView{1, 1, PictureLayout::GreyAlpha, grey_alpha}, 0, 0), 77.0);
    for (const auto& [x, y] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {0, 1}}) EXPECT_EQ(pixel_luma(rgb, x, y), 255.0);
}

TEST(Pixels, DarkCountsAlongRowsAndColumnsAlikeInBothLayouts) {
    const std::vector<std::uint8_t> rgb = as_rgb(kGrey);
    const PictureView pictures[] = {{4, 3, PictureLayout::Grey, kGrey}, {4, 3, PictureLayout::Rgb, rgb}};
    struct Case {
        bool row;
        std::int64_t at, first, last;
        double level;
        std::int64_t dark;
    };
    const Case cases[] = {
        {true, 2, 0, 3, 100.0, 4},                                 // the whole dark row
        {true, 2, -10, 10, 100.0, 4},                              // the span clipped to the picture
        {true, 0, 0, 3, 100.0, 1},                                 // the cross's column only
        {true, 0, 0, 3, 200.0, 2},                                 // the mid grey counts below 200
        {true, 0, 0, 3, 20.0, 0},                                  // below, not at, the level
        {true, 0, 2, 1, 255.0, 0},                                 // an empty span
        {true, -1, 0, 3, 256.0, 0},                                // rows beyond the picture count none
        {true, 3, 0, 3, 256.0, 0},    {false, 1, 0, 2, 100.0, 3},  // the dark column
        {false, 1, -4, 1, 100.0, 2},  {false, 3, 0, 2, 200.0, 2},
        {false, 0, 0, 1, 256.0, 2},  // everything inside is below 256, nothing beyond
        {false, 4, 0, 2, 256.0, 0},   {false, -1, 0, 2, 256.0, 0},
    };
    for (const PictureView& picture : pictures)
        for (const Case& c : cases) {
            const std::int64_t dark = c.row ? dark_in_row(picture, c.at, c.first, c.last, c.level)
                                            : dark_in_column(picture, c.at, c.first, c.last, c.level);
            EXPECT_EQ(dark, c.dark) << (c.row ? "row " : "column ") << c.at << " over " << c.first << ".." << c.last
                                    << " below " << c.level << ", grey " << is_grey(picture.layout);
        }
}

TEST(Pixels, AnEmptyPictureHasNoDarkPixels) {
    const PictureView empty;
    EXPECT_EQ(dark_in_row(empty, 0, 0, 10, 256.0), 0);
    EXPECT_EQ(dark_in_column(empty, 0, 0, 10, 256.0), 0);
    EXPECT_EQ(pixel_luma(empty, 0, 0), 255.0);
}

}  // namespace
