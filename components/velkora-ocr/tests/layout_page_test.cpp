// The layout of a reportlab page rendered by pdftoppm, through stub models that answer the page's
// blocks as pdftotext and mutool give them, mapped back by the fed scale factor.

#include <fstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "velkora-test-support/ppm.hpp"

#include "layout_engine_fixture.hpp"

namespace velkora::ocr {
namespace {

using testing::layout_fixture;

struct Block {
    std::string label;
    std::array<float, 4> box;  // points, y downward
    float score;
};

class LayoutPage : public ::testing::Test {
protected:
    void SetUp() override {
        testing::load_runtime();
        std::ifstream in(layout_fixture("blocks.json"));
        const auto json = nlohmann::json::parse(in);
        points_per_pixel_x = json["page"][0].get<float>() / json["raster"][0].get<float>();
        points_per_pixel_y = json["page"][1].get<float>() / json["raster"][1].get<float>();
        for (const auto& b : json["blocks"])
            blocks.push_back({b["label"], b["box"].get<std::array<float, 4>>(), b["score"]});
        auto picture = velkora::testing::read_ppm(layout_fixture("page.ppm"));
        ASSERT_TRUE(picture.has_value());
        raster = {picture->width, picture->height, image::PictureLayout::Rgb, std::move(picture->samples)};
    }

    // The region's box in points is within 1 pt of the block's.
    void expect_block(const LayoutRegion& region, const Block& block) const {
        const std::array<float, 4> points = {region.x0 * points_per_pixel_x, region.y0 * points_per_pixel_y,
                                             region.x1 * points_per_pixel_x, region.y1 * points_per_pixel_y};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(points[k], block.box[k], 1.0f) << block.label << " " << k;
        EXPECT_FLOAT_EQ(region.score, block.score) << block.label;
    }

    // The adapter's output for the page.
    ostrel::ocr::LayoutDetectionOutput run_adapter(const LayoutEngine& engine) const {
        std::vector<ostrel::ocr::RgbImage> batch;
        batch.emplace_back(raster.width, raster.height, raster.samples);
        auto output = ostrel::ocr::run_layout_detection(engine.predictor, std::move(batch));
        EXPECT_TRUE(output.has_value());
        return output ? std::move(*output) : ostrel::ocr::LayoutDetectionOutput{};
    }

    // Share of pixels inside the region that are not paper white.
    double ink(const LayoutRegion& region) const {
        std::size_t dark = 0, all = 0;
        for (auto y = static_cast<std::uint32_t>(region.y0); y < static_cast<std::uint32_t>(region.y1); ++y)
            for (auto x = static_cast<std::uint32_t>(region.x0); x < static_cast<std::uint32_t>(region.x1); ++x) {
                const std::uint8_t* p = raster.samples.data() + (std::size_t{y} * raster.width + x) * 3;
                dark += (p[0] < 160 || p[1] < 160 || p[2] < 160) ? 1 : 0;
                ++all;
            }
        return all ? static_cast<double>(dark) / static_cast<double>(all) : 0.0;
    }

