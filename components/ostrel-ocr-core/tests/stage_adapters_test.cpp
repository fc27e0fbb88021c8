/*
 * Runs the detection and recognition stages on small drawn pictures and fixture models, from the
 * session through the adapter to the regions or the error. Helpers build a detector or recogniser
 * around a named model, so a test picks a behaviour by picking a file. Failures are checked at two
 * levels: the adapter's own message and the cause behind it. The last two tests pass plain numbers
 * to postprocessing functions and need no runtime.
 */
#include <gtest/gtest.h>

#include "ostrel-ocr-core/domain/adapters/text_detection_adapter.hpp"
#include "ostrel-ocr-core/domain/adapters/text_recognition_adapter.hpp"
#include "ostrel-ocr-core/models/classification/lcnet.hpp"
#include "ostrel-ocr-core/processors/uvdoc_postprocess.hpp"
#include "ostrel-ocr-core/utils/diagnostics.hpp"

#include "fixture_files.hpp"
#include "test_models.hpp"

namespace ostrel::ocr {
namespace {

using testing::fixture;

class StageAdapters : public ::testing::Test {
protected:
    // Runs once, before the first test of this suite; the helpers below create sessions and so
    // depend on it.
    static void SetUpTestSuite() { testing::load_runtime(); }
};

// A failed session is reported with EXPECT because ASSERT returns without a value and cannot be
// used in a function that returns one.
TextDetectionAdapter detector(const std::string& model) {
    auto session = create_ort_infer(fixture(model), "x");
    EXPECT_TRUE(session.has_value()) << (session ? "" : session.error().display());
    auto normalize = validate_normalize_params(1.0f / 255.0f, std::vector<float>{0.485f, 0.456f, 0.406f},
                                               std::vector<float>{0.229f, 0.224f, 0.225f}, TensorLayout::CHW,
                                               ColorOrder::BGR);
    // The thresholds 0.3 and 0.6 and the ratio 2 are repeated in the error text expected by
    // MalformedDetectorOutputsFailTheAdapter; change them together.
    TextDetectionConfig config{0.3f, 0.6f, 2.0f, 1000, 960, LimitType::Max, 4000, std::nullopt};
    DetResizeForTest resize{DetResizeForTest::Type0{}, 960, LimitType::Max, 4000, FilterType::Triangle};
    return TextDetectionAdapter(DbDetector{std::move(*session), *normalize, resize, DBPostProcess{}}, config);
}

// White with one black block.
SharedImage block_page(std::uint32_t width, std::uint32_t height, std::uint32_t x0, std::uint32_t x1) {
    RgbImage page(width, height, 255, 255, 255);
    // The block is 20 rows high and covers columns x0 up to but not including x1. The expected box
    // positions below rest on that height.
    for (std::uint32_t y = 40; y < 60; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) std::fill_n(page.pixel(x, y), 3, std::uint8_t{0});
    return share_image(std::move(page));
}

// The smallest x of the polygon, independent of which corner comes first. The polygon must have at
// least one point.
float left_of(const DetectedRegion& region) {
    float left = region.polygon[0].x;
    for (const Point& p : region.polygon) left = std::min(left, p.x);
    return left;
}

// The first and third pictures share a size and the second differs, so batching by size takes them
// out of order and the results must be put back.
TEST_F(StageAdapters, DetectionGroupsPicturesBySizeAndAnswersInInputOrder) {
    const TextDetectionAdapter adapter = detector("db_dark.onnx");
    EXPECT_TRUE(run_text_detection(adapter, StageInput{})->empty());
    DiagnosticCapture capture;
    auto found = run_text_detection(
        adapter, StageInput::unnamed(
                     {block_page(200, 100, 20, 100), block_page(300, 100, 150, 250), block_page(200, 100, 80, 180)}));
    ASSERT_TRUE(found.has_value()) << found.error().display();
    ASSERT_EQ(found->size(), 3u);
    std::vector<float> lefts;
    for (const auto& regions : *found) {
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_GT(regions[0].score, 0.95f);
        lefts.push_back(left_of(regions[0]));
    }
    // Each block enlarged by about 1600 · 2 / 200 = 16 pixels.
    EXPECT_NEAR(lefts[0], 4, 4);
    // The blocks 100 wide grow slightly more, by 2000 · 2 / 240, about 16.7: the left edges move
    // from 150 to about 133.3 and from 80 to about 63.3, within the tolerance.
    EXPECT_NEAR(lefts[1], 134, 4);
    EXPECT_NEAR(lefts[2], 64, 4);
    // The regions would look the same without batching; only the diagnostic shows that three
    // pictures made two batches. It is searched for, since other events may be captured too.
    bool grouped = false;
    for (const DiagnosticEvent& e : capture.events())
        grouped = grouped || e.text == "DB forward: 3 images grouped into 2 shape batch(es)";
    EXPECT_TRUE(grouped);
}

TEST_F(StageAdapters, ARunsConfigurationChangesOnlyTheThresholds) {
    const TextDetectionAdapter adapter = detector("db_dark.onnx");
    TextDetectionConfig other = adapter.config();
    // The region still found below shows that neither this limit nor the side length takes effect
    // for a single run.
    other.max_candidates = 0;
    other.limit_side_len = 10;
    auto same = run_text_detection(adapter, StageInput::unnamed({block_page(200, 100, 20, 100)}), other);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->at(0).size(), 1u);
    // The one value here that does act: the same block no longer reaches the threshold and is
    // dropped.
    other.box_threshold = 1.0f;
    EXPECT_TRUE(
        run_text_detection(adapter, StageInput::unnamed({block_page(200, 100, 20, 100)}), other)->at(0).empty());
}

// The outer message names the adapter and its thresholds, the source names the model and the step
// that failed.
TEST_F(StageAdapters, MalformedDetectorOutputsFailTheAdapter) {
    struct Case {
        std::string model;
        std::string cause;
    };
    // The 200 × 100 page reaches the model as 192 × 96, both multiples of 32, which is why the
    // first cause names the shape [1, 3, 96, 192].
    const std::vector<Case> cases = {
        // The runtime refuses to run a graph without outputs before any output could be missing.
        {"db_no_output.onnx",
         "inference failed in model 'DB': failed to run inference on batch with shape [1, 3, 96, 192]"},
        {"db_rank3.onnx", "inference failed in model 'DB': failed to convert output to 4D array"},
    };
    for (const Case& c : cases) {
        auto failed = run_text_detection(detector(c.model), StageInput::unnamed({block_page(200, 100, 20, 100)}));
        ASSERT_FALSE(failed.has_value()) << c.model;
        EXPECT_EQ(failed.error().display(),
                  "adapter execution failed: TextDetectionAdapter: failed to detect text (score_threshold=0.3, "
                  "box_threshold=0.6, unclip_ratio=2)");
        ASSERT_NE(failed.error().source(), nullptr);
        EXPECT_EQ(failed.error().source()->display(), c.cause);
    }
}

// Lines are scaled to height 48, and the batch width stays between 320 and 3200; the width cases
// below are worked out from these three numbers.
CrnnRecognizer recogniser(const std::string& model) {
    auto session = create_ort_infer(fixture(model));
    EXPECT_TRUE(session.has_value()) << (session ? "" : session.error().display());
    return CrnnRecognizer{std::move(*session), 48, 320, 3200, new_ctc_label_decoder_from_list("abc", true)};
}

TEST_F(StageAdapters, RecognitionBatchWidthFollowsTheWidestLine) {
    const CrnnRecognizer rec = recogniser("crnn_rank2.onnx");
    struct Case {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
        std::size_t width;
        std::size_t filled;  // columns of the first line
    };
    // 100 × 32 scales to 100 / 32 · 48 = 150 columns, padded to the minimum of 320. Beside it,
    // 2000 × 32 needs 3000, so both lines get that width. 1000 × 10 would need 4800 and is held at
    // 3200.
    const std::vector<Case> cases = {
        {{{100, 32}}, 320, 150},
        {{{100, 32}, {2000, 32}}, 3000, 150},
        {{{1000, 10}}, 3200, 3200},
    };
    for (const Case& c : cases) {
        std::vector<SharedImage> lines;
        for (auto [w, h] : c.sizes) lines.push_back(share_image(RgbImage(w, h, 255, 0, 0)));
        auto tensor = crnn_preprocess(rec, lines);
        ASSERT_TRUE(tensor.has_value());
        ASSERT_EQ(tensor->shape(), (Dims{c.sizes.size(), 3, 48, c.width}));
        // Red is 1.0 in plane 2 and -1.0 in planes 0 and 1; padding stays 0.0.
        EXPECT_EQ(tensor->at({0, 2, 10, c.filled - 1}), 1.0f);
        EXPECT_EQ(tensor->at({0, 0, 10, c.filled - 1}), -1.0f);
        // The capped line fills the whole width, so it has no padding column to look at.
        if (c.filled < c.width) {
            EXPECT_EQ(tensor->at({0, 1, 10, c.filled}), 0.0f);
        }
    }
}

// The model's output has two dimensions where three are needed. Both the outer message and the
// reported shape carry the batch of two.
TEST_F(StageAdapters, RecogniserOutputWithoutClassesFailsTheAdapter) {
    const TextRecognitionAdapter adapter(recogniser("crnn_rank2.onnx"), {});
    auto failed = run_text_recognition(
        adapter, std::vector<SharedImage>{share_image(RgbImage(100, 32)), share_image(RgbImage(80, 32))});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().display(),
              "adapter execution failed: TextRecognitionAdapter: forward (batch_size=2, return_word_box=false)");
    ASSERT_NE(failed.error().source(), nullptr);
    EXPECT_EQ(failed.error().source()->display(),
              "invalid input: CRNN: expected 3D output (batch, time, vocab), got shape [2, 40]");
}

