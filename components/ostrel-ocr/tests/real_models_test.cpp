/*
 * Runs the whole pipeline with its real models on fixture pages and compares the outcome with
 * tesseract's reading of the same page, or with another run of the pipeline. Each page exists as a
 * PPM for the pipeline, and the tesseract comparisons use a PNG of the same name. The first three
 * tests check words, line separation and character boxes; the last two check that results depend
 * neither on the number of threads nor on concurrent use of one pipeline.
 */
#include <set>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "ostrel-ocr/pipeline.hpp"

#include "page_check.hpp"
#include "test_paths.hpp"

namespace ostrel::ocr {
namespace {

using namespace testing;

// The pipeline as the OCR engine builds it.
OcrPipeline engine_pipeline() {
    auto pipeline = build_ocr_pipeline(engine_builder());
    EXPECT_TRUE(pipeline.has_value()) << (pipeline ? "" : pipeline.error().display());
    // A failed build is already recorded above; the empty pipeline only lets the helper return a
    // value.
    return pipeline ? std::move(*pipeline) : OcrPipeline{};
}

class RealModels : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite, so the tests share one loaded
    // runtime.
    static void SetUpTestSuite() { load_runtime(); }
};

OcrImageResult run_page(const OcrPipeline& pipeline, const std::string& name) {
    // One picture goes in, so the single result can be moved out of the front of the list.
    auto run = run_ocr_pipeline(pipeline, {read_page(fixture(name + ".ppm"))});
    EXPECT_TRUE(run.has_value()) << (run ? "" : run.error().display());
    return run ? std::move(run->front()) : OcrImageResult{};
}

// Accepts ASCII digits alone, so "1,5" and "12." are not numbers here, and neither is the empty
// string.
bool is_number(const std::string& word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TEST_F(RealModels, EnglishPageHoldsTesseractsWords) {
    const OcrImageResult result = run_page(engine_pipeline(), "english");
    const auto words = tesseract_words(fixture("english.png"), "eng");
    std::size_t checked = 0, found = 0;
    std::vector<std::string> missing;
    for (const TesseractWord& w : words) {
        // Words tesseract itself is unsure of would be a poor reference, so they count neither as
        // checked nor as missing.
        if (w.confidence < 90) continue;
        ++checked;
        const Point centre{static_cast<float>(w.left) + static_cast<float>(w.width) / 2.0f,
                           static_cast<float>(w.top) + static_cast<float>(w.height) / 2.0f};
        bool held = false;
        for (const TextRegion& region : result.text_regions) {
            if (!inside(region.bounding_box, centre)) continue;
            // Both sides are normalised, so that a ligature such as "ﬁ" equals "fi". Whole tokens
            // are compared: "12" is not found in "123".
            const auto tokens = split_at_blanks(nfkc(*region.text));
            held = held || std::find(tokens.begin(), tokens.end(), nfkc(w.text)) != tokens.end();
        }
        if (held) {
            ++found;
        } else {
            missing.push_back(w.text);
        }
        // Numbers get no share of the five percent tolerance below: each confident one must be
        // found.
        if (is_number(w.text)) {
            EXPECT_TRUE(held) << "number " << w.text;
        }
    }
    // Without this floor the ratio below would hold for a page with no words at all, as 0 >= 0.
    // With 200 words checked, 190 must be found.
    ASSERT_GT(checked, 150u);
    EXPECT_GE(static_cast<double>(found), 0.95 * static_cast<double>(checked))
        << found << " of " << checked << "; missing: " << fmt::format("{}", fmt::join(missing, " "));
}

TEST_F(RealModels, CyrillicWordsLieInOneQuadrilateralEachAndLinesStayApart) {
    const OcrImageResult result = run_page(engine_pipeline(), "cyrillic");
    const auto words = tesseract_words(fixture("cyrillic.png"), "rus");
    std::size_t checked = 0;
    for (const TesseractWord& w : words) {
        if (w.confidence < 60) continue;
        ++checked;
        // The best single region counts, not the sum over regions, so a word split evenly between
        // two quadrilaterals scores about 0.5 and fails.
        double best = 0;
        for (const TextRegion& region : result.text_regions)
            best = std::max(best,
                            share_inside(region.bounding_box, static_cast<float>(w.left), static_cast<float>(w.top),
                                         static_cast<float>(w.width), static_cast<float>(w.height)));
        EXPECT_GE(best, 0.9) << w.text;
    }
    EXPECT_GT(checked, 60u);
    // The reverse check: the centres of tesseract's words inside one region must share one line
    // number. Words of low confidence take part here too, as their position still tells which line
    // they are on.
    for (const TextRegion& region : result.text_regions) {
        std::set<int> lines;
        for (const TesseractWord& w : words) {
            const Point centre{static_cast<float>(w.left) + static_cast<float>(w.width) / 2.0f,
                               static_cast<float>(w.top) + static_cast<float>(w.height) / 2.0f};
            if (inside(region.bounding_box, centre)) lines.insert(w.line);
        }
        EXPECT_LE(lines.size(), 1u) << *region.text;
    }
}

// Treats the box as upright, with corners running top left, top right, bottom right, bottom left.
// Spans of 0–10 and 6–14 overlap by 4. Both extents must be positive, or two negative ones would
// multiply to a positive area.
double overlap(const Polygon& box, const TesseractBox& t) {
    const double w = std::min<double>(box[1].x, t.right) - std::max<double>(box[0].x, t.left);
    const double h = std::min<double>(box[2].y, t.bottom) - std::max<double>(box[0].y, t.top);
    return w > 0 && h > 0 ? w * h : 0;
}

TEST_F(RealModels, DigitBoxesOverlapTheirOwnCharactersMost) {
    const OcrImageResult result = run_page(engine_pipeline(), "digits");
    // The height is needed to turn makebox's bottom-up coordinates into the picture's top-down
    // ones.
    const auto reference = tesseract_boxes(fixture("digits.png"), result.input_image->height);
    // Our digits with their boxes, in reading order, blanks left out.
    std::vector<std::pair<char, Polygon>> ours;
    for (const TextRegion& region : result.text_regions) {
        ASSERT_TRUE(region.word_boxes.has_value());
        // size() counts bytes, so one box per byte is the same as one per character only for
        // single-byte text such as these digits.
        ASSERT_EQ(region.word_boxes->size(), region.text->size()) << *region.text;
        for (std::size_t i = 0; i < region.text->size(); ++i)
            if ((*region.text)[i] != ' ') ours.emplace_back((*region.text)[i], (*region.word_boxes)[i]);
    }
    // The loop below pairs the two lists by index, which makes sense only if they are equally long
    // and in the same order; the character check inside it stops at the first mismatch.
    ASSERT_EQ(ours.size(), reference.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        ASSERT_EQ(static_cast<char32_t>(ours[i].first), reference[i].character) << i;
        std::size_t best = 0;
        // The comparison is strict, so on a tie the earlier reference box stays the best.
        for (std::size_t k = 1; k < reference.size(); ++k)
            if (overlap(ours[i].second, reference[k]) > overlap(ours[i].second, reference[best])) best = k;
        EXPECT_EQ(best, i) << "character " << i << " '" << ours[i].first << "'";
    }
}

// Texts, scores and every polygon, to the bit.
::testing::AssertionResult same_regions(const OcrImageResult& a, const OcrImageResult& b) {
    // Compared first because the loop uses a's indices on b.
    if (a.text_regions.size() != b.text_regions.size())
        return ::testing::AssertionFailure() << a.text_regions.size() << " and " << b.text_regions.size() << " regions";
    for (std::size_t i = 0; i < a.text_regions.size(); ++i) {
        const TextRegion& x = a.text_regions[i];
        const TextRegion& y = b.text_regions[i];
        // Floats are compared without tolerance. The word boxes are compared as optionals, so
        // absent boxes differ from an empty list.
        if (*x.text != *y.text || x.confidence != y.confidence || x.bounding_box != y.bounding_box ||
            x.word_boxes != y.word_boxes)
            return ::testing::AssertionFailure() << "region " << i << ": '" << *x.text << "' and '" << *y.text << "'";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(RealModels, OneThreadGivesTheSameResults) {
    const OcrPipeline pipeline = engine_pipeline();
    const OcrImageResult pooled = run_page(pipeline, "english");
    // Declared after the pooled run, so that only the second run is limited; the limit lasts until
    // the end of the test.
    tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_TRUE(same_regions(run_page(pipeline, "english"), pooled));
}

TEST_F(RealModels, ThreadsSharingOnePipelineGetTheirOwnResults) {
    const OcrPipeline pipeline = engine_pipeline();
    // The reference results are made one after the other, before any second thread uses the
    // pipeline.
    const OcrImageResult digits = run_page(pipeline, "digits");
    const OcrImageResult cyrillic = run_page(pipeline, "cyrillic");
    OcrImageResult digits_again, cyrillic_again;
    // Each thread writes to its own result and both are joined before the comparison, so the
    // pipeline is the only thing they share.
    std::thread first([&] { digits_again = run_page(pipeline, "digits"); });
    std::thread second([&] { cyrillic_again = run_page(pipeline, "cyrillic"); });
    first.join();
    second.join();
    EXPECT_TRUE(same_regions(digits_again, digits));
    EXPECT_TRUE(same_regions(cyrillic_again, cyrillic));
}

}  // namespace
}  // namespace ostrel::ocr
