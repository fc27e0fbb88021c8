// The recogniser and dictionary committed in models/ocr, with the package's text detector, read a
// drawn A4 page of Russian sentences at 300 dpi: the files load together, and the text comes back
// as drawn, line by line.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ostrel-ocr/pipeline.hpp"
#include "velkora-test-support/edit_distance.hpp"

#include "page_check.hpp"
#include "test_paths.hpp"

namespace ostrel::ocr {
namespace {

using namespace testing;
using velkora::testing::code_points;
using velkora::testing::edit_distance;

std::filesystem::path shipped_recogniser() {
    return std::filesystem::path(VELKORA_SOURCE_ROOT_DIR) / "models" / "ocr" / "cyrillic_pp-ocrv5_mobile_rec.onnx";
}

std::vector<std::string> known_lines(const std::string& name) {
    std::ifstream file(fixture(name + ".txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

TEST(ShippedRecogniser, ReadsADrawnRussianPageLineByLine) {
    const std::string page = "russian-a4";
    load_runtime();
    OSTRELOCRBuilder builder(detector_model(), shipped_recogniser(), cyrillic_dictionary());
    builder.return_word_box = true;
    auto pipeline = build_ocr_pipeline(std::move(builder));
    ASSERT_TRUE(pipeline.has_value()) << pipeline.error().display();
    auto run = run_ocr_pipeline(*pipeline, {read_page(fixture(page + ".ppm"))});
    ASSERT_TRUE(run.has_value()) << run.error().display();

    const std::vector<std::string> lines = known_lines(page);
    const std::vector<TextRegion>& regions = run->front().text_regions;
    ASSERT_EQ(regions.size(), lines.size());
    std::size_t errors = 0, characters = 0;
    std::string page_text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t wrong = edit_distance(code_points(*regions[i].text), code_points(lines[i]));
        // A line may lose a few characters, never most of itself.
        EXPECT_LE(wrong, 8u) << "read '" << *regions[i].text << "' for '" << lines[i] << "'";
        errors += wrong;
        characters += code_points(lines[i]).size();
        page_text += *regions[i].text + " ";
    }
    EXPECT_LE(static_cast<double>(errors), 0.02 * static_cast<double>(characters)) << errors << " of " << characters;
    // Words a search for them must find, with ё and a comma beside them.
    for (const std::string word : {"протокол", "тёплой,", "зелёными", "отсканированных", "почтальон"})
        EXPECT_NE(page_text.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace ostrel::ocr