TEST(TopKClasses, StableOrderAndFailures) {
    auto best = top_k_classes(std::nullopt, {{0.1f, 0.6f, 0.2f, 0.1f}}, 4);
    ASSERT_TRUE(best.has_value());
    // Classes 0 and 3 tie at 0.1 and keep their index order.
    EXPECT_EQ(best->class_ids[0], (std::vector<std::size_t>{1, 2, 0, 3}));
    EXPECT_EQ(best->scores[0], (std::vector<float>{0.6f, 0.2f, 0.1f, 0.1f}));
    EXPECT_FALSE(best->label_names.has_value());
    // A k above the number of classes is cut to that number: 5 asked, 2 given.
    EXPECT_EQ(top_k_classes(std::nullopt, {{0.3f, 0.7f}}, 5)->class_ids[0].size(), 2u);
    const std::map<std::size_t, std::string> labels{{0, "zero"}};
    // Class 1 ranks first but has no label, so its number stands in for the name.
    EXPECT_EQ(top_k_classes(labels, {{0.3f, 0.7f}}, 2)->label_names->at(0),
              (std::vector<std::string>{"Unknown(1)", "zero"}));
    EXPECT_EQ(top_k_classes(std::nullopt, {{0.5f}}, 0).error().display(), "invalid input: k must be greater than 0");
    // One empty row fails the whole call, even after a valid one.
    EXPECT_EQ(top_k_classes(std::nullopt, {{0.5f}, {}}, 1).error().display(), "invalid input: Empty prediction vector");
}

