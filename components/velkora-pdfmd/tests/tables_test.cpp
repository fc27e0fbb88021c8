#include <gtest/gtest.h>

#include "velkora-pdfmd/markdown.hpp"

#include "run_builders.hpp"

namespace velkora::pdfmd {
namespace {

using testing::add;
using testing::horizontal;
using testing::render;
using testing::vertical;
using testing::words;

// A grid of `rows` × `columns` cells 100 wide and 20 tall from (50, 600) down, each border drawn
// cell by cell, as word processors draw them.
std::vector<RuleRect> cell_borders(int rows, int columns) {
    std::vector<RuleRect> rules;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const float x0 = 50.0f + 100.0f * static_cast<float>(c), x1 = x0 + 100.0f;
            const float y1 = 600.0f - 20.0f * static_cast<float>(r), y0 = y1 - 20.0f;
            rules.push_back(horizontal(x0, x1, y1));
            rules.push_back(horizontal(x0, x1, y0));
            rules.push_back(vertical(x0, y0, y1));
            rules.push_back(vertical(x1, y0, y1));
        }
    return rules;
}

// The text of cell (r, c) placed inside it.
void in_cell(std::vector<TextRun>& runs, int r, int c, std::string_view text) {
    add(runs, words(text, 55.0f + 100.0f * static_cast<float>(c), 585.0f - 20.0f * static_cast<float>(r)));
}

TEST(RenderTables, GridOfRuledLinesBecomesAPipeTableInItsPlace) {
    std::vector<TextRun> runs = words("Before the table", 50, 640);
    add(runs, words("After the table", 50, 500));
    in_cell(runs, 0, 0, "Name");
    in_cell(runs, 0, 1, "Value");
    in_cell(runs, 1, 0, "a|b");
    in_cell(runs, 1, 1, "1");
    // Row 2 is empty and left out; cell (3, 0) holds two lines of text.
    add(runs, words("two", 55, 532));
    add(runs, words("lines", 55, 521));
    in_cell(runs, 3, 1, "- 3");
    EXPECT_EQ(render(runs, cell_borders(4, 2)),
              "Before the table\n\n"
              "| Name | Value |\n"
              "| --- | --- |\n"
              "| a\\|b | 1 |\n"
              "| two lines | - 3 |\n"
              "\n"
              "After the table\n\n");
}

TEST(RenderTables, RulesThatFormNoGridLeaveTheTextAsItIs) {
    std::vector<TextRun> runs = words("Inside a frame", 60, 585);
    add(runs, words("Under a rule", 60, 520));
    // One framed cell, a lone rule, and a rule on another page.
    std::vector<RuleRect> rules = cell_borders(1, 1);
    rules.push_back(horizontal(50, 500, 530));
    add(runs, words("Other page", 60, 585, {10.0f, false, 2}));
    rules.push_back(horizontal(50, 300, 600, 2));
    rules.push_back(vertical(60, 500, 650, 2));
    EXPECT_EQ(render(runs, rules), "Inside a frame\n\nUnder a rule\n\nOther page\n\n");
}

TEST(RenderTables, EmptyGridWritesNothing) {
    EXPECT_EQ(render(words("Text", 50, 700), cell_borders(2, 3)), "Text\n\n");
}

}  // namespace
}  // namespace velkora::pdfmd
