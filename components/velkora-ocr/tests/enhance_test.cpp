// The enhancement steps of a page raster: clean-up, colour test, contrast, background colour,
// the turn and the JPEG it is encoded to.

#include <gtest/gtest.h>

#include "velkora-image/codecs.hpp"
#include "velkora-ocr/enhance.hpp"

namespace velkora::ocr {
namespace {

PageRaster page(std::uint32_t w, std::uint32_t h, std::uint8_t value = 255) {
    return {w, h, image::PictureLayout::Rgb, std::vector<std::uint8_t>(std::size_t{w} * h * 3, value)};
}

void paint(PageRaster& raster, std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 3> rgb) {
    std::copy(rgb.begin(), rgb.end(), raster.samples.begin() + (std::size_t{y} * raster.width + x) * 3);
}

std::uint8_t red_at(const PageRaster& raster, std::uint32_t x, std::uint32_t y) {
    return raster.samples[(std::size_t{y} * raster.width + x) * 3];
}

EnhancedPage only(const PageRaster& raster, EnhanceOptions options) { return enhance_page_raster(raster, options); }

TEST(CleanUp, IsolatedSpecksAndLineEndsTakeTheBackground) {
    PageRaster raster = page(20, 20, 250);
    paint(raster, 5, 5, {0, 0, 0});                                  // alone
    paint(raster, 10, 5, {0, 0, 0}), paint(raster, 11, 5, {0, 0, 0});  // a pair
    for (std::uint32_t x = 3; x < 8; ++x) paint(raster, x, 12, {0, 0, 0});  // a line of five
    paint(raster, 0, 0, {0, 0, 0}), paint(raster, 1, 1, {0, 0, 0});  // a corner pixel and its one neighbour
    const PageRaster clean = only(raster, {false, true, false, false}).raster;
    for (const auto& [x, y] : {std::pair{5u, 5u}, {10u, 5u}, {11u, 5u}, {3u, 12u}, {7u, 12u}, {0u, 0u}})
        EXPECT_EQ(red_at(clean, x, y), 250) << x << "," << y;
    for (std::uint32_t x = 4; x < 7; ++x) EXPECT_EQ(red_at(clean, x, 12), 0);
}

TEST(ColourTest, TwoColourfulSamplesInAThousandMakeAColourPage) {
    PageRaster raster = page(7000, 1);  // 1,000 samples: every seventh pixel
    paint(raster, 0, 0, {255, 0, 0});
    EXPECT_TRUE(only(raster, {false, false, false, false}).grey);
    paint(raster, 7, 0, {255, 0, 0});
    EXPECT_FALSE(only(raster, {false, false, false, false}).grey);
    EXPECT_TRUE(only(PageRaster{}, {}).grey);
}

TEST(Contrast, StretchesOnlyWhenThePercentilesLieFarEnoughApart) {
    const auto stretched = [](std::uint8_t low, std::uint8_t high) {
        PageRaster raster = page(100, 1, low);
        for (std::uint32_t x = 50; x < 100; ++x) paint(raster, x, 0, {high, high, high});
        return only(raster, {false, false, false, true}).raster.samples[0];
    };
    EXPECT_EQ(stretched(100, 108), 100);
    EXPECT_EQ(stretched(100, 109), 0);
    EXPECT_EQ(only(page(10, 10), {false, false, false, true}).raster.samples, page(10, 10).samples);
}

TEST(Deskew, FewDarkPixelsMeanNoTurn) {
    PageRaster raster = page(300, 300);
    for (std::uint32_t x = 0; x < 150; ++x) paint(raster, x, 100, {0, 0, 0});
    const EnhancedPage result = only(raster, {true, false, false, false});
    EXPECT_EQ(result.angle, 0.0f);
    EXPECT_EQ(result.raster.samples, raster.samples);
}

TEST(Turn, UncoveredCornersTakeTheBackground) {
    const PageRaster raster = page(200, 100, 230);
    const PageRaster turned = rotate_raster_by_angle(raster, 10);
    EXPECT_EQ(turned.width, 200u);
    EXPECT_EQ(red_at(turned, 0, 0), 230);
    EXPECT_EQ(red_at(turned, 199, 99), 230);
    EXPECT_EQ(estimate_background_colour(PageRaster{}), (std::array<std::uint8_t, 3>{255, 255, 255}));
}

TEST(EncodePageJpeg, AGreyPageIsOneComponent) {
    PageRaster raster = page(40, 30, 200);
    EnhancedPage enhanced = only(raster, {false, false, false, false});
    ASSERT_TRUE(enhanced.grey);
    auto jpeg = encode_page_jpeg(enhanced, 0);  // quality 0 counts as 1
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(jpeg->grey);
    EXPECT_EQ(jpeg->width, 40u);
    auto decoded = image::decode_jpeg(jpeg->bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->layout, image::PictureLayout::Grey);
    enhanced.grey = false;
    EXPECT_EQ(image::decode_jpeg(encode_page_jpeg(enhanced, 85)->bytes)->layout, image::PictureLayout::Rgb);
}

}  // namespace
}  // namespace velkora::ocr
