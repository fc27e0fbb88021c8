// The "pp-doclayout" post-processing: decoding, layout NMS, the page-sized picture filter,
// containment, ordering, enlargement and the cap.

#include "ostrel-ocr-core/domain/adapters/layout_refinement.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ostrel-ocr-core/processors/layout_postprocess.hpp"

#include "layout_rows.hpp"

namespace ostrel::ocr {
namespace {

using testing::corners;
using testing::raw_rows;
using testing::Row;
using Corners = std::array<float, 4>;

// Table A's ids of the classes used here.
constexpr float kTitle = 0, kImage = 1, kText = 2, kFormula = 7, kTable = 8;

// Runs raw rows through apply_layout_detection_config with one model configuration and checks
// which elements come out, in which order and with which boxes. refine() wraps the rows as a
// single 1000 × 800 picture unless told otherwise, and scores_of() and labels_of() reduce the
// result to what a test compares. Since the stages run in one call, a test isolates its stage by
// choosing boxes that the others leave alone or by switching the layout NMS off. The final test
// calls the function directly with unusual shapes.
const LayoutModelConfig& model() {
    static const LayoutModelConfig config = *layout_model_config_for_name("pp_doclayout_l");
    return config;
}

std::vector<LayoutElement> refine(const std::vector<Row>& rows, const LayoutDetectionConfig& config = {},
                                  float width = 1000, float height = 800) {
    auto result = apply_layout_detection_config(model(), raw_rows(rows),
                                                std::vector<ResizeRecord>{{height, width, 1, 1}}, config);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that must return one; the next line therefore guards the index itself.
    EXPECT_EQ(result.size(), 1u);
    return result.empty() ? std::vector<LayoutElement>{} : result[0];
}

std::vector<float> scores_of(const std::vector<LayoutElement>& elements) {
    std::vector<float> scores;
    for (const auto& e : elements) scores.push_back(e.score);
    return scores;
}

std::vector<std::string> labels_of(const std::vector<LayoutElement>& elements) {
    std::vector<std::string> labels;
    for (const auto& e : elements) labels.push_back(e.label);
    return labels;
}

// Classes are truncated toward zero here, where the general decoding rounds: 2.9 gives class 2 and
// -0.7 gives 0, while -1 is out of range.
TEST(LayoutRefinement, DecodingRows) {
    struct Case {
        const char* what;
        Row row;
        std::optional<std::string> label;
        Corners box;
    };
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // On the 1000 × 800 picture 0.1, 0.1, 0.2, 0.2 becomes 100, 80, 200, 160. Infinity is treated
    // by place: as a score it drops the row, as a corner it is clamped to the width of 1000. With
    // 23 classes the highest valid id is 22.
    const Case cases[] = {
        {"class truncated, normalised box", {2.9f, 0.6f, 0.1f, 0.1f, 0.2f, 0.2f}, "text", {100, 80, 200, 160}},
        {"-0.7 truncates to class 0", {-0.7f, 0.9f, 10, 20, 30, 40}, "paragraph_title", {10, 20, 30, 40}},
        {"NaN class reads as 0", {nan, 0.9f, 10, 20, 30, 40}, "paragraph_title", {10, 20, 30, 40}},
        {"class 23 of 23 classes", {23.0f, 0.9f, 10, 20, 30, 40}, std::nullopt, {}},
        {"negative class", {-1.0f, 0.9f, 10, 20, 30, 40}, std::nullopt, {}},
        {"score below the threshold", {2, 0.4f, 10, 20, 30, 40}, std::nullopt, {}},
        {"score exactly the threshold", {2, 0.5f, 10, 20, 30, 40}, "text", {10, 20, 30, 40}},
        {"NaN score", {2, nan, 10, 20, 30, 40}, std::nullopt, {}},
        {"infinite score", {2, inf, 10, 20, 30, 40}, std::nullopt, {}},
        {"clamped to the picture", {2, 0.9f, -10, 5, 1900, 700}, "text", {0, 5, 1000, 700}},
        {"empty after clamping", {2, 0.9f, 1000, 5, 1100, 700}, std::nullopt, {}},
        {"infinite corner", {2, 0.9f, 10, 20, inf, 40}, "text", {10, 20, 1000, 40}},
        {"NaN corner", {2, 0.9f, 10, nan, 30, 40}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto elements = refine({c.row});
        if (!c.label) {
            EXPECT_TRUE(elements.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(elements.size(), 1u) << c.what;
        EXPECT_EQ(elements[0].label, *c.label) << c.what;
        EXPECT_EQ(corners(elements[0].bbox), c.box) << c.what;
    }
}

TEST(LayoutRefinement, OneNanRowDoesNotHideTheOthers) {
    // The NaN row stands first, so a decoder that stopped at it would lose the table behind it.
    const auto elements = refine({{kText, std::nanf(""), 10, 20, 30, 40}, {kTable, 0.8f, 100, 200, 300, 400}});
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].label, "table");
}

TEST(LayoutRefinement, ClassThresholds) {
    LayoutDetectionConfig config;
    // The entry raises the bar for tables alone: 0.7 fails and 0.85 passes. Text at 0.7 and the
    // title at 0.2 are measured against the default of 0.5, and the entry for an unknown label has
    // no effect.
    config.class_thresholds = {{{"table", 0.8f}, {"no_such_label", 0.1f}}};
    const auto elements = refine({{kTable, 0.7f, 0, 0, 50, 50},
                                  {kText, 0.7f, 100, 0, 150, 50},
                                  {kTable, 0.85f, 200, 0, 250, 50},
                                  {kTitle, 0.2f, 300, 0, 350, 50}},
                                 config);
    EXPECT_EQ(labels_of(elements), (std::vector<std::string>{"table", "text"}));
    config.score_threshold = -3.0f;  // the default threshold is never below 0
    // Without the floor at 0, the score of -0.5 would pass a threshold of -3.
    EXPECT_EQ(refine({{kText, -0.5f, 0, 0, 50, 50}}, config).size(), 0u);
}

TEST(LayoutRefinement, LayoutNms) {
    // Score order with the NMS, row order without it.
    const std::vector<Row> three = {
        {kText, 0.7f, 0, 0, 50, 50}, {kText, 0.9f, 100, 0, 150, 50}, {kText, 0.8f, 200, 0, 250, 50}};
    EXPECT_EQ(scores_of(refine(three)), (std::vector<float>{0.9f, 0.8f, 0.7f}));
    LayoutDetectionConfig off;
    off.layout_nms = false;
    EXPECT_EQ(scores_of(refine(three, off)), (std::vector<float>{0.7f, 0.9f, 0.8f}));

    struct Case {
        const char* what;
        float second_class;
        float x_shift;
        std::size_t kept;
    };
    // Adding the pixel makes 0 … 99 a side of 100. A shift of 10 leaves 90 × 100 = 9000 over a
    // union of 11000, 0.818; a shift of 1 gives 9900 / 10100 = 0.9802, just above the 0.98 for
    // different classes; a shift of 25.5 gives 7450 / 12550 = 0.59.
    const Case cases[] = {
        {"same class, IoU 0.818 with the pixel added: suppressed", kText, 10, 1},
        {"other class, 0.818 < 0.98: kept", kTable, 10, 2},
        {"other class, IoU 0.98: suppressed", kTable, 1, 1},
        {"same class, IoU 0.59: kept", kText, 25.5f, 2},
    };
    for (const auto& c : cases) {
        const auto elements = refine(
            {{kText, 0.9f, 0, 0, 99, 99}, {c.second_class, 0.8f, c.x_shift, 0, 99 + c.x_shift, 99}}, {}, 1000, 800);
        EXPECT_EQ(elements.size(), c.kept) << c.what;
    }
}

// An image box is dropped when it covers more than a share of the page that depends on the page's
// shape. On the tall page the limit is 0.93 × 800000 = 744000: 800 × 900 = 720000 stays, 800 × 950
// = 760000 goes. A lone box stays, and so do boxes that would all be dropped, so the filter does
// not empty the page.
TEST(LayoutRefinement, PageSizedPictures) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        float width, height;
        std::vector<std::string> labels;
    };
    // 1000 × 800 is wide: 0.82 × 800 000 = 656 000; 800 × 1000 is tall: 0.93.
    const Case cases[] = {
        {"wide page, 660 000 pixels of picture",
         {{kImage, 0.9f, 0, 0, 1000, 660}, {kText, 0.8f, 10, 700, 100, 780}},
         1000,
         800,
         {"text"}},
        {"wide page, 650 000 pixels",
         {{kImage, 0.9f, 0, 0, 1000, 650}, {kText, 0.8f, 10, 700, 100, 780}},
         1000,
         800,
         {"image", "text"}},
        {"tall page, 0.9 of it",
         {{kImage, 0.9f, 0, 0, 800, 900}, {kText, 0.8f, 10, 950, 100, 990}},
         800,
         1000,
         {"image", "text"}},
        {"tall page, 0.95 of it",
         {{kImage, 0.9f, 0, 0, 800, 950}, {kText, 0.8f, 10, 960, 100, 990}},
         800,
         1000,
         {"text"}},
        {"a single picture stays", {{kImage, 0.9f, 0, 0, 1000, 800}}, 1000, 800, {"image"}},
        {"every box a page picture: all stay",
         {{kImage, 0.9f, 0, 0, 1000, 800}, {kImage, 0.8f, 0, 0, 990, 790}},
         1000,
         800,
         {"image", "image"}},
        {"other classes of page size stay",
         {{kTable, 0.9f, 0, 0, 1000, 800}, {kText, 0.8f, 10, 10, 50, 50}},
         1000,
         800,
         {"table", "text"}},
    };
    for (const auto& c : cases) {
        LayoutDetectionConfig config;
        // With the NMS on, the two page-sized pictures, whose IoU is about 0.98, would be reduced
        // to one before the filter, and the case of several would go untested.
        config.layout_nms = false;
        EXPECT_EQ(labels_of(refine(c.rows, config, c.width, c.height)), c.labels) << c.what;
    }
}

// The mode is looked up by the label of one box and acts on the boxes around it: Large on "table"
// removes what lies inside a table, Small on "table" removes what holds one. Union removes
// nothing.
TEST(LayoutRefinement, Containment) {
    // A text box 95 % inside a table, the table, and a table inside a third (text) box.
    const std::vector<Row> nested = {{kText, 0.9f, 100, 100, 200, 200}, {kTable, 0.8f, 105, 100, 300, 300}};
    const std::vector<Row> tables_in_text = {{kTable, 0.9f, 100, 100, 200, 200}, {kText, 0.8f, 50, 50, 400, 400}};
    // The outer table holds the inner one and would go under Small, but it lies in the text box
    // itself and so stays; the text box, which lies in nothing, goes.
    const std::vector<Row> three = {
        {kTable, 0.9f, 100, 100, 200, 200}, {kTable, 0.8f, 90, 90, 300, 300}, {kText, 0.7f, 50, 50, 400, 400}};
    // The formula lies in the large text and the small text lies in both. Formulas are exempt from
    // removal by text, so in either case that uses these rows only the small text goes.
    const std::vector<Row> formula = {
        {kFormula, 0.9f, 100, 100, 200, 200}, {kText, 0.8f, 50, 50, 400, 400}, {kText, 0.7f, 120, 120, 180, 180}};
    struct Case {
        const char* what;
        std::vector<Row> rows;
        LayoutMergeModes modes;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"Large: the text inside a table goes", nested, {{"table", LayoutMergeMode::Large}}, {"table"}},
        {"Union changes nothing", nested, {{"table", LayoutMergeMode::Union}}, {"text", "table"}},
        {"a label the model lacks changes nothing", nested, {{"tabelle", LayoutMergeMode::Large}}, {"text", "table"}},
        {"Small: the text holding a table goes", tables_in_text, {{"table", LayoutMergeMode::Small}}, {"table"}},
        {"Small: an outer table inside a third box stays",
         three,
         {{"table", LayoutMergeMode::Small}},
         {"table", "table"}},
        {"a formula never goes for lying in text", formula, {{"text", LayoutMergeMode::Large}}, {"formula", "text"}},
        {"text inside a formula does", formula, {{"formula", LayoutMergeMode::Large}}, {"formula", "text"}},
    };
    for (const auto& c : cases) {
        LayoutDetectionConfig config;
        config.class_merge_modes = c.modes;
        EXPECT_EQ(labels_of(refine(c.rows, config)), c.labels) << c.what;
    }
}

