// Display texts of the component's errors, their causes, and the configuration checks.

#include "ostrel-ocr-core/core/error.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "ostrel-ocr-core/core/config.hpp"
#include "ostrel-ocr-core/utils/numeric.hpp"

namespace ostrel::ocr {
namespace {

// Display texts from the error itself down to its innermost cause. The pointers that source
// returns are followed without being owned, so the error must outlive the call.
std::vector<std::string> chain(const Error& error) {
    std::vector<std::string> texts;
    for (const Error* e = &error; e; e = source(*e)) texts.push_back(e->display());
    return texts;
}

// Pins the wording of each listed variant. Some texts leave a field out: the image error shows
// neither its kind nor "bad PNG", and the model inference text has no trace of its context "ctx".
TEST(OcrErrorTest, DisplayTexts) {
    struct Case {
        OcrError error;
        std::string text;
    };
    // A shape is printed in brackets with commas, and an empty one as []. The third string of
    // ModelLoad is appended as it stands, so it has to bring its own "; " separator.
    Case cases[] = {
        {ImageError(ImageErrorKind::Decoding, "bad PNG"), "image load"},
        {OcrError::Processing{ProcessingKind::Generic, "crop 3", nullptr}, "processing failed: crop 3"},
        {OcrError::Inference{"UVDoc", "failed to run", nullptr}, "inference failed in model 'UVDoc': failed to run"},
        {OcrError::ModelInference{"m", "forward_pass", 0, {1, 3, 48, 320}, "ctx", nullptr},
         "model 'm' inference failed: forward_pass on batch[0] with input shape [1, 3, 48, 320]"},
        {OcrError::invalid_input("No inputs provided for inference"),
         "invalid input: No inputs provided for inference"},
        {OcrError::config("x"), "configuration: x"},
        {OcrError::BufferTooSmall{12, 4}, "buffer too small: expected at least 12 bytes, got 4 bytes"},
        {OrtError(2, "runtime says no"), "runtime says no"},
        {OcrError::TensorOperation{"reshape", {1, 3}, {}, "here", nullptr},
         "tensor operation 'reshape' failed: expected shape [1, 3], got [] in here"},
        {ShapeError(ShapeErrorKind::Overflow), "tensor operation"},
        {IoError(std::make_error_code(std::errc::no_such_file_or_directory)), "io"},
        {OcrError::ModelLoad{"a.onnx", "failed to create ONNX session", "", nullptr},
         "model load failed for 'a.onnx': failed to create ONNX session"},
        {OcrError::ModelLoad{"a.onnx", "failed", "; suggested fix: check it", nullptr},
         "model load failed for 'a.onnx': failed; suggested fix: check it"},
    };
    // The debug text is printed on failure because it names the variant, which the display text
    // may not.
    for (const auto& c : cases) EXPECT_EQ(format_ocr_error(c.error), c.text) << c.error.debug();
}

TEST(OcrErrorTest, ProcessingKindTexts) {
    const std::pair<ProcessingKind, const char*> kinds[] = {
        {ProcessingKind::TensorOperation, "tensor operation"},
        {ProcessingKind::Normalization, "normalization"},
        {ProcessingKind::Resize, "resize"},
        {ProcessingKind::ImageProcessing, "image processing"},
        {ProcessingKind::BatchProcessing, "batch processing"},
        {ProcessingKind::PostProcessing, "post-processing"},
        {ProcessingKind::PipelineExecution, "pipeline execution"},
        {ProcessingKind::AdapterExecution, "adapter execution"},
        {ProcessingKind::Generic, "processing"},
    };
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    for (auto [kind, text] : kinds) EXPECT_STREQ(processing_kind_text(kind), text);
}

TEST(OcrErrorTest, SourceWalksTheChain) {
    // The cause is boxed, which lets an error of another type hang below an OcrError.
    OcrError inference = OcrError::Inference{"CRNN", "decode", box_error(OpaqueError("crop failed"))};
    // The inference error is moved in and becomes the cause of the adapter error, so the chain
    // below has three texts: the adapter, the model, and the failed crop.
    OcrError wrapped = wrap_adapter_error("TextRecognitionAdapter", "forward (batch_size=6, return_word_box=true)",
                                          std::move(inference));
    EXPECT_EQ(chain(wrapped),
              (std::vector<std::string>{"adapter execution failed: TextRecognitionAdapter: forward (batch_size=6, "
                                        "return_word_box=true)",
                                        "inference failed in model 'CRNN': decode", "crop failed"}));

    // The fixed-word variants keep their detail in the cause; the others have none.
    EXPECT_EQ(chain(OcrError(ImageError(ImageErrorKind::Limits, "too big"))),
              (std::vector<std::string>{"image load", "too big"}));
    // The shape error's fixed text comes first and its cause second, hence two entries.
    EXPECT_EQ(chain(OcrError(ShapeError(ShapeErrorKind::OutOfBounds))).size(), 2u);
    EXPECT_EQ(source(OcrError::invalid_input("x")), nullptr);
    // The runtime's message is already the display text, so there is no separate cause to report.
    EXPECT_EQ(source(OcrError(OrtError(1, "fail"))), nullptr);
    EXPECT_EQ(source(OcrError(OcrError::ModelLoad{"p", "r", "", nullptr})), nullptr);
}

// The debug form shows what the display text may drop: variant and field names, strings in quotes,
// and a null source as None.
TEST(OcrErrorTest, DebugRenderingNamesVariantAndFields) {
    OcrError error = OcrError::BufferTooSmall{12, 4};
    EXPECT_EQ(error.debug(), "BufferTooSmall { expected: 12, actual: 4 }");
    EXPECT_EQ(OpaqueError("x").debug(), "OpaqueError(\"x\")");
    EXPECT_EQ(OcrError(OcrError::Processing{ProcessingKind::Resize, "c", nullptr}).debug(),
              "Processing { kind: Resize, context: \"c\", source: None }");
}

// Floats are written in plain decimal without an exponent, using the fewest digits that identify
// the value. 1e20f is really 100000002004087734272, yet it prints as a 1 and twenty zeros. The
// sign of a negative zero is kept.
TEST(NumericTest, FloatTexts) {
    const std::pair<float, const char*> cases[] = {
        {0.3f, "0.3"},
        {2.0f, "2"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.5f, "1.5"},
        {1e20f, "100000000000000000000"},
        {1e-7f, "0.0000001"},
        {std::nanf(""), "NaN"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {0.003921569f, "0.003921569"},
    };
    for (auto [value, text] : cases) EXPECT_EQ(format_f32(value), text);
    // The same function takes unsigned sizes and signed dimensions, where -1 must keep its sign.
    EXPECT_EQ(format_shape(std::vector<std::size_t>{}), "[]");
    EXPECT_EQ(format_shape(std::vector<std::int64_t>{1, -1, 640}), "[1, -1, 640]");
}

// A plain cast of a float that is NaN or out of range is undefined behaviour in C++. Here NaN
// becomes 0, values beyond the range stop at its nearest end, and the fraction is cut off towards
// zero, so 19200.9 gives 19200 and -2.7 gives -2.
TEST(NumericTest, SaturatingCast) {
    EXPECT_EQ(saturating_cast<std::uint32_t>(std::nanf("")), 0u);
    EXPECT_EQ(saturating_cast<std::uint32_t>(-3.5f), 0u);
    EXPECT_EQ(saturating_cast<std::uint32_t>(19200.9f), 19200u);
    EXPECT_EQ(saturating_cast<std::uint32_t>(1e12f), std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(saturating_cast<std::int32_t>(-1e12f), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(saturating_cast<std::int32_t>(-2.7f), -2);
    // An int32 maximum written as a float rounds up to 2147483648, one past the range, so this
    // also checks the upper limit.
    EXPECT_EQ(saturating_cast<std::int32_t>(2147483647.0f), std::numeric_limits<std::int32_t>::max());
}

// The byte that clamping the library's rounding gives, NaN as 0.
std::uint8_t library_rounded_sample(float value) {
    // NaN has to go first: std::clamp would hand it through, and converting it to a byte is
    // undefined.
    if (std::isnan(value)) return 0;
    // std::round takes halves away from zero, so 2.5 gives 3. Clamping before the cast keeps
    // infinities and large values within a byte.
    return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0f, 255.0f));
}

// Compares round_to_sample with the plain library version above, at the inputs where a quicker
// method of rounding is most likely to differ: special values, halves and their closest
// neighbours, and values beyond both ends of the byte range.
TEST(NumericTest, RoundToSampleIsTheLibrarysRounding) {
    // The last entry is the float just below 0.5. Adding 0.5 to it in float arithmetic gives
    // exactly 1, so rounding by adding and truncating would return 1 where 0 is right.
    std::vector<float> values = {std::nanf(""),
                                 -std::nanf(""),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 0.0f,
                                 -0.0f,
                                 std::numeric_limits<float>::denorm_min(),
                                 1e30f,
                                 -1e30f,
                                 0.49999997f};
    // Every half from −2.5 to 256.5 and the eight floats on either side of it.
    for (int k = -3; k <= 256; ++k) {
        // k = -3 gives -2.5 and k = 256 gives 256.5.
        float below = static_cast<float>(k) + 0.5f, above = below;
        values.push_back(below);
        for (int step = 0; step < 8; ++step) {
            // Each pass moves both values one representable float further from the half, so a half
            // contributes 17 values in all.
            below = std::nextafter(below, -1e9f), above = std::nextafter(above, 1e9f);
            values.push_back(below), values.push_back(above);
        }
    }
    // A sweep through the floats from −4 to 260.
    for (float v = -4.0f; v < 260.0f; v += 0.0137f) values.push_back(v);
    for (const float value : values)
        EXPECT_EQ(round_to_sample(value), library_rounded_sample(value)) << format_f32(value);
}

// Unlike the < operator, this order places every float: negative zero comes before positive zero,
// and NaN goes to either end according to its sign bit. That makes it usable for sorting, which
// needs a consistent order.
TEST(NumericTest, TotalOrder) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float ascending[] = {-nan, -inf, -1.0f, -0.0f, 0.0f, 1e-30f, 1.0f, inf, nan};
    // Neighbours are compared in both directions, so an order that answers "less" both ways would
    // fail.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_EQ(total_order(ascending[i], ascending[i + 1]), std::strong_ordering::less) << i;
        EXPECT_EQ(total_order(ascending[i + 1], ascending[i]), std::strong_ordering::greater) << i;
    }
    // NaN equals itself here, although nan == nan is false.
    EXPECT_EQ(total_order(nan, nan), std::strong_ordering::equal);
}

// Validation stops at the first field that fails, in the order score, box, unclip, candidates. The
// last case breaks both the first and the last rule, and the score is the one reported.
TEST(ConfigValidationTest, TextDetectionChecksInOrder) {
    struct Case {
        float score, box, unclip;
        std::size_t candidates;
        const char* text;  // nullptr: passes
    };
    const float nan = std::nanf("");
    // The limits themselves pass: score 0, box 1, unclip 0 and one candidate. NaN fails the two
    // range checks but passes the unclip check, which turns away values below 0; the DB
    // post-processing tests show that such a ratio then yields no boxes.
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, 1, nullptr},
        {1.0001f, 0.6f, 1.5f, 1000, "invalid configuration: score_threshold must be between 0 and 1"},
        {nan, 0.6f, 1.5f, 1000, "invalid configuration: score_threshold must be between 0 and 1"},
        {0.3f, nan, 1.5f, 1000, "invalid configuration: box_threshold must be between 0 and 1"},
        {0.3f, 0.6f, -0.5f, 1000, "invalid configuration: unclip_ratio must be at least 0"},
        {0.3f, 0.6f, nan, 1000, nullptr},
        {0.3f, 0.6f, 1.5f, 0, "invalid configuration: max_candidates must be at least 1"},
        {2.0f, 0.6f, 1.5f, 0, "invalid configuration: score_threshold must be between 0 and 1"},
    };
    for (const auto& c : cases) {
        TextDetectionConfig config;
        config.score_threshold = c.score;
        config.box_threshold = c.box;
        config.unclip_ratio = c.unclip;
        config.max_candidates = c.candidates;
        auto result = validate_text_detection_config(config);
        // A null text marks a configuration that must pass, so there is no error to read.
        if (!c.text) {
            EXPECT_TRUE(result.has_value()) << c.score;
            continue;
        }
        ASSERT_FALSE(result.has_value()) << c.text;
        EXPECT_EQ(format_config_error(result.error()), c.text);
        // Converting to OcrError puts "configuration: " in front of the unchanged text, so both
        // prefixes appear.
        EXPECT_EQ(format_ocr_error(to_ocr_error(result.error())), std::string("configuration: ") + c.text);
    }
}

