// The layout adapter on stub detectors: the inputs each family feeds, the scale factor that maps
// boxes back onto the picture, the output shapes, the post-processing per family, and the build
// and run checks.

#include <cmath>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ostrel-ocr-core/domain/adapters/layout_detection_adapter.hpp"
#include "ostrel-ocr-core/utils/diagnostics.hpp"
#include "velkora-expected/try.hpp"

#include "fixture_files.hpp"
#include "layout_rows.hpp"

namespace ostrel::ocr {
namespace {

using testing::corners;
using Corners = std::array<float, 4>;

std::filesystem::path stub(const std::string& name) { return std::filesystem::path(OSTREL_LAYOUT_FIXTURES) / name; }

class LayoutAdapter : public ::testing::Test {
protected:
    // Runs before each test of this fixture, so the runtime is loaded before a session is created.
    void SetUp() override { testing::load_runtime(); }

    // The model file and the catalogue name are chosen separately, which lets a test pair one
    // family's stub with another family's name. An unknown name is returned as an error by
    // VELKORA_TRY before the builder sees the model.
    static std::expected<LayoutDetectionAdapter, OcrError> build(const std::string& model, const std::string& name,
                                                                 LayoutDetectionConfig config = {}) {
        VELKORA_TRY(auto description, layout_model_config_for_name(name));
        return build_layout_detection_adapter({std::nullopt, std::move(config), std::nullopt},
                                              to_model_source(stub(model).string()), std::move(description));
    }

    // Takes the adapter by value because it ends up owned by the shared pointer. The options are
    // copied out before the adapter is moved from, and the same copy fills both configuration
    // slots, so a run uses the options the adapter was built with.
    static LayoutPredictor predictor(LayoutDetectionAdapter adapter) {
        LayoutDetectionConfig config = adapter.config;
        return {config, config, std::make_shared<const LayoutDetectionAdapter>(std::move(adapter))};
    }

    // The 1000 × 700 picture the stubs' constants were made for.
    static RgbImage picture() { return RgbImage(1000, 700, 200, 200, 200); }

