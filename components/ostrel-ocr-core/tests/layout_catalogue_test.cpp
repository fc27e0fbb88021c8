// The layout model catalogue, the label-to-type table and the layout options' defaults.

#include "ostrel-ocr-core/domain/adapters/layout_catalogue.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ostrel-ocr-core/domain/adapters/layout_records.hpp"

namespace ostrel::ocr {
namespace {

// Compared as one string inside the error message, so order and separators count. A model or
// spelling added to the accepted list has to be added here in the same place.
constexpr std::string_view kSupported =
    "picodet_layout_1x, picodet_layout_1x_table, picodet_s_layout_3cls, picodet_l_layout_3cls, "
    "picodet_s_layout_17cls, picodet_l_layout_17cls, rtdetr_h_layout_3cls, rt_detr_h_layout_3cls, "
    "rtdetr_h_layout_17cls, rt_detr_h_layout_17cls, pp_docblocklayout, pp_doclayout_s, pp_doclayout_m, "
    "pp_doclayout_l, pp_doclayout_plus_l, pp_doclayoutv2, pp_doclayout_v2, pp_doclayoutv3, pp_doclayout_v3";

// Names match whatever their case and whether they use "-" or "_", and some models have a further
// spelling, such as "rtdetr" beside "rt-detr" or "v2" with and without a separator. The entry
// returns its own fixed model_name, not the spelling that was asked for.
TEST(LayoutCatalogue, SpellingsOfOneNameGiveOneEntry) {
    struct Case {
        std::string_view name;
        std::string_view model_name;
        std::string_view type;
        std::size_t classes;
        // Height comes first, as in input_size; picodet_layout_1x, with 800 by 608, is the case
        // that would expose a swap.
        std::uint32_t height, width;
    };
    const Case cases[] = {
        {"PP-DocLayout-L", "pp-doclayout-l", "pp-doclayout", 23, 640, 640},
        {"pp-doclayout-l", "pp-doclayout-l", "pp-doclayout", 23, 640, 640},
        {"pp_doclayout_l", "pp-doclayout-l", "pp-doclayout", 23, 640, 640},
        {"pp-doclayoutV2", "pp-doclayoutv2", "pp-doclayout", 25, 800, 800},
        {"PP_DocLayout_v2", "pp-doclayoutv2", "pp-doclayout", 25, 800, 800},
        {"pp_doclayout-V2", "pp-doclayoutv2", "pp-doclayout", 25, 800, 800},
        {"RT-DETR-H_layout_17cls", "rt-detr-h_layout_17cls", "rtdetr", 17, 640, 640},
        {"rtdetr-h-layout-3cls", "rt-detr-h_layout_3cls", "rtdetr", 3, 640, 640},
        {"picodet_layout_1x", "picodet_layout_1x", "picodet", 5, 800, 608},
        {"PicoDet-S_layout_3cls", "picodet-s_layout_3cls", "picodet", 3, 480, 480},
        {"pp-doclayout_plus-l", "pp-doclayout_plus-l", "pp-doclayout", 20, 800, 800},
    };
    for (const auto& c : cases) {
        auto config = layout_model_config_for_name(c.name);
        ASSERT_TRUE(config.has_value()) << c.name;
        EXPECT_EQ(config->model_name, c.model_name) << c.name;
        EXPECT_EQ(config->model_type, c.type) << c.name;
        EXPECT_EQ(config->num_classes, c.classes) << c.name;
        // The label table and the class count are separate fields, so this keeps them in step for
        // each entry listed.
        EXPECT_EQ(config->class_labels.size(), c.classes) << c.name;
        EXPECT_EQ(config->input_size, (std::array{c.height, c.width})) << c.name;
    }
}

TEST(LayoutCatalogue, LabelTablesDifferWhereTheModelsDo) {
    // Indices mean different things in different tables: 9 is "table_title" in one and "reference"
    // in the other. Reading a model's output with the wrong table would give a believable but
    // wrong label and no error.
    const auto l = *layout_model_config_for_name("pp_doclayout_l");
    const auto plus = *layout_model_config_for_name("pp_doclayout_plus_l");
    const auto seventeen = *layout_model_config_for_name("picodet_l_layout_17cls");
    EXPECT_EQ(l.class_labels.at(9), "table_title");
    EXPECT_EQ(plus.class_labels.at(9), "reference");
    EXPECT_EQ(plus.class_labels.at(19), "reference_content");
    EXPECT_EQ(l.class_labels.at(22), "aside_text");
    EXPECT_EQ(seventeen.class_labels.at(16), "seal");
    // Seventeen classes are numbered 0 to 16, so 17 is the first index past the end.
    EXPECT_FALSE(seventeen.class_labels.contains(17));
    EXPECT_EQ(layout_model_config_for_name("pp_doclayoutv3")->class_labels.at(24), "vision_footnote");
    EXPECT_EQ(layout_model_config_for_name("pp_docblocklayout")->class_labels.at(0), "region");
}

TEST(LayoutCatalogue, UnknownNamesAreQuotedAsGivenWithTheAcceptedList) {
    // The cases are a version that is not in the list, a leading space, which is not trimmed, and
    // a name outside ASCII. The last starts with a capital, so it also shows that the message
    // quotes the name before lower-casing.
    for (std::string_view name : {"pp_doclayout_v4", " pp_doclayout_l", "Модель"}) {
        auto config = layout_model_config_for_name(name);
        ASSERT_FALSE(config.has_value()) << name;
        EXPECT_EQ(format_ocr_error(config.error()),
                  fmt::format("configuration: Unknown model name: '{}'. Supported models: {}", name, kSupported));
    }
}

TEST(LayoutCatalogue, LabelsMapToElementTypes) {
    struct Case {
        std::string_view label;
        LayoutElementType type;
        int code;
    };
    // Case is ignored, but nothing else is: "doc-title" and "text " fall to Other, although model
    // names treat "-" and "_" alike. Several labels can share a type, as "vision_footnote" does
    // with Footnote, so the type cannot be turned back into the label. An empty or unknown label
    // gives Other, not an error.
    const Case cases[] = {
        {"Paragraph_Title", LayoutElementType::ParagraphTitle, 1},
        {"paragraph", LayoutElementType::Text, 2},
        {"figure", LayoutElementType::Image, 5},
        {"figure_title", LayoutElementType::FigureTitle, 9},
        {"region", LayoutElementType::Region, 26},
        {"DOC_TITLE", LayoutElementType::DocTitle, 0},
        {"vision_footnote", LayoutElementType::Footnote, 17},
        {"display_formula", LayoutElementType::Formula, 8},
        {"list", LayoutElementType::List, 25},
        {"other", LayoutElementType::Other, 27},
        {"", LayoutElementType::Other, 27},
        {"doc-title", LayoutElementType::Other, 27},
        {"text ", LayoutElementType::Other, 27},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layout_element_type_from_label(c.label), c.type) << c.label;
        // Pins the numeric values, so inserting or reordering enumerators fails here even when the
        // mapping itself is still right.
        EXPECT_EQ(static_cast<int>(c.type), c.code) << c.label;
    }
}

TEST(LayoutCatalogue, CapitalsBeyondAsciiAreLowerCased) {
    // The Kelvin sign lower-cases to an ASCII "k"; a full-width capital to a full-width letter.
    auto kelvin = layout_model_config_for_name("PP-DocBloc\xE2\x84\xAAlayout");
    ASSERT_TRUE(kelvin.has_value());
    EXPECT_EQ(kelvin->model_name, "pp-docblocklayout");
    // A hex escape takes in every hex digit after it; these strings work because "P", "l" and "m"
    // are not hex digits.
    EXPECT_FALSE(layout_model_config_for_name("\xEF\xBC\xB0P_doclayout_l").has_value());
    // U+0130 becomes "i" with a combining dot, never a plain "i".
    EXPECT_EQ(layout_element_type_from_label("\xC4\xB0mage"), LayoutElementType::Other);
}

TEST(LayoutRecords, NewConfigurationHoldsTheProgramsValues) {
    const LayoutDetectionConfig config;
    EXPECT_EQ(config.score_threshold, 0.5f);
    EXPECT_EQ(config.max_elements, 100u);
    EXPECT_EQ(config.nms_threshold, 0.5f);
    EXPECT_TRUE(config.layout_nms);
    // The three optional settings start unset, which leaves the per-class thresholds, merge modes
    // and box widening off until a caller asks for them.
    EXPECT_FALSE(config.class_thresholds || config.class_merge_modes || config.layout_unclip_ratio);
    // The merge modes' numbers are fixed as well as their names, so their order must not change.
    EXPECT_EQ(static_cast<int>(LayoutMergeMode::Large), 0);
    EXPECT_EQ(static_cast<int>(LayoutMergeMode::Union), 1);
    EXPECT_EQ(static_cast<int>(LayoutMergeMode::Small), 2);
}

}  // namespace
}  // namespace ostrel::ocr
