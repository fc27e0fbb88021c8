/*
 * Runs the tesseract command line on a page and parses what it prints into words or character
 * boxes, and adds the geometry, text and picture helpers needed to compare them with other
 * results. Both readers share one runner, which records a failed run as a non-fatal test failure;
 * parsing then goes on with whatever was printed. Rows that do not have the expected form are
 * skipped.
 */
#include "page_check.hpp"

#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "velkora-test-support/ppm.hpp"
#include "velkora-test-support/run_tool.hpp"
#include "velkora-test-support/scoped_env.hpp"
#include "velkora-text/text.hpp"

namespace ostrel::ocr::testing {
namespace {

// A trailing empty field is lost, because getline finds nothing after the last tab: "a\tb\t" gives
// two fields, not three.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

std::string tesseract_output(const std::vector<std::string>& arguments) {
    // Set before the tool starts and held until it has ended, since a child process takes its
    // environment at launch.
    velkora::testing::ScopedEnv single_thread("OMP_THREAD_LIMIT", "1");
    auto result = velkora::testing::run_tool(arguments);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return result.output;
}

}  // namespace

std::vector<TesseractWord> tesseract_words(const std::filesystem::path& png, const std::string& language) {
    std::stringstream in(tesseract_output({"tesseract", png.string(), "-", "-l", language, "--dpi", "300", "tsv"}));
    std::vector<TesseractWord> words;
    std::map<std::string, int> lines;
    std::string line;
    while (std::getline(in, line)) {
        const auto f = fields_of(line);
        // The level is tested before any number is parsed, so the header row never reaches stoi,
        // which throws on text without digits.
        if (f.size() < 12 || f[0] != "5") continue;
        TesseractWord w;
        w.left = std::stoi(f[6]);
        w.top = std::stoi(f[7]);
        w.width = std::stoi(f[8]);
        w.height = std::stoi(f[9]);
        w.confidence = std::stod(f[10]);
        w.text = f[11];
        const std::string key = f[2] + "/" + f[3] + "/" + f[4];
        // emplace leaves a known key's number alone and gives a new key the map's size before
        // insertion, so lines are numbered 0, 1, 2 as they first appear.
        w.line = lines.emplace(key, static_cast<int>(lines.size())).first->second;
        if (!w.text.empty()) words.push_back(std::move(w));
    }
    return words;
}

std::vector<TesseractBox> tesseract_boxes(const std::filesystem::path& png, std::uint32_t page_height) {
    std::stringstream in(tesseract_output({"tesseract", png.string(), "-", "-l", "eng", "--dpi", "300", "makebox"}));
    std::vector<TesseractBox> boxes;
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string character;
        int left = 0, bottom = 0, right = 0, top = 0;
        if (!(fields >> character >> left >> bottom >> right >> top)) continue;
        const auto h = static_cast<int>(page_height);
        std::size_t first = 0;
        // makebox counts y from the bottom edge, so both values are flipped: on a page 100 high,
        // top 90 and bottom 70 become 10 and 30.
        boxes.push_back({velkora::text::next_code_point(character, first), left, h - top, right, h - bottom});
    }
    return boxes;
}

// Counts the edges crossed by a ray going right from p; an odd count means inside. The first
// comparison admits only edges whose ends differ in y, so the division never has a zero divisor.
// An empty polygon gives false.
bool inside(const Polygon& polygon, Point p) {
    bool in = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point a = polygon[i], b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

double share_inside(const Polygon& polygon, float left, float top, float width, float height) {
    // Samples the centres of 20 × 20 cells, so the result moves in steps of 1/400.
    constexpr int steps = 20;
    int hits = 0;
    for (int i = 0; i < steps; ++i)
        for (int j = 0; j < steps; ++j)
            hits += inside(polygon, {left + (static_cast<float>(i) + 0.5f) * width / steps,
                                     top + (static_cast<float>(j) + 0.5f) * height / steps});
    return static_cast<double>(hits) / (steps * steps);
}

std::string nfkc(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
    std::string out;
    normalizer->normalize(icu::UnicodeString::fromUTF8(text), status).toUTF8String(out);
    return out;
}

std::vector<std::string> split_at_blanks(const std::string& text) {
    std::vector<std::string> tokens;
    std::stringstream in(text);
    std::string token;
    while (in >> token) tokens.push_back(token);
    return tokens;
}

RgbImage read_page(const std::filesystem::path& ppm) {
    auto picture = velkora::testing::read_ppm(ppm);
    EXPECT_TRUE(picture.has_value()) << ppm;
    if (!picture) return {};
    return RgbImage(picture->width, picture->height, std::move(picture->samples));
}

}  // namespace ostrel::ocr::testing