    // Build and run failures come back through the same result, so a test that expects a failure
    // has to compare the message to know which stage refused.
    static std::expected<LayoutDetectionOutput, OcrError> detect(const std::string& model, const std::string& name,
                                                                 LayoutDetectionConfig config = {}) {
        VELKORA_TRY(auto adapter, build(model, name, std::move(config)));
        std::vector<RgbImage> pictures;
        pictures.push_back(picture());
        return run_layout_detection(predictor(std::move(adapter)), std::move(pictures));
    }
};

// The box is left, top, right, bottom in pixels of the original picture, not of the resized model
// input.
struct Expected {
    std::string label;
    float score;
    Corners box;
};

// Elements are compared by position, so the order of the output is part of the check. The ASSERT
// macros need a void function and return from this helper only: after a fatal failure here the
// calling test still goes on to its next line.
void expect_elements(const LayoutDetectionOutput& output, const std::vector<Expected>& expected, const char* what) {
    ASSERT_EQ(output.elements.size(), 1u) << what;
    const auto& elements = output.elements[0];
    ASSERT_EQ(elements.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(elements[i].label, expected[i].label) << what << " " << i;
        EXPECT_FLOAT_EQ(elements[i].score, expected[i].score) << what << " " << i;
        const auto box = corners(elements[i].bbox);
        // Boxes are mapped back through a float scale factor, so they get a tolerance in pixels
        // instead of exact equality.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], expected[i].box[k], 1e-3) << what << " " << i << " " << k;
    }
}

// Listed by falling score. The eight-column test relies on that, since it expects exactly the
// reverse order.
const std::vector<Expected> kPageRows = {{"doc_title", 0.95f, {100, 40, 900, 90}},
                                         {"text", 0.90f, {100, 120, 900, 300}},
                                         {"table", 0.85f, {100, 330, 900, 600}}};

TEST_F(LayoutAdapter, PageLayoutStubsGiveTheirBoxesOnThePicture) {
    // Two- and four-dimension outputs, and a model that also takes "im_shape" (the resized size).
    for (const char* model : {"pp_6.onnx", "pp_4d.onnx", "pp_6_im_shape.onnx"}) {
        auto output = detect(model, "pp_doclayout_l");
        ASSERT_TRUE(output.has_value()) << model << ": " << format_ocr_error(output.error());
        expect_elements(*output, kPageRows, model);
        // The counterpart is the eight-column stub below, for which this flag must be set.
        EXPECT_FALSE(output->extended_rows) << model;
    }
}

// The expected order is table, text, doc_title, with scores 0.85, 0.90, 0.95. Sorting by falling
// score would give the opposite, so this passes only if the order comes from the extra columns.
TEST_F(LayoutAdapter, EightColumnsOrderByTheirKeys) {
    auto output = detect("pp_8.onnx", "pp_doclayout_l");
    ASSERT_TRUE(output.has_value()) << format_ocr_error(output.error());
    EXPECT_TRUE(output->extended_rows);
    expect_elements(*output, {kPageRows[2], kPageRows[1], kPageRows[0]}, "8 columns");
}

TEST_F(LayoutAdapter, ImShapeGoesOnlyToAModelThatDeclaresIt) {
    // A "picodet" detector never feeds it, so the runtime misses the declared input.
    auto missing = detect("pp_6_im_shape.onnx", "picodet_l_layout_3cls");
    // The same stub succeeds under "pp_doclayout_l" above, so the failure comes from the family
    // chosen by the name and not from the model file.
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(format_ocr_error(missing.error()),
              "adapter execution failed: LayoutDetectionAdapter: PicoDet forward (batch_size=1)");
    // The outer error names only the adapter and the stage. What the runtime refused is one level
    // down, reached through source(), and the pointer has to be checked before it is read.
    const auto* cause = source(missing.error());
    ASSERT_NE(cause, nullptr);
    EXPECT_EQ(cause->display(), "inference failed in model 'Scale-Aware Detector': failed to run inference");
}

// The stub's rows have four columns, as OutputShapes below shows with {1, 3, 1, 4}: too few for a
// class, a score and a box. The run still succeeds, and the picture keeps its place in the output
// with an empty list, so results stay aligned with the input pictures.
TEST_F(LayoutAdapter, MalformedRowsGiveNoElements) {
    auto output = detect("pp_malformed.onnx", "pp_doclayout_l");
    ASSERT_TRUE(output.has_value()) << format_ocr_error(output.error());
    ASSERT_EQ(output->elements.size(), 1u);
    EXPECT_TRUE(output->elements[0].empty());
}

TEST_F(LayoutAdapter, FailingForwardIsWrappedAndReported) {
    // Has to exist before detect runs, because the event is emitted during the forward pass.
    DiagnosticCapture capture;
    auto output = detect("pp_wrong_input.onnx", "pp_doclayout_l");
    ASSERT_FALSE(output.has_value());
    EXPECT_EQ(format_ocr_error(output.error()),
              "adapter execution failed: LayoutDetectionAdapter: PPDocLayout forward (batch_size=1)");
    // A failed forward shows up twice: as the returned error, and as exactly one Error event whose
    // text carries the underlying inference failure.
    const auto events = capture.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, DiagnosticLevel::Error);
    EXPECT_TRUE(events[0].text.starts_with("PPDocLayout forward error: Inference")) << events[0].text;
}

TEST_F(LayoutAdapter, GeneralFamilies) {
    struct Case {
        const char* model;
        const char* name;
        LayoutDetectionConfig config;
        std::vector<Expected> expected;
    };
    // A class threshold overrides the general 0.5 for that class alone: the 0.8 table falls below
    // 0.9 and goes, while the 0.7 image stays.
    LayoutDetectionConfig strict_tables;
    strict_tables.class_thresholds = {{{"table", 0.9f}}};
    LayoutDetectionConfig one;
    // With room for one element, the table at 0.8 is kept over the image at 0.7.
    one.max_elements = 1;
    LayoutDetectionConfig wider;
    // Width is doubled about the box centre and height is left alone. The table spans 100 to 900,
    // so its centre is 500 and its half width grows from 400 to 800, giving -300 to 1300. The
    // image goes from 100..400 to -50..550. The expected boxes reach past the 1000-pixel picture,
    // so widening must not clip them.
    wider.layout_unclip_ratio = LayoutUnclipRatio{LayoutUnclipRatio::Separate{2.0f, 1.0f}};
    // These two rows are what remains of the class-score stub under default options; the cases
    // below vary the options and state what changes.
    const Expected table{"table", 0.8f, {100, 40, 900, 300}}, image{"image", 0.7f, {100, 330, 400, 600}};
    const Case cases[] = {
        // Class-score rows; the third row, a weaker table over the first, is suppressed.
        {"pico_class_score.onnx", "picodet_l_layout_3cls", {}, {table, image}},
        {"pico_class_score.onnx", "picodet_l_layout_3cls", strict_tables, {image}},
        {"pico_class_score.onnx", "picodet_l_layout_3cls", one, {table}},
        {"pico_class_score.onnx",
         "picodet_l_layout_3cls",
         wider,
         {{"table", 0.8f, {-300, 40, 1300, 300}}, {"image", 0.7f, {-50, 330, 550, 600}}}},
        {"pico_class_first.onnx",
         "picodet_l_layout_3cls",
         {},
         {{"seal", 0.9f, {600, 400, 700, 500}}, {"image", 0.7f, {50, 50, 300, 200}}}},
        // The rows are read from the second output, "fetch_name_0".
        {"rtdetr.onnx",
         "rt_detr_h_layout_3cls",
         {},
         {{"table", 0.9f, {100, 330, 900, 600}}, {"figure", 0.8f, {100, 40, 500, 300}}}},
    };
    // Each case builds its own adapter, so options from one case cannot carry over into the next.
    for (const auto& c : cases) {
        auto output = detect(c.model, c.name, c.config);
        ASSERT_TRUE(output.has_value()) << c.model << ": " << format_ocr_error(output.error());
        expect_elements(*output, c.expected, c.model);
    }
}

TEST_F(LayoutAdapter, BuildDescribesTheAdapter) {
    auto adapter = build("pp_6.onnx", "pp_doclayout_l");
    ASSERT_TRUE(adapter.has_value()) << format_ocr_error(adapter.error());
    EXPECT_EQ(adapter->info().model_name, "LayoutDetection_pp-doclayout-l");
    EXPECT_EQ(adapter->info().task_type, TaskType::LayoutDetection);
    EXPECT_EQ(adapter->info().description, "Layout detection adapter for pp-doclayout-l with 23 classes");
    // get_if gives null when the variant holds another family, so this checks the chosen family as
    // well as reaching its detector.
    const auto* family = std::get_if<LayoutDetectorModel::PPDocLayout>(&adapter->model.value);
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->detector.inference.input_name(), "image");
    // This stub does not declare "im_shape", so only the scale factor is fed beside the picture.
    // The build with pp_6_im_shape.onnx further down uses the same name and gets the other mode,
    // which shows that the mode follows the model's declared inputs and not the catalogue entry.
    EXPECT_EQ(family->detector.inference_mode, LayoutInferenceMode::ScaleFactorOnly);
    EXPECT_EQ(family->detector.preprocess_config.image_shape, (std::array<std::uint32_t, 2>{640, 640}));
    EXPECT_EQ(family->detector.resizer.filter, FilterType::CatmullRom);
    EXPECT_EQ(family->detector.normalizer.color_order(), ColorOrder::RGB);
    EXPECT_EQ(adapter->postprocessor.max_detections, 100u);

