/*
 * Tests the pipeline's control flow with scripted stages instead of models, so every expected text
 * and box can be worked out by hand. By default the detector returns the bounding box of the dark
 * pixels and the recogniser returns the crop's size as its text, which ties each text to the
 * region it was cut from. The stages are held by shared pointer and log their calls, so a test can
 * run the pipeline and then look at what reached them. Batching, fallback, errors, ordering and
 * the mapping of coordinates are covered in this way.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "ostrel-ocr-core/utils/diagnostics.hpp"
#include "ostrel-ocr/pipeline.hpp"

#include "scripted_stages.hpp"

namespace ostrel::ocr {
namespace {

using testing::ScriptedClassification;
using testing::ScriptedDetection;
using testing::ScriptedRecognition;
using testing::ScriptedRectifier;

// Corners run clockwise from the top left, and tests rely on this order when they index a box or
// compare polygons.
Polygon rectangle(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// The bounding box of the picture's dark pixels, as one region.
std::vector<Polygon> dark_area(const RgbImage& image) {
    // The bounds start inside out, so the first dark pixel sets all four.
    std::uint32_t x0 = image.width, y0 = image.height, x1 = 0, y1 = 0;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            if (image.pixel(x, y)[0] < 128) {
                // The right and bottom edges are one past the last dark pixel: columns 10 to 49
                // give x0 = 10 and x1 = 50, a width of 40.
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
            }
    // Any dark pixel makes x1 at least 1, so 0 can only mean that none was found.
    if (x1 == 0) return {};
    return {rectangle(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1))};
}

// A white page with a dark block and, on its left part, a darker stripe.
RgbImage page_with_block(std::uint32_t width, std::uint32_t height, std::uint32_t x0, std::uint32_t y0,
                         std::uint32_t x1, std::uint32_t y1) {
    RgbImage page(width, height, 255, 255, 255);
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) {
            // Both shades are below the 128 that dark_area looks for, so the block is found as one
            // region, while the five black columns on the left show whether a crop has been
            // turned.
            const std::uint8_t v = x < x0 + 5 ? 0 : 60;
            std::uint8_t* p = page.pixel(x, y);
            p[0] = p[1] = p[2] = v;
        }
    return page;
}

// "w×h" of each crop.
std::string crop_size(const RgbImage& crop) { return std::to_string(crop.width) + "x" + std::to_string(crop.height); }

// Each pipeline made here shares the fixture's stages, so their logs can be read after the run. A
// test that swaps a stage must do so before calling pipeline(), which copies the pointers as they
// are then.
struct Fixture {
    std::shared_ptr<ScriptedDetection> detection = std::make_shared<ScriptedDetection>(dark_area);
    std::shared_ptr<ScriptedRecognition> recognition = std::make_shared<ScriptedRecognition>(crop_size);
    OcrPipeline pipeline() const {
        OcrPipeline p;
        p.text_detection = detection;
        p.text_recognition = recognition;
        p.image_batch_size = 1;
        p.region_batch_size = 4;
        p.return_word_box = true;
        return p;
    }
};

TEST(RunOcrPipeline, NoPicturesIsInvalidInput) {
    Fixture f;
    auto run = run_ocr_pipeline(f.pipeline(), {});
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().display(),
              "invalid input: Validation failed in OCR Pipeline: field 'images' expected non-empty slice, but got "
              "'empty slice'");
    // The input is rejected before detection is called.
    EXPECT_TRUE(f.detection->calls.empty());
}

TEST(RunOcrPipeline, PictureWithoutTextStillCarriesItsRecord) {
    Fixture f;
    // The blank page comes first, so the second result also shows that a page without regions does
    // not shift the index or text of the next one. The block spans 10 to 50 by 10 to 20, hence the
    // text "40x10" and its five word boxes, one per character.
    auto run = run_ocr_pipeline(f.pipeline(),
                                {RgbImage(40, 30, 255, 255, 255), page_with_block(80, 40, 10, 10, 50, 20)});
    ASSERT_TRUE(run.has_value());
    ASSERT_EQ(run->size(), 2u);
    const OcrImageResult& blank = (*run)[0];
    EXPECT_TRUE(blank.text_regions.empty());
    EXPECT_EQ(*blank.input_name, "image_0");
    EXPECT_EQ(blank.index, 0u);
    EXPECT_EQ(blank.input_image->width, 40u);
    EXPECT_FALSE(blank.orientation_angle.has_value());
    EXPECT_FALSE(blank.rectified_image.has_value());

    const OcrImageResult& page = (*run)[1];
    EXPECT_EQ(*page.input_name, "image_1");
    ASSERT_EQ(page.text_regions.size(), 1u);
    const TextRegion& region = page.text_regions[0];
    EXPECT_EQ(*region.text, "40x10");
    EXPECT_EQ(region.confidence, 0.75f);
    EXPECT_EQ(region.bounding_box, rectangle(10, 10, 50, 20));
    EXPECT_EQ(region.detection_polygon, region.bounding_box);
    EXPECT_EQ(region.recognition_polygon, region.bounding_box);
    EXPECT_FALSE(region.line_orientation_angle.has_value());
    ASSERT_TRUE(region.word_boxes.has_value());
    EXPECT_EQ(region.word_boxes->size(), 5u);
}

TEST(RunOcrPipeline, DetectionBatchesFollowTheImageBatchSize) {
    // Two pictures fit in a batch of 8, giving one call of two; a size of 1 gives two calls of
    // one, and 0 behaves like 1.
    for (auto [batch, calls] :
         std::vector<std::pair<std::size_t, std::vector<std::size_t>>>{{8, {2}}, {1, {1, 1}}, {0, {1, 1}}}) {
        Fixture f;
        OcrPipeline pipeline = f.pipeline();
        pipeline.image_batch_size = batch;
        ASSERT_TRUE(run_ocr_pipeline(pipeline, {RgbImage(10, 10), RgbImage(10, 10)}).has_value());
        EXPECT_EQ(f.detection->calls, calls) << batch;
    }
}

TEST(RunOcrPipeline, FailedDetectionBatchIsRetriedPictureByPictureWithOneWarning) {
    // Runs the same two pages with or without failing batches and returns the texts with the
    // number of warnings, so that both outcomes can be compared.
    auto texts = [](bool fail) {
        Fixture f;
        f.detection->fail_batches = fail;
        OcrPipeline pipeline = f.pipeline();
        pipeline.image_batch_size = 8;
        // Created before the run so that the warnings emitted during it are captured.
        DiagnosticCapture capture;
        auto run = run_ocr_pipeline(pipeline,
                                    {page_with_block(60, 30, 5, 5, 40, 15), page_with_block(60, 30, 10, 10, 30, 20)});
        EXPECT_TRUE(run.has_value());
        std::vector<std::string> out;
        for (const OcrImageResult& r : *run)
            for (const TextRegion& region : r.text_regions) out.push_back(*region.text);
        std::size_t warnings = 0;
        for (const DiagnosticEvent& e : capture.events())
            if (e.level == DiagnosticLevel::Warn) {
                ++warnings;
                EXPECT_TRUE(e.text.starts_with("Batched text detection failed; falling back to per-image detection"));
                EXPECT_NE(e.text.find("batch_start=0 batch_end=2"), std::string::npos) << e.text;
            }
        // The failed call with both pictures is logged too, followed by one call for each picture.
        const std::vector<std::size_t> expected_calls = fail ? std::vector<std::size_t>{2, 1, 1}
                                                             : std::vector<std::size_t>{2};
        EXPECT_EQ(f.detection->calls, expected_calls);
        return std::pair{out, warnings};
    };
    const auto [plain, no_warnings] = texts(false);
    const auto [retried, one_warning] = texts(true);
    // The blocks are 40 − 5 = 35 and 30 − 10 = 20 pixels wide, so the two texts differ and a
    // mix-up between the pages would show.
    EXPECT_EQ(plain, (std::vector<std::string>{"35x10", "20x10"}));
    EXPECT_EQ(retried, plain);
    EXPECT_EQ(no_warnings, 0u);
    EXPECT_EQ(one_warning, 1u);
}

TEST(RunOcrPipeline, QueueFlushesAt4096Regions) {
    // 4097 boxes of 2 × 1 pixels, each on its own cell of a 128 × 66 grid of 4-pixel cells.
    std::vector<Polygon> boxes;
    for (std::size_t i = 0; i < 4097; ++i) {
        // Columns are 4 pixels apart and rows 2. The last box, i = 4096, starts at (0, 64) and
        // ends at y = 65, just inside the picture's height of 66; the rightmost column ends at 510
        // of 512.
        const auto x = static_cast<float>(i % 128 * 4), y = static_cast<float>(i / 128 * 2);
        boxes.push_back(rectangle(x, y, x + 2, y + 1));
    }
    Fixture f;
    // The boxes are captured by reference, so they must outlive the run.
    f.detection = std::make_shared<ScriptedDetection>([&](const RgbImage&) { return boxes; });
    OcrPipeline pipeline = f.pipeline();
    pipeline.region_batch_size = 4096;
    auto run = run_ocr_pipeline(pipeline, {RgbImage(512, 66, 255, 255, 255)});
    ASSERT_TRUE(run.has_value());
    // The batches are read side by side, so they may arrive in either order.
    std::vector<std::size_t> calls = f.recognition->calls;
    // Sorting a copy makes the check independent of which batch was logged first.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::size_t>{1, 4096}));
    EXPECT_EQ(run->front().text_regions.size(), 4097u);
}

// Forty lines of forty widths on a 20 × 2 grid, so that batches of four mix lines from all over.
std::vector<Polygon> forty_lines(const RgbImage&) {
    std::vector<Polygon> lines;
    for (std::size_t i = 0; i < 40; ++i) {
        const auto x = static_cast<float>(i % 2 * 100), y = static_cast<float>(i / 2 * 12);
        const auto width = static_cast<float>(10 + (i * 37) % 40 * 2);
        lines.push_back(rectangle(x, y, x + width, y + 10));
    }
    return lines;
}

std::vector<std::pair<std::string, Polygon>> texts_and_boxes(const OcrImageResult& result) {
    std::vector<std::pair<std::string, Polygon>> out;
    for (const TextRegion& region : result.text_regions) out.emplace_back(*region.text, region.bounding_box);
    return out;
}

TEST(RunOcrPipeline, BatchesReadSideBySideGiveEachLineItsOwnText) {
    Fixture f;
    f.detection = std::make_shared<ScriptedDetection>(forty_lines);
    OcrPipeline in_fours = f.pipeline();
    OcrPipeline at_once = f.pipeline();
    // More than the forty lines, so this run need not split them and serves as the reference for
    // the batches of four.
    at_once.region_batch_size = 64;
    auto fours = run_ocr_pipeline(in_fours, {RgbImage(200, 250, 255, 255, 255)});
    auto whole = run_ocr_pipeline(at_once, {RgbImage(200, 250, 255, 255, 255)});
    ASSERT_TRUE(fours.has_value());
    ASSERT_TRUE(whole.has_value());
    ASSERT_EQ(fours->front().text_regions.size(), 40u);
    EXPECT_EQ(texts_and_boxes(fours->front()), texts_and_boxes(whole->front()));
    for (const auto& [text, box] : texts_and_boxes(fours->front())) {
        const int width = static_cast<int>(box[1].x - box[0].x), height = static_cast<int>(box[2].y - box[1].y);
        EXPECT_EQ(text, std::to_string(width) + "x" + std::to_string(height));
    }
}

// Fails every batch holding a crop as wide as one of `widths`, naming the widest such crop.
class FailingRecognition final : public TextRecognitionStage {
public:
    explicit FailingRecognition(std::vector<std::uint32_t> widths) : widths_(std::move(widths)) {}
    std::expected<TextRecognitionOutput, OcrError> recognize(std::vector<SharedImage> images) const override {
        // Zero stands for no failing crop. The maximum makes the message independent of the order
        // within a batch: one holding crops of 20 and 86 reports 86.
        std::uint32_t failing = 0;
        for (const SharedImage& image : images)
            if (std::ranges::find(widths_, image->width) != widths_.end()) failing = std::max(failing, image->width);
        if (failing != 0) return std::unexpected(OcrError::invalid_input("crop " + std::to_string(failing)));
        // A successful call returns one entry per image in every list, with no character positions
        // and a sequence length of 0.
        TextRecognitionOutput out;
        for (std::size_t i = 0; i < images.size(); ++i) {
            out.texts.emplace_back("x");
            out.scores.push_back(1.0f);
            out.char_positions.emplace_back();
            out.char_col_indices.emplace_back();
            out.sequence_lengths.push_back(0);
        }
        return out;
    }

private:
    std::vector<std::uint32_t> widths_;
};

TEST(RunOcrPipeline, TheFirstFailedBatchInWidthOrderIsTheError) {
    // Batches of four go from the narrowest crops to the widest: the batch of the 20-pixel crop
    // comes before the one of the 80-pixel crop, whichever ends first.
    Fixture f;
    f.detection = std::make_shared<ScriptedDetection>(forty_lines);
    OcrPipeline pipeline = f.pipeline();
    // The sorted widths are 10, 12, 14, 16, then 18, 20, 22, 24, and so on up to 82, 84, 86, 88.
    // So 20 fails the second batch and 86 the last. Listing 86 first shows that the order of this
    // list does not decide the error.
    pipeline.text_recognition = std::make_shared<FailingRecognition>(std::vector<std::uint32_t>{86, 20});
    auto run = run_ocr_pipeline(pipeline, {RgbImage(200, 250, 255, 255, 255)});
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().display(), "invalid input: crop 20");
}

TEST(RunOcrPipeline, RegionsComeInReadingOrderAndUncutRegionsAreLeftOut) {
    Fixture f;
    // The tops 10 and 12 are less than 10 apart and form one line, so the box at left 10 precedes
    // the one at left 60, and the box at top 40 comes last. The box at (300, 300) lies outside the
    // 100 × 60 page and yields no crop, so it is dropped.
    f.detection = std::make_shared<ScriptedDetection>([](const RgbImage&) {
        return std::vector<Polygon>{rectangle(50, 40, 90, 50), rectangle(300, 300, 320, 310), rectangle(60, 10, 90, 20),
                                    rectangle(10, 12, 40, 22)};
    });
    auto run = run_ocr_pipeline(f.pipeline(), {RgbImage(100, 60, 255, 255, 255)});
    ASSERT_TRUE(run.has_value());
    std::vector<std::string> texts;
    for (const TextRegion& r : run->front().text_regions) texts.push_back(*r.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"30x10", "30x10", "40x10"}));
    // The first two texts are both "30x10", so only the box shows which of them came first.
    EXPECT_EQ(run->front().text_regions[0].bounding_box, rectangle(10, 12, 40, 22));
}

TEST(RunOcrPipeline, EmptyTextHasEmptyWordBoxes) {
    Fixture f;
    // A region whose text is empty is still kept in the result.
    f.recognition = std::make_shared<ScriptedRecognition>([](const RgbImage&) { return std::string(); });
    auto run = run_ocr_pipeline(f.pipeline(), {page_with_block(80, 40, 10, 10, 50, 20)});
    ASSERT_TRUE(run.has_value());
    const TextRegion& region = run->front().text_regions.at(0);
    EXPECT_EQ(*region.text, "");
    // An engaged but empty list: word boxes were asked for and there are no characters. With the
    // option off, as below, the optional itself is empty.
    EXPECT_EQ(region.word_boxes, std::vector<Polygon>{});
    OcrPipeline without = f.pipeline();
    without.return_word_box = false;
    EXPECT_FALSE(
        run_ocr_pipeline(without, {page_with_block(80, 40, 10, 10, 50, 20)})->front().text_regions.at(0).word_boxes);
}

TEST(RunOcrPipeline, PageTurnedUpsideDownIsDetectedTurnedAndMappedBack) {
    Fixture f;
    OcrPipeline pipeline = f.pipeline();
    // Class 2 stands for a page turned by 180 degrees, as the angle checked below shows.
    pipeline.document_orientation = std::make_shared<ScriptedClassification>(2);
    auto run = run_ocr_pipeline(pipeline, {page_with_block(100, 50, 10, 5, 40, 15)});
    ASSERT_TRUE(run.has_value());
    const OcrImageResult& result = run->front();
    EXPECT_EQ(result.orientation_angle, 180.0f);
    ASSERT_EQ(result.text_regions.size(), 1u);
    // Found at (60, 35)–(90, 45) on the turned page, mapped by (W − x, H − y).
    const Polygon& box = result.text_regions[0].bounding_box;
    // The corners keep the order they had on the turned page, so the first one, (60, 35), becomes
    // (100 − 60, 50 − 35) = (40, 15) and the list starts at the block's bottom right.
    EXPECT_EQ(box, (Polygon{{40, 15}, {10, 15}, {10, 5}, {40, 5}}));
    EXPECT_EQ(result.text_regions[0].word_boxes->front()[0].y, 15);
    // The result carries the page as it was given: the black stripe is still at the block's left
    // edge.
    EXPECT_EQ(result.input_image->pixel(10, 5)[0], 0);

    // Class 0 leaves the page as it is, so the box comes back unchanged and the angle is reported
    // as 0 rather than left out.
    pipeline.document_orientation = std::make_shared<ScriptedClassification>(0);
    auto upright = run_ocr_pipeline(pipeline, {page_with_block(100, 50, 10, 5, 40, 15)});
    EXPECT_EQ(upright->front().orientation_angle, 0.0f);
    EXPECT_EQ(upright->front().text_regions[0].bounding_box, rectangle(10, 5, 40, 15));
}

TEST(RunOcrPipeline, RectifiedPagesKeepTheRectifiedFrame) {
    Fixture f;
    // The box depends on the width of the picture the detector receives, so the result reveals
    // which picture that was: 300 − 10 = 290 for the rectified page, against 90 for the 100-pixel
    // input.
    f.detection = std::make_shared<ScriptedDetection>([](const RgbImage& image) {
        return std::vector<Polygon>{rectangle(10, 10, static_cast<float>(image.width) - 10, 30)};
    });
    OcrPipeline pipeline = f.pipeline();
    pipeline.document_orientation = std::make_shared<ScriptedClassification>(2);
    pipeline.rectifier = std::make_shared<ScriptedRectifier>();
    auto run = run_ocr_pipeline(pipeline, {RgbImage(100, 50, 255, 255, 255)});
    ASSERT_TRUE(run.has_value());
    const OcrImageResult& result = run->front();
    ASSERT_TRUE(result.rectified_image.has_value());
    EXPECT_EQ((*result.rectified_image)->width, 300u);
    EXPECT_EQ(result.orientation_angle, 180.0f);
    // The angle is still reported, but the box is not mapped back through the turn: it stays in
    // the coordinates of the rectified picture.
    EXPECT_EQ(result.text_regions.at(0).bounding_box, rectangle(10, 10, 290, 30));
}

TEST(RunOcrPipeline, UpsideDownLinesAreRecognisedTurned) {
    Fixture f;
    OcrPipeline pipeline = f.pipeline();
    // For lines it is class 1 that means 180 degrees, unlike class 2 for whole pages.
    pipeline.text_line_orientation = std::make_shared<ScriptedClassification>(1);
    auto run = run_ocr_pipeline(pipeline, {page_with_block(80, 40, 10, 10, 50, 20)});
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->front().text_regions.at(0).line_orientation_angle, 180.0f);
    // The darkest stripe was on the crop's left; the recogniser saw it on the right.
    const SharedImage& seen = f.recognition->crops.at(0);
    // The crop is 40 pixels wide, so the black stripe now ends at column 39 and column 0 holds the
    // lighter shade of 60.
    EXPECT_EQ(seen->pixel(seen->width - 1, 0)[0], 0);
    EXPECT_EQ(seen->pixel(0, 0)[0], 60);
}

}  // namespace
}  // namespace ostrel::ocr
