// Layout elements into the program's regions: kinds, the half-page rule for picture-like blocks,
// reading order and the sort.

#include <set>

#include <gtest/gtest.h>

#include "ostrel-ocr-core/processors/layout_postprocess.hpp"
#include "velkora-ocr/layout.hpp"

namespace velkora::ocr {
namespace {

using ostrel::ocr::layout_rect_box;
using ostrel::ocr::LayoutDetectionOutput;
using ostrel::ocr::LayoutElement;
using ostrel::ocr::LayoutElementType;

// The corners become the polygon that layout_rect_box builds. The default score suits cases that
// don't look at scores.
LayoutElement element(std::string label, float x0, float y0, float x1, float y1, float score = 0.9f) {
    return {layout_rect_box(x0, y0, x1, y1), std::move(label), score};
}

// The elements become the only page of a batch of one, on a page 1000 pixels wide and 800 high.
// The flag says whether the order of the list is the model's reading order.
std::vector<LayoutRegion> regions(std::vector<LayoutElement> elements, bool reading_order = false) {
    return layout_regions(LayoutDetectionOutput{{std::move(elements)}, reading_order}, 1000, 800);
}

TEST(LayoutRegions, KindOfEveryElementType) {
    using K = LayoutKind;
    // The place in this table is the numeric value of the element type, so reordering the enum
    // without reordering the table fails here.
    const K kinds[28] = {K::DocumentTitle, K::Heading,       K::Text,   K::Text,          K::Text,   K::Figure,
                         K::Table,         K::Figure,        K::Figure, K::Text,          K::Text,   K::Text,
                         K::Text,          K::PageFurniture, K::Figure, K::PageFurniture, K::Figure, K::Text,
                         K::Seal,          K::PageFurniture, K::Text,   K::Text,          K::Text,   K::Figure,
                         K::Text,          K::Text,          K::Other,  K::Other};
    // These are the codes whose kind is Figure in the table above, and 18, the seal, which has a
    // kind of its own but falls under the same size rule.
    const std::set<int> picture_like = {5, 7, 8, 14, 16, 18, 23};
    for (int code = 0; code < 28; ++code) {
        const auto type = static_cast<LayoutElementType>(code);
        EXPECT_EQ(layout_kind_for_type(type), kinds[code]) << code;
        EXPECT_EQ(is_picture_like(type), picture_like.contains(code)) << code;
    }
}

TEST(LayoutRegions, PictureLikeBlocksOverHalfThePageGo) {
    // The page is 1000 × 800 = 800 000 pixels.
    struct Case {
        const char* label;
        float y1;
        bool kept;
    };
    // Every box is 1000 pixels wide, so y1 alone sets the share: 400 gives 400 000 pixels, exactly
    // half, and stays, while 401 gives 401 000 and goes. The mixed-case label shows that case
    // doesn't hide a picture-like type.
    const Case cases[] = {
        {"image", 400, true},  // exactly half
        {"image", 401, false}, {"chart", 800, false},        {"seal", 800, false}, {"formula_number", 800, false},
        {"table", 800, true},  // not picture-like
        {"text", 800, true},   {"Header_Image", 800, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(regions({element(c.label, 0, 0, 1000, c.y1)}).size(), c.kept ? 1u : 0u) << c.label;
}

TEST(LayoutRegions, SortedByTopKeepingTheModelsOrderOnTies) {
    // The scores serve as tags that tell the elements apart after sorting. Tops 300, 100, 200, 300
    // must give 0.2, 0.4, 0.1, 0.3; the two at 300 keep their input order, which needs a stable
    // sort. The unknown label is kept as Other.
    const auto sorted = regions({element("text", 0, 300, 10, 310, 0.1f), element("doc_title", 0, 100, 10, 110, 0.2f),
                                 element("table", 5, 300, 20, 310, 0.3f),
                                 element("no such label", 0, 200, 10, 210, 0.4f)});
    ASSERT_EQ(sorted.size(), 4u);
    const float scores[] = {0.2f, 0.4f, 0.1f, 0.3f};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(sorted[i].score, scores[i]);
    EXPECT_EQ(sorted[1].kind, LayoutKind::Other);
    EXPECT_FALSE(sorted[0].order.has_value());
    EXPECT_EQ(sorted[2].x0, 0.0f);
    EXPECT_EQ(sorted[2].y1, 310.0f);
}

TEST(LayoutRegions, ReadingOrderCountsKeptRegionsOnly) {
    // The middle element covers the whole page and is dropped, so the numbers run 0, 1 and not 0,
    // 2. The text with top 500 stays ahead of the table with top 100.
    const auto ordered = regions(
        {element("text", 0, 500, 10, 510), element("image", 0, 0, 1000, 800), element("table", 0, 100, 10, 110)}, true);
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_EQ(ordered[0].order, std::optional<std::uint32_t>(0));
    EXPECT_EQ(ordered[0].kind, LayoutKind::Text);  // the model's order, not the top
    EXPECT_EQ(ordered[1].order, std::optional<std::uint32_t>(1));
}

TEST(LayoutRegions, ElementWithoutPointsIsKeptAtTheOrigin) {
    // No points means a box of zeros. Its area is 0, so the half-page rule spares the image, and
    // its top of 0 sorts it before the text at 5.
    const auto kept = regions({LayoutElement{{}, "image", 0.9f}, element("text", 0, 5, 10, 10)});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].kind, LayoutKind::Figure);
    EXPECT_EQ((std::array{kept[0].x0, kept[0].y0, kept[0].x1, kept[0].y1}), (std::array{0.0f, 0.0f, 0.0f, 0.0f}));
    // An output without even one page list gives no regions, so the first page must not be read
    // unchecked.
    EXPECT_TRUE(layout_regions(LayoutDetectionOutput{}, 10, 10).empty());
}

}  // namespace
}  // namespace velkora::ocr
