// The recognition pass without a model: lines from scripted regions, word placement, the ink
// refinement, the reading order and the raster operations it builds on.

#include <memory>

#include <gtest/gtest.h>

#include "velkora-ocr/recognition.hpp"

namespace velkora::ocr {
namespace {

using ostrel::ocr::Polygon;
using ostrel::ocr::TextRegion;

GreyImage white(std::uint32_t w, std::uint32_t h) {
    return {w, h, image::PictureLayout::Grey, std::vector<std::uint8_t>(std::size_t{w} * h, 255)};
}

// Blackens the pixels from (x0, y0) up to but not including x1 and y1. The rectangle must lie
// inside the image, as nothing is clipped.
void fill(GreyImage& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) image.samples[std::size_t{y} * image.width + x] = 0;
}

Polygon rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

TextRegion region(std::string text, Polygon polygon, std::optional<float> confidence = 0.9f) {
    TextRegion r;
    r.bounding_box = std::move(polygon);
    r.text = std::make_shared<const std::string>(std::move(text));
    r.confidence = confidence;
    return r;
}

TEST(OtsuThreshold, EdgePictures) {
    // An image without pixels has no histogram to split and gives the middle value 128.
    EXPECT_EQ(otsu_threshold(GreyImage{}), 128);
    // A single grey level offers no split either. The answer still leaves white, 255, above the
    // threshold, so a blank page holds no ink.
    EXPECT_EQ(otsu_threshold(white(4, 4)), 129);
    GreyImage half = white(4, 2);
    fill(half, 0, 0, 4, 1);
    // With only levels 0 and 255 present, every cut between them separates the pixels equally
    // well. The expected 1 is the lowest that leaves black below it.
    EXPECT_EQ(otsu_threshold(half), 1);
}

TEST(RotatePageRaster, QuarterTurnsMovePixelsAndUndoEachOther) {
    PageRaster raster{3, 2, image::PictureLayout::Rgb, {}};
    // 3 × 2 pixels of 3 bytes take the values 0 to 17, all different, so a misplaced sample shows.
    for (std::uint8_t i = 0; i < 18; ++i) raster.samples.push_back(i);
    const PageRaster right = rotate_page_raster(raster, 90);
    ASSERT_EQ(right.width, 2u);
    ASSERT_EQ(right.height, 3u);
    // (x, y) = (2, 0) goes to (old height − 1 − y, x) = (1, 2).
    EXPECT_EQ(right.samples[(2 * 2 + 1) * 3], raster.samples[2 * 3]);
    // 90 and 270 add up to a full turn, so the samples return to their first order.
    EXPECT_EQ(rotate_page_raster(right, 270).samples, raster.samples);
    // An angle that is not a quarter turn leaves the samples as they were.
    EXPECT_EQ(rotate_page_raster(raster, 45).samples, raster.samples);
    EXPECT_EQ(rgb_to_gray(PageRaster{1, 1, image::PictureLayout::Rgb, {255, 0, 0}}).samples[0],
              76);  // round(0.299 × 255)
}

TEST(RecognitionPass, RegionsWithoutTextOrConfidenceGiveNoLine) {
    const GreyImage page = white(200, 100);
    // The first region is blank once trimmed and the second has text but no confidence; either is
    // enough to drop it. The third shows that the spaces around kept text are cut off.
    const std::vector<TextRegion> regions = {region("   ", rect(0, 0, 50, 10)),
                                             region("word", rect(0, 0, 50, 10), std::nullopt),
                                             region(" kept ", rect(0, 20, 50, 30))};
    const std::vector<OcrLine> lines = ocr_lines_from_regions(regions, page, 128);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "kept");
    EXPECT_TRUE(ocr_lines_from_regions({}, page, 128).empty());
}

TEST(RecognitionPass, WordsArePlacedInProportionWithoutMatchingCharacterBoxes) {
    const GreyImage page = white(300, 100);
    TextRegion r = region("ab cd", rect(0, 10, 100, 30));
    // Character boxes count only when there is one for each character, the space included. Used
    // here, they would squeeze the words into the first 5 pixels; ignored, each character gets 100
    // / 5 = 20 pixels, and the space takes 40 to 60.
    r.word_boxes = std::vector<Polygon>(4, rect(0, 10, 5, 30));  // 4 boxes for 5 characters
    const std::vector<OcrLine> lines = ocr_lines_from_regions({r}, page, 128);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].words.size(), 2u);
    // Blank page: the words keep their proportional boxes, the first 2/5 and the last 2/5.
    EXPECT_NEAR(lines[0].words[0].x0, 0.0f, 1e-3);
    EXPECT_NEAR(lines[0].words[0].x1, 40.0f, 1e-3);
    EXPECT_NEAR(lines[0].words[1].x0, 60.0f, 1e-3);
    EXPECT_NEAR(lines[0].words[1].x1, 100.0f, 1e-3);
    EXPECT_EQ(lines[0].words[1].text, "cd");
}

