// The turn in which a word's text is level, from its direction and the page's /Rotate.

#include "velkora-pdf/text_turn.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "velkora-pdf/page_words.hpp"

#include "pdf_builder.hpp"

namespace velkora::pdf {
namespace {

using testing::PdfBuilder;

TEST(TextTurn, NearestQuarterTurnOfAnyAngle) {
    const std::vector<std::pair<double, Turn>> cases = {
        {0, 0},     {44.9, 0},  {45, 90},   {89, 90},     {-1.5, 0},     {-44.9, 0},
        {-45, 270}, {-90, 270}, {135, 180}, {179.5, 180}, {-179.5, 180}, {180, 180},
        {269, 270}, {-270, 90}, {360, 0},   {721.0, 0},   {-3.0, 0},     {90.0 + 360 * 5, 90},
    };
    for (const auto& [degrees, turn] : cases) EXPECT_EQ(nearest_turn(degrees), turn) << degrees;
    EXPECT_EQ(nearest_turn(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(nearest_turn(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(add_turns(270, 180), 90);
    EXPECT_EQ(subtract_turns(90, 270), 180);
    EXPECT_EQ(subtract_turns(0, 90), 270);
}

TEST(TextTurn, OnThePageAsShownTheRotateIsTakenBack) {
    PageEntry page;
    // A recognised word's angle: user space, counter-clockwise. The page shown turned by 90 stands
    // text running up (90) level; text upright in user space then runs down the view (270).
    const std::vector<std::tuple<std::uint16_t, double, Turn>> cases = {
        {0, 0, 0},      {0, 91, 90},   {0, 180, 180}, {0, -88, 270}, {90, 90, 0},  {90, 0, 270},    {90, 180, 90},
        {90, -90, 180}, {180, 179, 0}, {180, 0, 180}, {270, -90, 0}, {270, 0, 90}, {270, 178, 270}, {270, 92, 180},
    };
    for (const auto& [rotate, angle, turn] : cases) {
        page.rotate = rotate;
        EXPECT_EQ(shown_text_turn(page, angle), turn) << rotate << " " << angle;
        EXPECT_EQ(add_turns(shown_text_turn(page, angle), rotate), user_text_turn(angle));
    }
}

TEST(TextTurn, PrevailingTurnOfALineOrAPage) {
    EXPECT_EQ(prevailing_turn({}), 0);
    EXPECT_EQ(prevailing_turn({180}), 180);
    EXPECT_EQ(prevailing_turn({0, 90, 90, 180}), 90);
    // Held equally often: the one met first.
    EXPECT_EQ(prevailing_turn({270, 0, 0, 270}), 270);
    EXPECT_EQ(prevailing_turn({0, 270, 270, 0}), 0);
}

TEST(TextTurn, LevelFrameOfAShownPage) {
    // A 300 × 400 visible box shown turned by 90: the view is 400 × 300.
    PageEntry page;
    page.media_box = {0, 0, 600, 800};
    page.crop_box = PdfRect{100, 100, 400, 500};
    page.rotate = 90;
    EXPECT_EQ(level_frame_size(page, 0), (PageSize{400, 300}));
    EXPECT_EQ(level_frame_size(page, 90), (PageSize{300, 400}));
    EXPECT_EQ(level_frame_size(page, 180), (PageSize{400, 300}));
    const PdfRect view{20, 270, 70, 290};
    for (const Turn turn : {0, 90, 180, 270}) {
        EXPECT_EQ(level_box_to_view(page, turn, view_box_to_level(page, turn, view)), view) << turn;
        // The level frame of the shown turn is user space shown at the user-space turn.
        const PdfRect user = view_box_to_page(page, view);
        EXPECT_EQ(page_box_to_view(level_page(page, add_turns(turn, page.rotate)), user),
                  view_box_to_level(page, turn, view))
            << turn;
    }
}

// A page of `rotate` with four words drawn along the four directions of user space.
PdfBuilder four_directions(std::uint16_t rotate) {
    PdfBuilder builder;
    builder.pages({3});
    builder.object(3, fmt::format("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Rotate {}/Contents 4 0 R"
                                  "/Resources<</Font<</F1 10 0 R>>>>>>",
                                  rotate));
    builder.stream(4, "",
                   "BT /F1 10 Tf 1 0 0 1 100 100 Tm (East) Tj ET "
                   "BT /F1 10 Tf 0 1 -1 0 300 100 Tm (North) Tj ET "
                   "BT /F1 10 Tf -1 0 0 -1 500 700 Tm (West) Tj ET "
                   "BT /F1 10 Tf 0 -1 1 0 100 700 Tm (South) Tj ET");
    std::string widths;
    for (int code = 32; code < 256; ++code) widths += " 500";
    builder.object(10, "<</Type/Font/Subtype/Type1/BaseFont/Five/FirstChar 32/Widths[" + widths + "]>>");
    return builder;
}

PdfRect point(const Point& p) { return {p.x, p.y, p.x, p.y}; }

TEST(TextTurn, ContentWordsReadLevelInTheirLevelFrame) {
    for (const std::uint16_t rotate : {0, 90, 180, 270}) {
        const auto document = four_directions(rotate).load();
        ASSERT_NE(document, nullptr);
        const auto words = page_words(*document, 0);
        ASSERT_TRUE(words.has_value()) << pdf_error_to_string(words.error());
        ASSERT_EQ(words->size(), 4u);
        const PageEntry& page = document->pages[0];
        const std::vector<Turn> user_turns = {0, 90, 180, 270};
        for (std::size_t i = 0; i < words->size(); ++i) {
            const PdfWord& word = (*words)[i];
            EXPECT_EQ(user_text_turn(word), user_turns[i]) << word.text;
            const Turn shown = shown_text_turn(page, word);
            EXPECT_EQ(shown, subtract_turns(user_turns[i], rotate)) << word.text;
            // In the level frame the baseline runs to the right and stays on one height.
            const PdfRect start = view_box_to_level(page, shown, page_box_to_view(page, point(word.baseline_start)));
            const PdfRect end = view_box_to_level(page, shown, page_box_to_view(page, point(word.baseline_end)));
            EXPECT_NEAR(end.x0 - start.x0, 5.0 * static_cast<double>(word.text.size()), 1e-6)
                << word.text << " at " << rotate;
            EXPECT_NEAR(end.y0, start.y0, 1e-6) << word.text << " at " << rotate;
        }
    }
}

TEST(TextTurn, AWordWithoutLengthRunsAlongUserSpace) {
    PdfWord word;
    word.baseline_start = word.baseline_end = {10, 10};
    EXPECT_EQ(baseline_angle(word), 0.0);
    PageEntry page;
    page.rotate = 270;
    EXPECT_EQ(shown_text_turn(page, word), 90);
    word.baseline_end = {10, 5};
    EXPECT_DOUBLE_EQ(baseline_angle(word), -90.0);
    EXPECT_EQ(user_text_turn(word), 270);
}

}  // namespace
}  // namespace velkora::pdf