    // Only the model file differs from the first build; name and options are the same.
    auto with_shape = build("pp_6_im_shape.onnx", "pp_doclayout_l");
    ASSERT_TRUE(with_shape.has_value());
    EXPECT_EQ(model_input_names(std::get<LayoutDetectorModel::PPDocLayout>(with_shape->model.value).detector.inference),
              (std::vector<std::string>{"image", "scale_factor", "im_shape"}));
    EXPECT_EQ(std::get<LayoutDetectorModel::PPDocLayout>(with_shape->model.value).detector.inference_mode,
              LayoutInferenceMode::ScaleFactorAndImageShape);
    auto pico = build("pico_class_first.onnx", "picodet_l_layout_3cls");
    ASSERT_TRUE(pico.has_value());
    // The picture input has a different name here than in the page-layout stub, where it is
    // "image", so code that feeds a detector has to ask for the name.
    EXPECT_EQ(std::get<LayoutDetectorModel::PicoDet>(pico->model.value).detector.inference.input_name(), "x");
    auto description = *layout_model_config_for_name("rt_detr_h_layout_3cls");
    // Asks for 800 × 800 on purpose. The check below still expects 640 × 640, so for this family
    // the description's input_size does not reach the preprocessing.
    description.input_size = std::array<std::uint32_t, 2>{800, 800};
    auto rt = build_layout_detection_adapter({}, to_model_source(stub("rtdetr.onnx").string()), description);
    ASSERT_TRUE(rt.has_value());
    EXPECT_EQ(std::get<LayoutDetectorModel::RTDetr>(rt->model.value).detector.preprocess_config.image_shape,
              (std::array<std::uint32_t, 2>{640, 640}));
}

