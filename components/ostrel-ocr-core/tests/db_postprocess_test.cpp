/*
 * Checks the path from a text probability map to polygons in source pixels. Tests paint blocks
 * into a ProbabilityMap, and the boxes helper runs db_postprocess_boxes on it as a batch of one.
 * Expected values follow from the steps in between: pixels above the threshold are traced, weak or
 * small candidates are dropped, the rest are enlarged, scaled to the source picture and bounded by
 * its size. The last tests call the geometry functions directly.
 */
#include "ostrel-ocr-core/processors/db_postprocess.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace ostrel::ocr {
namespace {

// One probability map of rows × columns, zero but for the blocks painted into it.
struct ProbabilityMap {
    ProbabilityMap(std::size_t r, std::size_t c) : rows(r), columns(c), values(r * c, 0.0f) {}
    // The end coordinates are exclusive: painting x from 20 to 70 fills pixels 20 to 69, so the
    // traced border is 49 wide, not 50.
    void paint(std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1, float p) {
        for (std::size_t y = y0; y < y1; ++y)
            for (std::size_t x = x0; x < x1; ++x) values[y * columns + x] = p;
    }
    // The view is built on the address of this map's values, so the map has to stay alive while
    // the view is in use. Strides count floats.
    ArrayView tensor() const {
        return ArrayView(values.data(), {1, 1, rows, columns},
                         {static_cast<std::ptrdiff_t>(rows * columns), static_cast<std::ptrdiff_t>(rows * columns),
                          static_cast<std::ptrdiff_t>(columns), 1});
    }
    std::size_t rows, columns;
    std::vector<float> values;
};

// The thresholds are, in order, the pixel threshold, the box score threshold and the unclip ratio.
// An error fails the test and gives back an empty result.
DbBoxes boxes(const ProbabilityMap& map, DBPostProcess settings, ResizeRecord shape,
              DbThresholds t = {0.3f, 0.6f, 1.5f}) {
    auto result = db_postprocess_boxes(settings, map.tensor(), std::span(&shape, 1), t);
    EXPECT_TRUE(result.has_value());
    return result ? std::move(*result) : DbBoxes{};
}

TEST(DbPostprocess, BlockBecomesItsEnlargedRectangleInSourcePixels) {
    ProbabilityMap map(40, 100);
    map.paint(20, 10, 70, 20, 0.9f);
    // The source picture was twice the map's size.
    const DbBoxes found = boxes(map, {}, {80, 200, 0.5f, 0.5f});
    ASSERT_EQ(found.polygons.size(), 1u);
    ASSERT_EQ(found.polygons[0].size(), 1u);
    EXPECT_FLOAT_EQ(found.scores[0][0], 0.9f);
    // The traced rectangle is 49 × 9; enlarged by 441 · 1.5 / 116 ≈ 5.7 on every side.
    const Polygon& box = found.polygons[0][0];
    // In map pixels the block spans 20 to 69 by 10 to 19. Moved out by 5.7 that is 14.3 to 74.7 by
    // 4.3 to 24.7, and doubling gives about 29 to 149 by 9 to 49. Corners run from the top left
    // through the top right.
    const Polygon expected{{29, 9}, {149, 9}, {149, 49}, {29, 49}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(box[i].x, expected[i].x, 1.0f) << i;
        EXPECT_NEAR(box[i].y, expected[i].y, 1.0f) << i;
        // Coordinates are whole numbers, although they are stored as floats.
        EXPECT_EQ(box[i].x, std::round(box[i].x));
    }
}

TEST(DbPostprocess, PolygonBoxesFollowTheEnlargedBorder) {
    ProbabilityMap map(40, 100);
    map.paint(20, 10, 70, 20, 0.9f);
    const DbBoxes found = boxes(map, {.box_type = BoxType::Poly}, {40, 100, 1, 1});
    ASSERT_EQ(found.polygons[0].size(), 1u);
    const Polygon& polygon = found.polygons[0][0];
    // Enlarging rounds the corners, so the outline has more points than the rectangle it came
    // from.
    EXPECT_GT(polygon.size(), 4u);
    for (const Point& p : polygon) {
        // The enlarged border reaches about 14.3 to 74.7 across and 4.3 to 24.7 down; the limits
        // leave a little over one pixel of slack.
        EXPECT_GE(p.x, 13);
        EXPECT_LE(p.x, 76);
        EXPECT_GE(p.y, 3);
        EXPECT_LE(p.y, 26);
    }
}

TEST(DbPostprocess, RejectionRules) {
    struct Case {
        const char* name;
        float block_probability;
        DbThresholds thresholds;
        std::size_t expected;
    };
    // The first case sets the box threshold to 0.1, so a score of 0.3 would pass it and the pixel
    // threshold alone explains the empty result.
    const std::vector<Case> cases = {
        {"a probability equal to the threshold is background", 0.3f, {0.3f, 0.1f, 1.5f}, 0},
        {"a score equal to the box threshold stays", 0.6f, {0.3f, 0.6f, 1.5f}, 1},
        {"a weaker score is dropped", 0.59f, {0.3f, 0.6f, 1.5f}, 0},
        {"unclip ratio 0 drops every candidate", 0.9f, {0.3f, 0.6f, 0.0f}, 0},
        {"a NaN unclip ratio drops every candidate", 0.9f, {0.3f, 0.6f, NAN}, 0},
    };
    for (const Case& c : cases) {
        ProbabilityMap map(40, 100);
        map.paint(20, 10, 70, 20, c.block_probability);
        EXPECT_EQ(boxes(map, {}, {40, 100, 1, 1}, c.thresholds).polygons[0].size(), c.expected) << c.name;
    }
}

TEST(DbPostprocess, SmallBlobsAreDroppedAndTheMinimumSideIsInclusive) {
    ProbabilityMap map(60, 100);
    map.paint(5, 5, 6, 6, 0.9f);      // one pixel: a border of one point
    map.paint(20, 20, 60, 24, 0.9f);  // traced rectangle 39 × 3: the short side equals min_size
    const DbBoxes found = boxes(map, {}, {60, 100, 1, 1});
    ASSERT_EQ(found.polygons[0].size(), 1u);
    // The surviving box is the bar, whose right edge is at 59 before enlargement; the single pixel
    // sits near 5.
    EXPECT_GT(found.polygons[0][0][1].x, 55);
}

TEST(DbPostprocess, OnlyTheFirstCandidatesInTracerOrderAreExamined) {
    ProbabilityMap map(60, 100);
    map.paint(10, 5, 60, 15, 0.4f);   // weak
    map.paint(10, 20, 60, 30, 0.4f);  // weak
    map.paint(10, 40, 60, 50, 0.9f);  // strong, third in scan order
    // The weak blocks pass the pixel threshold of 0.3 and fail the box threshold of 0.6, but they
    // still use up candidates. With a limit of 2 the strong block is never reached.
    EXPECT_EQ(boxes(map, {.max_candidates = 2}, {60, 100, 1, 1}).polygons[0].size(), 0u);
    EXPECT_EQ(boxes(map, {.max_candidates = 3}, {60, 100, 1, 1}).polygons[0].size(), 1u);
}

TEST(DbPostprocess, CornersMayEqualTheDestinationSize) {
    ProbabilityMap map(40, 100);
    map.paint(60, 30, 100, 40, 0.9f);
    const DbBoxes found = boxes(map, {}, {40, 100, 1, 1});
    ASSERT_EQ(found.polygons[0].size(), 1u);
    // The block ends at pixel (99, 39), and enlarging pushes its bottom right corner past the
    // picture. It is bounded to the size itself, (100, 40), not to the last pixel.
    EXPECT_EQ(found.polygons[0][0][2], (Point{100, 40}));
}

TEST(DbPostprocess, PaddedSmallPicturesMapBackWithoutSqueezing) {
    // A 20 × 20 picture padded to a 32 × 32 canvas and not resized: the map's pixels are the
    // canvas's, and points beyond the picture are bounded by it.
    ProbabilityMap map(32, 32);
    map.paint(4, 4, 14, 14, 0.9f);
    map.paint(18, 22, 30, 30, 0.9f);
    const DbBoxes found = boxes(map, {}, {20, 20, 1, 1});
    ASSERT_EQ(found.polygons[0].size(), 2u);
    const Polygon& inside = found.polygons[0][0];
    // The first block is traced as 4 to 13, a 9 × 9 square. It grows by 81 · 1.5 / 36 ≈ 3.4 to
    // about 0.6 to 16.4. Scaling by 20 / 32 would have put its right edge near 10.
    EXPECT_NEAR(inside[0].x, 1, 1);
    EXPECT_NEAR(inside[2].x, 16, 1);
    EXPECT_NEAR(inside[2].y, 16, 1);
    for (const Point& p : found.polygons[0][1]) {
        EXPECT_LE(p.x, 20);
        EXPECT_LE(p.y, 20);
    }
}

TEST(DbPostprocess, MalformedTensorsAreRefusedWithoutReadingOutsideThem) {
    std::vector<float> values(40, 0.9f);
    const ResizeRecord shapes[2] = {{4, 10, 1, 1}, {4, 10, 1, 1}};
    struct Case {
        ArrayView tensor;
        std::string message;
    };
    // The checks run in order, so the last two tensors have the two batch entries that the records
    // call for, and get as far as the channel and width checks.
    const std::vector<Case> cases = {
        {ArrayView(values.data(), {1, 1, 4, 10}, {40, 40, 10, 1}),
         "DB: probability map has 1 batch entries for 2 pictures"},
        {ArrayView(values.data(), {2, 0, 4, 10}, {0, 40, 10, 1}), "DB: probability map has no channel"},
        {ArrayView(values.data(), {2, 1, 4, 0}, {0, 0, 0, 1}), "DB: probability map has zero width"},
    };
    for (const Case& c : cases) {
        auto result = db_postprocess_boxes({}, c.tensor, shapes);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().display(), "invalid input: " + c.message);
    }
}

