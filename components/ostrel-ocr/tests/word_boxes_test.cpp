#include <gtest/gtest.h>

#include "ostrel-ocr/pipeline.hpp"

namespace ostrel::ocr {
namespace {

const Polygon line{{0, 10}, {100, 10}, {100, 20}, {0, 20}};

// The left and right edges of each box, which all span the line's height.
std::vector<std::pair<float, float>> edges(const std::optional<std::vector<Polygon>>& boxes) {
    std::vector<std::pair<float, float>> out;
    for (const Polygon& b : boxes.value()) {
        EXPECT_EQ(b.size(), 4u);
        EXPECT_EQ(b[0].y, 10);
        EXPECT_EQ(b[2].y, 20);
        out.emplace_back(b[0].x, b[1].x);
    }
    return out;
}

using Edges = std::vector<std::pair<float, float>>;

TEST(WordBoxes, ColumnRuleSplitsBetweenNeighbouringColumns) {
    // Ten time steps over the whole line: columns 2, 5 and 8 have centres 25, 55 and 85.
    const auto boxes = region_word_boxes(line, "abc", {2, 5, 8}, 10, {}, 10.0f, 10.0f);
    EXPECT_EQ(edges(boxes), (Edges{{0, 40}, {40, 70}, {70, 100}}));
    // Ideographs get boxes of the mean character width around their centres.
    const auto ideographs = region_word_boxes(line, "一二三", {2, 5, 8}, 10, {}, 10.0f, 10.0f);
    const float half = 100.0f / 3.0f * 0.5f;
    EXPECT_EQ(edges(ideographs), (Edges{{25 - half, 25 + half}, {55 - half, 55 + half}, {85 - half, 100}}));
    // More columns than characters still give one box per column.
    EXPECT_EQ(edges(region_word_boxes(line, "a", {2, 5}, 10, {}, 10.0f, 10.0f)).size(), 2u);
}

TEST(WordBoxes, EmptyAndAbsentBoxes) {
    EXPECT_EQ(region_word_boxes(line, "", {3}, 40, {}, 10, 10), std::vector<Polygon>{});
    EXPECT_EQ(region_word_boxes(line, "ab", {3}, 40, {}, 0.0f, 10), std::vector<Polygon>{});
    EXPECT_EQ(region_word_boxes(line, "", {}, 0, {0.5f}, 10, 10), std::vector<Polygon>{});
    EXPECT_EQ(region_word_boxes(line, "ab", {}, 0, {}, 10, 10), std::nullopt);
    EXPECT_EQ(region_word_boxes(line, "ab", {}, 40, {}, 10, 10), std::nullopt);
}

TEST(WordBoxes, PositionRuleCentresBoxesOfTheMeanWidth) {
    const auto boxes = region_word_boxes(line, "ab", {}, 0, {0.1f, 0.5f}, 10, 10);
    EXPECT_EQ(edges(boxes), (Edges{{0, 35}, {25, 75}}));
}

TEST(WordBoxes, LinesBeyondTheWidestTensorKeepTheirColumns) {
    // Both ratios are squeezed to 3200 / 48 as the tensor is: a line of ratio 100 fills all ten
    // steps, and a line half as wide as the tensor in the same chunk fills five.
    EXPECT_EQ(edges(region_word_boxes(line, "ab", {2, 7}, 10, {}, 100.0f, 100.0f)), (Edges{{0, 50}, {50, 100}}));
    const float half_tensor = 3200.0f / 48.0f / 2.0f;
    EXPECT_EQ(edges(region_word_boxes(line, "ab", {1, 3}, 10, {}, half_tensor, 100.0f)), (Edges{{0, 50}, {50, 100}}));
}

}  // namespace
}  // namespace ostrel::ocr