// Columns past the sixth are sort keys compared in turn: (1, 9), (2, 1), (2, 5) puts the scores at
// 0.8, 0.7, 0.9. With seven columns the single key decides.
TEST(LayoutRefinement, OrderingKeys) {
    LayoutDetectionConfig config;
    const auto eight = refine(
        {{kText, 0.9f, 0, 0, 10, 10, 2, 5}, {kText, 0.8f, 20, 0, 30, 10, 1, 9}, {kText, 0.7f, 40, 0, 50, 10, 2, 1}},
        config);
    EXPECT_EQ(scores_of(eight), (std::vector<float>{0.8f, 0.7f, 0.9f}));
    const auto seven = refine(
        {{kText, 0.9f, 0, 0, 10, 10, 3}, {kText, 0.8f, 20, 0, 30, 10, 1}, {kText, 0.7f, 40, 0, 50, 10, 2}}, config);
    EXPECT_EQ(scores_of(seven), (std::vector<float>{0.8f, 0.7f, 0.9f}));
    // Total order: -0 before +0, NaN at the end; equal keys keep the NMS order.
    const float nan = std::nanf("");
    // A plain less-than would see -0 and +0 as equal and leave 0.9 before 0.7, and with NaN it is
    // no valid sort order at all.
    const auto total = refine({{kText, 0.9f, 0, 0, 10, 10, 0.0f},
                               {kText, 0.8f, 20, 0, 30, 10, nan},
                               {kText, 0.7f, 40, 0, 50, 10, -0.0f},
                               {kText, 0.6f, 60, 0, 70, 10, 0.0f}},
                              config);
    EXPECT_EQ(scores_of(total), (std::vector<float>{0.7f, 0.9f, 0.6f, 0.8f}));
}