TEST(UvdocOutputToImage, PlanesAreBlueGreenRedScaledAndClamped) {
    // One picture of 3 × 1: plane 0 (blue) holds 0.5, 1.2 and -0.1; the others zero.
    std::vector<float> values(9, 0.0f);
    // Scaled by 255 these become 127.5, cut to 127; 306, held at 255; and -25.5, raised to 0.
    values[0] = 0.5f, values[1] = 1.2f, values[2] = -0.1f;
    // The strides count elements: 9 to the next picture, 3 to the next plane or row, 1 to the next
    // column.
    auto pictures = uvdoc_output_to_image(ArrayView(values.data(), {1, 3, 1, 3}, {9, 3, 3, 1}), 255.0f);
    ASSERT_TRUE(pictures.has_value());
    ASSERT_EQ(pictures->size(), 1u);
    const RgbImage& p = pictures->front();
    EXPECT_EQ(p.pixel(0, 0)[2], 127);
    EXPECT_EQ(p.pixel(1, 0)[2], 255);
    EXPECT_EQ(p.pixel(2, 0)[2], 0);
    EXPECT_EQ(p.pixel(0, 0)[0], 0);
    // Views the first three values of the same buffer as a single plane, so only the channel count
    // is wrong.
    auto one_channel = uvdoc_output_to_image(ArrayView(values.data(), {1, 1, 1, 3}, {3, 3, 3, 1}), 255.0f);
    ASSERT_FALSE(one_channel.has_value());
    EXPECT_EQ(one_channel.error().display(), "invalid input: Expected 3 channels (RGB)");
}

}  // namespace
}  // namespace ostrel::ocr
