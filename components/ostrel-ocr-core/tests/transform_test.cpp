#include "ostrel-ocr-core/utils/transform.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "ostrel-ocr-core/utils/linear_solve.hpp"

namespace ostrel::ocr {
namespace {

// Every pixel a different colour: (x, y, x + y) modulo 256.
RgbImage gradient(std::uint32_t width, std::uint32_t height) {
    RgbImage image(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x + y);
        }
    return image;
}

Polygon rectangle(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

TEST(CropRotatedRegion, AxisAlignedBoxIsThePlainCopyTurnedOnlyWhenTall) {
    const RgbImage page = gradient(200, 200);
    struct Case {
        Polygon box;
        std::uint32_t width, height;
        bool turned;
    };
    const std::vector<Case> cases = {
        {rectangle(10, 20, 70, 40), 60, 20, false},
        {rectangle(10, 20, 40, 64), 30, 44, false},
        {rectangle(10, 20, 40, 65), 45, 30, true},  // exactly 1.5 times as tall as wide
    };
    for (const Case& c : cases) {
        auto crop = crop_rotated_region(page, c.box);
        ASSERT_TRUE(crop.has_value());
        EXPECT_EQ(crop->width, c.width);
        EXPECT_EQ(crop->height, c.height);
        // The top-left pixel of the box lies top-left, or bottom-left after a counter-clockwise turn.
        const std::uint8_t* corner = c.turned ? crop->pixel(0, crop->height - 1) : crop->pixel(0, 0);
        EXPECT_EQ(corner[0], 10);
        EXPECT_EQ(corner[1], 20);
    }
}

TEST(CropRotatedRegion, SlantedBoxSizeIsItsLongerEdgesRounded) {
    const RgbImage page = gradient(200, 200);
    // A box 80 × 20 turned by 3 degrees.
    const float c = std::cos(0.05235988f), s = std::sin(0.05235988f);
    Polygon box;
    for (auto [u, v] : std::vector<std::pair<float, float>>{{-40, -10}, {40, -10}, {40, 10}, {-40, 10}})
        box.push_back({100 + u * c - v * s, 100 + u * s + v * c});
    auto crop = crop_rotated_region(page, box);
    ASSERT_TRUE(crop.has_value());
    EXPECT_EQ(crop->width, 80u);
    EXPECT_EQ(crop->height, 20u);
    // The centre of the crop samples the centre of the box.
    EXPECT_NEAR(crop->pixel(40, 10)[0], 100, 1);
    EXPECT_NEAR(crop->pixel(40, 10)[1], 100, 1);
}

TEST(CropRotatedRegion, Failures) {
    const RgbImage page = gradient(50, 50);
    struct Case {
        Polygon box;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{{0, 0}, {1, 1}, {2, 2}}, "Box must contain exactly 4 points"},
        {rectangle(60, 60, 80, 80), "Invalid crop region"},
        {{{1, 5}, {10, 5}, {20, 5}, {30, 5}}, "Invalid crop region"},
    };
    for (const Case& c : cases) {
        auto crop = crop_rotated_region(page, c.box);
        ASSERT_FALSE(crop.has_value());
        EXPECT_EQ(crop.error().display(), "invalid input: " + c.message);
    }
    // Partly outside: the region is clipped to the picture before the warp, whose border pixels
    // then repeat outward up to the box's full width.
    auto clipped = crop_rotated_region(page, rectangle(30, 30, 70, 45));
    ASSERT_TRUE(clipped.has_value());
    EXPECT_EQ(clipped->width, 40u);
    EXPECT_EQ(clipped->pixel(0, 0)[0], 30);
    EXPECT_EQ(clipped->pixel(39, 0)[0], 49);
}

TEST(CropToBoundingBox, TruncatedEdgesAndFailures) {
    const RgbImage page = gradient(50, 50);
    auto crop = crop_to_bounding_box(page, {{2.3f, 4}, {10.7f, 4}, {10, 9}, {5, 12}, {3, 8}});
    ASSERT_TRUE(crop.has_value());
    EXPECT_EQ(crop->width, 8u);  // columns 2 to 9
    EXPECT_EQ(crop->height, 8u);
    EXPECT_EQ(crop->pixel(0, 0)[0], 2);
    auto empty = crop_to_bounding_box(page, {});
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().display(), "image processing failed: Empty bounding box");
    ASSERT_NE(empty.error().source(), nullptr);
    EXPECT_EQ(empty.error().source()->display(), "Image processing failed");
    auto flat = crop_to_bounding_box(page, {{1, 5}, {10, 5}, {20, 5}, {3, 5}, {4, 5}});
    ASSERT_FALSE(flat.has_value());
    EXPECT_EQ(flat.error().display(), "image processing failed: Invalid crop region: (1, 5) to (20, 5)");
}

TEST(RotateTallCrop, TurnsCounterClockwise) {
    RgbImage tall = gradient(2, 3);
    const RgbImage turned = rotate_tall_crop(tall);
    ASSERT_EQ(turned.width, 3u);
    ASSERT_EQ(turned.height, 2u);
    // (x, y) goes to (y, W − 1 − x).
    EXPECT_EQ(turned.pixel(2, 0)[1], 2);
    EXPECT_EQ(turned.pixel(2, 0)[0], 1);
}

TEST(SolveLu8, SolvesWithPivotingAndRefusesSingularSystems) {
    Matrix8 a{};
    Vector8 b{};
    // A permuted diagonal: every column's pivot sits in another row.
    for (std::size_t i = 0; i < 8; ++i) {
        a[i][(i + 3) % 8] = static_cast<float>(i + 1);
        b[i] = static_cast<float>(2 * (i + 1));
    }
    auto x = solve_lu8(a, b);
    ASSERT_TRUE(x.has_value());
    for (float v : *x) EXPECT_FLOAT_EQ(v, 2.0f);
    a[7] = Vector8{};
    EXPECT_FALSE(solve_lu8(a, b).has_value());
}

}  // namespace
}  // namespace ostrel::ocr
