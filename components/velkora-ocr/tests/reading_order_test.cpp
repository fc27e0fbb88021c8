// The reading order of recognised lines on level and tilted pages: rows by their tops in the
// page's own frame, each row left to right; a drawn Russian page turned by up to 3° reads its
// lines in the drawn order.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

#include <gtest/gtest.h>

#include "velkora-ocr/engine.hpp"
#include "velkora-ocr/enhance.hpp"
#include "velkora-ocr/recognition.hpp"
#include "velkora-test-support/edit_distance.hpp"
#include "velkora-test-support/ppm.hpp"

namespace velkora::ocr {
namespace {

using ostrel::ocr::Polygon;
using ostrel::ocr::TextRegion;

// A rectangle of the given centre and sides turned by `degrees` (positive: descending to the
// right), as text detection gives it.
Polygon turned(float cx, float cy, float width, float height, float degrees) {
    const float a = degrees * std::numbers::pi_v<float> / 180.0f, c = std::cos(a), s = std::sin(a);
    Polygon polygon;
    for (const auto& [u, v] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}})
        polygon.push_back({cx + u * width / 2 * c - v * height / 2 * s, cy + u * width / 2 * s + v * height / 2 * c});
    return polygon;
}

TextRegion region(std::string text, Polygon polygon) {
    TextRegion r;
    r.bounding_box = std::move(polygon);
    r.text = std::make_shared<const std::string>(std::move(text));
    r.confidence = 0.9f;
    return r;
}

std::vector<std::string> texts(const std::vector<OcrLine>& lines) {
    std::vector<std::string> out;
    for (const OcrLine& line : lines) out.push_back(line.text);
    return out;
}

// A 2480-pixel-wide page turned by `degrees` about its centre (1240, 600): two paragraphs of
// full lines 60 pixels apart, each ending in a short line, and a row of two cells. Lines are
// 2000 by 50 pixels, detected in a shuffled order.
std::vector<TextRegion> paragraph_regions(float degrees) {
    struct Drawn {
        const char* text;
        float left, top, width;
    };
    const Drawn drawn[] = {
        {"1", 240, 300, 2000}, {"2", 240, 360, 2000}, {"3", 240, 420, 400},
        {"4", 240, 480, 2000}, {"5", 240, 540, 2000}, {"6", 240, 600, 2000},
        {"7", 240, 660, 300},  {"8", 240, 760, 600},  {"9", 1400, 760, 600},
    };
    const float a = degrees * std::numbers::pi_v<float> / 180.0f, c = std::cos(a), s = std::sin(a);
    std::vector<TextRegion> regions;
    for (const std::size_t i : {5, 0, 8, 3, 1, 7, 2, 6, 4}) {
        const Drawn& d = drawn[i];
        const float x = d.left + d.width / 2 - 1240, y = d.top + 25 - 600;
        regions.push_back(region(d.text, turned(1240 + x * c - y * s, 600 + x * s + y * c, d.width, 50, degrees)));
    }
    return regions;
}

TEST(ReadingOrder, TiltedParagraphsReadLineByLineAtEveryAngle) {
    const GreyImage page{2480, 1300, image::PictureLayout::Grey,
                         std::vector<std::uint8_t>(std::size_t{2480} * 1300, 255)};
    const std::vector<std::string> drawn = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (float degrees = -3.0f; degrees <= 3.001f; degrees += 0.5f) {
        const std::vector<OcrLine> lines = ocr_lines_from_regions(paragraph_regions(degrees), page, 128);
        EXPECT_EQ(texts(lines), drawn) << degrees << "°";
        EXPECT_NEAR(page_skew(lines, page.width), degrees, 0.01f) << degrees << "°";
    }
    // Without the page's angle the tilted boxes overlap: the level order interleaves the lines.
    std::vector<OcrLine> level = ocr_lines_from_regions(paragraph_regions(-2.5f), page, 128);
    sort_reading_order(level, 0.0f);
    EXPECT_NE(texts(level), drawn);
}

TEST(ReadingOrder, TheSkewCountsOnlyLinesWiderThanAFifthOfThePage) {
    const auto line = [](float width, float angle) {
        OcrLine l;
        l.text = "x";
        l.x1 = width, l.y1 = 20;
        l.angle = angle;
        return l;
    };
    EXPECT_EQ(page_skew({line(100, 4), line(150, 2)}, 1000), 0.0f);
    EXPECT_EQ(page_skew({line(300, 1), line(300, 2), line(100, 9), line(300, 3), line(300, 4)}, 1000), 3.0f);
}

// The drawn lines of the fixture page and its picture.
struct DrawnPage {
    std::vector<std::string> lines;
    PageRaster raster;
};

DrawnPage drawn_page() {
    const std::filesystem::path folder = VELKORA_OCR_READING_FIXTURES;
    DrawnPage page;
    std::ifstream text(folder / "paragraphs.txt");
    for (std::string line; std::getline(text, line);) page.lines.push_back(line);
    if (auto ppm = velkora::testing::read_ppm(folder / "paragraphs.ppm"))
        page.raster = {ppm->width, ppm->height, image::PictureLayout::Rgb, std::move(ppm->samples)};
    return page;
}

// The drawn line a recognised line reads most like, and how many characters it is off.
std::pair<std::size_t, std::size_t> closest_line(const std::vector<std::string>& drawn, const std::string& read) {
    std::pair<std::size_t, std::size_t> best{0, SIZE_MAX};
    for (std::size_t i = 0; i < drawn.size(); ++i)
        if (const std::size_t d = velkora::testing::edit_distance(read, drawn[i]); d < best.second) best = {i, d};
    return best;
}

TEST(ReadingOrder, ADrawnRussianPageTurnedByUpToThreeDegreesReadsInTheDrawnOrder) {
    const DrawnPage page = drawn_page();
    ASSERT_GT(page.raster.width, 0u);
    auto engine = build_ocr_engine(ocr_model_paths(VELKORA_OCR_BUILD_VENDOR_DIR));
    ASSERT_TRUE(engine) << format_ocr_engine_error(engine.error());
    for (int step = -6; step <= 6; ++step) {
        const float degrees = 0.5f * static_cast<float>(step);
        auto lines = recognize_page_once(*engine,
                                         step == 0 ? page.raster : rotate_raster_by_angle(page.raster, degrees));
        ASSERT_TRUE(lines) << format_ocr_engine_error(lines.error());
        // Every recognised line is close to one drawn line; taken in order they walk down the
        // drawn lines one by one (a drawn line may come in pieces, left to right).
        std::vector<std::size_t> order;
        for (const OcrLine& line : *lines) {
            const auto [index, distance] = closest_line(page.lines, line.text);
            EXPECT_LE(distance, velkora::testing::code_points(line.text).size() / 4)
                << degrees << "°: «" << line.text << "»";
            if (order.empty() || order.back() != index) order.push_back(index);
        }
        std::vector<std::size_t> drawn_order(page.lines.size());
        for (std::size_t i = 0; i < drawn_order.size(); ++i) drawn_order[i] = i;
        EXPECT_EQ(order, drawn_order) << degrees << "°";
    }
}

}  // namespace
}  // namespace velkora::ocr
