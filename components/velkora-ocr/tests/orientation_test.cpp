// The orientation search over scripted passes: when the upright reading is enough, which turn
// wins, and how boxes and angles come back to the page as rendered.

#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "velkora-ocr/recognition.hpp"

namespace velkora::ocr {
namespace {

// `count` lines of `chars` characters each; the first `wide` of them wider than high.
std::vector<OcrLine> lines_of(std::size_t count, std::size_t chars, float confidence, std::size_t wide) {
    std::vector<OcrLine> lines;
    for (std::size_t i = 0; i < count; ++i) {
        OcrLine line;
        line.text = std::string(chars, 'a');
        line.confidence = confidence;
        // With the height fixed at 20, a width of 100 makes a line wider than high and 10 makes it
        // higher than wide.
        line.x1 = i < wide ? 100.0f : 10.0f;
        line.y1 = 20.0f;
        lines.push_back(line);
    }
    return lines;
}

// One wide line scoring `score`; no line for 0.
std::vector<OcrLine> scoring(float score) {
    if (score == 0) return {};
    // The text has the whole part of the score in characters, and the confidence makes up the
    // rest: 125.02 gives 125 characters at about 1.00016. A nonzero score must be at least 1, or
    // the text is empty and the division is by zero.
    std::vector<OcrLine> lines = lines_of(1, static_cast<std::size_t>(score), 1.0f, 1);
    lines[0].confidence = score / static_cast<float>(lines[0].text.size());
    return lines;
}

// Passes that answer their lines in call order: upright, then 90, 270 and 180.
struct Script {
    std::vector<std::vector<OcrLine>> turns;
    std::size_t calls = 0;
    std::expected<PageOcr, OcrEngineError> run() {
        // 30 × 10 pixels of 3 bytes make the 900 samples. The scripted pass ignores the picture,
        // so only its size has to be valid.
        const PageRaster page{30, 10, image::PictureLayout::Rgb, std::vector<std::uint8_t>(900, 255)};
        return recognize_page_with(page,
                                   [this](const PageRaster&) -> std::expected<std::vector<OcrLine>, OcrEngineError> {
                                       // A pass beyond the script finds no lines, and calls then
                                       // stays at the number of scripted answers given out.
                                       return calls < turns.size() ? turns[calls++] : std::vector<OcrLine>{};
                                   });
    }
};

TEST(ReadingTest, Thresholds) {
    // This reading sits on the limits of 60 characters and confidence 0.8, so both are inclusive.
    // The cases below move one value at a time: 0.79 fails even with every line wide, and 7 wide
    // lines of 10 pass where 6 do not.
    EXPECT_TRUE(reads_clearly(lines_of(4, 15, 0.8f, 3)));  // 60 characters, 75 % wide
    EXPECT_FALSE(reads_clearly(lines_of(4, 15, 0.79f, 4)));
    EXPECT_TRUE(reads_clearly(lines_of(10, 6, 0.9f, 7)));
    EXPECT_FALSE(reads_clearly(lines_of(10, 6, 0.9f, 6)));
    std::vector<OcrLine> short_text = lines_of(4, 15, 1.0f, 4);
    short_text[0].text.pop_back();  // 59 characters
    EXPECT_FALSE(reads_clearly(short_text));
    // An empty reading's score carries a minus sign. signbit sees it even on negative zero, which
    // compares equal to 0.
    EXPECT_TRUE(std::signbit(reading_score({})));
}

TEST(OrientationSearch, AClearUprightPageCostsOnePass) {
    Script script{{lines_of(4, 15, 0.8f, 3)}};
    const auto page = script.run();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->rotation, 0);
    EXPECT_EQ(script.calls, 1u);
}

TEST(OrientationSearch, ATurnWinsOnlyAboveOneAndAQuarterOfTheBest) {
    struct Case {
        std::vector<float> scores;  // upright, 90, 270, 180
        std::uint16_t rotation;
    };
    // The bar rises with each winner. After 130 beats 125, the next turn must exceed 162.5, so 160
    // loses and 163 wins. With an upright score of 0, a score of 5 is enough.
    const Case cases[] = {
        {{100, 125, 0, 0}, 0},     {{100, 125.02f, 0, 0}, 90}, {{100, 130, 160, 0}, 90},  // 270 must beat 1.25 × 130
        {{100, 130, 163, 0}, 270}, {{0, 0, 0, 5}, 180},
    };
    for (const Case& c : cases) {
        Script script;
        for (const float score : c.scores) script.turns.push_back(scoring(score));
        const auto page = script.run();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->rotation, c.rotation) << c.scores[1] << " " << c.scores[2];
        // One line is not a clear reading here, even with 100 characters at full confidence, so no
        // case ends early and all four passes run.
        EXPECT_EQ(script.calls, 4u);
    }
}

TEST(OrientationSearch, AClearTurnStopsTheSearch) {
    // Ten upright characters are too few to be clear. The turn by 90 scores 4 × 15 × 0.9 = 54,
    // well over 1.25 × 10 = 12.5.
    Script script{{scoring(10), lines_of(4, 15, 0.9f, 4)}};
    const auto page = script.run();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->rotation, 90);
    EXPECT_EQ(script.calls, 2u);
}

TEST(OrientationSearch, AFailingTurnFailsThePage) {
    std::size_t calls = 0;
    // The first pass succeeds with no lines, which sends the search on to a turn. The error of
    // that turn is returned, with no falling back to the upright reading.
    const auto page = recognize_page_with(
        PageRaster{2, 2, image::PictureLayout::Rgb, std::vector<std::uint8_t>(12)},
        [&](const PageRaster&) -> std::expected<std::vector<OcrLine>, OcrEngineError> {
            if (calls++ == 0) return std::vector<OcrLine>{};
            return std::unexpected(OcrEngineError{OcrEngineError::Kind::Recognition, "x"});
        });
    ASSERT_FALSE(page);
    EXPECT_EQ(format_ocr_engine_error(page.error()), "распознавание: x");
}

TEST(LinesFromTurn, BoxesAndAnglesComeBackToTheRenderedPage) {
    OcrLine line;
    line.x0 = 10, line.y0 = 20, line.x1 = 110, line.y1 = 40, line.angle = 3;
    line.words.push_back({"w", 10, 20, 110, 40, 3});
    // 500 × 1000 is the size of the page as rendered, before the turn. Going back, x takes the old
    // y, 20 to 40, and y is 1000 minus the old x: 1000 − 110 = 890 and 1000 − 10 = 990. Words are
    // mapped the same way as their line.
    const OcrLine back = lines_from_turn({line}, 90, 500, 1000)[0];
    EXPECT_EQ((std::array{back.x0, back.y0, back.x1, back.y1}), (std::array{20.0f, 890.0f, 40.0f, 990.0f}));
    EXPECT_FLOAT_EQ(back.angle, -87);
    EXPECT_FLOAT_EQ(back.words[0].y0, 890);
    // The turn is subtracted and the result brought into the range above −180 up to 180: −100 −
    // 270 = −370 becomes −10, and 0 − 180 becomes 180.
    const auto angle_after = [](float angle, std::uint16_t turn) {
        OcrLine l;
        l.angle = angle;
        return lines_from_turn({l}, turn, 10, 10)[0].angle;
    };
    EXPECT_FLOAT_EQ(angle_after(-100, 270), -10);
    EXPECT_FLOAT_EQ(angle_after(170, 180), -10);
    EXPECT_FLOAT_EQ(angle_after(0, 180), 180);
}

}  // namespace
}  // namespace velkora::ocr