TEST_F(LayoutAdapter, ModelBytesServeAsTheFileDoes) {
    std::ifstream in(stub("pp_6.onnx"), std::ios::binary);
    // The iterators copy the file unchanged only because the stream is binary and
    // istreambuf_iterator does not skip whitespace.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                   std::istreambuf_iterator<char>());
    const ModelSource source = to_model_source(bytes);
    // Comparing shared pointers compares addresses, so equality here means the same buffer and not
    // merely equal contents.
    ASSERT_EQ(std::get<ModelBytes>(source), bytes);  // shared, not copied
    auto adapter = build_layout_detection_adapter({}, source, *layout_model_config_for_name("pp_doclayout_l"));
    ASSERT_TRUE(adapter.has_value()) << format_ocr_error(adapter.error());
    std::vector<RgbImage> pictures;
    pictures.push_back(picture());
    auto output = run_layout_detection(predictor(std::move(*adapter)), std::move(pictures));
    ASSERT_TRUE(output.has_value());
    expect_elements(*output, kPageRows, "bytes");
}

TEST_F(LayoutAdapter, BuildChecksInOrder) {
    const std::string range = "configuration: invalid configuration: score_threshold must be between 0 and 1";
    // No message means the build must succeed.
    struct Case {
        float threshold;
        std::size_t max;
        std::optional<std::string> message;
    };
    // Both ends of the range are allowed: 0 and 1 build, while 1.0000001f, the next float above 1,
    // is refused. NaN compares false with everything, so a check written as "below 0 or above 1"
    // would let it through. The last case breaks both rules and expects the threshold message,
    // which fixes the order of the two checks.
    const Case cases[] = {
        {1.0f, 100, std::nullopt},
        {0.0f, 1, std::nullopt},
        {1.0000001f, 100, range},
        {-0.1f, 100, range},
        {std::nanf(""), 100, range},
        {0.5f, 0, "configuration: invalid configuration: max_elements must be at least 1"},
        {2.0f, 0, range},
    };
    for (const auto& c : cases) {
        LayoutDetectionConfig config;
        config.score_threshold = c.threshold;
        config.max_elements = c.max;
        auto adapter = build("pp_6.onnx", "pp_doclayout_l", config);
        if (!c.message) {
            EXPECT_TRUE(adapter.has_value()) << c.threshold;
            continue;
        }
        ASSERT_FALSE(adapter.has_value()) << c.threshold;
        EXPECT_EQ(format_ocr_error(adapter.error()), *c.message) << c.threshold;
    }
    // A validation error carried by the builder comes after both checks.
    LayoutDetectionAdapterBuilder carried{
        std::nullopt, {}, ConfigValidationError{ConfigValidationError::ZeroBatchSize{}}};
    // The builder's own options are left empty, so they give the earlier checks nothing to refuse
    // and the carried error is the one that surfaces.
    auto refused = build_layout_detection_adapter(std::move(carried), to_model_source(stub("pp_6.onnx").string()),
                                                  *layout_model_config_for_name("pp_doclayout_l"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(format_ocr_error(refused.error()), "configuration: batch size must be greater than 0");

    // An unknown family fails once its model has loaded; an unloadable model fails first.
    auto description = *layout_model_config_for_name("picodet_l_layout_3cls");
    // The type is matched exactly: "picodet" is supported, "PicoDet" is not, although model names
    // in the catalogue ignore case.
    description.model_type = "PicoDet";
    auto unknown = build_layout_detection_adapter({}, to_model_source(stub("pico_class_first.onnx").string()),
                                                  description);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(format_ocr_error(unknown.error()),
              "invalid input: Unknown model type: 'PicoDet'. Supported types: picodet, rtdetr, pp-doclayout");
    // The description still has the unknown type, so this build has two faults, and the load
    // failure must be the one reported.
    auto missing = build_layout_detection_adapter({}, to_model_source(stub("no_such.onnx").string()), description);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(format_ocr_error(missing.error()).starts_with("model load failed for '"))
        << format_ocr_error(missing.error());
}

TEST_F(LayoutAdapter, RunChecksThePicturesFirst) {
    auto adapter = build("pp_6.onnx", "pp_doclayout_l");
    ASSERT_TRUE(adapter.has_value());
    // One predictor serves both runs below, so the refusal of the empty batch must leave it
    // usable.
    const LayoutPredictor run = predictor(std::move(*adapter));
    auto empty = run_layout_detection(run, std::vector<RgbImage>{});
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(format_ocr_error(empty.error()), "invalid input: No images provided for layout detection");
    std::vector<RgbImage> pictures;
    pictures.emplace_back(100, 80);
    // The bad picture comes second, so the message has to say item 1, counting from zero. Its
    // height is valid, which shows that one zero side is enough, and the good first picture does
    // not save the batch.
    pictures.emplace_back(0, 50);
    DiagnosticCapture capture;
    auto zero = run_layout_detection(run, std::move(pictures));
    ASSERT_FALSE(zero.has_value());
    EXPECT_EQ(format_ocr_error(zero.error()),
              "invalid input: Invalid image dimensions for item 1: width=0, height=50 must be positive. Please "
              "check your input image.");
    EXPECT_TRUE(capture.events().empty());  // the model never ran
}

TEST(LayoutElementChecks, CountBeforeScoresPictureByPicture) {
    // Every element made by one call has the same score, so the first one is reported and the
    // messages name element 0.
    auto elements = [](std::size_t count, float score) {
        return std::vector<LayoutElement>(count, LayoutElement{layout_rect_box(0, 0, 1, 1), "text", score});
    };
    using Batch = std::vector<std::vector<LayoutElement>>;
    struct Case {
        Batch batch;
        std::optional<std::string> message;
    };
    // A count of 100 passes and 101 fails. With 101 elements at score 2.0 the count is reported,
    // so it comes first within a picture. With a score of 1.5 in picture 0 and 101 elements in
    // picture 1, the score is reported, so a picture is checked fully before the next one; two
    // separate passes would give the other message. An empty batch passes.
    const Case cases[] = {
        {{elements(100, 1.0f), elements(0, 0.0f)}, std::nullopt},
        {{elements(101, 0.5f)}, "invalid input: Image 0: element count 101 exceeds maximum 100"},
        {{elements(101, 2.0f)}, "invalid input: Image 0: element count 101 exceeds maximum 100"},
        {{elements(1, 0.5f), elements(2, std::nanf(""))},
         "invalid input: Image 1, element 0: score NaN is out of valid range [0, 1]"},
        {{elements(1, 1.5f), elements(101, 0.5f)},
         "invalid input: Image 0, element 0: score 1.5 is out of valid range [0, 1]"},
        {{elements(3, -0.25f)}, "invalid input: Image 0, element 0: score -0.25 is out of valid range [0, 1]"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto checked = check_element_count_limit(100, c.batch);
        if (!c.message) {
            EXPECT_TRUE(checked.has_value());
            continue;
        }
        ASSERT_FALSE(checked.has_value()) << *c.message;
        EXPECT_EQ(format_ocr_error(checked.error()), *c.message);
    }
}

// The forward passes on their own: output shapes, and the picture tensor the detector feeds.
class LayoutForward : public ::testing::Test {
protected:
    void SetUp() override { testing::load_runtime(); }

    // Skips the adapter so that the forward pass can be checked without post-processing. The check
    // is an EXPECT because gtest's ASSERT macros do not compile in a function that returns a
    // value. The mode is fixed here and not read from the model's inputs, so a stub used with this
    // helper is not fed "im_shape".
    static ScaleAwareDetectorModel scale_aware(const std::string& model) {
        auto session = create_ort_infer(stub(model), "image");
        EXPECT_TRUE(session.has_value());
        return *new_scale_aware_detector(std::move(*session),
                                         with_input_size(pp_doclayout_preprocess_preset(), 640, 640),
                                         LayoutInferenceMode::ScaleFactorOnly);
    }

    // The pictures are identical; the shape tests depend only on how many there are.
    static std::vector<RgbImage> pictures(std::size_t n) {
        return std::vector<RgbImage>(n, RgbImage(100, 80, 9, 9, 9));
    }
};

TEST_F(LayoutForward, OutputShapes) {
    struct Case {
        const char* model;
        std::size_t pictures;
        std::optional<Dims> shape;
        std::string message;
    };
    // A 2D output is shared out over the batch: 12 rows for 3 pictures give {3, 4, 1, 6}, while 10
    // rows leave a remainder of 1 and are refused. The last case is already 4D and passes
    // unchanged, although its leading dimension is 1 for 2 pictures and its rows have 4 columns.
    // Code that reads the raw output therefore cannot take the batch size or the column count for
    // granted.
    const Case cases[] = {
        {"rows_12x6.onnx", 3, Dims{3, 4, 1, 6}, ""},
        {"rows_10x6.onnx", 3, std::nullopt,
         "invalid input: 2D detector output has 10 boxes, not divisible by batch size 3"},
        {"rows_12x5.onnx", 1, std::nullopt,
         "invalid input: Expected box dimension 6, 7, or 8, got 5 with shape [12, 5]"},
        {"rows_3d.onnx", 1, std::nullopt,
         "invalid input: Layout inference: expected 2D or 4D output tensor, got 3D with shape [1, 12, 6]"},
        {"pp_malformed.onnx", 2, Dims{1, 3, 1, 4}, ""},
    };
    for (const auto& c : cases) {
        auto out = scale_aware_forward(scale_aware(c.model), pictures(c.pictures));
        if (!c.shape) {
            ASSERT_FALSE(out.has_value()) << c.model;
            EXPECT_EQ(format_ocr_error(out.error()), c.message);
            continue;
        }
        ASSERT_TRUE(out.has_value()) << c.model << ": " << format_ocr_error(out.error());
        EXPECT_EQ(out->raw.shape(), *c.shape) << c.model;
        // One record per picture fed, even where the output's leading dimension differs, as in the
        // last case.
        EXPECT_EQ(out->shape_records.size(), c.pictures) << c.model;
    }
    auto none = scale_aware_forward(scale_aware("rows_12x6.onnx"), std::vector<RgbImage>{});
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(format_ocr_error(none.error()), "invalid input: Parameter 'images' cannot be empty");
}

TEST_F(LayoutForward, RtDetrRowsAreSharedOutEvenly) {
    // No input name is given here, unlike in scale_aware, which asks for "image".
    auto session = create_ort_infer(stub("rtdetr_300x6.onnx"));
    ASSERT_TRUE(session.has_value());
    const RTDetrModel detector = *new_rtdetr_detector(std::move(*session), rtdetr_preprocess_preset());
    struct Case {
        std::size_t pictures;
        std::optional<Dims> shape;
    };
    // The stub gives 300 rows whatever the batch, so 2 pictures get 150 each, and 7 is refused
    // because 300 leaves a remainder of 6.
    for (const Case& c : {Case{1, Dims{1, 300, 1, 6}}, Case{2, Dims{2, 150, 1, 6}}, Case{7, std::nullopt}}) {
        auto out = rtdetr_forward(detector, pictures(c.pictures));
        if (!c.shape) {
            ASSERT_FALSE(out.has_value());
            EXPECT_EQ(format_ocr_error(out.error()),
                      "invalid input: 2D detector output has 300 boxes, not divisible by batch size 7");
            continue;
        }
        ASSERT_TRUE(out.has_value()) << format_ocr_error(out.error());
        EXPECT_EQ(out->raw.shape(), *c.shape);
    }
}

TEST_F(LayoutForward, PictureTensorIsCatmullRomRgbOver255) {
    // This stub returns its picture input as its output, so the raw values are the very tensor the
    // detector fed after resizing, channel ordering and scaling.
    const ScaleAwareDetectorModel echo = scale_aware("echo_image.onnx");
    // A picture already 640 × 640 is fed unresampled: exactly numpy's values.
    std::vector<RgbImage> exact;
    exact.push_back(testing::read_picture("../layout-fixtures/picture_640.ppm"));
    auto same = scale_aware_forward(echo, std::move(exact));
    ASSERT_TRUE(same.has_value()) << format_ocr_error(same.error());
    // Without resampling there is no filter to differ in, so the bits must match exactly; the
    // resized picture below gets a tolerance instead.
    EXPECT_TRUE(testing::same_bits(same->raw.values(), testing::read_f32("../layout-fixtures/picture_640_rgb.f32")));

    // A 1000 × 700 picture: within two steps of Pillow's bicubic resize, normalised by numpy.
    std::vector<RgbImage> wide;
    wide.push_back(testing::read_picture("../layout-fixtures/picture_wide.ppm"));
    auto resized = scale_aware_forward(echo, std::move(wide));
    ASSERT_TRUE(resized.has_value());
    const auto expected = testing::read_f32("../layout-fixtures/picture_wide_pillow_bicubic.f32");
    // Fatal on purpose: the loop below indexes both arrays by the expected size.
    ASSERT_EQ(resized->raw.size(), expected.size());
    float worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(resized->raw.values()[i] - expected[i]));
    // One step of an 8-bit channel is 1/255 after scaling, so the limit is about 0.00784; the
    // extra 1e-6 absorbs float rounding in the subtraction.
    EXPECT_LE(worst, 2.0f / 255.0f + 1e-6f);
    // Height comes before width, both for the sizes and for the scales: 640 / 700 is about 0.914
    // vertically and 640 / 1000 is 0.64 horizontally. Swapping them would stretch the boxes that
    // are mapped back.
    EXPECT_EQ(resized->shape_records[0], (ResizeRecord{700, 1000, 640.0f / 700.0f, 640.0f / 1000.0f}));
}

TEST(LayoutForwardChecks, DivisionOperands) {
    struct Case {
        float numerator, denominator;
        std::optional<std::string> message;
    };
    // A denominator of 1e-8 counts as zero although it is not exactly zero, and is printed in
    // plain decimals, not with an exponent. Infinity needs its own refusal, since dividing by it
    // would quietly give a scale of 0. The context string is repeated in each message and tells
    // the caller which picture and axis failed.
    const Case cases[] = {
        {640, 700, std::nullopt},
        {640, 0, "invalid input: scale_y calculation for image 0: division by zero (denominator: 0)"},
        {640, 1e-8f, "invalid input: scale_y calculation for image 0: division by zero (denominator: 0.00000001)"},
        {std::nanf(""), 1,
         "invalid input: Parameter 'scale_y calculation for image 0 numerator' must be finite, got: NaN"},
        {1, INFINITY,
         "invalid input: Parameter 'scale_y calculation for image 0 denominator' must be finite, got: inf"},
    };
    for (const auto& c : cases) {
        auto checked = check_division_operands(c.numerator, c.denominator, "scale_y calculation for image 0");
        if (!c.message) {
            EXPECT_TRUE(checked.has_value());
            continue;
        }
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(format_ocr_error(checked.error()), *c.message);
    }
}

}  // namespace
}  // namespace ostrel::ocr