    std::vector<Block> blocks;
    float points_per_pixel_x = 0, points_per_pixel_y = 0;
    PageRaster raster;
};

const LayoutKind kKinds[] = {LayoutKind::DocumentTitle, LayoutKind::Heading, LayoutKind::Text,
                             LayoutKind::Text,          LayoutKind::Table,   LayoutKind::Figure};

TEST_F(LayoutPage, BlocksComeBackInPointsOrderedTopToBottom) {
    ASSERT_EQ(blocks.size(), 6u);
    auto engine = testing::layout_engine(layout_fixture("page_layout.onnx"));
    ASSERT_TRUE(engine);
    // The adapter already suppresses the shifted paragraph copy (IoU 0.818 with the pixel added)
    // and drops the page-sized picture (over 0.93 of a tall page); the chart stays for now.
    const auto output = run_adapter(*engine);
    EXPECT_FALSE(output.extended_rows);
    std::vector<std::string> labels;
    for (const auto& element : output.elements.at(0)) labels.push_back(element.label);
    EXPECT_EQ(labels,
              (std::vector<std::string>{"doc_title", "paragraph_title", "text", "text", "table", "image", "chart"}));
    // The chart, a picture-like block over half the page, goes here.
    auto regions = detect_page_layout(*engine, raster);
    ASSERT_TRUE(regions.has_value()) << format_ocr_engine_error(regions.error());
    ASSERT_EQ(regions->size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const LayoutRegion& region = (*regions)[i];
        EXPECT_EQ(region.kind, kKinds[i]) << i;
        EXPECT_FALSE(region.order.has_value()) << i;
        expect_block(region, blocks[i]);
        if (i > 0) {
            EXPECT_LE((*regions)[i - 1].y0, region.y0);
        }
        // Each block holds ink of the rendered page.
        EXPECT_GT(ink(region), 0.02) << blocks[i].label;
    }
}

TEST_F(LayoutPage, EightColumnsFollowTheModelsOrder) {
    auto engine = testing::layout_engine(layout_fixture("page_layout_ordered.onnx"));
    ASSERT_TRUE(engine);
    EXPECT_TRUE(run_adapter(*engine).extended_rows);
    // Bottom to top, as the keys say; the chart between the paragraphs leaves no gap.
    auto regions = detect_page_layout(*engine, raster);
    ASSERT_TRUE(regions.has_value());
    ASSERT_EQ(regions->size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ((*regions)[i].order, std::optional<std::uint32_t>(i));
        EXPECT_EQ((*regions)[i].kind, kKinds[5 - i]) << i;
        expect_block((*regions)[i], blocks[5 - i]);
    }
}

TEST_F(LayoutPage, TwoThreadsShareOneEngineAndOnePicture) {
    auto engine = testing::layout_engine(layout_fixture("page_layout.onnx"));
    ASSERT_TRUE(engine);
    auto alone = detect_page_layout(*engine, raster);
    ASSERT_TRUE(alone.has_value());
    // Both read one picture that neither owns; it comes back unchanged.
    const auto shared = std::make_shared<const ostrel::ocr::RgbImage>(raster.width, raster.height, raster.samples);
    std::vector<LayoutRegion> results[2];
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&] {
            auto regions = detect_page_layout(*engine, shared);
            if (regions) result = std::move(*regions);
        });
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) {
        ASSERT_EQ(result.size(), alone->size());
        for (std::size_t i = 0; i < result.size(); ++i) {
            EXPECT_EQ(result[i].kind, (*alone)[i].kind);
            EXPECT_EQ((std::array{result[i].x0, result[i].y0, result[i].x1, result[i].y1}),
                      (std::array{(*alone)[i].x0, (*alone)[i].y0, (*alone)[i].x1, (*alone)[i].y1}));
        }
    }
    EXPECT_EQ(shared->pixels, raster.samples);
}

TEST_F(LayoutPage, AFailingModelIsARecognitionError) {
    auto engine = testing::layout_engine(layout_fixture("page_layout_refused.onnx"));
    ASSERT_TRUE(engine);
    auto regions = detect_page_layout(*engine, raster);
    ASSERT_FALSE(regions.has_value());
    EXPECT_EQ(regions.error().kind, OcrEngineError::Kind::Recognition);
    EXPECT_EQ(format_ocr_engine_error(regions.error()),
              "распознавание: adapter execution failed: LayoutDetectionAdapter: PPDocLayout forward (batch_size=1)");
    // A picture with a zero side never reaches the model.
    auto empty = detect_page_layout(*engine, PageRaster{0, 50, image::PictureLayout::Rgb, {}});
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(format_ocr_engine_error(empty.error()),
              "распознавание: invalid input: Invalid image dimensions for item 0: width=0, height=50 must be "
              "positive. Please check your input image.");
}

}  // namespace
}  // namespace velkora::ocr