// Covers the wording of the variants that the detection checks above do not produce.
TEST(ConfigValidationTest, OtherVariantTexts) {
    using E = ConfigValidationError;
    EXPECT_EQ(format_config_error({E::ZeroBatchSize{}}), "batch size must be greater than 0");
    // The requested size comes first and the allowed maximum second.
    EXPECT_EQ(format_config_error({E::BatchSizeTooLarge{64, 32}}),
              "batch size 64 exceeds maximum allowed 32; consider reducing batch size or increasing memory limits");
    EXPECT_EQ(format_config_error({E::ModelPathNotFound{"/m.onnx"}}),
              "model path does not exist: /m.onnx; ensure the model file has been downloaded");
    EXPECT_EQ(format_config_error({E::ModelPathNotFile{"/m"}}),
              "model path '/m' is not a file; expected a .onnx model file");
    EXPECT_EQ(format_config_error({E::InvalidField{"a", "1", "2", ""}}),
              "invalid value for field 'a': expected 1, got 2");
    // The second string is appended directly after the quoted name, so its leading space belongs
    // to the caller's text.
    EXPECT_EQ(format_config_error({E::MissingField{"dict", " (x)"}}),
              "missing required configuration field 'dict' (x)");
    EXPECT_EQ(format_config_error({E::ValidationFailed{"m"}}), "validation failed: m");
    EXPECT_EQ(format_config_error({E::ResourceLimitExceeded{"m"}}), "resource limit exceeded: m");
}

}  // namespace
}  // namespace ostrel::ocr
