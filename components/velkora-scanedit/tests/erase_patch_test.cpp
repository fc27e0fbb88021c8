// Erase rectangles and clean-paper patches on synthetic page pictures; patches are decoded again
// with the picture codecs.

#include "velkora-scanedit/erase_patch.hpp"

#include <gtest/gtest.h>

#include "velkora-image/codecs.hpp"

#include "synthetic_page.hpp"

using namespace velkora;
using namespace velkora::scanedit;
using velkora::test_support::SyntheticPage;

namespace {

// The ink of a word 40 columns wide and 50 rows high: a margin of 6, halo steps of 15.
constexpr InkBox kInk{30, 69, 100, 149, 110, 149, 140.0, 240.0};

image::Picture decoded(const pdf::JpegImage& jpeg) {
    auto picture = image::decode_jpeg(jpeg.bytes);
    EXPECT_TRUE(picture) << picture.error().text;
    return picture ? *picture : image::Picture{};
}

TEST(EraseRect, RuledLinesStopTheRectangle) {
    SyntheticPage page(100, 300);
    page.fill(25, 0, 27, 299, 40);  // borders two columns clear of the ink on each side
    page.fill(72, 0, 74, 299, 40);
    const PixelRect rect = erase_rect_for_word(page.canvas(), kInk, 0, {});
    EXPECT_EQ(rect.x0, 28);
    EXPECT_EQ(rect.x1, 71);
    EXPECT_EQ(rect.y0, 100 - 6);
    EXPECT_EQ(rect.y1, 149 + 6);

    // Borders beyond the margin are never reached; an underline row stops the bottom.
    SyntheticPage far(200, 300);
    far.fill(20, 0, 22, 299, 40);
    far.fill(80, 0, 82, 299, 40);
    far.fill(0, 152, 199, 152, 40);
    const PixelRect wide = erase_rect_for_word(far.canvas(), kInk, 0, {});
    EXPECT_EQ(wide.x0, 24);
    EXPECT_EQ(wide.x1, 75);
    EXPECT_EQ(wide.y1, 151);
}

TEST(EraseRect, NeighbourLimitsAndTheNewWordsWidth) {
    struct Case {
        NeighbourLimits limits;
        std::int64_t new_width;
        std::int64_t x0, x1;
    };
    const Case cases[] = {
        {{}, 0, 24, 75},
        {{kInk.x0 - 3, std::nullopt}, 0, kInk.x0 - 1, 75},
        {{kInk.x0 - 1, std::nullopt}, 0, kInk.x0, 75},
        {{kInk.x0, std::nullopt}, 0, 24, 75},  // not left of the ink: no limit
        {{std::nullopt, kInk.x1 + 3}, 0, 24, kInk.x1 + 1},
        {{}, 60, 24, 30 + 60 - 1 + 6},  // a wider new word widens to the right
    };
    for (const Case& c : cases) {
        SyntheticPage page(120, 300);
        const PixelRect rect = erase_rect_for_word(page.canvas(), kInk, c.new_width, c.limits);
        EXPECT_EQ(rect.x0, c.x0) << c.limits.left.value_or(-1);
        EXPECT_EQ(rect.x1, c.x1) << c.limits.right.value_or(-1) << " " << c.new_width;
    }
}

TEST(EraseRect, HaloIsFollowedRealInkIsNot) {
    SyntheticPage page(100, 300);
    page.fill(30, 93, 69, 93, 225);   // a faint halo just above the margin
    page.fill(30, 156, 69, 156, 60);  // another line's ink just below it
    const PixelRect rect = erase_rect_for_word(page.canvas(), kInk, 0, {});
    EXPECT_EQ(rect.y0, 93);  // the halo row is taken, the paper row above it is not
    EXPECT_EQ(rect.y1, 155);

    // One row of ink still gets a margin of two.
    SyntheticPage thin(100, 300);
    const PixelRect low = erase_rect_for_word(thin.canvas(), InkBox{30, 69, 150, 150, 150, 150, 140, 240}, 0, {});
    EXPECT_EQ(low.y0, 148);
    EXPECT_EQ(low.y1, 152);
    EXPECT_EQ(low.x0, 28);
}

TEST(CleanPatch, OnCleanPaperTheBlockRightAtDistanceZeroIsCopied) {
    SyntheticPage page(200, 100, 236);
    const PixelRect rect{50, 40, 79, 59};
    EXPECT_EQ(find_clean_block(page.canvas(), rect, 200), (std::pair<std::int64_t, std::int64_t>{82, 40}));
    const auto patch = make_clean_patch(page.canvas(), rect, 211, {1, 1, 1});
    ASSERT_TRUE(patch) << patch.error().message();
    EXPECT_EQ(patch->width, 30U);
    EXPECT_EQ(patch->height, 20U);
    EXPECT_TRUE(patch->grey);
    for (std::uint8_t sample : decoded(*patch).samples) EXPECT_NEAR(sample, 236, 2);
}

TEST(CleanPatch, DenseTextGetsThePlainFillColour) {
    SyntheticPage page(120, 80);
    for (std::int64_t y = 0; y < 80; ++y)
        for (std::int64_t x = (y % 2); x < 120; x += 2) page.fill(x, y, x, y, 30);
    const auto patch = make_clean_patch(page.canvas(), {40, 30, 59, 44}, 140, {1.0, -0.1, 1.0});
    ASSERT_TRUE(patch) << patch.error().message();
    EXPECT_FALSE(patch->grey);
    const image::Picture picture = decoded(*patch);
    ASSERT_EQ(picture.samples.size(), 20U * 15U * 3U);
    for (std::size_t i = 0; i < picture.samples.size(); i += 3) {
        EXPECT_NEAR(picture.samples[i], 255, 3);
        EXPECT_NEAR(picture.samples[i + 1], 0, 3);
        EXPECT_NEAR(picture.samples[i + 2], 255, 3);
    }
}

TEST(CleanPatch, PaperTextureRepeatsByteForByte) {
    // Dots every seven pixels: no block is clean, but the paper between the dots is.
    SyntheticPage page(240, 120, 238);
    for (std::int64_t y = 0; y < 120; y += 7)
        for (std::int64_t x = 0; x < 240; x += 7) page.fill(x, y, x, y, 40);
    const PixelRect rect{100, 50, 129, 64};
    EXPECT_FALSE(find_clean_block(page.canvas(), rect, 220));
    const auto first = make_clean_patch(page.canvas(), rect, 140, {0, 0, 0});
    const auto second = make_clean_patch(page.canvas(), rect, 140, {0, 0, 0});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->bytes, second->bytes);
    for (std::uint8_t sample : decoded(*first).samples) EXPECT_NEAR(sample, 238, 3);  // paper, not the black fill
}

TEST(CleanPatch, GreyUnlessGreenDiffersByMoreThanFive) {
    for (const auto& [green, grey] : {std::pair<std::uint8_t, bool>{105, true}, {106, false}}) {
        const image::Picture patch{2, 1, image::PictureLayout::Rgb, {100, green, 100, 100, 100, 100}};
        const auto jpeg = encode_patch_jpeg(patch);
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(jpeg->grey, grey) << int(green);
    }
}

}  // namespace
