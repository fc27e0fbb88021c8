#include "ostrel-ocr-core/processors/geometry.hpp"

#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

namespace ostrel::ocr {
namespace {

TEST(MinAreaRect, ExamplesFromSquaresToCollinearPoints) {
    struct Case {
        Polygon points;
        MinAreaRect rect;
    };
    const std::vector<Case> cases = {
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0.5f, 0.5f, 1, 1, 0}},
        {{{0, 0}, {4, 0}, {4, 2}, {0, 2}}, {2, 1, 4, 2, 0}},
        // The width runs along the first hull edge of least area, not along the longer side.
        {{{0, 0}, {0, 4}, {-2, 4}, {-2, 0}}, {-1, 2, 2, 4, 0}},
        // Collinear: the axis-aligned bounding box.
        {{{0, 0}, {1, 1}, {3, 3}}, {1.5f, 1.5f, 3, 3, 0}},
        {{{0, 0}, {5, 5}}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(min_area_rect(c.points), c.rect) << c.points.size();
}

TEST(MinAreaRect, TiltedRectangleGivesItsAngleAndSides) {
    // A 4 × 2 rectangle turned by 30 degrees around (10, 10).
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    Polygon points;
    for (auto [u, v] : std::vector<std::pair<float, float>>{{-2, -1}, {2, -1}, {2, 1}, {-2, 1}})
        points.push_back({10 + u * c - v * s, 10 + u * s + v * c});
    const MinAreaRect r = min_area_rect(points);
    EXPECT_NEAR(r.center_x, 10, 1e-4);
    EXPECT_NEAR(r.center_y, 10, 1e-4);
    EXPECT_NEAR(std::min(r.width, r.height), 2, 1e-4);
    EXPECT_NEAR(std::max(r.width, r.height), 4, 1e-4);
    EXPECT_NEAR(std::fmod(r.angle + 360.0f, 90.0f), 30.0f, 1e-3);
}

TEST(RotatePolygonPoints, QuarterTurnsOfTheirPicture) {
    const Polygon point{{10, 20}};
    EXPECT_EQ(rotate_polygon_points(point, 90, 100, 50), (Polygon{{30, 10}}));
    EXPECT_EQ(rotate_polygon_points(point, 180, 100, 50), (Polygon{{90, 30}}));
    EXPECT_EQ(rotate_polygon_points(point, 270, 100, 50), (Polygon{{20, 90}}));
    EXPECT_EQ(rotate_polygon_points(point, 45, 100, 50), point);
    EXPECT_EQ(rotate_polygon_points(point, 180.9f, 100, 50), (Polygon{{90, 30}}));
    EXPECT_EQ(rotate_polygon_points(point, NAN, 100, 50), point);
}

struct Map {
    Map(std::size_t r, std::size_t c) : rows(r), columns(c), values(r * c) {
        // Each value is its column index, so sums name the columns taken.
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % columns);
    }
    ArrayView view() const {
        return ArrayView(values.data(), {rows, columns}, {static_cast<std::ptrdiff_t>(columns), 1});
    }
    std::size_t rows, columns;
    std::vector<float> values;
};

TEST(PolygonRowScoreSum, VerticesOnTheScanLine) {
    const Map map(10, 10);
    std::vector<float> crossings;
    struct Case {
        Polygon polygon;
        std::vector<float> crossings;
    };
    const std::vector<Case> cases = {
        // Passing through the vertex (4, 2) from one side to the other: one crossing there.
        {{{0, 0}, {4, 2}, {0, 4}}, {0, 4}},
        // Both neighbours below: two equal crossings, an empty span.
        {{{2, 2}, {4, 4}, {0, 4}}, {2, 2}},
        // Both neighbours above: none.
        {{{0, 0}, {4, 0}, {2, 2}}, {}},
        // A horizontal edge on the line adds nothing.
        {{{1, 2}, {5, 2}, {5, 6}, {1, 6}}, {1, 5}},
    };
    for (const Case& c : cases) {
        polygon_row_score_sum(crossings, 2.0f, c.polygon, 0, 10, map.view());
        EXPECT_EQ(crossings, c.crossings);
    }
    auto [count, sum] = polygon_row_score_sum(crossings, 2.0f, cases[1].polygon, 0, 10, map.view());
    EXPECT_EQ(count, 0u);
}

TEST(PolygonRowScoreSum, SpansAreTruncatedAndRowsBelowTheMapGiveNothing) {
    const Map map(10, 100);
    std::vector<float> crossings;
    const Polygon box{{2.3f, 0}, {7.8f, 0}, {7.8f, 10}, {2.3f, 10}};
    auto [count, sum] = polygon_row_score_sum(crossings, 0.5f, box, 0, 100, map.view());
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(sum, 2 + 3 + 4 + 5 + 6);
    EXPECT_EQ(polygon_row_score_sum(crossings, 10.5f, box, 0, 100, map.view()), (std::pair<std::size_t, float>{0, 0}));
    // Limited to columns [4, 6).
    EXPECT_EQ(polygon_row_score_sum(crossings, 0.5f, box, 4, 6, map.view()), (std::pair<std::size_t, float>{2, 9}));
    const PolygonRowContext context{box, 0, 100, map.view()};
    EXPECT_EQ(score_polygon_row(context, 3), (std::pair<std::size_t, float>{5, 20}));
}

}  // namespace
}  // namespace ostrel::ocr
