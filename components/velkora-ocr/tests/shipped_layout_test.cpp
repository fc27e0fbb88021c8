// The page layout model committed in models/layout, loaded the way the program loads it
// (build_layout_engine), reads a drawn A4 page in Russian: every block comes back with its label
// within 5 pt of where it was drawn, and nothing else is found.

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "velkora-ocr/engine.hpp"
#include "velkora-test-support/ppm.hpp"

#include "layout_engine_fixture.hpp"

namespace velkora::ocr {
namespace {

// Runs the layout model over one drawn page and pairs the elements it finds with a list of
// expected blocks. The model answers in raster pixels while the blocks are in points, so two
// scales from the fixture's JSON convert between them. An element can serve one block only, which
// lets the test fail both for a block without a partner and for an element left over.
struct Block {
    std::string label;
    std::array<float, 4> box;  // points, y downward
};

std::filesystem::path shipped_layout_model() {
    return std::filesystem::path(VELKORA_SOURCE_ROOT_DIR) / "models" / "layout" / "pp-doclayout-l.onnx";
}

TEST(ShippedLayoutModel, FindsTheBlocksOfADrawnPageWithinFivePoints) {
    // Without the model file the test is skipped, not failed, and this is settled before the
    // runtime is loaded.
    if (!std::filesystem::is_regular_file(shipped_layout_model()))
        GTEST_SKIP() << "models/layout has no layout model yet (make model-layout makes it)";
    testing::load_runtime();
    auto engine = build_layout_engine(shipped_layout_model());
    ASSERT_TRUE(engine.has_value()) << format_ocr_engine_error(engine.error());

    std::ifstream in(testing::layout_fixture("shipped-blocks.json"));
    const auto json = nlohmann::json::parse(in);
    // Each axis has its own scale, points per pixel: a page 600 points wide on a raster of 1200
    // pixels would give 0.5.
    const float to_points_x = json["page"][0].get<float>() / json["raster"][0].get<float>();
    const float to_points_y = json["page"][1].get<float>() / json["raster"][1].get<float>();
    std::vector<Block> blocks;
    for (const auto& b : json["blocks"]) blocks.push_back({b["label"], b["box"].get<std::array<float, 4>>()});
    auto picture = velkora::testing::read_ppm(testing::layout_fixture("shipped-page.ppm"));
    ASSERT_TRUE(picture.has_value());

    std::vector<ostrel::ocr::RgbImage> batch;
    // The samples are moved out, so the picture's pixels can't be used after this line.
    batch.emplace_back(picture->width, picture->height, std::move(picture->samples));
    auto output = ostrel::ocr::run_layout_detection(engine->predictor, std::move(batch));
    ASSERT_TRUE(output.has_value()) << ostrel::ocr::format_ocr_error(output.error());
    const auto& elements = output->elements.at(0);

    std::vector<bool> used(elements.size(), false);
    for (const Block& block : blocks) {
        bool found = false;
        for (std::size_t i = 0; i < elements.size() && !found; ++i) {
            const auto& e = elements[i];
            // A taken element is passed over, so two blocks with the same label need two elements.
            if (used[i] || e.label != block.label) continue;
            // Corners 0 and 2 are opposite ones, which gives the left, top, right, bottom order of
            // the expected box.
            const std::array<float, 4> points = {e.bbox[0][0] * to_points_x, e.bbox[0][1] * to_points_y,
                                                 e.bbox[2][0] * to_points_x, e.bbox[2][1] * to_points_y};
            found = true;
            // All four edges must fit: one that is 5 points off passes, one that is 6 off rejects
            // the element and the search goes on.
            for (int k = 0; k < 4; ++k) found = found && std::abs(points[k] - block.box[k]) <= 5.0f;
            used[i] = found;
        }
        EXPECT_TRUE(found) << block.label << " at " << block.box[0] << ", " << block.box[1] << ", " << block.box[2]
                           << ", " << block.box[3];
    }
    for (std::size_t i = 0; i < elements.size(); ++i)
        EXPECT_TRUE(used[i]) << "an extra " << elements[i].label << " (" << elements[i].score << ") at "
                             << elements[i].bbox[0][0] * to_points_x << ", " << elements[i].bbox[0][1] * to_points_y;
}

}  // namespace
}  // namespace velkora::ocr
