// Decoding of the general layout families' rows, the per-class NMS, enlargement and merging.

#include "ostrel-ocr-core/processors/layout_postprocess.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "layout_rows.hpp"

namespace ostrel::ocr {
namespace {

using testing::corners;
using testing::raw_rows;
using testing::Row;
using Corners = std::array<float, 4>;

// Feeds hand-written detector rows through decoding for one picture and compares the surviving
// classes, scores and corners, then drives suppression, enlargement and merging directly with
// boxes whose overlaps can be worked out by hand. options() varies only the class count and the
// model type, and decode() pairs the rows with a matching size record. The last test goes through
// the batch entry, where outputs and size records are paired by position.
LayoutPostProcess options(std::size_t classes, std::string type = "picodet") {
    return {classes, 0.5f, 0.5f, 100, std::move(type)};
}

// Decodes rows for one picture of width × height.
LayoutDetections decode(const LayoutPostProcess& o, const std::vector<Row>& rows, float width, float height) {
    // The record takes height before width, the reverse of this helper's parameters; swapping them
    // would scale and clamp x by the picture's height.
    return postprocess_layout_image(o, raw_rows(rows), std::vector<ResizeRecord>{{height, width, 1, 1}}, 0);
}

// Six numbers can be read in several column orders, and the plausibility of the score column picks
// between them. {10, 20, 110, 220, 0.8, 1} has 20 where a class-first score would be, so it is
// read box-first; {0.7, 2, 50, 60, 70, 80} fails that too, with 70 as its score, and is read
// score-first. A plausible score settles the order even when the class is out of range, and the
// row is then dropped.
TEST(LayoutPostprocess, RowLayouts) {
    struct Case {
        const char* what;
        LayoutPostProcess options;
        Row row;
        std::optional<std::size_t> class_id;  // absent: the row is dropped
        float score;
        Corners box;
    };
    const float nan = std::nanf("");
    // On 800 × 600 the normalised 0.1, 0.1, 0.5, 0.5 becomes 80, 60, 400, 300. With two classes,
    // six columns equal four corners plus one score per class, and that reading takes precedence:
    // 0.6 beats 0.3 and gives class 1.
    const Case cases[] = {
        {"class-first", options(3), {2.0f, 0.87f, 10, 20, 110, 220}, 2, 0.87f, {10, 20, 110, 220}},
        {"class rounded, normalised box",
         options(5),
         {3.4f, 0.9f, 0.1f, 0.1f, 0.5f, 0.5f},
         3,
         0.9f,
         {80, 60, 400, 300}},
        {"class rounded half away from zero", options(5), {2.5f, 0.9f, 10, 20, 30, 40}, 3, 0.9f, {10, 20, 30, 40}},
        {"class-first class beyond the head: dropped, no other layout",
         options(3),
         {5.0f, 0.9f, 0.3f, 0.9f, 1, 2},
         std::nullopt,
         0,
         {}},
        {"box-first", options(3), {10, 20, 110, 220, 0.8f, 1.0f}, 1, 0.8f, {10, 20, 110, 220}},
        {"score-first", options(3), {0.7f, 2.0f, 50, 60, 70, 80}, 2, 0.7f, {50, 60, 70, 80}},
        {"score 1.5 not plausible for picodet: box-first tried",
         options(3),
         {1.0f, 1.5f, 7, 8, 0.6f, 2.0f},
         2,
         0.6f,
         {1, 1.5f, 7, 8}},
        {"score 1.5 accepted and clamped for rtdetr",
         options(3, "rtdetr"),
         {1.0f, 1.5f, 10, 20, 30, 40},
         1,
         1.0f,
         {10, 20, 30, 40}},
        {"NaN class value: box-first", options(3), {nan, 0.9f, 10, 20, 0.75f, 2.0f}, 2, 0.75f, {nan, 0.9f, 10, 20}},
        {"below the threshold", options(3), {1.0f, 0.4f, 10, 20, 30, 40}, std::nullopt, 0, {}},
        {"box outside, clamped", options(3), {0.0f, 0.9f, -10, 5, 900, 700}, 0, 0.9f, {0, 5, 800, 600}},
        {"clamped x2 equals x1", options(3), {0.0f, 0.9f, 900, 5, 950, 70}, std::nullopt, 0, {}},
        {"class-score layout wins over six values",
         options(2),
         {10, 20, 30, 40, 0.3f, 0.6f},
         1,
         0.6f,
         {10, 20, 30, 40}},
        {"class-score: NaN never wins, first of equals",
         options(3),
         {10, 20, 30, 40, nan, 0.7f, 0.7f},
         1,
         0.7f,
         {10, 20, 30, 40}},
        {"five columns, two classes", options(2), {0, 0.9f, 10, 20, 30}, std::nullopt, 0, {}},
    };
    for (const auto& c : cases) {
        const auto found = decode(c.options, {c.row}, 800, 600);
        if (!c.class_id) {
            EXPECT_TRUE(found.boxes.empty()) << c.what;
            continue;
        }
        // The NaN case still lists the class and score of its box-first reading, so without this
        // branch it would reach the size check below and fail.
        if (std::isnan(c.box[0])) {  // a NaN corner drops the row
            EXPECT_TRUE(found.boxes.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(found.boxes.size(), 1u) << c.what;
        EXPECT_EQ(found.class_ids[0], *c.class_id) << c.what;
        EXPECT_FLOAT_EQ(found.scores[0], c.score) << c.what;
        EXPECT_EQ(corners(found.boxes[0]), c.box) << c.what;
        // corners() reads only points 0 and 2, so the number of points is checked separately.
        EXPECT_EQ(found.boxes[0].size(), 4u) << c.what;
    }
}

TEST(LayoutPostprocess, PixelBoxesWithinTheMarginReadAsNormalised) {
    // A box in pixels whose values all happen to lie within -0.05 … 1.05 is scaled as normalised.
    const auto found = decode(options(3), {{0.0f, 0.9f, 0.0f, 0.0f, 1.0f, 1.0f}}, 800, 600);
    ASSERT_EQ(found.boxes.size(), 1u);
    // The unit box is multiplied by 800 and 600 and fills the page; read as pixels it would stay
    // 0, 0, 1, 1.
    EXPECT_EQ(corners(found.boxes[0]), (Corners{0, 0, 800, 600}));
}

// Candidates are visited by falling score: 1 (0.9), 2 (0.8), then 0 and 3 (both 0.6). The result
// holds indices into the input in that order, not the boxes themselves.
TEST(LayoutPostprocess, NmsPerClassInScoreOrder) {
    const auto box = [](float x1, float y1, float x2, float y2) { return layout_rect_box(x1, y1, x2, y2); };
    // 0 and 1 overlap heavily (same class), 2 overlaps 0 heavily but is of another class, 3
    // only shares an edge with 0.
    const std::vector<LayoutBox> boxes = {box(0, 0, 100, 100), box(1, 1, 101, 101), box(0, 0, 99, 99),
                                          box(100, 0, 200, 100)};
    const std::vector<std::size_t> classes = {0, 0, 1, 0};
    // Box 3 also cuts box 1 by a strip of 1 × 99, an IoU of about 0.005, far under the 0.5 limit,
    // so it stays.
    const std::vector<float> scores = {0.6f, 0.9f, 0.8f, 0.6f};
    // Box 0 lies under box 1 (IoU 0.96): suppressed; box 2 is of another class.
    EXPECT_EQ(nms_keep_indices(boxes, classes, scores, 100, 0.5f), (std::vector<std::size_t>{1, 2, 3}));
    // Sharing an edge is no overlap, even at threshold 0.
    EXPECT_EQ(nms_keep_indices(std::vector{boxes[0], boxes[3]}, std::vector<std::size_t>{0, 0},
                               std::vector<float>{0.9f, 0.8f}, 100, 0.0f),
              (std::vector<std::size_t>{0, 1}));
    // Equal scores keep row order.
    const std::vector<float> equal = {0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(nms_keep_indices(boxes, std::vector<std::size_t>{0, 1, 2, 3}, equal, 100, 0.5f),
              (std::vector<std::size_t>{0, 1, 2, 3}));
    // Five apart boxes, at most two kept: the two best.
    std::vector<LayoutBox> apart;
    // Boxes 10 wide start every 20, so they never touch and only the limit of 2 can remove one.
    for (int i = 0; i < 5; ++i) apart.push_back(box(i * 20.f, 0, i * 20.f + 10, 10));
    EXPECT_EQ(nms_keep_indices(apart, std::vector<std::size_t>(5, 0), std::vector<float>{0.1f, 0.5f, 0.3f, 0.9f, 0.2f},
                               2, 0.5f),
              (std::vector<std::size_t>{3, 1}));
}

TEST(LayoutPostprocess, DecodedRowsGoThroughNms) {
    // Rows 0 and 1 share class 0 and overlap by 0.96, so the 0.6 row goes. Row 2 has the very box
    // of row 1 but class 1, and survives.
    const auto found = decode(
        options(3), {{0, 0.6f, 0, 0, 100, 100}, {0, 0.9f, 1, 1, 101, 101}, {1, 0.7f, 1, 1, 101, 101}}, 800, 600);
    ASSERT_EQ(found.scores.size(), 2u);
    EXPECT_EQ(found.scores, (std::vector<float>{0.9f, 0.7f}));
}

TEST(LayoutPostprocess, Unclip) {
    // Width 10, height 20, centre (15, 20): enlargement keeps the centre and scales the sides
    // around it.
    const std::vector<LayoutBox> boxes = {layout_rect_box(10, 10, 20, 30)};
    const std::vector<std::size_t> classes = {4};
    // Ratios this close to 1 count as 1: the boxes come back exactly equal, with no rounding
    // drift.
    EXPECT_EQ(unclip_layout_boxes(boxes, classes, 1.0000005f, 0.9999995f), boxes);
    // Width 10 × 2 = 20 around x = 15 gives 5 … 25; the height ratio of 1 leaves y alone.
    EXPECT_EQ(corners(unclip_layout_boxes(boxes, classes, 2, 1)[0]), (Corners{5, 10, 25, 30}));
    const LayoutClassRatios per_class = {{4, {1.0f, 2.0f}}};
    // The entry for class 4 replaces the general ratios of 1: height 20 × 2 = 40 around y = 20
    // gives 0 … 40.
    EXPECT_EQ(corners(unclip_layout_boxes(boxes, classes, 1, 1, &per_class)[0]), (Corners{10, 0, 20, 40}));
    const LayoutClassRatios other = {{7, {3.0f, 3.0f}}};
    EXPECT_EQ(unclip_layout_boxes(boxes, classes, 1, 1, &other), boxes);
    const LayoutUnclipRatio option{LayoutUnclipRatio::PerClass{per_class}};
    const auto args = layout_unclip_arguments(option);
    EXPECT_EQ(args.width_ratio, 1.0f);
    ASSERT_NE(args.per_class, nullptr);
    EXPECT_EQ(args.per_class->size(), 1u);
}

TEST(LayoutPostprocess, MergeByGroupIndex) {
    const std::unordered_map<std::size_t, std::string> labels = {{0, "text"}, {1, "table"}};
    // 0 and 2 overlap above the threshold; 1 stands apart.
    const std::vector<LayoutBox> boxes = {layout_rect_box(0, 0, 100, 100), layout_rect_box(300, 0, 400, 100),
                                          layout_rect_box(5, 5, 110, 110)};
    const std::vector<std::size_t> classes = {0, 0, 0};
    const std::vector<float> scores = {0.5f, 0.7f, 0.9f};
    // Boxes 0 and 2 share 95 × 95 = 9025 of a union of 12000, about 0.75, and so form one group.
    auto merged = merge_layout_boxes(boxes, classes, scores, labels, nullptr, 0.5f, 100);
    ASSERT_EQ(merged.boxes.size(), 2u);
    EXPECT_EQ(corners(merged.boxes[0]), (Corners{5, 5, 110, 110}));  // Large: the larger box
    // The group carries the higher of its two scores, 0.9 rather than 0.5.
    EXPECT_EQ(merged.scores, (std::vector<float>{0.9f, 0.7f}));
    auto first_group = merge_layout_boxes(boxes, classes, scores, labels, nullptr, 0.5f, 1);
    EXPECT_EQ(first_group.scores, (std::vector<float>{0.9f}));
    EXPECT_TRUE(merge_layout_boxes(boxes, classes, scores, labels, nullptr, 0.5f, 0).boxes.empty());

    struct Case {
        LayoutMergeModes modes;
        std::vector<std::size_t> classes;
        Corners box;
    };
    // Box 0 has an area of 10000 and box 2 of 11025, so Small gives box 0 and Large box 2; Union
    // takes the outermost corners, 0, 0 and 110, 110.
    const Case cases[] = {
        {{{"text", LayoutMergeMode::Union}}, {0, 0, 0}, {0, 0, 110, 110}},
        {{{"text", LayoutMergeMode::Small}}, {0, 0, 0}, {0, 0, 100, 100}},
        {{{"table", LayoutMergeMode::Union}}, {0, 0, 0}, {5, 5, 110, 110}},    // no entry for "text": Large
        {{}, {0, 0, 0}, {5, 5, 110, 110}},                                     // an empty map: Large
        {{{"unknown", LayoutMergeMode::Union}}, {9, 9, 9}, {0, 0, 110, 110}},  // no label: "unknown"
    };
    for (const auto& c : cases) {
        auto result = merge_layout_boxes(boxes, c.classes, scores, labels, &c.modes, 0.5f, 100);
        ASSERT_EQ(result.boxes.size(), 2u);
        EXPECT_EQ(corners(result.boxes[0]), c.box);
    }
    // Sharing an edge is no overlap.
    auto edge = merge_layout_boxes({{layout_rect_box(0, 0, 10, 10), layout_rect_box(10, 0, 20, 10)}}, {{0, 0}},
                                   {{0.9f, 0.8f}}, labels, nullptr, 0.0f, 100);
    // With a threshold of 0, an overlap of exactly 0 must still not merge.
    EXPECT_EQ(edge.boxes.size(), 2u);
    EXPECT_TRUE(merge_layout_boxes({}, {}, {}, labels, nullptr, 0.5f, 100).boxes.empty());
}

TEST(LayoutPostprocess, BatchTakesTheShorterOfOutputAndRecords) {
    std::vector<float> values = {0, 0.9f, 1, 2, 3, 4, 1, 0.8f, 5, 6, 7, 8};
    const Array raw = *Array::from_shape_vec({2, 1, 1, 6}, values);
    const auto one = postprocess_layout_batch(options(3), raw, {{100, 100, 1, 1}});
    ASSERT_EQ(one.boxes.size(), 1u);
    // Three records against two outputs: the surplus record yields no entry.
    const auto both = postprocess_layout_batch(options(3), raw, {{100, 100, 1, 1}, {100, 100, 1, 1}, {1, 1, 1, 1}});
    ASSERT_EQ(both.boxes.size(), 2u);
    EXPECT_EQ(both.class_ids[1], (std::vector<std::size_t>{1}));
    EXPECT_EQ(corners(both.boxes[1][0]), (Corners{5, 6, 7, 8}));
}

}  // namespace
}  // namespace ostrel::ocr