TEST(LayoutRefinement, UnclipAfterOrderingAndTheCapLast) {
    LayoutDetectionConfig config;
    // Width 100 × 1.2 = 120 around x = 950 gives 890 … 1010. The enlarged box is not clamped
    // again, so it may leave the picture.
    config.layout_unclip_ratio = LayoutUnclipRatio{LayoutUnclipRatio::Separate{1.2f, 1.0f}};
    const auto wider = refine({{kText, 0.9f, 900, 10, 1000, 20}}, config);
    ASSERT_EQ(wider.size(), 1u);
    EXPECT_EQ(corners(wider[0].bbox), (Corners{890, 10, 1010, 20}));  // beyond the picture
    config.layout_unclip_ratio = LayoutUnclipRatio{LayoutUnclipRatio::Uniform{1.0f}};
    EXPECT_EQ(corners(refine({{kText, 0.9f, 900, 10, 1000, 20}}, config)[0].bbox), (Corners{900, 10, 1000, 20}));

    LayoutDetectionConfig capped;
    capped.max_elements = 2;
    std::vector<Row> five;
    // Scores rise from 0.5 to 0.9 with the row number and the boxes lie 50 apart, so the cap must
    // take the last two rows, best first. The first row sits exactly on the threshold.
    for (int i = 0; i < 5; ++i)
        five.push_back({kText, 0.5f + 0.1f * static_cast<float>(i), i * 100.f, 0, i * 100.f + 50, 50});
    EXPECT_EQ(scores_of(refine(five, capped)), (std::vector<float>{0.9f, 0.8f}));
    capped.max_elements = 0;  // read as 1
    EXPECT_EQ(refine(five, capped).size(), 1u);
}

