/*
 * Checks how a pipeline is built from its builder: the allowed batch sizes, the defaults taken
 * from model names and text types, the splitting of dictionaries, and which error is reported when
 * several inputs are wrong. Tests that build a pipeline use the Builder fixture, which loads the
 * runtime first; the others call the helper functions directly. Error texts are mostly compared
 * word for word, so a changed message has to be changed here too.
 */
#include "ostrel-ocr/builder.hpp"

#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ostrel-ocr-core/domain/adapters/text_detection_adapter.hpp"
#include "ostrel-ocr/pipeline.hpp"
#include "velkora-test-support/temp_folder.hpp"

#include "page_check.hpp"
#include "test_paths.hpp"

namespace ostrel::ocr {
namespace {

using namespace testing;

// Returns the message of a build that has to fail. A build that succeeds fails the test here and
// yields an empty text, so the caller's comparison fails as well.
std::string build_error(OSTRELOCRBuilder builder) {
    auto pipeline = build_ocr_pipeline(std::move(builder));
    EXPECT_FALSE(pipeline.has_value());
    return pipeline ? "" : pipeline.error().display();
}

class Builder : public ::testing::Test {
protected:
    // Runs once before the first test of the fixture, not before each test.
    static void SetUpTestSuite() { load_runtime(); }
};

TEST(BuilderRange, BatchSizesFrom1To4096) {
    EXPECT_TRUE(validate_builder_range("image_batch_size", 1).has_value());
    EXPECT_TRUE(validate_builder_range("image_batch_size", 4096).has_value());
    // The nearest values outside the range on either side; together with 1 and 4096 above they
    // show that both ends are included.
    for (std::size_t bad : {std::size_t{0}, std::size_t{4097}}) {
        auto refused = validate_builder_range("image_batch_size", bad);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().display(),
                  "invalid input: Validation failed in OSTRELOCRBuilder: field 'image_batch_size' expected 1..=4096, "
                  "but got '" +
                      std::to_string(bad) + "'");
    }
}

TEST(BuilderDefaults, TinyRecognisersGetLargerRegionBatches) {
    struct Case {
        ModelSource model;
        std::size_t batch;
    };
    // The word counts in any letter case, but only in the file name without its last extension. So
    // "tiny.onnx.bak" matches through "tiny.onnx", and ".tiny" matches because a leading dot
    // starts no extension, while "rec.tiny" has the word only in its extension. A model held in
    // memory has no name and gets 4.
    const std::vector<Case> cases = {
        {std::filesystem::path("/m/model_TINY_rec.onnx"), 16},
        {std::filesystem::path(".tiny"), 16},
        {std::filesystem::path("tiny.onnx.bak"), 16},
        {std::filesystem::path("mobile_rec.onnx"), 4},
        {std::filesystem::path("rec.tiny"), 4},
        {std::make_shared<const std::vector<std::uint8_t>>(), 4},
    };
    for (const Case& c : cases) EXPECT_EQ(default_region_batch_size(c.model), c.batch);
}

TEST(BuilderDefaults, DictionaryLinesSplitAtLineEnds) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Both "\n" and "\r\n" end a line, while a lone "\r" stays part of it, as do spaces. A blank
    // line in the middle is kept, but the end of the last line does not start another one.
    const std::vector<Case> cases = {
        {"a\r\nb\n\nc", {"a", "b", "", "c"}}, {"", {}}, {"a\n", {"a"}}, {" x \r", {" x \r"}}, {"\n", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_dictionary_lines(c.text), c.lines) << c.text;
}

TEST_F(Builder, EnginePipelineHasTheGeneralPresetAndBatchDefaults) {
    auto pipeline = build_ocr_pipeline(engine_builder());
    ASSERT_TRUE(pipeline.has_value()) << pipeline.error().display();
    EXPECT_EQ(pipeline->image_batch_size, 1u);
    EXPECT_EQ(pipeline->region_batch_size, 4u);
    EXPECT_TRUE(pipeline->return_word_box);
    EXPECT_FALSE(pipeline->text_type.has_value());
    // Stages that were not asked for are null pointers, which is how the run knows to skip them.
    EXPECT_FALSE(pipeline->document_orientation || pipeline->rectifier || pipeline->text_line_orientation);
}

TEST_F(Builder, TextTypesChooseTheirPresetsAndBoxTypes) {
    struct Case {
        std::optional<std::string> text_type;
        float score, box, unclip;
        std::uint32_t side;
        LimitType limit;
        BoxType box_type;
    };
    // The table preset differs from the general one only in its lower box threshold. The seal
    // preset changes the score threshold, the unclip ratio and the resize limit, and yields
    // polygons instead of quads.
    const std::vector<Case> cases = {
        {"general", 0.3f, 0.6f, 2.0f, 960, LimitType::Max, BoxType::Quad},
        {"table", 0.3f, 0.4f, 2.0f, 960, LimitType::Max, BoxType::Quad},
        {"seal", 0.2f, 0.6f, 0.5f, 736, LimitType::Min, BoxType::Poly},
        // Only the exact word chooses the seal preset; any case yields polygon boxes.
        {"Seal", 0.3f, 0.6f, 2.0f, 960, LimitType::Max, BoxType::Poly},
    };
    for (const Case& c : cases) {
        OSTRELOCRBuilder builder = engine_builder();
        builder.text_type = c.text_type;
        auto pipeline = build_ocr_pipeline(std::move(builder));
        ASSERT_TRUE(pipeline.has_value()) << pipeline.error().display();
        // The pipeline holds the stage through its interface, and the settings can only be read
        // from the concrete adapter.
        const auto* adapter = dynamic_cast<const TextDetectionAdapter*>(pipeline->text_detection.get());
        ASSERT_NE(adapter, nullptr);
        const TextDetectionConfig& config = adapter->config();
        EXPECT_EQ(config.score_threshold, c.score) << *c.text_type;
        EXPECT_EQ(config.box_threshold, c.box) << *c.text_type;
        EXPECT_EQ(config.unclip_ratio, c.unclip) << *c.text_type;
        EXPECT_EQ(config.max_candidates, 1000u);
        EXPECT_EQ(adapter->detector().resize.limit_side_len, c.side) << *c.text_type;
        EXPECT_EQ(adapter->detector().resize.limit_type, c.limit) << *c.text_type;
        EXPECT_EQ(adapter->detector().resize.max_side_limit, 4000u);
        EXPECT_EQ(adapter->detector().postprocess.box_type, c.box_type) << *c.text_type;
        // The text type is kept as it was given, so "Seal" is not lowered.
        EXPECT_EQ(pipeline->text_type, c.text_type);
    }
}

// The builder starts with two missing models and an unreadable dictionary, and each case changes
// one thing. The error that comes back shows which check ran first.
TEST_F(Builder, ErrorsComeInTheOrderOfTheSteps) {
    const velkora::testing::TempFolder folder("ostrel-builder");
    // The bytes FF and FE never occur in valid UTF-8, so the file can be opened but not decoded.
    const std::string bad_dictionary = folder.write("bad.txt",
                                                    "\xFF\xFE"
                                                    "a\n");
    const std::filesystem::path missing = folder / "missing.onnx";
    auto with = [&](auto change) {
        OSTRELOCRBuilder builder(missing, missing, bad_dictionary);
        change(builder);
        return build_error(std::move(builder));
    };
    const std::string range =
        "invalid input: Validation failed in OSTRELOCRBuilder: field '{}' expected 1..=4096, but got '0'";
    // A batch size of 0 is reported although the dictionary and the models are bad too, so the
    // ranges are checked first.
    EXPECT_EQ(with([](OSTRELOCRBuilder& b) { b.image_batch_size = 0; }),
              fmt::format(fmt::runtime(range), "image_batch_size"));
    EXPECT_EQ(with([](OSTRELOCRBuilder& b) { b.region_batch_size = 0; }),
              fmt::format(fmt::runtime(range), "region_batch_size"));
    // With nothing changed the dictionary is reported and not the missing models, so it is read
    // before they are loaded.
    EXPECT_EQ(with([](OSTRELOCRBuilder&) {}), "invalid input: Failed to read character dictionary from '" +
                                                  bad_dictionary + "': stream did not contain valid UTF-8");
    EXPECT_EQ(with([&](OSTRELOCRBuilder& b) { b.character_dict_path = folder / "none.txt"; }),
              "invalid input: Failed to read character dictionary from '" + (folder / "none.txt").string() +
                  "': No such file or directory");
    // A bad detection threshold is reported before the missing detection model is loaded.
    const std::string bad_threshold = "configuration: invalid configuration: score_threshold must be between 0 and 1";
    // NaN is tried as well because each ordered comparison with it is false: a check written as
    // "below 0 or above 1" would let it through.
    for (float threshold : {1.5f, NAN})
        EXPECT_EQ(with([&](OSTRELOCRBuilder& b) {
                      // A dictionary given as text takes the place of the bad file; otherwise its
                      // error would come first.
                      b.character_dict = "a";
                      b.text_detection_params = TextDetectionParams{.score_threshold = threshold};
                  }),
                  bad_threshold);
    // With the dictionary repaired and no bad threshold, the missing detection model is the next
    // thing to fail. Only the start is compared, as the rest contains the path.
    EXPECT_TRUE(with([](OSTRELOCRBuilder& b) { b.character_dict = "a"; }).starts_with("model load failed for '"));
    // The recognition threshold is checked after every other stage was built.
    OSTRELOCRBuilder late = engine_builder();
    // All models of this builder load, so the threshold is the only thing left to fail. The value
    // lies below the range, where the detection case above used one beyond its upper end.
    late.text_rec_score_threshold = -0.1f;
    EXPECT_EQ(build_error(std::move(late)), bad_threshold);
}

// The two files are each valid and only their class counts disagree. The build has to notice this,
// since a run would otherwise map classes to the wrong characters.
TEST_F(Builder, RecogniserAndDictionaryMustAgreeOnTheirClasses) {
    OSTRELOCRBuilder builder(detector_model(), recogniser_model(), cyrillic_dictionary());
    EXPECT_EQ(build_error(std::move(builder)),
              "invalid input: recognition model has 6625 classes, dictionary gives 178");
}

// A recogniser in the detector's place loads without error, so the mistake shows only when the
// first picture is run.
TEST_F(Builder, RecogniserFileAsDetectorFailsTheRun) {
    auto pipeline = build_ocr_pipeline(OSTRELOCRBuilder(recogniser_model(), recogniser_model(), dictionary()));
    ASSERT_TRUE(pipeline.has_value()) << pipeline.error().display();
    auto run = run_ocr_pipeline(*pipeline, {read_page(fixture("digits.ppm"))});
    ASSERT_FALSE(run.has_value());
    // The outer error names the adapter with its settings, and the cause is reached through
    // source(). The settings are those of the general preset.
    EXPECT_EQ(run.error().display(),
              "adapter execution failed: TextDetectionAdapter: failed to detect text (score_threshold=0.3, "
              "box_threshold=0.6, unclip_ratio=2)");
    ASSERT_NE(run.error().source(), nullptr);
    // The comparison stops before the height and width in the shape, which depend on the page and
    // its resizing.
    EXPECT_TRUE(run.error().source()->display().starts_with(
        "inference failed in model 'DB': failed to run inference on batch with shape [1, 3, "))
        << run.error().source()->display();
}

}  // namespace
}  // namespace ostrel::ocr
