/*
 * Runs the pipeline with one or more optional stages on the same page and compares the regions
 * with those of a plain run. Fixture models with a fixed answer stand in for the page and line
 * classifiers, so the expected angle is known whatever the page looks like. Further tests call the
 * page orientation adapter directly, to check its input size, the order of its classes and its
 * handling of pictures it cannot read, and one checks the recognition threshold.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ostrel-ocr-core/domain/adapters/orientation_adapters.hpp"
#include "ostrel-ocr/pipeline.hpp"

#include "page_check.hpp"
#include "test_paths.hpp"

namespace ostrel::ocr {
namespace {

using namespace testing;

class OptionalStages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { load_runtime(); }

    // Builds the engine's pipeline with the caller's changes and reads one page. On failure it
    // records the error and returns an empty result, which is why the tests assert that there are
    // regions before they loop over them.
    static OcrImageResult run(const std::function<void(OSTRELOCRBuilder&)>& configure) {
        OSTRELOCRBuilder builder = engine_builder();
        configure(builder);
        auto pipeline = build_ocr_pipeline(std::move(builder));
        EXPECT_TRUE(pipeline.has_value()) << (pipeline ? "" : pipeline.error().display());
        if (!pipeline) return {};
        auto results = run_ocr_pipeline(*pipeline, {read_page(fixture("digits.ppm"))});
        EXPECT_TRUE(results.has_value()) << (results ? "" : results.error().display());
        return results ? std::move(results->front()) : OcrImageResult{};
    }
};

struct Extent {
    float min_x, min_y, max_x, max_y;
};

// The polygon must have at least one point, as the first one gives the starting bounds.
Extent extent(const Polygon& p) {
    Extent e{p[0].x, p[0].y, p[0].x, p[0].y};
    for (const Point& q : p)
        e = {std::min(e.min_x, q.x), std::min(e.min_y, q.y), std::max(e.max_x, q.x), std::max(e.max_y, q.y)};
    return e;
}

// Every region of `a` has one in `b` whose extent is within `tolerance` after `move` is applied
// to b's points. Texts are not compared: a page turned upside down reads as other text. The
// detector sees a turned page at other resize offsets, so its boxes move by a few pixels.
void expect_same_regions(const OcrImageResult& a, const OcrImageResult& b, const std::function<Point(Point)>& move,
                         float tolerance) {
    // The counts are compared first because the search below goes only from a to b and would not
    // notice extra regions in b.
    ASSERT_EQ(a.text_regions.size(), b.text_regions.size());
    for (const TextRegion& x : a.text_regions) {
        const Extent ex = extent(x.bounding_box);
        const bool found = std::any_of(b.text_regions.begin(), b.text_regions.end(), [&](const TextRegion& y) {
            Polygon moved;
            for (const Point& p : y.bounding_box) moved.push_back(move(p));
            const Extent ey = extent(moved);
            return std::fabs(ex.min_x - ey.min_x) <= tolerance && std::fabs(ex.max_x - ey.max_x) <= tolerance &&
                   std::fabs(ex.min_y - ey.min_y) <= tolerance && std::fabs(ex.max_y - ey.max_y) <= tolerance;
        });
        // Lists the moved extents of all candidates, so that a failure shows how far the nearest
        // one was off.
        std::string others;
        for (const TextRegion& y : b.text_regions) {
            Polygon moved;
            for (const Point& p : y.bounding_box) moved.push_back(move(p));
            const Extent ey = extent(moved);
            others += fmt::format(" [{} {} {} {} '{}']", ey.min_x, ey.min_y, ey.max_x, ey.max_y, *y.text);
        }
        EXPECT_TRUE(found) << fmt::format("[{} {} {} {} '{}'] among{}", ex.min_x, ex.min_y, ex.max_x, ex.max_y, *x.text,
                                          others);
    }
}

// The fixture model answers class 2 for the page as it is, so the pipeline turns it by 180
// degrees, finds the text upside down and has to map the boxes back.
TEST_F(OptionalStages, UpsideDownPageIsMappedBackToTheInputFrame) {
    const OcrImageResult plain = run([](OSTRELOCRBuilder&) {});
    const OcrImageResult turned = run(
        [](OSTRELOCRBuilder& b) { b.document_orientation_model = std::filesystem::path(fixture("page_class2.onnx")); });
    EXPECT_EQ(turned.orientation_angle, 180.0f);
    ASSERT_FALSE(plain.text_regions.empty());
    // The points are compared unmoved: the pipeline must already have returned them to the input's
    // frame.
    expect_same_regions(
        plain, turned, [](Point p) { return p; }, 16.0f);
}

// The page is turned as in the test before, but then also rectified. A rectified picture leaves
// the mapping angle empty, so the boxes stay where they were found on the turned page.
TEST_F(OptionalStages, RectifiedPageStaysInItsOwnFrame) {
    const OcrImageResult plain = run([](OSTRELOCRBuilder&) {});
    const OcrImageResult rectified = run([](OSTRELOCRBuilder& b) {
        b.document_orientation_model = std::filesystem::path(fixture("page_class2.onnx"));
        b.rectifier_model = std::filesystem::path(fixture("uvdoc_identity.onnx"));
    });
    ASSERT_TRUE(rectified.rectified_image.has_value());
    const auto& picture = **rectified.rectified_image;
    // The rectified picture must have the size of the input, since its width and height are used
    // below to turn the points.
    EXPECT_EQ(picture.width, plain.input_image->width);
    EXPECT_EQ(picture.height, plain.input_image->height);
    // Found on the turned page and not mapped back: (x, y) of the page is (W − x, H − y) here.
    const auto w = static_cast<float>(picture.width), h = static_cast<float>(picture.height);
    expect_same_regions(
        plain, rectified,
        [&](Point p) {
            // On a page 1000 wide, a point found at x = 900 belongs at x = 100. A half turn is its
            // own inverse, so the same formula serves in both directions.
            return Point{w - p.x, h - p.y};
        },
        16.0f);
}

// The fixture model gives class 1 for each line, which becomes 1 × 180 degrees. The crops are
// turned before they are read, so the texts are not compared here.
TEST_F(OptionalStages, LinesClassifiedUpsideDownCarryTheirAngle) {
    const OcrImageResult result = run([](OSTRELOCRBuilder& b) {
        b.text_line_orientation_model = std::filesystem::path(fixture("line_class1.onnx"));
    });
    ASSERT_FALSE(result.text_regions.empty());
    for (const TextRegion& region : result.text_regions) EXPECT_EQ(region.line_orientation_angle, 180.0f);
}

TEST_F(OptionalStages, RealTextLineClassifierRuns) {
    const OcrImageResult result = run(
        [](OSTRELOCRBuilder& b) { b.text_line_orientation_model = line_classifier_model(); });
    ASSERT_FALSE(result.text_regions.empty());
    for (const TextRegion& region : result.text_regions) {
        ASSERT_TRUE(region.line_orientation_angle.has_value());
        // Which way the classifier decides is left open; the test only requires an answer for each
        // line, and that it is one of the two angles.
        EXPECT_TRUE(*region.line_orientation_angle == 0.0f || *region.line_orientation_angle == 180.0f);
    }
}

// Builds a new classifier on each call, so a test can hand one to an adapter and keep another for
// itself.
LcnetClassifier page_stub() {
    auto classifier = create_classifier_model(page_classifier_config(),
                                              std::filesystem::path(fixture("page_class2.onnx")));
    EXPECT_TRUE(classifier.has_value());
    return std::move(*classifier);
}

TEST_F(OptionalStages, PageClassifierWindowsAndLabels) {
    const LcnetClassifier classifier = page_stub();
    // Two pictures of very different size and proportion must end up in one tensor, each as a
    // window of 224 by 224.
    auto prepared = lcnet_preprocess(
        classifier, std::vector<SharedImage>{share_image(RgbImage(2000, 2828)), share_image(RgbImage(1000, 200))});
    ASSERT_TRUE(prepared.has_value());
    EXPECT_EQ(prepared->tensor.shape(), (Dims{2, 3, 224, 224}));
    // Four classes are requested for each picture, which is all the page classes there are, so the
    // full order can be checked.
    const DocumentOrientationAdapter adapter(page_stub(), {4, 0.5f});
    auto classes = run_document_orientation(adapter, std::vector<SharedImage>{share_image(RgbImage(50, 40))});
    ASSERT_TRUE(classes.has_value());
    ASSERT_EQ(classes->at(0).size(), 4u);
    // The label is the angle in degrees and the id counts quarter turns: class 2 is "180". The
    // pipeline works from the id.
    EXPECT_EQ(classes->at(0)[0].label, "180");
    EXPECT_EQ(classes->at(0)[0].class_id, 2u);
    EXPECT_FLOAT_EQ(classes->at(0)[0].score, 0.7f);
    // Equal scores keep ascending class order.
    EXPECT_EQ(classes->at(0)[1].label, "0");
    EXPECT_EQ(classes->at(0)[2].label, "90");
}

// The picture of height 0 cannot be classified. It must leave an empty list in its place, because
// callers match answers to pictures by position and treat an empty list as no answer.
TEST_F(OptionalStages, SkippedPicturesKeepTheirPlaceAndTopKFailuresAreErrors) {
    const DocumentOrientationAdapter adapter(page_stub(), {4, 0.5f});
    auto classes = run_document_orientation(
        adapter, std::vector<SharedImage>{share_image(RgbImage(50, 40)), share_image(RgbImage(50, 0)),
                                          share_image(RgbImage(30, 60))});
    ASSERT_TRUE(classes.has_value());
    ASSERT_EQ(classes->size(), 3u);
    EXPECT_EQ(classes->at(0).size(), 4u);
    EXPECT_TRUE(classes->at(1).empty());
    EXPECT_EQ(classes->at(2).size(), 4u);
    // Settings passed with the call take precedence over the adapter's own: it was built for 4
    // classes, and the 0 given here is what the error names.
    auto refused = run_document_orientation(adapter, std::vector<SharedImage>{share_image(RgbImage(50, 40))},
                                            OrientationConfig{0, 0.5f});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().display(),
              "adapter execution failed: DocumentOrientationAdapter: failed to classify document orientation (topk=0)");
}

// No text of this page reaches a threshold of 1, so all of them are blanked. Their regions must
// still be in the result, since store_chunk keeps a region whose text is empty.
TEST_F(OptionalStages, TextsBelowTheRecognitionThresholdAreBlankedWithTheirScoresKept) {
    const OcrImageResult result = run([](OSTRELOCRBuilder& b) { b.text_rec_score_threshold = 1.0f; });
    ASSERT_FALSE(result.text_regions.empty());
    for (const TextRegion& region : result.text_regions) {
        EXPECT_EQ(*region.text, "");
        // The score is the one the recogniser gave, not 0, so a caller can still see how sure the
        // blanked reading was.
        EXPECT_GT(region.confidence.value(), 0.5f);
        // Word boxes are missing only when neither columns nor positions can be used, so blanking
        // a text has to remove those as well.
        EXPECT_FALSE(region.word_boxes.has_value());
    }
}

}  // namespace
}  // namespace ostrel::ocr