TEST(LayoutRefinement, MalformedOutputsGiveNoElements) {
    const LayoutDetectionConfig config;
    // Five columns, a depth of 0, and rows without a picture record.
    const Array five = *Array::from_shape_vec({1, 2, 1, 5}, std::vector<float>(10, 1.0f));
    // A depth of 0 means the array holds no values, so there is nothing to read even for the first
    // of its three rows.
    const Array no_depth = *Array::from_shape_vec({1, 3, 0, 6}, {});
    for (const Array* raw : {&five, &no_depth}) {
        const auto result = apply_layout_detection_config(model(), *raw, std::vector<ResizeRecord>{{100, 100, 1, 1}},
                                                          config);
        // A picture with a record keeps its entry, though empty, so results stay aligned with the
        // pictures.
        ASSERT_EQ(result.size(), 1u);
        EXPECT_TRUE(result[0].empty());
    }
    const Array two = raw_rows({{kText, 0.9f, 1, 2, 3, 4}});
    // Without records there is not even an empty entry: the outer list itself is empty.
    EXPECT_TRUE(apply_layout_detection_config(model(), two, {}, config).empty());
    // Depth 2: only depth 0 of each row is read.
    const Array deep = *Array::from_shape_vec({1, 1, 2, 6}, {kText, 0.9f, 1, 2, 3, 4, kTable, 0.9f, 5, 6, 7, 8});
    const auto read = apply_layout_detection_config(model(), deep, std::vector<ResizeRecord>{{100, 100, 1, 1}}, config);
    EXPECT_EQ(labels_of(read[0]), (std::vector<std::string>{"text"}));
}

}  // namespace
}  // namespace ostrel::ocr
