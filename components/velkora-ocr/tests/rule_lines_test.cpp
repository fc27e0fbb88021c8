// Ruled lines: dark runs, bands, the standing-out test and the crossing filter.

#include <gtest/gtest.h>

#include "velkora-ocr/rules.hpp"

namespace velkora::ocr {
namespace {

// Tests the stages that turn a grey picture into ruled lines, on small hand-made input: pictures
// painted with black rectangles, or run lists and lines written out directly. The first tests pin
// how dark runs and bands are joined or dropped. A whole page then goes through
// find_rule_segments, and the lines it gives go on to keep_crossing_rules. The last test repeats
// this on a page turned by 2 degrees, with the angle passed to detect_rule_lines.
GreyImage white(std::uint32_t w, std::uint32_t h) {
    return {w, h, image::PictureLayout::Grey, std::vector<std::uint8_t>(std::size_t{w} * h, 255)};
}

// Column x1 and row y1 stay unpainted, so rows 100 to 103 make a rule 3 pixels thick. The
// rectangle must lie inside the picture, as nothing is clipped.
void fill(GreyImage& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) image.samples[std::size_t{y} * image.width + x] = 0;
}

std::vector<std::uint32_t> run_lengths(const GreyImage& image, std::uint32_t min_length) {
    std::vector<std::uint32_t> out;
    // Samples are only 0 or 255 here, so 128 parts ink from paper. A run's last pixel belongs to
    // it: pixels 0 to 29 count as 30.
    for (const auto& [row, runs] : row_dark_runs(image, 128, min_length))
        for (const DarkRun& run : runs) out.push_back(run.last - run.first + 1);
    return out;
}

TEST(DarkRuns, OneLightPixelJoinsTwoDoNot) {
    GreyImage one = white(100, 1);
    fill(one, 0, 0, 30, 1);
    // Only pixel 30 stays light. The joined run goes from 0 to 70 and counts that pixel, hence 71
    // and not 70.
    fill(one, 31, 0, 71, 1);
    EXPECT_EQ(run_lengths(one, 1), (std::vector<std::uint32_t>{71}));
    GreyImage two = white(100, 1);
    fill(two, 0, 0, 30, 1);
    fill(two, 32, 0, 72, 1);
    EXPECT_EQ(run_lengths(two, 1), (std::vector<std::uint32_t>{30, 40}));
    GreyImage row = white(200, 1);
    // The minimum length is inclusive: 79 pixels are dropped, 80 are kept.
    fill(row, 0, 0, 79, 1);
    EXPECT_TRUE(run_lengths(row, 80).empty());
    fill(row, 0, 0, 80, 1);
    EXPECT_EQ(run_lengths(row, 80), (std::vector<std::uint32_t>{80}));
}

TEST(RunBands, RowsUpToThreeApartJoinAndThickBandsGo) {
    const auto rows = [](std::vector<std::uint32_t> ys) {
        std::vector<RunsAt> out;
        for (const std::uint32_t y : ys) out.push_back({y, {{10, 90}}});
        return out;
    };
    EXPECT_EQ(merge_runs_into_bands(rows({5, 8})).size(), 1u);  // two empty rows between
    // Rows 5 and 9 leave three empty rows between them, one too many to join.
    EXPECT_EQ(merge_runs_into_bands(rows({5, 9})).size(), 2u);
    // Nine touching rows are too thick and give no band at all, while the eight below still pass.
    EXPECT_TRUE(merge_runs_into_bands(rows({0, 1, 2, 3, 4, 5, 6, 7, 8})).empty());
    const std::vector<RunBand> eight = merge_runs_into_bands(rows({0, 1, 2, 3, 4, 5, 6, 7}));
    ASSERT_EQ(eight.size(), 1u);
    EXPECT_EQ(eight[0].last, 7u);
    // Runs touching at one pixel do not overlap.
    EXPECT_EQ(merge_runs_into_bands({{0, {{10, 20}}}, {1, {{20, 30}}}}).size(), 2u);
}

TEST(RuleSegments, AGridStandsOutAndTextDoesNot) {
    // A picture of zero width must give an empty list.
    EXPECT_TRUE(find_rule_segments(GreyImage{0, 10, image::PictureLayout::Grey, {}}, 0.04f).empty());
    GreyImage page = white(400, 300);
    fill(page, 50, 100, 350, 103);  // a 3-pixel-thick rule
    fill(page, 200, 20, 203, 280);  // a vertical one
    fill(page, 50, 200, 350, 211);  // a solid block 11 rows thick
    const std::vector<RuleLine> lines = find_rule_segments(page, 0.04f);
    ASSERT_EQ(lines.size(), 2u);
    // A line runs along the middle of its band: rows 100 to 102 give 101. Its far end is one past
    // the last dark pixel, 350 for a rule whose last pixel is 349.
    EXPECT_EQ(lines[0], (RuleLine{50, 101, 350, 101}));
    EXPECT_EQ(lines[1], (RuleLine{201, 20, 201, 280}));
    EXPECT_EQ(keep_crossing_rules(lines, 6).size(), 2u);
}

TEST(CrossingRules, WithinTheToleranceOnly) {
    const RuleLine h{100, 50, 300, 50};
    // The upright passes 6 pixels beyond the end of h at 300, just within the tolerance. At 307
    // neither line has a partner, so both go.
    EXPECT_EQ(keep_crossing_rules({h, RuleLine{306, 0, 306, 200}}, 6).size(), 2u);
    EXPECT_TRUE(keep_crossing_rules({h, RuleLine{307, 0, 307, 200}}, 6).empty());
    EXPECT_TRUE(keep_crossing_rules({h}, 6).empty());
}

TEST(RuleLines, ATiltedGridIsFoundInTheTurnedFrame) {
    GreyImage page = white(400, 300);
    fill(page, 50, 150, 350, 153);
    fill(page, 200, 40, 203, 260);
    const GreyImage tilted = rotate_grey_by_angle(page, 2.0f);
    // At 2 degrees a rule 300 pixels long drifts by about 10 rows, so a search along straight rows
    // must not give the two lines.
    EXPECT_NE(find_rule_segments(tilted, 0.04f).size(), 2u);
    EXPECT_EQ(keep_crossing_rules(detect_rule_lines(tilted, 2.0f, 0.04f), 6).size(), 2u);
    // Below 0.1° the picture is read as it stands.
    EXPECT_EQ(detect_rule_lines(page, 0.09f, 0.04f), find_rule_segments(page, 0.04f));
}

}  // namespace
}  // namespace velkora::ocr