TEST(MiniBoxFromPoints, UnitSquareKeepsItsCorners) {
    auto box = mini_box_from_points({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->first, (std::array<Point, 4>{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}));
    // The second value is the side length of the box, here 1.
    EXPECT_EQ(box->second, 1.0f);
    // Two points, or three on one line, enclose no area and give no box.
    EXPECT_FALSE(mini_box_from_points({{0, 0}, {1, 0}}).has_value());
    EXPECT_FALSE(mini_box_from_points({{0, 0}, {1, 0}, {2, 0}}).has_value());
}

TEST(SimplifyPolygon, StraightChainsKeepTheirEndsAndClosedContoursAreOpenChains) {
    EXPECT_EQ(simplify_polygon({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0.1f), (Polygon{{0, 0}, {3, 3}}));
    // The corner (4, 0) stands out; the last point is next to the first, as in a traced border.
    EXPECT_EQ(simplify_polygon({{0, 0}, {2, 0}, {4, 0}, {4, 2}, {4, 4}, {2, 2}, {0, 1}}, 0.5f),
              (Polygon{{0, 0}, {4, 0}, {4, 4}, {0, 1}}));
    EXPECT_EQ(simplify_polygon({{0, 0}, {1, 5}}, 0.5f), (Polygon{{0, 0}, {1, 5}}));
}

TEST(UnclipPolygon, DegenerateInputs) {
    // Fewer than three points come back unchanged, while three points on one line have no area and
    // give an empty polygon.
    EXPECT_EQ(unclip_polygon({{0, 0}, {1, 1}}, 2.0f), (Polygon{{0, 0}, {1, 1}}));
    EXPECT_TRUE(unclip_polygon({{0, 0}, {1, 1}, {2, 2}}, 2.0f).empty());
    // The distance is area · ratio / perimeter = 100 · 2 / 40 = 5.
    const Polygon enlarged = unclip_polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 2.0f);
    ASSERT_GE(enlarged.size(), 8u);
    // Measures how far each point lies outside the square: the overshoot on either axis is cut off
    // at 0 and the two are combined. Rounded corners stay within 5 of the square, where sharp ones
    // would reach about 7.1.
    for (const Point& p : enlarged)
        EXPECT_LE(std::hypot(std::fmax(std::fabs(p.x - 5) - 5, 0.0f), std::fmax(std::fabs(p.y - 5) - 5, 0.0f)), 5.01f);
}

}  // namespace
}  // namespace ostrel::ocr
