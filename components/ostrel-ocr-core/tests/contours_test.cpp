/*
 * Checks border tracing on small pictures drawn as text. Drawing turns the rows into a flat
 * row-major buffer of 0 and 255 and passes it to trace_contours. The tests then pin the order of
 * borders, their kind, and the exact sequence of points.
 */
#include "ostrel-ocr-core/processors/contours.hpp"

#include <string>

#include <gtest/gtest.h>

namespace ostrel::ocr {
namespace {

// A picture drawn as text rows: '#' foreground, anything else background.
struct Drawing {
    // Needs at least one row, and rows of equal length, because the width is taken from the first.
    explicit Drawing(std::vector<std::string> rows)
        : width(static_cast<std::uint32_t>(rows[0].size())), height(static_cast<std::uint32_t>(rows.size())) {
        for (const std::string& row : rows)
            for (char c : row) pixels.push_back(c == '#' ? 255 : 0);
    }
    std::vector<Contour> trace() const { return trace_contours(pixels, width, height); }
    std::uint32_t width, height;
    std::vector<std::uint8_t> pixels;
};

using Points = std::vector<ContourPoint>;

TEST(TraceContours, RectangleIsFollowedFromItsFirstPixelAroundEveryBorderPixel) {
    const auto contours = Drawing({".....", ".###.", ".###.", "....."}).trace();
    ASSERT_EQ(contours.size(), 1u);
    EXPECT_EQ(contours[0].kind, BorderKind::Outer);
    // The walk goes down the left side first, then right, up and back along the top; the start is
    // not repeated at the end.
    EXPECT_EQ(contours[0].points, (Points{{1, 1}, {1, 2}, {2, 2}, {3, 2}, {3, 1}, {2, 1}}));
}

TEST(TraceContours, HolesAreBordersTooInScanOrder) {
    const auto contours = Drawing({"#####.##", "#...#.##", "#####...", "......#."}).trace();
    ASSERT_EQ(contours.size(), 4u);
    EXPECT_EQ(contours[0].kind, BorderKind::Outer);
    EXPECT_EQ(contours[0].points.front(), (ContourPoint{0, 0}));
    EXPECT_EQ(contours[1].kind, BorderKind::Outer);
    EXPECT_EQ(contours[1].points.front(), (ContourPoint{6, 0}));
    EXPECT_EQ(contours[1].points.size(), 4u);
    EXPECT_EQ(contours[2].kind, BorderKind::Hole);
    // A hole starts at the foreground pixel to its left, (0, 1), not at its own first pixel (1,
    // 1).
    EXPECT_EQ(contours[2].points.front(), (ContourPoint{0, 1}));
    // A single pixel is a border of one point.
    EXPECT_EQ(contours[3].points, (Points{{6, 3}}));
}

TEST(TraceContours, DiagonalNeighboursBelongToOneBorderAndEdgesOfThePictureCount) {
    const auto contours = Drawing({"#..", ".#.", "..#"}).trace();
    ASSERT_EQ(contours.size(), 1u);
    // The middle pixel is listed twice, once on the way out and once on the way back.
    EXPECT_EQ(contours[0].points, (Points{{0, 0}, {1, 1}, {2, 2}, {1, 1}}));
    const auto full = Drawing({"##", "##"}).trace();
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0].points, (Points{{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
    EXPECT_TRUE(Drawing({"...", "..."}).trace().empty());
}

}  // namespace
}  // namespace ostrel::ocr