TEST(RecognitionPass, SteepLinesKeepTheirAxisBoxAndGentleOnesTheirTilt) {
    const GreyImage page = white(400, 400);
    // Turns a 100 × 10 rectangle about (200, 200). With y pointing down, positive degrees make the
    // line descend to the right.
    const auto tilted = [](float degrees) {
        const float a = degrees * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
        Polygon p;
        for (const auto& [u, v] : {std::pair{-50.0f, -5.0f}, {50.0f, -5.0f}, {50.0f, 5.0f}, {-50.0f, 5.0f}})
            p.push_back({200 + u * c - v * s, 200 + u * s + v * c});
        return p;
    };
    const std::vector<OcrLine> steep = ocr_lines_from_regions({region("x", tilted(50))}, page, 128);
    ASSERT_EQ(steep.size(), 1u);
    // At 50° the tilt is given up and the angle reads 0, while the 30° line below keeps its own,
    // so the limit lies between the two.
    EXPECT_EQ(steep[0].angle, 0.0f);
    // The line's box stays upright even when the angle is kept: it encloses the turned rectangle,
    // about 86.6 + 5 = 91.6 pixels wide at 30°.
    const std::vector<OcrLine> gentle = ocr_lines_from_regions({region("x", tilted(30))}, page, 128);
    ASSERT_EQ(gentle.size(), 1u);
    EXPECT_NEAR(gentle[0].angle, 30.0f, 0.01);
    // Bounds of the turned 100 × 10 rectangle.
    EXPECT_NEAR(gentle[0].x1 - gentle[0].x0, 100 * std::cos(0.5236f) + 10 * std::sin(0.5236f), 0.05);
}

TEST(InkRefinement, AWordShrinksToItsInkPlusTwoCells) {
    GreyImage page = white(200, 100);
    // Centre and sides, not corners: the word covers x 60 to 140 and y 40 to 60, with no tilt.
    const TurnedRect word{100, 50, 80, 20, 0};
    // Without this rule a word on blank paper would have no ink bounds to shrink to.
    EXPECT_EQ(refine_word_to_ink(word, page, 128).width, 80);  // no ink: unchanged
    fill(page, 90, 45, 110, 55);                               // ink x 90..109, y 45..54
    const TurnedRect tight = refine_word_to_ink(word, page, 128);
    EXPECT_FLOAT_EQ(tight.width, 24);  // 20 columns of ink and 2 on each side
    EXPECT_FLOAT_EQ(tight.height, 14);
    // Grid cell l lies at x = round(60.5 + l): the ink spans cells 29 to 48, rows 4 to 13.
    EXPECT_NEAR(tight.cx, 99.0f, 1e-4);
    // The centre is the middle of the outer ink cells before rounding: 60.5 + (29 + 48) / 2 = 99
    // across and 40.5 + (4 + 13) / 2 = 49 down. Averaging the rounded pixels 90 and 109 would give
    // 99.5 instead.
    EXPECT_NEAR(tight.cy, 49.0f, 1e-4);
}

TEST(ReadingOrder, LinesOnOneRowGoLeftToRight) {
    const auto line = [](const char* text, float x0, float y0) {
        OcrLine l;
        l.text = text;
        l.x0 = x0, l.y0 = y0, l.x1 = x0 + 50, l.y1 = y0 + 20;
        return l;
    };
    // The tops 12 and 8 differ by 4, under the 10 that is half of a 20-pixel line, so these two
    // share a row and x decides. The top at 40 is 28 below the nearer one and starts a new row,
    // though it comes first in the input.
    std::vector<OcrLine> lines = {line("next row", 0, 40), line("right", 300, 8), line("left", 0, 12)};
    sort_reading_order(lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "left");  // the right one lies higher, within half the row's height
    EXPECT_EQ(lines[1].text, "right");
    EXPECT_EQ(lines[2].text, "next row");
}

}  // namespace
}  // namespace velkora::ocr
